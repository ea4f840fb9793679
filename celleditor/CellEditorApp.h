#pragma once
// The cell-setup program's application object.
#include <memory>
#include <string>

class QMainWindow;

// What the main program hands over: "NEW" or a cell file, the calling
// window ("HWND%d") and the system type ("SYSTEMTYPE%d").
struct CellEditorCommandLine
{
    bool newCell = false;
    std::string cellFile;
    long long callerWindow = 0;
    int systemType = 100;
};

CellEditorCommandLine ParseCellEditorCommandLine(int argc, char **argv);

class CCellEditorApp
{
public:
    CCellEditorApp();
    ~CCellEditorApp();
    bool InitInstance(int argc, char **argv);
    const CellEditorCommandLine &CommandLine() const { return m_commandLine; }

private:
    CellEditorCommandLine m_commandLine;
    std::unique_ptr<QMainWindow> m_mainWindow;
};
