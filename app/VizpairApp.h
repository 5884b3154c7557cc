#pragma once

#include "framework/WinApp.h"

// The application: start-up, the About box and the framework's own commands.
class CMyVizpairApp : public CWinApp {
    Q_OBJECT
    DECLARE_MESSAGE_MAP(CMyVizpairApp)

public:
    CMyVizpairApp(int& argc, char** argv);
    ~CMyVizpairApp() override;

    bool InitInstance() override;

    void OnAppAbout();
};
