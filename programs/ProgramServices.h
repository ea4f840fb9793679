#pragma once
// The program side of the application object: the registered command list,
// the clipboard of program lines shared by every program window, the program
// windows the frame keeps track of, and the command-dialog dispatcher.
#include "programs/CommandTable.h"
#include "programs/InputInterrupts.h"
#include "programs/ProgramDriver.h"
#include "programs/ProgramHost.h"
#include "programs/ScriptEvaluation.h"
#include "programs/TaskManager.h"
#include "programs/VariableStore.h"
#include "services/ProgramLine.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CProgramFrame;
class CProgramView;
class CommandDialog;
class INIFileService;
class ProgramHost;
class QWidget;

// Program window kinds.
enum ProgramKind : int16_t {
    kMainProgram = 0,
    kSubProgram = 1,
    kReadOnlyProgram = 2,
    kTaskWindow = 3,
};

// What a command dialog is built with besides the working copy.
struct CommandDialogContext
{
    int16_t code = 0;
    int templateId = 0;
    int16_t rangeMM = 0; // [mm] gripper opening range, for the Jaw dialog
};

using CommandDialogFactory = std::function<std::unique_ptr<CommandDialog>(
    ProgramLine *copy, QWidget *parent, const CommandDialogContext &context)>;

// One row of the dispatch table.
struct CommandDispatch
{
    const char *dialogClass; // null: the line goes into the program at once
    int templateId;
    int imposedCount; // -1: the dialog's own count stands
};

class ProgramServices
{
public:
    ProgramServices(INIFileService &settings, ProgramHost &host);
    ~ProgramServices();

    INIFileService &Settings() const { return m_settings; }
    ProgramHost &Host() const { return m_host; }
    // The application's one store of program variables.
    VariableStore &Variables() { return m_variables; }
    // The driver the command families call; the library unless a test
    // installs its own.
    ProgramDriver &Driver() const { return *m_driver; }
    void SetDriver(ProgramDriver &driver) { m_driver = &driver; }
    InputInterruptTables &InputInterrupts() { return m_interrupts; }

    // Command list
    int BuildCommandList();
    const CommandTable &Commands() const { return m_commands; }
    int IsCommandRegistered(int code) const { return m_commands.IsCommandRegistered(code); }
    // Opens a new line of the first command whose mnemonic is text.
    int InsertCommandByName(const std::string &text);
    // The display text of a line, or the illegal-command text.
    std::string LineText(const ProgramLine &line) const;

    // Editing
    void EditCommand(int16_t code, const ProgramLine *line);
    void InsertEditedLine(const ProgramLine &line);
    ProgramLineList &Clipboard() { return m_clipboard; }
    char &PreviousLetter() { return m_previousLetter; }

    // The dialog classes arrive with their commands; the dispatcher finds
    // them here by class name.
    static void RegisterDialog(const std::string &dialogClass, CommandDialogFactory factory);
    static const CommandDispatch *Dispatch(int code);

    // Program windows. Whoever creates one sets the kind (and, for sub-program
    // and task windows, the vector names) first.
    void SetNextProgramKind(int16_t kind) { m_nextKind = kind; }
    int16_t NextProgramKind() const { return m_nextKind; }
    void SetNextVectorNames(const std::string &a, const std::string &b);
    const std::string &NextVectorName(int group) const { return m_nextVectors[group & 1]; }
    void SetLineNumberChoice(int32_t flag) { m_lineNumbers = flag; }
    int32_t LineNumberChoice() const { return m_lineNumbers; }
    CProgramFrame *CreateProgramFrame(int16_t kind, QWidget *parent = nullptr);

    CProgramFrame *MainProgramFrame() const { return m_mainFrame; }
    CProgramFrame *SubProgramFrame() const { return m_subFrame; }
    void SetMainProgramFrame(CProgramFrame *frame) { m_mainFrame = frame; }
    void SetSubProgramFrame(CProgramFrame *frame) { m_subFrame = frame; }
    // The sub-program's view while one is open, else the main program's.
    CProgramView *GetProgramView() const;
    CTaskManager &TaskManager() { return m_taskManager; }
    // The view whose line the next task run stands in for: set around the
    // request that starts it, taken by the task view as its run starts.
    void SetTaskCaller(CProgramView *view) { m_taskCaller = view; }
    CProgramView *TakeTaskCaller() { return std::exchange(m_taskCaller, nullptr); }

    // --- flow2 ------------------------------------------------------------
    // The VBScript evaluation of computations beside the shared control.
    VbComputationHost &Computations() { return m_computations; }
    // The lines printed for the Messages window, kept here until the window
    // exists; the oldest go beyond [GENERAL] MsgLines.
    struct MessageLine
    {
        std::string date;
        std::string time;
        std::string text;
    };
    void AddMessageLine(const std::string &date, const std::string &time, const std::string &text);
    const std::vector<MessageLine> &MessageLines() const { return m_messageLines; }
    void ClearMessageLines() { m_messageLines.clear(); }

private:
    INIFileService &m_settings;
    ProgramHost &m_host;
    CommandTable m_commands;
    VariableStore m_variables;
    ProgramDriver *m_driver = &ProgramDriver::Library();
    InputInterruptTables m_interrupts;
    ProgramLineList m_clipboard;
    char m_previousLetter = ' ';
    int16_t m_nextKind = kMainProgram;
    std::string m_nextVectors[2];
    int32_t m_lineNumbers = 1; // a project without the key shows them
    CProgramFrame *m_mainFrame = nullptr;
    CProgramFrame *m_subFrame = nullptr;
    CTaskManager m_taskManager;
    CProgramView *m_taskCaller = nullptr;
    // flow2
    VbComputationHost m_computations{[this] { return m_host.scriptHost(); }};
    std::vector<MessageLine> m_messageLines;
};

// The one instance while the application has one.
extern ProgramServices *g_programServices;

// The dispatcher as the rest of the program calls it: code, and the line to
// edit or null for a new line. Nothing happens without program services.
void EditCommand(int16_t code, const ProgramLine *line);
