#include "app/VizpairApp.h"

int main(int argc, char** argv)
{
    CMyVizpairApp app(argc, argv);
    if (!app.InitInstance())
        return app.ExitInstance();
    return app.Run();
}
