#pragma once

#include <QPointer>

#include <memory>

struct CRuntimeClass;
class CDocument;
class CFrameWnd;

// The single-document template: one document, one frame and one view, created by their run-time
// classes. A new document again re-initialises the same document and runs the view's initial update
// again.
class CSingleDocTemplate {
public:
    CSingleDocTemplate(int nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
        const CRuntimeClass* pViewClass);
    // Destroys the frame (with its view), then the document.
    ~CSingleDocTemplate();
    CSingleDocTemplate(const CSingleDocTemplate&) = delete;
    CSingleDocTemplate& operator=(const CSingleDocTemplate&) = delete;

    // Makes the document, frame and view the first time, then empties the document and runs the
    // view's initial update. Gives the document, or null when that failed (its message has been
    // shown; a frame made for it is gone).
    CDocument* NewDocument();

    CDocument* GetDocument() const { return m_pOnlyDoc.get(); }
    CFrameWnd* GetFrame() const { return m_pFrame; }
    int GetResourceId() const { return m_nIDResource; }

private:
    CFrameWnd* CreateNewFrame(CDocument* pDoc);
    void DestroyFrameAndDocument();

    int m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
    std::unique_ptr<CDocument> m_pOnlyDoc;
    QPointer<CFrameWnd> m_pFrame;
};
