#include "app/VizpairApp.h"

#include "app/AboutDlg.h"
#include "app/AppResources.h"
#include "app/MainFrm.h"
#include "app/VizpairDoc.h"
#include "framework/CommandTable.h"
#include "framework/DocTemplate.h"
#include "framework/FrameWnd.h"
#include "framework/MessageBox.h"
#include "view/Resource.h"
#include "view/VizpairView.h"

#include <QTextStream>

#include <cstdio>

BEGIN_MESSAGE_MAP(CMyVizpairApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, CMyVizpairApp::OnAppAbout)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_PRINT_SETUP, CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

CMyVizpairApp::CMyVizpairApp(int& argc, char** argv)
    : CWinApp(argc, argv)
{
    InitAppResources();
    // The settings live under this organisation and the application's name.
    setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    // The name is also what the message boxes are titled with. No display name of its own: on X11
    // Qt would add it to every caption, which already begins with the name.
    setApplicationName(AfxLoadString(AFX_IDS_APP_TITLE));
    setApplicationVersion(QStringLiteral("1.0 Build 101111"));
}

CMyVizpairApp::~CMyVizpairApp() = default;

bool CMyVizpairApp::InitInstance()
{
    m_nExitCode = 0;
    // Hosting embedded controls and the three-dimensional dialog look have nothing to switch on
    // here.

    // A misspelt row would make a menu entry or a button vanish without a word.
    for (const QString& strError : CCommandTable::Get().Errors())
        std::fprintf(stderr, "vizpair: %s\n", qPrintable(strError));

    LoadStdProfileSettings(4);

    AddDocTemplate(new CSingleDocTemplate<CMyVizpairDoc, CMainFrame, CMyVizpairView>(IDR_MAINFRAME));

    const QStringList arguments = GetArguments();
    if (arguments.size() == 1
        && (arguments[0] == QLatin1String("--help") || arguments[0] == QLatin1String("--version"))) {
        QTextStream out(stdout);
        if (arguments[0] == QLatin1String("--version"))
            out << "Vizpair " << applicationVersion() << '\n';
        else
            out << "Usage: vizpair [FILE | LEFT RIGHT | FOLDER]\n"
                   "A desktop editor for stereo photographs.\n"
                   "FILE is a side-by-side picture, an MPO or JPS stereo picture or a .vzp stereo\n"
                   "photo file; LEFT and RIGHT are the pictures of the left and the right eye;\n"
                   "a FOLDER is shown as a desk of its stereo pictures and pairs.\n"
                   "Other than two arguments, everything after the program's name is one path.\n"
                   "  --help     show this text and exit\n"
                   "  --version  show the version and exit\n";
        out.flush();
        return false;
    }

    // The view opens the file named on the command line in its initial update.
    if (!GetDocTemplate()->NewDocument()) {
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
