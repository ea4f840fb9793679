/*
 * Reads the program's arguments into a CellEditorCommandLine and shows an empty main window;
 * InitInstance parses first and keeps the result for CommandLine().
 */
#include "celleditor/CellEditorApp.h"

#include <QMainWindow>

#include <cstdlib>
#include <cstring>
#include <strings.h>

CellEditorCommandLine ParseCellEditorCommandLine(int argc, char **argv)
{
    CellEditorCommandLine result;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // Keywords match in any case and their number follows directly: "hwnd1234" gives 1234. The
        // first argument that is no keyword becomes the cell file; later ones are ignored.
        if (strncasecmp(arg, "HWND", 4) == 0)
            result.callerWindow = std::atoll(arg + 4);
        else if (strncasecmp(arg, "SYSTEMTYPE", 10) == 0)
            result.systemType = std::atoi(arg + 10);
        else if (strcasecmp(arg, "NEW") == 0)
            result.newCell = true;
        else if (result.cellFile.empty())
            result.cellFile = arg;
    }
    return result;
}

CCellEditorApp::CCellEditorApp() = default;
CCellEditorApp::~CCellEditorApp() = default;

bool CCellEditorApp::InitInstance(int argc, char **argv)
{
    m_commandLine = ParseCellEditorCommandLine(argc, argv);
    m_mainWindow = std::make_unique<QMainWindow>();
    m_mainWindow->setWindowTitle("Tolvander");
    m_mainWindow->resize(1100, 750);
    m_mainWindow->show();
    return true;
}
