#pragma once
// Station-driver mode: this program as the cell-management station's driver
// for one robot station. The driver registers the station over the cell link,
// turns received tasks into generated program blocks and runs them, works off
// command texts, and reports START, FINISH, END, errors, quality-control
// results and device strings back. Its window (StationWindow) only shows what
// it holds: the task history, the log lines and the link status.
#include "network/CellLink.h"
#include "network/CellMessage.h"
#include "network/StationSetup.h"
#include "services/ProgramLine.h"

#include <QObject>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class StationHost;

class StationDriver final : public QObject, public CellLinkOwner
{
    Q_OBJECT
public:
    static constexpr int kTimerPeriod = 100;      // [ms] timer 10
    static constexpr size_t kMaxHistory = 21;     // lines
    static constexpr size_t kMaxCommandText = 31; // [characters]
    static constexpr size_t kMaxCommandQueue = 256;
    static constexpr int kStationNumberBase = 700; // listening port = station + 700
    static constexpr int kSelfCall = 0xDDDD;

    explicit StationDriver(StationHost &host, QObject *parent = nullptr);
    ~StationDriver() override;

    // The one driver of the program, or null.
    static StationDriver *Instance();

    // Start-up: files, link, registrations, timer.
    void InitStation();
    int32_t StationNumber() const;
    CmTie *Link() const { return m_link.get(); }
    const std::string &Title() const { return m_title; }

    // Messages from the link, the interpreter, the window and itself.
    void OnStartNewSession();
    // record null: the stored current task.
    void OnTaskMessage(const cell::TaskRecord *record);
    void OnCommandText(const uint8_t *record36);
    void OnReceivedToRun(const std::string &text, int32_t sender);
    void OnQcRequest(const cell::QcRecord *record, int32_t sender);
    // The text reports: 2527 to 2533, 2651, 2655.
    void OnReport(int message, const std::string &text);
    void AddLogLine(const std::string &text);
    void LinkStatus(bool info, const std::string &text);
    // One tick of timer 10.
    void OnTimer();
    // A close request: false while the window only hides or the close waits
    // for the off delay.
    bool OnClose();
    bool IsShuttingDown() const;
    // The window's Send Error: the running task's ERROR (the operator's
    // text), then the operator's Stop.
    void SendManualError();
    // A Stop (the operator's F9 or Control Off, or a failing program's),
    // about to stop every run: no waiting task starts after it; each gets
    // its ERROR with the reason.
    void OnStopRuns(const std::string &reason);
    // The operator's Pause: the task's run is held, not failed, and the
    // waiting tasks wait for the operator's start.
    void OnOperatorPause();
    // The operator's start, before it acts: one from the line where a run of
    // the manager's stopped (a task's before its END, a RUN text's) goes on
    // inside that run's lines.
    void OnOperatorStarting();
    // The operator's start (Run, Cycle, Continuous): a held task's run goes
    // on with the program, also where it stands in a task window. A start
    // inside a stopped run's lines is the station's run again: tasks that
    // come wait for it, and a task's END line sends nothing (the task had
    // its ERROR).
    void OnOperatorStart(bool singleLine);
    void SavePickAndPlaceCommands();

    // 1 when reports may go to the manager.
    bool CanReportToManager() const;
    // The run of that task goes on and has had no report: its END line
    // reports it in every station mode (the manager took it on-line and
    // waits for it, though the operator chose Simulation since).
    bool AwaitsEndOf(int32_t taskId) const;
    bool EnableTcpIp() const { return m_enableTcpIp; }
    void SetEnableTcpIp(bool on);
    int StationMode() const;
    // The operation-mode controls: 0 on-line, 1 automatic or 2 manual
    // simulation, 3 standalone.
    void ChangeStationMode(int mode);

