#pragma once
// The view of every program window: it owns the program's lines, shows them
// one per grid row and offers the line editing. The same view runs the
// program; the run state lives here too.
#include "programs/TaskView.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "services/ProgramLine.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ConfigData;
class CDlgFind;
struct ConfigData;
class CProgramFrame;
struct DigitalIORecord;
class EvaluationReporter;
class ParameterEvaluator;
class ProgramServices;
class ProgramWaits;
struct WaitStep;
class QMenu;
class QTableWidget;
namespace platform {
class MessageTarget;
class ScriptHost;
}
namespace platform::ui {
class GridAdapter;
class PacedUpdate;
}

class CProgramView : public QWidget, public TaskView
{
    Q_OBJECT
public:
    // Messages of a program view.
    static constexpr uint32_t kMsgTypedChar = appmsg::WM_APP_MNEMONIC; // wparam the character
    // wparam the code, payload the line
    static constexpr uint32_t kMsgEditCommand = appmsg::WM_APP_EDIT_COMMAND;
    static constexpr uint32_t kMsgContinue = appmsg::WM_APP_CONTINUE;
    static constexpr uint32_t kMsgStop = appmsg::WM_APP_STOP_VIEW;
    // The wait timer: polls a waiting line.
    static constexpr uint32_t kWaitTimer = 1;
    static constexpr int kWaitTimerPeriodMs = 20; // [ms]
    // Run modes.
    static constexpr int16_t kStopped = 1;
    static constexpr int16_t kSingleLine = 3;
    static constexpr int16_t kSingleCycle = 5;
    static constexpr int16_t kContinuous = 7;
    // The highlight of the line that runs.
    static constexpr uint32_t kRunHighlight = 0xC000FF; // 0x00BBGGRR
    // Kinds of block FindCurrentBlock reports.
    enum BlockKind { kMainBlock = 1, kSubroutineBlock = 2 };
    // Command ids of the editing commands.
    enum Command {
        IdCopy = cmd::ID_EDIT_COPY,
        IdCut = cmd::ID_EDIT_CUT,
        IdPaste = cmd::ID_EDIT_PASTE,
        IdFind = cmd::ID_EDIT_FIND,
        IdCommandRemark = cmd::ID_EDIT_COMMENT,
        IdFindNext = cmd::ID_EDIT_FIND_NEXT,
        IdGoToLine = cmd::ID_EDIT_GOTO_LINE,
        IdEditLine = cmd::ID_EDIT_LINE,
    };

    CProgramView(ProgramServices &services, CProgramFrame &frame, QWidget *parent = nullptr);
    ~CProgramView() override;

    ProgramLineList &Lines() { return m_lines; }
    const ProgramLineList &Lines() const { return m_lines; }
    std::vector<int> &ReturnStack() { return m_returnStack; }
    CProgramFrame &Frame() const { return m_frame; }
    // Where the view's numbered messages are posted and sent.
    platform::MessageTarget &Target() const { return *m_target; }
    QTableWidget *Grid() const { return m_table; }
    const std::string &VectorName(int group) const { return m_vectors[group & 1]; }
    // A reused task window takes the vector names of each new task.
    void SetVectorNames(const std::string &a, const std::string &b)
    {
        m_vectors[0] = a.substr(0, 63);
        m_vectors[1] = b.substr(0, 63);
    }

    int16_t RunMode() const override { return m_runMode; }
    void SetRunMode(int16_t mode) override { m_runMode = mode; }
    bool IsRunning() const { return m_runMode != kStopped; }
    // An input interrupt of another run ended this one: a Continue does not
    // take it on with the runs the Pause stopped. A new run clears it.
    bool EndedByInterrupt() const { return m_endedByInterrupt; }
    // The run stands in a Write line whose paused Write's window was
    // closed: the rest of the text is gone, and the run must not go on past
    // it.
    bool StandsOnClosedWrite() const
    {
        return IsRunning() && m_closedWrite.runToken == m_runToken
               && m_closedWrite.line == m_currentLine;
    }
    // The run token of the last run that stopped on a line that failed (its
    // box said why), 0 when none did: such a run did not reach its end.
    uint32_t FailedRunToken() const { return m_failedRunToken; }

