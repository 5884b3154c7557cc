#pragma once

#include <QPointer>

#include <memory>

class CDocument;
class CFrameWnd;
class CView;

// The single-document machinery: one document, one frame and one view. A new document again
// re-initialises the same document and runs the view's initial update again. CSingleDocTemplate
// below says which classes they are.
class CDocTemplate {
public:
    explicit CDocTemplate(int nIDResource);
    // Destroys the frame (with its view), then the document.
    virtual ~CDocTemplate();
    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    // Makes the document, frame and view the first time, then empties the document and runs the
    // view's initial update. Gives the document, or null when that failed (its message has been
    // shown; a frame made for it is gone).
    CDocument* NewDocument();

    CDocument* GetDocument() const { return m_pOnlyDoc.get(); }
    CFrameWnd* GetFrame() const { return m_pFrame; }
    int GetResourceId() const { return m_nIDResource; }

protected:
    virtual std::unique_ptr<CDocument> CreateDocument() const = 0;
    virtual std::unique_ptr<CFrameWnd> CreateFrame() const = 0;
    virtual std::unique_ptr<CView> CreateView() const = 0;

private:
    CFrameWnd* CreateNewFrame(CDocument* pDoc);
    void DestroyFrameAndDocument();

    int m_nIDResource;
    std::unique_ptr<CDocument> m_pOnlyDoc;
    QPointer<CFrameWnd> m_pFrame;
};

// The template of one document, frame and view class.
template <class TDocument, class TFrame, class TView> class CSingleDocTemplate : public CDocTemplate {
public:
    explicit CSingleDocTemplate(int nIDResource)
        : CDocTemplate(nIDResource)
    { }

protected:
    std::unique_ptr<CDocument> CreateDocument() const override { return std::make_unique<TDocument>(); }
    std::unique_ptr<CFrameWnd> CreateFrame() const override { return std::make_unique<TFrame>(); }
    std::unique_ptr<CView> CreateView() const override { return std::make_unique<TView>(); }
};
