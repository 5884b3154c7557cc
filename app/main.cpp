#include "app/Translations.h"
#include "app/VizpairApp.h"

#include <QLocale>

#include <cstring>

int main(int argc, char** argv)
{
    // --help and --version only print, so they must work where no display can be had (a terminal
    // over ssh, a build machine).
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CMyVizpairApp app(argc, argv);
    // Here rather than in InitInstance, so that tests of the application see the interface as
    // written whatever the machine's locale.
    InstallTranslations(ChooseUiLanguage(QLocale::system().uiLanguages()));
    if (!app.InitInstance())
        return app.ExitInstance();
    return app.Run();
}
