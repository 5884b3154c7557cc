#include "framework/WinApp.h"

#include "engine/core/FileException.h"
#include "framework/CommandIds.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/FileErrorReport.h"
#include "framework/FrameWnd.h"
#include "framework/RecentFileList.h"
#include "framework/View.h"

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

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    m_pDocTemplate.reset(pTemplate);
}

void CWinApp::AddToRecentFileList(const QString& strPathName)
{
    AddToRecentFileList(QStringList { strPathName });
}

void CWinApp::AddToRecentFileList(const QStringList& paths)
{
    if (!m_pRecentFileList)
        return;
    m_pRecentFileList->Add(paths);
    if (m_pMainWnd)
        m_pMainWnd->UpdateRecentFileMenu();
}

void CWinApp::OnFileNew()
{
    if (!m_pDocTemplate)
        return;
    if (CFrameWnd* pFrame = m_pDocTemplate->GetFrame();
        pFrame && pFrame->GetActiveView() && !pFrame->GetActiveView()->SaveModified())
        return;
    m_pDocTemplate->NewDocument();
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

void CWinApp::OnOpenRecentFile(unsigned nID)
{
    if (!m_pRecentFileList)
        return;
    const int nIndex = int(nID - ID_FILE_MRU_FILE1);
    const QStringList paths = CRecentFileList::EntryPaths((*m_pRecentFileList)[nIndex]);
    if (paths.isEmpty())
        return;
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path)) {
            m_pRecentFileList->Remove(nIndex);
            if (m_pMainWnd)
                m_pMainWnd->UpdateRecentFileMenu();
            AfxReportFileException(CFileException(CFileException::fileNotFound, path));
            return;
        }
    }
    if (CView* pView = m_pMainWnd ? m_pMainWnd->GetActiveView() : nullptr;
        pView && pView->SaveModified() && pView->OpenFiles(paths))
        AddToRecentFileList(paths);
}