    // --- Run cycle ------------------------------------------------------
    // Starts or continues a run at the current line: 1 when a line was
    // started, 0 when there is nothing to run.
    int RunCurrentLine(int16_t mode);
    // withCaller 1: a failing sub-program or task also stops the main program.
    void Stop(int withCaller);
    // The continue message: line and run token stamped when it was posted
    // (token 0: not stamped).
    void OnContinue(int line, uint32_t token);
    void ResetRunState();
    // 1 when the lines are main lines followed by subroutine blocks; else 0
    // with the offending line (the line count for a fault at the end).
    int CheckSubroutineStructure(int *offendingLine) const;
    // The same for lines that are to run in this view (a task's lines).
    int CheckSubroutineStructure(const ProgramLineList &lines, int *offendingLine) const;
    int FindCurrentBlock(int *kind, int *first, int *last);
    // Line index, or -1 after the message was shown.
    int FindLabel(const std::string &name);
    int FindSubroutine(const std::string &name);
    int64_t ResetProgramTimer();
    // [1/10 s] since the last reset.
    int32_t GetProgramTimer() const;
    int HasLogPrintLines() const;
    int32_t PositionsCurrent() const { return m_positionsCurrent; }
    void SetPositionsCurrent(int32_t flag) { m_positionsCurrent = flag; }
    ProgramWaits &Waits() { return *m_waits; }
    // One step of the 20 ms wait timer, and what the view does after it.
    void OnWaitTimer();
    void ActOnWaitStep(const WaitStep &step);

    // --- Line executor --------------------------------------------------
    // 1: the line completed (continue posted) or waits; 0: the run stops,
    // any message has been shown.
    int ExecuteLine(ProgramLine &line);
    static bool IsMotionCommand(int code);
    // A position number parameter: 1 with a value in 1..32767, else 0 after
    // the message was shown.
    int EvaluatePositionNumber(const std::string &text, int32_t *number);
    // Parameter evaluation through the application's variables and script.
    int EvaluateParameter(const std::string &text, int32_t *value, bool report = true);
    int EvaluateCondition(const std::string &text, int32_t *truth);
    int ExpandQuotedExpressions(const std::string &text, std::string &out);
    // The view's current-position word and the texts the device commands
    // compare against, read when the view is made.
    const std::string &InterpreterText(const std::string &key) const;

    // --- TaskView (GUI thread) -------------------------------------------
    int CurrentLine() const override { return m_currentLine; }
    uint32_t RunToken() const override { return m_runToken; }
    // Stamps the continue with the current line and run token: a line that
    // moves the current line (a jump) posts after moving it.
    void PostContinue() override;
    void SendStop() override;
    void DispatchQueuedMessages() override;
    void DiscardQueuedMessages() override;
    void CloseFrame() override;

    // Redraw after every change of the line list.
    void OnUpdate();
    void ShowLineNumbers(bool show);

    int GetCurrentLine() const { return m_currentLine; }
    // The grid's cursor follows; running shows the run highlight. 1 when the
    // grid already stood on that line.
    int SetCurrentLine(int line, bool running = false);
    // Grid rows r1 (the cursor) through r2 selected, as the user would.
    void SelectRows(int r1, int r2);
    // The selection clipped to the program; beeps when there is none.
    void GetSelectedLines(int *count, int *first) const;

    // Editing commands and their enabled states.
    void OnDelete();
    void OnCopy();
    void OnCut();
    void OnPaste();
    void OnCommandRemark();
    void OnEditLine();
    void OnFind();
    void OnFindNext();
    void OnGoToLine();
    bool IsCommandEnabled(int id) const;
    bool Execute(int id);
    // A typed character for the two-letter mnemonics.
    void OnMnemonicChar(char c, bool ctrlOrAlt);
    // Goes to line n (from 1); false when out of range.
    bool GoToLine(int n);
    // Search in the display texts; true when a line was found.
    bool Search(const std::string &text, bool matchCase, bool down);
    // The "cannot find" box for a text, shown as typed (Windows-1252).
    void SayNotFound(const std::string &shown);
    CDlgFind *FindDialog() const { return m_find; }
    // The context menu at the current line; the caller owns it.
    QMenu *CreateContextMenu();

