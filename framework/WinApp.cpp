#include "framework/WinApp.h"

#include "engine/FileException.h"
#include "framework/CommandIds.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/FileDialog.h"
#include "framework/FileErrorReport.h"
#include "framework/FrameWnd.h"
#include "framework/RecentFileList.h"
#include "framework/Settings.h"

#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrinter>

namespace {
CWinApp* s_pApp = nullptr;
}

CWinApp* AfxGetApp()
{
    return s_pApp;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_APP_EXIT, CWinApp::OnAppExit)
ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, CWinApp::OnOpenRecentFile)
END_MESSAGE_MAP()

CWinApp::CWinApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    s_pApp = this;
    m_arguments = QCoreApplication::arguments().mid(1);
}

CWinApp::~CWinApp()
{
    m_pDocTemplate.reset();
    if (s_pApp == this)
        s_pApp = nullptr;
}

bool CWinApp::InitInstance()
{
    return true;
}

int CWinApp::ExitInstance()
{
    m_pDocTemplate.reset(); // the frame and view first, then the document
    m_pMainWnd = nullptr;
    SaveStdProfileSettings();
    return m_nExitCode;
}

int CWinApp::Run()
{
    m_nExitCode = exec();
    return ExitInstance();
}

bool CWinApp::notify(QObject* pReceiver, QEvent* pEvent)
{
    try {
        return QApplication::notify(pReceiver, pEvent);
    } catch (const CFileException& e) {
        AfxReportFileException(e);
        return true;
    }
}

void CWinApp::SetRegistryKey(const QString& strRegistryKey)
{
    AfxSetRegistryKey(strRegistryKey);
}

void CWinApp::LoadStdProfileSettings(int nMaxMRU)
{
    m_pRecentFileList = std::make_unique<CRecentFileList>(
        ID_FILE_MRU_FILE1, QStringLiteral("Recent File List"), QStringLiteral("File%1"), nMaxMRU, 30);
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
}

void CWinApp::AddDocTemplate(CSingleDocTemplate* pTemplate)
{
    m_pDocTemplate.reset(pTemplate);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) const
{
    rCmdInfo = CCommandLineInfo();
    if (!m_arguments.isEmpty() && !m_arguments.first().isEmpty()) {
        rCmdInfo.m_nShellCommand = CCommandLineInfo::FileOpen;
        rCmdInfo.m_strFileName = m_arguments.first();
    }
}

bool CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    if (!m_pDocTemplate)
        return false;
    if (rCmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen)
        return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    return m_pDocTemplate->OpenDocumentFile(QString()) != nullptr;
}

CDocument* CWinApp::OpenDocumentFile(const QString& strFileName)
{
    return m_pDocTemplate ? m_pDocTemplate->OpenDocumentFile(strFileName) : nullptr;
}

void CWinApp::AddToRecentFileList(const QString& strPathName)
{
    if (!m_pRecentFileList)
        return;
    m_pRecentFileList->Add(strPathName);
    if (m_pMainWnd)
        m_pMainWnd->UpdateRecentFileMenu();
}

void CWinApp::OnFileNew()
{
    if (m_pDocTemplate)
        m_pDocTemplate->OpenDocumentFile(QString());
}

void CWinApp::OnFileOpen()
{
    CFileDialog dialog(true, QStringLiteral("所有文件 (*.*)|*.*||"), m_pMainWnd);
    if (dialog.DoModal() == IDOK)
        OpenDocumentFile(dialog.GetPathName());
}

void CWinApp::OnFilePrintSetup()
{
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>();
    QPageSetupDialog dialog(m_pPrinter.get(), m_pMainWnd);
    dialog.exec();
}

void CWinApp::OnAppExit()
{
    if (m_pMainWnd)
        m_pMainWnd->close();
    else
        quit();
}

void CWinApp::OpenRecentFileInView(CView*, const QString&) { }

void CWinApp::OnOpenRecentFile(unsigned nID)
{
    if (!m_pRecentFileList)
        return;
    const int nIndex = int(nID - ID_FILE_MRU_FILE1);
    const QString path = (*m_pRecentFileList)[nIndex];
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        m_pRecentFileList->Remove(nIndex);
        if (m_pMainWnd)
            m_pMainWnd->UpdateRecentFileMenu();
        AfxReportFileException(CFileException(CFileException::fileNotFound, path));
        return;
    }
    CDocument* pDoc = m_pMainWnd ? m_pMainWnd->GetActiveDocument() : nullptr;
    CView* pView = m_pMainWnd ? m_pMainWnd->GetActiveView() : nullptr;
    if (!pDoc || !pView)
        return;
    // Opened and closed like any document (a file that cannot be read is reported by the caller's
    // guard), then handed to the view the way a dropped file is, because the view's initial update
    // only ever looks at the command line.
    pDoc->OnOpenDocument(path);
    pDoc->SetPathName(path);
    OpenRecentFileInView(pView, path);
}