    // The current task and the window's share of it.
    cell::TaskRecord &CurrentTask() { return m_task; }
    const std::string &TaskKind() const { return m_kind; }
    // Tasks that arrived while a task runs, waiting for their turn; past
    // this many a further one is refused with an ERROR.
    static constexpr size_t kMaxWaitingTasks = 64;
    size_t WaitingTasks() const;
    // The id of the task whose run goes on, else of the current task.
    int32_t RunningTaskId() const;
    // A run the manager started (a task or a RUN text) goes on or is held.
    bool IsRunGoing() const { return m_run.has_value(); }
    bool IsRunHeld() const { return m_run && m_run->held; }
    int32_t PickAndPlaceTaskId() const { return m_pnpTaskId; }
    const std::vector<std::string> &History() const { return m_history; }
    int SelectedHistory() const { return m_selectedHistory; }
    void SelectHistory(int index) { m_selectedHistory = index; }
    void ClearHistory();
    // The simulated completion of a history line: the selected one, or the
    // newest in automatic simulation.
    void CompleteHistoryLine();
    void CompleteTaskLine(const std::string &line);
    // The newest log lines, at most kMaxMessageLines; the protocol file keeps
    // more of them, up to its size limit.
    static constexpr size_t kMaxMessageLines = 1000;
    // The protocol file's size limit; past it the older half goes. [bytes]
    static constexpr size_t kDefaultProtocolLimit = 1024 * 1024;
    // Test seam: another limit; 0 restores the default.
    static void SetProtocolLimit(size_t bytes);
    const std::deque<std::string> &Messages() const { return m_messages; }
    // Lines logged since the session began, including those no longer kept.
    uint64_t MessagesAdded() const { return m_messagesAdded; }
    const std::string &PendingError() const { return m_pendingError; }
    void SetPendingError(const std::string &text) { m_pendingError = text.substr(0, 79); }
    float LowLimit() const { return m_low; }
    const std::string &ProtocolPath() const { return m_protocolPath; }
    const std::string &CommandFilePath() const { return m_commandPath; }
    std::string SettingsPath() const;
    std::string ProfilePath() const;
    bool IsCommandFileOpen() const { return m_commandFile != nullptr; }
    // The window's Close P/P file: the command file is emptied and stays
    // open for the lines of later tasks.
    void DeleteCommandFile();
    int RegistrationCountdown() const { return m_countdown; }
    size_t QueuedCommandTexts() const { return m_commandTexts.size(); }
    SetupCIMService &Setup() { return m_setup; }
    bool LoadSetup();
    // Who a quality-control result goes out as.
    std::string QcSenderName();

    // CellLinkOwner
    void CellLogLine(int32_t knot, const std::string &text) override;
    void CellMessageArrived(int32_t knot, uint16_t wireId, const cell::CellMessage &m) override;
    bool CellTakesMessage(uint16_t wireId) const override;
    void CellLinkStatus(bool info, const std::string &text) override;