    // Lines were inserted before line at (change > 0) or removed from line
    // at on (change < 0): the lines a paused run saved move with them.
    void KeepSavedLines(int at, int change);
    // Removes the automatically generated block from lines (null: this
    // view's own): 1 when one was removed.
    int RemoveMarkedBlock(ProgramLineList *lines = nullptr);
    static int IsLineEditable(int code);

    // --- Input interrupts (flow2) ----------------------------------------
    // A digital-input notice with the frame's masks already updated. Runs on
    // the GUI thread: a call from another thread is queued to it.
    void HandleInputInterrupts(const DigitalIORecord &masks);
    // Empties both interrupt tables and disarms every input.
    void ResetInputInterrupts();
    // The view's script language: 0 none, 1 VBScript, 2 JScript.
    int16_t ScriptLanguage() const { return m_scriptLanguage; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FitTextColumn();
    // [px] of the widest cell of the column, over every row.
    int ContentWidth(int column) const;
    bool IsReadOnly() const;
    bool Busy() const;
    std::pair<int, int> SelectionEnds() const; // cursor row, other end
    void Beep() const;
    void PutOnClipboard(int first, int count);
    void AfterListChange();
    // Run cycle helpers.
    void NewRunToken();
    void RefreshPositionsIfStale();
    // Stored points changed: the positions window follows when it can.
    void RefreshPositionsAfterChange();
    void EndBusyWhenProgramViewStopped();
    // A task window's run that stands in for a line of another view (the
    // text of a Write): its end moves that view on, while it still stands
    // in that line of that run.
    struct Caller
    {
        QPointer<CProgramView> view;
        uint32_t runToken = 0;
        int line = -1;
    };
    // The end of a run that stood in for a caller's line: the caller goes on.
    static void ResumeCaller(const Caller &caller);
    // The welding output's number (from 1), 0 when none is configured or
    // its variable holds no output.
    int WeldingOutput();
    void SwitchWeldingOutput(bool on);
    bool IsWeldingOutputOn();
    // The Write task that Pause stopped in the middle of this view's Write
    // line, when this view still stands in that line of that run.
    CProgramView *PausedWrite() const;
    // Pause reached a Write task: it stops with its torch off, keeping
    // what it needs to go on.
    void PauseWrite();
    // Continue of a paused Write: the torch as it was, then the next line.
    int ContinueWrite();
    void BringMainWindowForward() const;
    void ShowErrorBox(const std::string &text, bool beep) const;
    std::string Text(const char *section, const char *key) const;
    void ShowCommandInStatus(const ProgramLine &line);
    // An unbuilt command family: the notice, and the line fails.
    int Todo(const ProgramLine &line, const char *handler);
    // Program flow and variable commands (FlowCommands.cpp).
    int ExecuteProgramFlow(ProgramLine &line);
    int ExecuteVariables(ProgramLine &line);
    int JumpToLabel(const std::string &label);
    int IfJump(const ProgramLine &line);
    int CallSubroutine(const std::string &name);
    int ReturnSubroutine();
    int SetVariableToComputation(const ProgramLine &line);
    // Stores the value and shows it; 0 after the message for a refused name.
    int AssignVariable(std::string name, int32_t value);
    // Beep, the status message line and an error box.
    void ReportExpressionError(const std::string &text);
    // Motion, gripper and axis commands (MotionCommands.cpp).
    int ExecuteMotion(ProgramLine &line);
    // How fast a move goes: a speed [%], a linear speed [mm/s] or a
    // duration [1/10 s].
    struct MovePace
    {
        enum Kind { Percent, Linear, Duration } kind = Percent;
        int32_t value = 100;
    };
    // Books the end of motion of key for this line: 0 after the refusal was
    // reported (the cell stopped).
    int BookMotionWait(char key);
    void ReleaseMotionWait(char key);
    int SetMovePace(char group, const MovePace &pace);
    int EvaluateMovePace(const ProgramLine &line, int parameter, MovePace *pace);
    // Paces and books each group ("A", "B" or "AB"), then starts the move;
    // every refusal releases what was booked. 1: the line waits.
    int StartMove(const std::string &groups, const MovePace &pace,
                  const std::function<int()> &move);
    // A peripheral axis number (from 1) of parameter 1; 0 after the message.
    int EvaluatePeripheralAxis(const ProgramLine &line, const ConfigData &config, int32_t *axis);
    int SearchHome(const ProgramLine &line);
    int OperateGripperLine(const ProgramLine &line, int open);
    int Jaw(const ProgramLine &line);
    int GoToPosition(const ProgramLine &line);
    int GoLinearToPosition(const ProgramLine &line);
    int GoCircularToPosition(const ProgramLine &line);
    int SetAxisToZero(const ProgramLine &line);
    int ConveyorLine(const ProgramLine &line);
    int ControlLine(const ProgramLine &line, int on);
    int ToolLine(const ProgramLine &line);
    // Position recording and teaching (PositionCommands.cpp).
    int ExecutePositions(ProgramLine &line);
    int RecordPosition(const ProgramLine &line);
    int TeachPosition(const ProgramLine &line);
    int SetVariableToPosition(const ProgramLine &line);
    // 1 when text is the view's current-position word (letter case ignored).
    bool IsCurrentPositionWord(const std::string &text) const;
    // Inputs, outputs, interrupts and waits (IoCommands.cpp).
    // The tests reach the handler of a code no level offers (the sensor).
    friend struct IoCommandsProbe;
    int ExecuteInputsOutputs(ProgramLine &line);
    int IfLimitSwitch(const ProgramLine &line);
    int SetVariableToSensor(const ProgramLine &line);
    int IfInput(const ProgramLine &line);
    int OnInputInterrupt(const ProgramLine &line);
    int ArmInputInterrupts(const ProgramLine &line);
    int TurnOutput(const ProgramLine &line);
    int SetAnalogOutputLine(const ProgramLine &line);
    int SetVariableToAnalogInput(const ProgramLine &line);
    int WaitForDigitalInput(const ProgramLine &line);
    // Beep and the text of key formatted with number; returns 0.
    int RefuseNumber(const char *key, int32_t number);
    // The driver's configuration; 0 when it cannot be read.
    int ReadConfiguration(ConfigData &config);
    // 1 with an input number from 1 to inputs and to limit; else 0 after
    // the message.
    int EvaluateInputNumber(const std::string &text, int inputs, int limit, int32_t *number);
    // Stores a value read from the cell and completes; 0 after the message
    // for a refused name.
    int StoreSensorValue(const std::string &variable, int32_t value);
    // The language file names a welding output that evaluates.
    bool IsWeldingOutputConfigured();
    // Scripting commands (ScriptCommands.cpp).
    int ExecuteScripting(ProgramLine &line);
    // Messages to the cell manager (CellManagerCommands.cpp).
    int ExecuteCellManager(ProgramLine &line);
    // KRC and Fanuc controller commands (RobotLinkCommands.cpp).
    int ExecuteRobotLinks(ProgramLine &line);
    // XtraDrive commands (XtraDriveCommands.cpp).
    int ExecuteXtraDrive(ProgramLine &line);
    // Yaskawa controller job and variable commands (YaskawaCommands.cpp).
    int ExecuteYaskawa(ProgramLine &line);
    // Vision commands (VisionCommands.cpp).
    int ExecuteVision(ProgramLine &line);

    // --- flow2: scripting, variables, messages, interrupts ---------------
    // 2 when the application's script control speaks JScript, 1 for
    // VBScript, 0 without a script control.
    static int16_t InitialScriptLanguage(const ProgramServices &services);
    int ComputeThroughScript(const ProgramLine &line);
    int CallScriptProcedure(const std::string &call);
    int AddScript(const ProgramLine &line);
    // The error object of the host that failed, formatted with Error1 or
    // Error2, in a box captioned with the script error title.
    void ReportScriptError(platform::ScriptHost &host, bool withLine);
    // Print commands (VariableCommands.cpp).
    int PrintMessage(const ProgramLine &line);
    // The text with each 'NAME' replaced by its value; 0 after a name
    // failed to evaluate (its message was shown).
    int ReplaceQuotedNames(const std::string &text, std::string &out);
    int UseParameterSet(const ProgramLine &line);
    int SetParameterValue(const ProgramLine &line);
    int RunProgram(const ProgramLine &line);
    int WriteText(const ProgramLine &line);
    // Input interrupts (InputInterrupts.cpp).
    void DispatchInputInterrupts(uint32_t states, uint32_t changes);
    // A call-mode interrupt of input (from 1): false when the subroutine
    // was not found.
    bool CallInterruptSubroutine(int input, const std::string &name);
    // The run's move was cut short by an input's interrupt of another run,
    // or it is a Write paused in that run's line: it ends, and says where.
    // False when there was no run to end.
    bool EndCutShort(int input);
    // A line of the Messages window and the log, stamped with the local
    // date and time.
    void SayInMessages(const std::string &text);

    ProgramServices &m_services;
    CProgramFrame &m_frame;
    ProgramLineList m_lines;
    std::vector<int> m_returnStack;
    QTableWidget *m_table = nullptr;
    int m_textWidth = 0; // [px] of the longest line
    platform::ui::GridAdapter *m_grid = nullptr;
    CDlgFind *m_find = nullptr;
    platform::MessageTarget *m_target = nullptr;
    int m_currentLine = 0;
    int16_t m_runMode = kStopped;
    std::string m_vectors[2];
    // Run state.
    uint32_t m_runToken = 1; // never 0: 0 marks an unstamped continue
    uint32_t m_failedRunToken = 0;
    int32_t m_positionsCurrent = 1;
    int64_t m_timerStart = 0; // [ms] of the monotonic clock
    std::unique_ptr<ProgramWaits> m_waits;
    std::unique_ptr<EvaluationReporter> m_reporter;
    std::unique_ptr<ParameterEvaluator> m_evaluator;
    std::vector<std::pair<std::string, std::string>> m_interpreterTexts;
    Caller m_caller;
    // The run writes a Write line's text (it started for a caller).
    bool m_writeRun = false;
    // A Write paused: its caller, and whether the torch was on.
    Caller m_pausedCaller;
    bool m_weldingToResume = false;
    // On a caller: its Write paused and the Write's window was closed, so
    // the rest of the text is gone. A Continue of that line is refused.
    Caller m_closedWrite;
    // An input interrupt of this run ended other runs (a task whose move it
    // cut short, this run's Write): the Return of its subroutine, at that
    // depth of the return stack, stops the run on the interrupted line with
    // the text, where it would go on as if their work had been done.
    struct InterruptLoss
    {
        size_t depth = 0;
        int line = -1;
        std::string text;
    };
    std::vector<InterruptLoss> m_interruptLosses;
    bool m_endedByInterrupt = false;
    // The line the grid's cursor shows, or is about to show at the
    // display's pace while a program runs.
    int GridLine() const;
    void ShowLineInGrid(int line, bool running);
    platform::ui::PacedUpdate *m_gridCursor = nullptr;
    int m_shownLine = 0;
    bool m_showingPacedLine = false;
    // The grid's own highlight, restored when the run stops.
    uint32_t m_normalHighlight = 0;
    bool m_normalHighlightKept = false;
    // flow2
    int16_t m_scriptLanguage = InitialScriptLanguage(m_services);
    bool m_dispatchingInterrupts = false;
    // Notices that came while a dispatch of this view was under way (a
    // message box of it runs the message loop): handled after it, in order.
    std::vector<std::pair<uint32_t, uint32_t>> m_queuedInterrupts;
};
