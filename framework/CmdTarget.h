#pragma once

// Static message maps: each class that handles commands has one typed table of
// (command id or id range -> member function), searched before its base class's. A command may also
// have an update handler that says whether its menu entry and button are enabled and checked.
//
//   class CMyView : public CScrollView {
//       DECLARE_MESSAGE_MAP(CMyView)
//       void OnSwap();
//       void OnUpdateSwap(CCmdUI* pCmdUI);
//   };
//   BEGIN_MESSAGE_MAP(CMyView, CScrollView)
//       ON_COMMAND(ID_SWAP_EYES, CMyView::OnSwap)
//       ON_UPDATE_COMMAND_UI(ID_SWAP_EYES, CMyView::OnUpdateSwap)
//   END_MESSAGE_MAP()

// The state of one command's menu entry or toolbar button, filled in by its update handler.
// A command without one stays enabled and unchecked.
class CCmdUI {
public:
    explicit CCmdUI(unsigned nID, bool bToolbar = false)
        : m_nID(nID)
        , m_bToolbar(bToolbar)
    { }
    void Enable(bool bOn = true) { m_bEnabled = bOn; }
    // A checkable command shows a check mark (a pressed button) while it is on.
    void SetCheck(bool bChecked = true)
    {
        m_bCheckable = true;
        m_bChecked = bChecked;
    }

    unsigned m_nID;
    bool m_bToolbar; // the toolbar's button rather than a menu entry
    bool m_bEnabled = true;
    bool m_bCheckable = false;
    bool m_bChecked = false;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // Runs this object's handler for the command; false when it has none.
    virtual bool OnCmdMsg(unsigned nID)
    {
        (void)nID;
        return false;
    }
    // Runs this object's update handler for the command; false when it has none.
    virtual bool OnUpdateCmdUI(CCmdUI* pCmdUI)
    {
        (void)pCmdUI;
        return false;
    }
};

template <class T> struct CommandMapEntry {
    unsigned nID;
    unsigned nLastID; // equal to nID for a single command
    void (T::*pfn)();
    void (T::*pfnRange)(unsigned nID);
    void (T::*pfnUpdate)(CCmdUI* pCmdUI);
};

#define DECLARE_MESSAGE_MAP(theClass)                                                                        \
public:                                                                                                      \
    bool OnCmdMsg(unsigned nID) override;                                                                    \
    bool OnUpdateCmdUI(CCmdUI* pCmdUI) override;                                                             \
                                                                                                             \
private:                                                                                                     \
    static const CommandMapEntry<theClass> s_messageMap[];

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    bool theClass::OnCmdMsg(unsigned nID)                                                                    \
    {                                                                                                        \
        for (const CommandMapEntry<theClass>* e = s_messageMap; e->nLastID; ++e) {                           \
            if (nID < e->nID || nID > e->nLastID || e->pfnUpdate)                                            \
                continue;                                                                                    \
            if (e->pfn)                                                                                      \
                (this->*(e->pfn))();                                                                         \
            else                                                                                             \
                (this->*(e->pfnRange))(nID);                                                                 \
            return true;                                                                                     \
        }                                                                                                    \
        return baseClass::OnCmdMsg(nID);                                                                     \
    }                                                                                                        \
    bool theClass::OnUpdateCmdUI(CCmdUI* pCmdUI)                                                             \
    {                                                                                                        \
        for (const CommandMapEntry<theClass>* e = s_messageMap; e->nLastID; ++e) {                           \
            if (e->pfnUpdate && pCmdUI->m_nID >= e->nID && pCmdUI->m_nID <= e->nLastID) {                    \
                (this->*(e->pfnUpdate))(pCmdUI);                                                             \
                return true;                                                                                 \
            }                                                                                                \
        }                                                                                                    \
        return baseClass::OnUpdateCmdUI(pCmdUI);                                                             \
    }                                                                                                        \
    const CommandMapEntry<theClass> theClass::s_messageMap[] = {

#define ON_COMMAND(id, memberFxn) { (id), (id), &memberFxn, nullptr, nullptr },
#define ON_COMMAND_RANGE(id, idLast, memberFxn) { (id), (idLast), nullptr, &memberFxn, nullptr },
#define ON_UPDATE_COMMAND_UI(id, memberFxn) { (id), (id), nullptr, nullptr, &memberFxn },

#define END_MESSAGE_MAP()                                                                                    \
    {                                                                                                        \
        0, 0, nullptr, nullptr, nullptr                                                                      \
    }                                                                                                        \
    }                                                                                                        \
    ;