    // A text of a history line and the task it came from.
    static std::string HistoryLine(const std::string &kind, const cell::TaskRecord &task);

signals:
    void historyChanged();
    void messagesChanged();
    void linkStatusChanged(bool info, const QString &text);
    void clearMessageSelection();
    // The link asked the window to close.
    void closeRequested();
    void closeAllowed();

private:
    // Starts a task now: its generated block runs, or it is refused.
    void StartTask(const cell::TaskRecord &task, bool pickAndPlace);
    // The waiting tasks, in their order, once no task runs.
    void StartWaitingTasks();
    void RunTask();
    void RunPickAndPlace();
    // Runs the current task's block; a run that cannot start is refused.
    void RunGenerated(const std::string &name, const ProgramLineList &block);
    // Sends the manager the ERROR report of a task that cannot start.
    void ReportTaskRefused(const std::string &reason);
    void LogTask(const cell::TaskRecord &task);
    // A task whose text lost its end on the way: its one ERROR, no run.
    void RefuseUnendedTask(const cell::TaskRecord &task, const std::string &field);
    void RefuseCutCommandText(const std::string &kept);
    // The ERROR report of a task with its whole text ("Task 12 ...").
    void ReportTaskError(const cell::TaskRecord &task, const std::string &text);
    // Every waiting task gets its ERROR: "Task N not run: " and the reason.
    // So does every RUN text still queued: it is dropped with a log line.
    void FailWaitingTasks(const std::string &reason);
    // The RUN texts queued and not yet run leave the queue, each with a log
    // line: "RUN X" why.
    void DropQueuedRuns(const std::string &why);
    // The one place a task counts as reported, whatever path sent its END
    // or ERROR: its run, its received record (taken out of the END's lookup
    // and remembered as reported) and its place in the queue (a reported
    // task never runs afterwards). own: the task's record when the caller
    // has it; else the running task of that id, or the oldest received one.
    void MarkReported(int32_t taskId, const cell::TaskRecord *own, bool error);
    // The run's end: its task's ERROR when it had no END; the next waiting
    // task starts only after an END, else each gets its ERROR. A Pause
    // holds the run and its queue instead.
    void CheckTaskRuns();
    bool CanRunTaskProgram();
    void AddHistory(const std::string &kind);
    // False when the front text is a RUN that waits for the run going on.
    bool WorkOffCommandText();
    // Something runs that a task or a RUN text must not run beside.
    bool MustWait() const;
    // A box, a dialog or a menu is open, or a script call has not returned:
    // a run started now would run under its caller.
    bool StartsWait() const;
    // Notes that the waiting tasks wait for a stopped run's line to return.
    void NoteStoppedLineUnwinding();
    // A new session runs INITC now.
    bool InitcRuns() const;
    void RunInitc();
    // The user hears once that the manager's port is past the link's limit.
    void TellManagerPortPastLimit();
    // okText is logged once the knot has the record, not when it is queued;
    // a try that fails is logged once, as what ("END of task 12") with the
    // knot's address and what becomes of the record.
    void Post(uint16_t id, const uint8_t *record, size_t length, const std::string &knot,
              const char *okText, const char *failText, const std::string &what = {});
    void SendQcAnswer();
    void SendDeviceString(int message, const std::string &text);
    // Copies path to its backup; false, with the reason kept for the box of
    // the start, when the backup could not be written.
    bool KeepBackup(const std::string &path, const std::string &backup);
    void OpenProtocol(bool backup);
    void TrimProtocol();
    void OpenCommandFile(bool backup, bool append);
    // A file the start cannot open, for the box of the start.
    void NotOpened(const std::string &path, const std::string &why = {});
    // Appends one whole line or none; a file that cannot take it is said
    // once, until a line goes in again. False when it was not written.
    bool AppendLine(FILE *file, const std::string &path, const std::string &line, bool &failing);
    void CloseFiles();
    bool CanClose();
    // The close: the run the manager started ends, its task and every
    // waiting one get their ERROR.
    void EndRunsAtClose();

