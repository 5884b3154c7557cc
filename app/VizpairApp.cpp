#include "app/VizpairApp.h"

#include "app/AboutDlg.h"
#include "app/MainFrm.h"
#include "app/Resource.h"
#include "app/VizpairDoc.h"
#include "framework/CommandLine.h"
#include "framework/CommandTable.h"
#include "framework/DocTemplate.h"
#include "framework/MessageBox.h"
#include "framework/Resources.h"
#include "framework/RuntimeClass.h"
#include "view/VizpairView.h"

#include <QTextStream>

#include <cstdio>

BEGIN_MESSAGE_MAP(CMyVizpairApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, CMyVizpairApp::OnAppAbout)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
ON_COMMAND(ID_FILE_PRINT_SETUP, CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

CMyVizpairApp::CMyVizpairApp(int& argc, char** argv)
    : CWinApp(argc, argv)
{
    AfxInitResources();
    setApplicationName(AfxLoadString(AFX_IDS_APP_TITLE));
    setApplicationVersion(QStringLiteral("1.0 Build 101111"));
}

CMyVizpairApp::~CMyVizpairApp() = default;

bool CMyVizpairApp::InitInstance()
{
    m_nExitCode = 0;
    // Hosting embedded controls and the three-dimensional dialog look have nothing to switch on
    // here; the engine's message boxes do.
    InstallEngineMessageBox();

    SetRegistryKey(QStringLiteral("Local AppWizard-Generated Applications"));
    LoadStdProfileSettings(4);

    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CMyVizpairDoc),
        RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CMyVizpairView)));

    const QStringList arguments = GetArguments();
    if (arguments.size() == 1
        && (arguments[0] == QLatin1String("--help") || arguments[0] == QLatin1String("--version"))) {
        QTextStream out(stdout);
        if (arguments[0] == QLatin1String("--version"))
            out << "Vizpair " << applicationVersion() << '\n';
        else
            out << "Usage: vizpair [FILE]\n"
                   "A desktop editor for stereo photographs.\n"
                   "FILE is a side-by-side picture or a .vzp stereo photo file; everything after the\n"
                   "program's name is taken as one path.\n"
                   "  --help     show this text and exit\n"
                   "  --version  show the version and exit\n";
        out.flush();
        return false;
    }

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    // The view reads the whole command line as one path in its initial update.
    AfxSetCommandLine(arguments.join(QLatin1Char(' ')));
    if (!ProcessShellCommand(cmdInfo)) {
        m_nExitCode = 1;
        return false;
    }

    m_pMainWnd->show();
    m_pMainWnd->update();
    return true;
}

void CMyVizpairApp::OnAppAbout()
{
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}

void CMyVizpairApp::OpenRecentFileInView(CView* pView, const QString& strPathName)
{
    if (auto* pVizpairView = qobject_cast<CMyVizpairView*>(pView))
        pVizpairView->OnDropFiles(QStringList { strPathName });
}
