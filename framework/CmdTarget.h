#pragma once

// Static message maps: each class that handles commands has one typed table of
// (command id or id range -> member function), searched before its base class's.
//
//   class CMyView : public CScrollView {
//       DECLARE_MESSAGE_MAP(CMyView)
//       void OnSwap();
//   };
//   BEGIN_MESSAGE_MAP(CMyView, CScrollView)
//       ON_COMMAND(ID_SWAP_EYES, CMyView::OnSwap)
//   END_MESSAGE_MAP()

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // Runs this object's handler for the command; false when it has none.
    virtual bool OnCmdMsg(unsigned nID) { (void)nID; return false; }
};

template <class T>
struct CommandMapEntry {
    unsigned nID;
    unsigned nLastID; // equal to nID for a single command
    void (T::*pfn)();
    void (T::*pfnRange)(unsigned nID);
};

#define DECLARE_MESSAGE_MAP(theClass)                                                                \
public:                                                                                              \
    bool OnCmdMsg(unsigned nID) override;                                                            \
                                                                                                     \
private:                                                                                             \
    static const CommandMapEntry<theClass> s_messageMap[];

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                       \
    bool theClass::OnCmdMsg(unsigned nID)                                                            \
    {                                                                                                \
        for (const CommandMapEntry<theClass>* e = s_messageMap; e->pfn || e->pfnRange; ++e) {        \
            if (nID < e->nID || nID > e->nLastID)                                                    \
                continue;                                                                            \
            if (e->pfn)                                                                              \
                (this->*(e->pfn))();                                                                 \
            else                                                                                     \
                (this->*(e->pfnRange))(nID);                                                         \
            return true;                                                                             \
        }                                                                                            \
        return baseClass::OnCmdMsg(nID);                                                             \
    }                                                                                                \
    const CommandMapEntry<theClass> theClass::s_messageMap[] = {

#define ON_COMMAND(id, memberFxn) { (id), (id), &memberFxn, nullptr },
#define ON_COMMAND_RANGE(id, idLast, memberFxn) { (id), (idLast), nullptr, &memberFxn },

#define END_MESSAGE_MAP()                                                                            \
    { 0, 0, nullptr, nullptr }                                                                       \
    }                                                                                                \
    ;