    StationHost &m_host;
    std::unique_ptr<CmTie> m_link;
    QTimer m_timer;
    std::string m_title;
    cell::TaskRecord m_task;
    // The tasks received lately, newest last: a task's END echoes its own
    // record, not that of the task that came after it.
    static constexpr size_t kMaxReceivedTasks = kMaxWaitingTasks + kMaxHistory;
    std::deque<cell::TaskRecord> m_received;
    // Ids of received tasks that have had their one report, newest last.
    std::deque<int32_t> m_reported;
    // The run the manager started, and whether its task's END or ERROR went
    // out. A RUN text's run has no task and no report.
    struct TaskRun
    {
        cell::TaskRecord task;
        bool reported = false; // END or ERROR
        bool failed = false;   // an ERROR
        bool commandText = false;
        bool held = false;     // by the operator's Pause
        bool endRan = false;   // its END line ran
        // The operator's start runs the lines of a run stopped before its
        // end (a task's before its END, which had its ERROR).
        bool continued = false;
        // The operator's last start of it ran one line (Run Single Line):
        // the run holds after that line as after a Pause.
        bool stepping = false;
        std::string name;      // the RUN text's subroutine
    };
    std::optional<TaskRun> m_run;
    // The run (a task's before its END line, or a RUN text's) that a Stop
    // or an error ended, and the line its view stood on then: the
    // operator's start from there goes on with its lines.
    struct StoppedRun
    {
        TaskRun run;
        int line = -1;
    };
    std::optional<StoppedRun> m_stoppedRun;
    // A held run the Stop ended: its line is taken once the Stop has acted.
    std::optional<TaskRun> m_stoppedHeld;
    bool m_startContinuesStopped = false;
    bool m_startingRun = false;
    // The operator's Pause came while the run went on.
    bool m_pauseAsked = false;
    // The operator's Pause came while the ON_STOP run of a Stop went on:
    // held, that run still stands in the way of every start.
    bool m_stopRunPaused = false;
    bool m_stopRunHeldTold = false;
    // INITC of a new session waits for a box, a dialog, a menu or a script
    // call to end; the tasks and the registration wait for it.
    bool m_initcWaits = false;
    // The program stood stopped while a line's script call had not returned
    // and tasks waited: that line's end is the Stop's, not a failure.
    bool m_stoppedLineUnwinding = false;
    // A Stop came while a run went on: its reason, for the waiting tasks
    // once the run has ended.
    std::string m_haltReason;
    struct WaitingTask
    {
        cell::TaskRecord task;
        bool pickAndPlace = false;
    };
    std::deque<WaitingTask> m_waitingTasks;
    // The main program's last failed run when the first waiting task came:
    // one that fails while they wait (the operator's own run's box) starts
    // none of them.
    uint32_t m_failedRunAtWait = 0;
    std::string m_kind;
    int32_t m_pnpTaskId = 0;
    std::deque<std::string> m_commandTexts;
    bool m_runTextWaitTold = false; // the front RUN's wait was logged
    int32_t m_countdown = -1;
    bool m_runLimit = false;
    // Automatic simulation: the history lines of the tasks whose END is due,
    // oldest first; each takes its second after the one before it.
    std::deque<std::string> m_simulatedRuns;
    int64_t m_runLimitStart = 0; // [ms] since the epoch
    bool m_closeDelay = false;
    int64_t m_closeDelayStart = 0; // [s]
    int32_t m_offDelay = 5;        // [s]
    bool m_closeAllowed = false;
    int m_extraClose = 1;
    bool m_sessionStarted = false;
    std::string m_protocolPath, m_protocolBackup, m_commandPath, m_commandBackup;
    bool m_protocolEnabled = false;
    FILE *m_protocol = nullptr;
    size_t m_protocolBytes = 0; // [bytes] in the protocol file
    FILE *m_commandFile = nullptr;
    bool m_protocolFailing = false, m_commandFileFailing = false; // said, not yet written again
    std::string m_pleaseWait;
    std::string m_filesSaved;
    std::vector<std::string> m_startProblems; // files the start could not write

    // Reports.
    cell::TaskStepRecord m_step;
    std::string m_pendingError;
    // The record of the task whose ERROR ReportTaskError sends: an id may
    // come again, and the lookup by id could take another task's.
    std::optional<cell::TaskRecord> m_errorTask;
    cell::QcRecord m_qc;
    float m_low = 0.0f, m_high = 0.0f, m_measured = 0.0f;
    SetupCIMService m_setup;

    // What the window shows.
    std::vector<std::string> m_history;
    int m_selectedHistory = -1;
    int m_newestHistory = 0;
    std::deque<std::string> m_messages;
    uint64_t m_messagesAdded = 0;
    bool m_enableTcpIp = false;
    bool m_initialised = false;
    bool m_portPastLimitTold = false;
};
