#include "framework/DocTemplate.h"

#include "framework/CommandTable.h"
#include "framework/Document.h"
#include "framework/FrameWnd.h"
#include "framework/MessageBox.h"
#include "framework/RuntimeClass.h"
#include "framework/View.h"
#include "framework/WinApp.h"

namespace {
constexpr unsigned AFX_IDP_FAILED_TO_CREATE_DOC = 61700;
}

CSingleDocTemplate::CSingleDocTemplate(int nIDResource, const CRuntimeClass* pDocClass,
    const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource)
    , m_pDocClass(pDocClass)
    , m_pFrameClass(pFrameClass)
    , m_pViewClass(pViewClass)
{ }

CSingleDocTemplate::~CSingleDocTemplate()
{
    DestroyFrameAndDocument();
}

void CSingleDocTemplate::DestroyFrameAndDocument()
{
    if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd == m_pFrame)
        pApp->m_pMainWnd = nullptr;
    delete m_pFrame.data();
    m_pFrame = nullptr;
    m_pOnlyDoc.reset();
}

CFrameWnd* CSingleDocTemplate::CreateNewFrame(CDocument* pDoc)
{
    QObject* pObject = m_pFrameClass->CreateObject();
    auto* pFrame = qobject_cast<CFrameWnd*>(pObject);
    if (!pFrame) {
        delete pObject;
        return nullptr;
    }
    QObject* pViewObject = m_pViewClass->CreateObject();
    auto* pView = qobject_cast<CView*>(pViewObject);
    if (!pView) {
        delete pViewObject;
        delete pFrame;
        return nullptr;
    }
    pView->SetDocument(pDoc);
    if (!pFrame->LoadFrame(m_nIDResource, pView)) {
        delete pFrame;
        return nullptr;
    }
    return pFrame;
}

CDocument* CSingleDocTemplate::NewDocument()
{
    bool bCreated = false;
    if (!m_pOnlyDoc) {
        QObject* pObject = m_pDocClass->CreateObject();
        m_pOnlyDoc.reset(qobject_cast<CDocument*>(pObject));
        if (!m_pOnlyDoc) {
            delete pObject;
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
