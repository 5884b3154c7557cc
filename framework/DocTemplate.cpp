#include "framework/DocTemplate.h"

#include "framework/CommandTable.h"
#include "framework/Document.h"
#include "framework/FrameWnd.h"
#include "framework/MessageBox.h"
#include "framework/View.h"
#include "framework/WinApp.h"

namespace {
constexpr unsigned AFX_IDP_FAILED_TO_CREATE_DOC = 61700;
}

CDocTemplate::CDocTemplate(int nIDResource)
    : m_nIDResource(nIDResource)
{ }

CDocTemplate::~CDocTemplate()
{
    DestroyFrameAndDocument();
}

void CDocTemplate::DestroyFrameAndDocument()
{
    if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd == m_pFrame)
        pApp->m_pMainWnd = nullptr;
    delete m_pFrame.data();
    m_pFrame = nullptr;
    m_pOnlyDoc.reset();
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc)
{
    std::unique_ptr<CFrameWnd> pFrame = CreateFrame();
    std::unique_ptr<CView> pView = CreateView();
    if (!pFrame || !pView)
        return nullptr;
    pView->SetDocument(pDoc);
    // The frame owns its view from here on, as Qt's parent.
    if (!pFrame->LoadFrame(m_nIDResource, pView.release()))
        return nullptr;
    return pFrame.release();
}

CDocument* CDocTemplate::NewDocument()
{
    bool bCreated = false;
    if (!m_pOnlyDoc) {
        m_pOnlyDoc = CreateDocument();
        if (!m_pOnlyDoc) {
            AfxMessageBox(AfxLoadString(AFX_IDP_FAILED_TO_CREATE_DOC));
            return nullptr;
        }
        m_pFrame = CreateNewFrame(m_pOnlyDoc.get());
        if (!m_pFrame) {
            AfxMessageBox(AfxLoadString(AFX_IDP_FAILED_TO_CREATE_DOC));
            m_pOnlyDoc.reset();
            return nullptr;
        }
        bCreated = true;
        if (CWinApp* pApp = AfxGetApp(); pApp && !pApp->m_pMainWnd)
            pApp->m_pMainWnd = m_pFrame;
    }

    CDocument* pDoc = m_pOnlyDoc.get();
    if (!pDoc->OnNewDocument()) {
        if (bCreated)
            DestroyFrameAndDocument();
        return nullptr;
    }
    m_pFrame->InitialUpdateFrame();
    return pDoc;
}
