#pragma once

#include "framework/CmdTarget.h"

#include <QApplication>
#include <QString>
#include <QStringList>

#include <memory>

class CDocument;
class CFrameWnd;
class CRecentFileList;
class CDocTemplate;
class QPrinter;

// The application: start-up through InitInstance, the message loop, the recent-file list, the
// application's own commands, and the last stop for a file error escaping an event.
class CWinApp : public QApplication, public CCmdTarget {
    Q_OBJECT
    DECLARE_MESSAGE_MAP(CWinApp)

public:
    CWinApp(int& argc, char** argv);
    ~CWinApp() override;

    // False ends the program without a message loop.
    virtual bool InitInstance();
    // Destroys the frame, the view and the document, writes the recent-file list and gives the
    // exit code.
    virtual int ExitInstance();
    // The message loop, then ExitInstance.
    int Run();

    void LoadStdProfileSettings(int nMaxMRU = 4);
    void SaveStdProfileSettings();
    void AddDocTemplate(CDocTemplate* pTemplate); // takes ownership
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate.get(); }

    // The arguments after the program's name; the constructor takes them from the real command line.
    const QStringList& GetArguments() const { return m_arguments; }
    void SetArguments(const QStringList& arguments) { m_arguments = arguments; }

    void AddToRecentFileList(const QString& strPathName);
    // Files opened together, as one entry.
    void AddToRecentFileList(const QStringList& paths);
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }

    void OnFileNew();
    void OnFilePrintSetup();
    void OnAppExit();
    // A recent-file entry: the view opens the file, which then moves to the top of the list.
    void OnOpenRecentFile(unsigned nID);

    CFrameWnd* m_pMainWnd = nullptr;

protected:
    int m_nExitCode = 0;

private:
    QStringList m_arguments;
    std::unique_ptr<CDocTemplate> m_pDocTemplate;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    std::unique_ptr<QPrinter> m_pPrinter;
};

CWinApp* AfxGetApp();
