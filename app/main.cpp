#include "app/Translations.h"
#include "app/VizpairApp.h"

#include <QLocale>

int main(int argc, char** argv)
{
    CMyVizpairApp app(argc, argv);
    // Here rather than in InitInstance, so that tests of the application see the interface as
    // written whatever the machine's locale.
    InstallTranslations(ChooseUiLanguage(QLocale::system().uiLanguages()));
    if (!app.InitInstance())
        return app.ExitInstance();
    return app.Run();
}
