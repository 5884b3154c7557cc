#pragma once

#include <QPointer>
#include <QString>

#include <memory>

struct CRuntimeClass;
class CDocument;
class CFrameWnd;

// The single-document template: one document, one frame and one view, created by their run-time
// classes. Opening again re-initialises the same document and runs the view's initial update again.
class CSingleDocTemplate {
public:
    CSingleDocTemplate(int nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
        const CRuntimeClass* pViewClass);
    // Destroys the frame (with its view), then the document.
    ~CSingleDocTemplate();
    CSingleDocTemplate(const CSingleDocTemplate&) = delete;
    CSingleDocTemplate& operator=(const CSingleDocTemplate&) = delete;

    // An empty path takes the new-document road, any other the document-open road. Gives the
    // document, or null when the road failed (its message has been shown; a frame made for it is gone).
    CDocument* OpenDocumentFile(const QString& strPathName);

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
