// The station driver: tasks, command texts and reports between the cell
// manager and the program, and the queue of the manager's runs.
//
// The queue's states against the events. A "run" is one the manager started:
// a task's or a RUN text's. ERROR "x" is the task's one ERROR report with
// that text, also in the station window's log. The rule: after the
// operator's Stop nothing moves until someone starts something, and every
// task the manager sent gets exactly one END or ERROR. Tests (against the
// cell manager simulator): [F] the main frame's, [S] the driver's own.
//
// no session (before the first 2324)
//     [S TaskBecomesAGeneratedBlock, F ATaskBeforeTheFirstSessionGetsOneReport]
//   as idle; nothing registered yet. The first session drops no report
//     still queued: it belongs to a task of this start; and the window's
//     lists and log keep what they showed.
// idle [F ATaskRunsAgainstAProgramWithMainLines]
//   task: runs at once, or ERROR "refused: why" when it cannot start (no
//     program, no subroutine, parameters that make no number or no name)
//     [F TheManagerHearsOfATaskThatCannotRunOrFails,
//      ParametersThatMakeNoVariableNameAreRefusedAtOnce].
//   burst: the first runs, the others wait in their order; past 64 waiting,
//     ERROR "refused: 64 tasks wait already".
//   duplicate id: a task like any other; its END carries its own record
//     [F EachEndOfAReusedIdCarriesItsOwnRecord, S EachEndEchoesItsOwnTasksRecord].
//   cancel: the protocol has none; the manager's close (2124) only hides
//     the window while the program runs.
//   new session: lists and log restart, the registration follows, INITC runs
//     [S RegistrationAfterANewSession, InitcRunsAtANewSession]; reports that
//     wait in the link's queue still go [F StationScenario.ANewSessionKeeps...].
//   RUN text: its subroutine runs, watched as a task's run [S CommandTexts].
//   F9: nothing of the station's stops; the ON_STOP run starts.
//   F10: nothing. F7: the operator's own run; a task then runs beside it as
//     a run request (the program's main run may wait for it). A start from
//     the line where a task's run stopped before its END (F9, an error) goes
//     on with that task's lines: the station's run again, one at a time. A
//     task that comes waits for it and runs after it; its END line sends
//     nothing, the task had its ERROR: logged
//     [F AStartAfterTheStopSendsTheFailedTaskNoEnd, StationContinueTest;
//      a start from another line: AStartElsewhereAfterTheStopLetsATaskRunBesideIt].
//   Send Error: ERROR (the operator's text) under the current task's id.
//   second start /L: /R: another project opens (and runs); /C closes.
//   manager gone and back: reports wait in the link's queue and go again
//     [S CellLinkTest.AFailedHeadBlocksTheQueueUntilItGoesThrough,
//      F ReportsWaitForTheManagerGoneAndBack].
// task running [F TasksThatArriveWhileATaskRunsWaitForIt]
//   task, burst, duplicate id: wait, in their order (past 64: refused).
//   new session: the task is kept, its END or ERROR follows; INITC waits.
//     A RUN text waiting for it is dropped with a log line ("RUN X"
//     dropped by the new session): the new manager never sent it, and it
//     would start by itself once the task ends [F StationSessionRunTextTest].
//   RUN text: waits at the front of the command texts until the run ends;
//     the texts behind it keep their place, SETs too: the manager's order
//     holds, and a text it queues at the front passes the waiting RUN
//     [F TextsBehindAWaitingRunKeepTheirOrderAndTheFrontPasses].
//   F9: the run stops; ERROR "failed: the program stopped before its END".
//   F10: the run holds after its line: paused.
//   F7: the program runs already: nothing new.
//   Send Error: ERROR (the operator's text) for the task, then the Stop.
//   /L: /R: the program goes, the run ends without its END: ERROR
//     "failed", as after F9. /C: refused while the program runs ("Stop the
//     program first."): the run goes on [F StationSecondStartTest].
//   manager gone and back: the END waits in the link's queue
//     [F ReportsWaitForTheManagerGoneAndBack].
//   an error of the lines the task runs after its END (the controller's,
//     a line's): logged, not sent; the ERROR record names no task, and the
//     manager would take it for a second report or another task's failure
//     [F AnErrorAfterTheTasksEndSendsNoSecondReport]. So too for the lines
//     of a reported task gone on by the operator's start.
//   the operator chooses Simulation (automatic or manual): the run goes on;
//     its END line is the task's one report, though END lines send nothing
//     in simulation: the manager took the task on-line and waits for it.
//     The waiting tasks are not run in simulation: ERROR "refused: the
//     station runs no tasks in this mode". A double-click on the task's
//     history line sends no second END [F StationSimulationTest].
// tasks waiting (behind a run, a box, a dialog or a menu)
//     [F StationStopTest, StationSessionTest, AProjectChangeRunsNoWaitingTask...]
//   task, burst, duplicate id: wait behind them (past 64: refused).
//   run ends with its END: the next waiting task starts.
//   run ends without its END, or with an ERROR: none starts; each waiting
//     task ERROR "not run: task N failed".
//   run stopped by a line that failed (its box), after its END too: as
//     without its END, "not run: task N failed" [F StationErrorBoxTest].
//   new session: each waiting task ERROR "dropped by the new session", after
//     the log restarted; the running task is kept; queued RUN texts are
//     dropped with a log line [F StationSessionRunTextTest].
//   RUN text: waits behind them.
//   F9, Control Off: ERROR "not run: the station was stopped" (or "the
//     control was switched off") for each, once the running task's ERROR
//     went; none starts. Queued RUN texts are dropped with a log line.
//   F10: they wait with the paused run. F7: as task running.
//   Send Error: as F9, "not run: the operator sent an error".
//   /L: /R: the run ends without its END: "not run: task N failed".
//     /C: refused, as above; they run in their turn [F StationSecondStartTest].
//   manager gone and back: nothing changes; each END goes once it is back.
// paused (F10 held the run)
//     [F APauseHoldsTheQueueUntilTheOperatorGoesOn, AStopWhilePausedFailsThePausedTask...]
//   task, burst, duplicate id, RUN text: wait; no report for the paused task.
//   new session: the held task is kept; the waiting ones dropped as above.
//   F9: ERROR "failed: paused, then the station was stopped" for
//     it, "not run" for the waiting ones; a start from where it stood goes
//     on with its lines as after F9 in idle [F StationContinueTest].
//   F10: nothing. F7 (F6, F8): the run goes on, in the main program or in
//     its task window beside the user's program; its END, then the waiting
//     tasks [F TheOperatorsStartContinuesAPausedTaskBesideTheProgram]. F6
//     (one line) goes on for that line, and the run holds again after it:
//     no failure, the waiting tasks wait on; so too for the lines of a
//     stopped run gone on by the operator's start
//     [F OneLineAfterAPauseHoldsThePausedTaskAgain].
//   Send Error: its ERROR is the operator's text; the waiting ones "not run".
//   /L: /R: the program goes: ERROR "failed", the waiting ones "not run".
//     /C: refused while paused, as while running.
//   manager gone and back: nothing changes.
// stopped by the user (the ON_STOP run of the Stop goes on)
//     [F StationStopTest, its case "F9 with ON_STOP"]
//   task, burst, duplicate id, RUN text: a new start: waits for the ON_STOP
//     run, then runs alone. Without ON_STOP the station is idle.
//   F9 again: the ON_STOP run stops; waiting tasks "not run".
//   F7 goes on with the stopped task's lines: its END is not sent, the
//     manager has the task's ERROR [F StationScenario.AContinueAfterAStop...];
//     a task that comes meanwhile waits for that run
//     [F StationScenario.ATaskDuringTheContinueAfterAStopWaitsForIt].
//   F10: greyed, the main program being stopped: the ON_STOP run goes on.
//     A Pause that reaches it holds it: the waiting tasks wait with it for
//     the operator's start or Stop [F StationStopPauseTest].
//   others: as idle.
//   The Stop given inside a menu opened during a line's script call: the
//     stopped call returns once the menu has closed. A task, a RUN text and
//     a new session's INITC that come meanwhile wait for it, then run in
//     their order, INITC first; the stopped line's box is the Stop's, not a
//     failure that the waiting tasks must not start after
//     [F ManagersRunsWaitForAStoppedScriptCallUnderAMenu].
// emergency (its box open, the run stopped) [F AnEmergencyStartsNoWaitingTask]
//   as F9: once the run has ended (its ERROR when it ended without its END),
//     each waiting task ERROR "not run: emergency stop"; none starts.
//   task, burst: wait for the box. After the box a new task runs (and fails
//     if the arm cannot move: its ERROR).
// error box open (a box of the program)
//     [F ATaskThatArrivesInsideAnInnerLoopRunsOnceItHasEnded]
//   task, burst, RUN text: wait until the box has closed; when the box was
//     the run's own failure (a task's, after its END too, or a RUN text's),
//     as "run ends without its END" above: none starts once the operator
//     has answered it [F StationErrorBoxTest]. When a line of the
//     operator's own run failed (its box) while they waited: none starts,
//     each ERROR "not run: the program stopped on an error"
//     [F StationErrorBoxTest, its case "the operator's run"].
//   F9, F10, Send Error: reach the robot from the box, as above.
// project changing (its boxes, the program closing and opening)
//     [F AProjectChangeRunsNoWaitingTaskInTheOtherProgram]
//   task: waits for its boxes; the station's run ends with the old program:
//     ERROR "failed", waiting tasks "not run"; a task sent later runs in the
//     new program.
// RUN text running [F ATaskWaitsForTheRunOfARunText]
//   task, burst, duplicate id, RUN text: wait until its run has ended.
//   new session: the run is kept; RUN texts queued behind it are dropped
//   with a log line. A line that fails stops it (its box): none starts,
//   each waiting task ERROR "not run: the manager's RUN X failed"
//   [F StationErrorBoxTest]. F9: the run stops, waiting tasks "not
//   run". F10: held; F7 goes on. Send Error: ERROR under the current id,
//   waiting tasks "not run". After F9 or Send Error a start from where the
//   run stood goes on with its lines as the station's run: a task waits for
//   them [F StationScenario.ATaskDuringTheContinueOfAStoppedRunTextWaits...]. /L: /R: the run goes with the program; /C:
//   refused while it runs.

#include "network/StationDriver.h"

#include "network/CellTexts.h"
#include "network/StationHost.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileKind.h"
#include "platform/files/IniFile.h"
#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/Pump.h"
#include "platform/files/PathHelper.h"
#include "platform/log/LogTrim.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr int16_t kRemark = 44;
constexpr int16_t kSetVariable = 48;
constexpr int16_t kSetSubroutine = 51;
constexpr int16_t kReturnSubroutine = 52;
constexpr int16_t kCallSubroutine = 53;
constexpr int16_t kEndProgram = 95;
constexpr int kFinishToEnd = 1100; // [ms] a simulated END follows FINISH by more than 1 s
// The error code of the ERROR report of a task that cannot start, or whose
// run ended without its END.
constexpr int kTaskRefusedCode = 30;
constexpr double kQcTolerance = 0.0001;

StationDriver *g_driver = nullptr;

ProgramLine Line(int16_t code, const std::string &p1)
{
    ProgramLine line;
    line.code = code;
    line.active = 1;
    line.SetParameter(0, p1);
    line.count = 1;
    return line;
}

ProgramLine Variable(const std::string &name, const std::string &value)
{
    ProgramLine line = Line(kSetVariable, name);
    line.SetParameter(1, value);
    line.count = 2;
    return line;
}

std::string Upper(std::string text)
{
    for (char &c : text)
        c = char(std::toupper(uint8_t(c)));
    return text;
}

std::string Trim(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string RemarkBegin()
{
    return g_iniService ? g_iniService->GetRemarkBeginAutoCode() : std::string();
}
std::string RemarkEnd()
{
    return g_iniService ? g_iniService->GetRemarkEndAutoCode() : std::string();
}

// Comma tokens as the tokenizer yields them: empty ones are skipped.
std::vector<std::string> Tokens(const std::string &text)
{
    std::vector<std::string> out;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t comma = text.find(',', begin);
        if (comma == std::string::npos)
            comma = text.size();
        if (comma > begin)
            out.push_back(text.substr(begin, comma - begin));
        begin = comma + 1;
    }
    return out;
}

// A value the station may hand to a program: a decimal integer literal.
// Anything else would be computed by the interpreter (or its script engine)
// and so let a peer run code of its choosing.
bool IsLiteral(const std::string &token)
{
    size_t i = 0;
    if (i < token.size() && (token[i] == '-' || token[i] == '+'))
        ++i;
    if (i == token.size() || token.size() - i > 10)
        return false;
    for (; i < token.size(); ++i)
        if (!std::isdigit(uint8_t(token[i])))
            return false;
    return true;
}

int32_t Int(const std::string &text)
{
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Six comma-separated integers; missing fields 0.
std::array<int32_t, 6> ParsePickAndPlace(const std::string &text)
{
    std::array<int32_t, 6> v{};
    size_t begin = 0;
    for (int i = 0; i < 6 && begin <= text.size(); ++i) {
        size_t comma = text.find(',', begin);
        if (comma == std::string::npos)
            comma = text.size();
        v[size_t(i)] = Int(Trim(text.substr(begin, std::min<size_t>(comma - begin, 31))));
        begin = comma + 1;
    }
    return v;
}

// The quoted text of a history line.
std::string Quoted(const std::string &line)
{
    const size_t open = line.find('"');
    if (open == std::string::npos)
        return {};
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos)
        return {};
    return line.substr(open + 1, close - open - 1);
}

std::string NowStamp()
{
    const QTime now = QTime::currentTime();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d ", now.hour(), now.minute(), now.second());
    return text;
}

size_t g_protocolLimit = StationDriver::kDefaultProtocolLimit; // [bytes]

// The backup is replaced only by a whole copy: a disk that cannot take it
// leaves the one before. False, with errno, when the copy failed; a file
// that is not there has nothing to copy.
bool CopyToBackup(const std::string &path, const std::string &backup)
{
    // A folder in the file's place has nothing to copy: opening the file
    // itself says what is wrong.
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored) && !std::filesystem::is_regular_file(path, ignored))
        return true;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return true;
    std::string bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure &) {
        // The file buffer throws on a read error rather than setting a bit.
        in.setstate(std::ios::badbit);
    }
    if (in.bad()) {
        errno = EIO;
        return false;
    }
    return files::WriteReplacing(backup, bytes, 0644);
}

// Opens a station file to write (appending or emptied), refusing anything
// but a regular file without waiting on it: a pipe in its place would hold
// the start for good. Null, with errno and *why, when refused.
FILE *OpenStationFile(const std::string &path, bool append, std::string *why = nullptr)
{
    const int fd = files::OpenToWrite(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC),
                                      0644, why);
    if (fd < 0)
        return nullptr;
    FILE *file = ::fdopen(fd, append ? "a" : "w");
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

} // namespace

StationDriver::StationDriver(StationHost &host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    g_driver = this;
    m_pnpTaskId = StationNumber() * 10000;
    connect(&m_timer, &QTimer::timeout, this, &StationDriver::OnTimer);
}

StationDriver::~StationDriver()
{
    m_timer.stop();
    CloseFiles();
    if (g_driver == this)
        g_driver = nullptr;
}

StationDriver *StationDriver::Instance() { return g_driver; }

int32_t StationDriver::StationNumber() const { return m_host.StationTable()[0]; }
int StationDriver::StationMode() const { return m_host.StationMode(); }
std::string StationDriver::SettingsPath() const { return m_host.SettingsPath(); }
std::string StationDriver::ProfilePath() const { return m_host.ProfilePath(); }

void StationDriver::InitStation()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_runLimit = false;
    m_simulatedRuns.clear();
    const int32_t n = StationNumber();
    const std::string folder = m_host.StartFolder();
    char name[64];
    std::snprintf(name, sizeof name, "%s%03d", "VTLK_", int(n));
    m_protocolPath = paths::Native(folder + name + ".PRT");
    m_commandPath = paths::Native(folder + name + ".PNP");
    std::snprintf(name, sizeof name, "%s%03d", "$VTLK_", int(n));
    m_protocolBackup = paths::Native(folder + name + ".PRT");
    m_commandBackup = paths::Native(folder + name + ".PNP");
    m_protocolEnabled = Upper(m_host.ReadCimSetting("Debug", "Protocol", "")) == "YES";
    if (m_protocolEnabled)
        OpenProtocol(true);
    OpenCommandFile(true, false);
    m_filesSaved = cell::Format(cell::LanguageText("CIMDriverForm", "FilesSaved"),
                                {m_protocolPath, m_commandPath});
    m_title = cell::Format(cell::LanguageText("CIMDriverForm", "DriverTitle"), {n});

    if (!m_link) {
        QDir::setCurrent(QString::fromStdString(paths::Native(folder)));
        m_link = std::make_unique<CmTie>();
        m_link->Create("DKL", n, this);
        m_link->SetIniPath(m_host.MapIniPath());
        m_link->SetQcSenderName([this]() { return QcSenderName(); });
        m_link->StartListening(n + kStationNumberBase, 0);
        m_link->EnableDelivery(true);
        m_link->SetQueueEnabled(true);
        const int32_t *table = m_host.StationTable();
        for (int i = 1; i < 10; ++i)
            if (table[i] > 0)
                m_link->RegisterHostedKnot("DKL" + std::to_string(table[i]));
        // Stations redirected to this one: "5=3" hands station 5 to station 3.
        const std::string map = m_host.MapIniPath();
        size_t bytes = 0;
        for (const auto &[key, value] : ini::SectionEntries(map, "REDIRECT")) {
            bytes += key.size() + value.size() + 2;
            if (bytes > 1023)
                break;
            if (key.size() + value.size() + 1 > 28)
                continue;
            const std::string target = Trim(value);
            if (target.empty() || !IsLiteral(target) || Int(target) != n)
                continue;
            const int32_t redirected = Int(Trim(key));
            if (redirected != 0)
                m_link->RegisterHostedKnot("DKL" + std::to_string(redirected));
        }
    }
    // What the start could not write, said once.
    if (m_link)
        if (std::string map = m_link->TakeMapProblem(); !map.empty())
            m_startProblems.push_back(std::move(map));
    if (!m_startProblems.empty()) {
        std::string text;
        for (const std::string &problem : m_startProblems)
            text += (text.empty() ? "" : "\n") + problem;
        m_startProblems.clear();
        AppMessageBox(text, "", BoxIcon::Warning);
    }
    m_qc = cell::QcRecord();
    m_low = m_high = m_measured = 0.0f;
    m_timer.start(kTimerPeriod);
    m_kind.clear();
    m_closeDelay = false;
    m_closeAllowed = false;
}

bool StationDriver::KeepBackup(const std::string &path, const std::string &backup)
{
    errno = 0;
    if (CopyToBackup(path, backup))
        return true;
    m_startProblems.push_back(cell::Format(cell::LanguageText("CIMDriverForm", "BackupNotWritten"),
                                           {paths::ForMessage(backup),
                                            std::string(std::strerror(errno != 0 ? errno : EIO)),
                                            paths::ForMessage(path)}));
    return false;
}

void StationDriver::OpenProtocol(bool backup)
{
    if (m_protocol) {
        std::fclose(m_protocol);
        m_protocol = nullptr;
    }
    // Without its backup the old log keeps its lines, and the new ones
    // follow them.
    const bool kept = backup && !KeepBackup(m_protocolPath, m_protocolBackup);
    errno = 0;
    std::string why;
    m_protocol = OpenStationFile(m_protocolPath, kept, &why);
    if (!m_protocol && backup)
        NotOpened(m_protocolPath, why);
    m_protocolBytes = 0;
    if (kept && m_protocol) {
        std::fseek(m_protocol, 0, SEEK_END);
        m_protocolBytes = size_t(std::max(0L, std::ftell(m_protocol)));
    }
}

void StationDriver::TrimProtocol()
{
    // A flood must not fill the disk: past the limit the file keeps its
    // newer half, from the start of a line, as the window's log keeps its
    // newest lines.
    std::fclose(m_protocol);
    m_protocol = nullptr;
    size_t kept = 0;
    if (platform::KeepNewestLines(m_protocolPath, g_protocolLimit / 2, &kept))
        m_protocolBytes = kept;
    m_protocol = OpenStationFile(m_protocolPath, true);
}

void StationDriver::SetProtocolLimit(size_t bytes)
{
    g_protocolLimit = bytes ? bytes : kDefaultProtocolLimit;
}

void StationDriver::OpenCommandFile(bool backup, bool append)
{
    if (m_commandFile) {
        std::fclose(m_commandFile);
        m_commandFile = nullptr;
    }
    // Without its backup the commands of the last session stay in the file,
    // and the new ones follow them.
    if (backup && !KeepBackup(m_commandPath, m_commandBackup))
        append = true;
    errno = 0;
    std::string why;
    m_commandFile = OpenStationFile(m_commandPath, append, &why);
    if (!m_commandFile && backup)
        NotOpened(m_commandPath, why);
}

void StationDriver::NotOpened(const std::string &path, const std::string &why)
{
    m_startProblems.push_back(cell::Format(
        cell::LanguageText("CIMDriverForm", "FileNotOpened"),
        {paths::ForMessage(path), why.empty() ? std::strerror(errno != 0 ? errno : EIO) : why}));
}

bool StationDriver::AppendLine(FILE *file, const std::string &path, const std::string &line,
                               bool &failing)
{
    if (platform::AppendWholeLine(file, line)) {
        // A full disk still takes a short line into a block begun before:
        // only a disk with room again is said of again when it fills.
        struct statvfs disk = {};
        if (failing && ::fstatvfs(::fileno(file), &disk) == 0 && disk.f_bavail > 0)
            failing = false;
        return true;
    }
    const int reason = errno != 0 ? errno : EIO;
    if (!std::exchange(failing, true))
        platform::PostMessageBox("station file " + path, "",
                                 cell::Format(cell::LanguageText("CIMDriverForm", "LineNotWritten"),
                                              {paths::ForMessage(path), std::strerror(reason)}),
                                 platform::BoxIcon::Warning);
    return false;
}

void StationDriver::CloseFiles()
{
    if (m_protocol)
        std::fclose(m_protocol);
    if (m_commandFile)
        std::fclose(m_commandFile);
    m_protocol = m_commandFile = nullptr;
}

void StationDriver::AddLogLine(const std::string &raw)
{
    // Texts from the network reach the log as they came.
    const std::string text = cell::Printable(raw);
    if (m_protocolEnabled && m_protocol) {
        const std::string line = NowStamp() + text + "\n";
        if (AppendLine(m_protocol, m_protocolPath, line, m_protocolFailing))
            m_protocolBytes += line.size();
        if (m_protocolBytes > g_protocolLimit)
            TrimProtocol();
    }
    if (text.size() > 1) {
        m_messages.push_back(text);
        if (m_messages.size() > kMaxMessageLines)
            m_messages.pop_front();
        ++m_messagesAdded;
        emit messagesChanged();
    }
}

void StationDriver::LinkStatus(bool info, const std::string &text)
{
    emit linkStatusChanged(info, QString::fromStdString(text));
}

bool StationDriver::CanReportToManager() const
{
    switch (StationMode()) {
    case 0:
    case 1:
    case 2:
        return true;
    case 3:
        return m_enableTcpIp;
    default:
        return false;
    }
}

void StationDriver::SetEnableTcpIp(bool on)
{
    m_enableTcpIp = on;
    if (!on && m_link)
        m_link->ClearSendQueue();
}

void StationDriver::ChangeStationMode(int mode)
{
    if (mode < 0 || mode > 3)
        return;
    m_host.SetStationMode(mode);
    if (mode == 0 || mode == 3)
        OnStartNewSession();
}

void StationDriver::ClearHistory()
{
    m_history.clear();
    m_selectedHistory = -1;
    m_newestHistory = 0;
    emit historyChanged();
}

void StationDriver::OnStartNewSession()
{
    // The link's queue is kept: it holds the ENDs and ERRORs of tasks that
    // ended while the manager was away, and each is that task's only report.
    // The waiting tasks go, each with its ERROR, said after the log restarts
    // so that the new log keeps it; so do the RUN texts queued behind them.
    // The task whose run goes on is kept: its END or ERROR follows, and
    // nothing starts beside it.
    // The first session, at the controller's first start, keeps what the
    // window showed since the program started (a task refused meanwhile):
    // that is this session's too.
    std::deque<WaitingTask> dropped;
    dropped.swap(m_waitingTasks);
    if (m_sessionStarted) {
        m_history.clear();
        m_selectedHistory = -1;
        m_messages.clear();
        m_messagesAdded = 0;
        emit historyChanged();
        emit messagesChanged();
        if (m_protocolEnabled && m_protocol)
            OpenProtocol(false);
    }
    m_sessionStarted = true;
    m_extraClose = 1;
    AddLogLine(cell::LanguageText("CIMDriverForm", "StartNewSession"));
    for (const WaitingTask &t : dropped)
        ReportTaskError(t.task,
                        "Task " + std::to_string(t.task.TaskId()) + " dropped by the new session");
    // A RUN of the old session's waiting behind the run would start by
    // itself once it ends: the new manager never sent it.
    DropQueuedRuns("dropped by the new session");
    if (m_run && !m_run->commandText && !m_run->reported)
        AddLogLine(cell::Format("Task %ld goes on in the new session: its END or ERROR follows",
                                {int64_t(m_run->task.TaskId())}));
    if (m_host.HasProgramWindow()) {
        m_countdown = 1;
        m_initcWaits = false;
        if (InitcRuns()) {
            // Not under a box, a dialog or a menu, nor on top of a script
            // call that has not returned (a stopped run's under a menu): it
            // runs from the timer once they have ended, and the tasks and
            // the registration wait for it.
            if (platform::ModalOpen() || m_host.ScriptCallUnderWay()) {
                m_initcWaits = true;
                AddLogLine("INITC waits for the open box, dialog or menu, or a script call");
            } else {
                RunInitc();
            }
        }
    }
    QTimer::singleShot(0, this, [this]() { LoadSetup(); });
}

bool StationDriver::InitcRuns() const
{
    // Not over a kept run: INITC's block would replace its lines.
    return m_host.HasProgramWindow() && m_host.IsProgramStopped() && StationMode() != 1 && !m_run
           && m_host.HasActiveSubroutine("INITC");
}

void StationDriver::RunInitc()
{
    m_host.RunBlockAtTop({Line(kRemark, RemarkBegin()), Line(kCallSubroutine, "INITC"),
                          Line(kEndProgram, ""), Line(kRemark, RemarkEnd())});
    m_countdown = 30;
}

bool StationDriver::StartsWait() const
{
    return platform::ModalOpen() || m_host.ScriptCallUnderWay();
}

std::string StationDriver::HistoryLine(const std::string &kind, const cell::TaskRecord &task)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s %-5s ID=%ld \"%s\"", kind.c_str(), task.Program().c_str(),
                  long(task.TaskId()), task.Parameters().c_str());
    return text;
}

void StationDriver::AddHistory(const std::string &kind)
{
    if (m_history.size() > kMaxHistory - 1)
        m_history.erase(m_history.begin());
    const int before = int(m_history.size());
    m_history.push_back(HistoryLine(kind, m_task));
    if (StationMode() == 1)
        m_newestHistory = before;
    else
        m_selectedHistory = int(m_history.size()) - 1;
    emit historyChanged();
    const int mode = StationMode();
    if ((mode == 1 || mode == 2) && m_task.Program() == "PCPLC") {
        const auto v = ParsePickAndPlace(m_task.Parameters());
        char start[96];
        std::snprintf(start, sizeof start, " %ld %u %u %u", long(m_task.TaskId()), unsigned(v[1]),
                      unsigned(v[2]), unsigned(v[0]));
        OnReport(cell::kTaskStart, start);
    }
}

void StationDriver::LogTask(const cell::TaskRecord &task)
{
    AddLogLine(cell::Format("TaskID: %ld", {task.TaskId()}));
    AddLogLine(cell::Format("ParCount: %d", {task.ParameterCount()}));
    AddLogLine("Prg: \"" + task.Program() + "\"");
    AddLogLine("Pars: \"" + task.Parameters() + "\"");
}

void StationDriver::RefuseUnendedTask(const cell::TaskRecord &task, const std::string &field)
{
    // Said at once, whatever runs or waits: it never becomes a run, so
    // nothing else would ever report it.
    LogTask(task);
    ReportTaskError(task, "Task " + std::to_string(task.TaskId()) + " refused: its " + field
                              + " fills its field with no end");
}

void StationDriver::OnTaskMessage(const cell::TaskRecord *record)
{
    // The window, the pick-and-place dialog and a rescan fill the current
    // task and call without a record.
    cell::TaskRecord task = record ? *record : m_task;
    const bool rescan = m_kind == "QC";
    LogTask(task);
    task.SetProgram(Upper(task.Program()));
    m_task = task;
    m_received.push_back(task);
    if (m_received.size() > kMaxReceivedTasks)
        m_received.pop_front();
    const bool pickAndPlace = task.Program() == "PCPLC";
    if (pickAndPlace) {
        m_pnpTaskId = task.TaskId();
        m_kind = "PP";
        AddHistory(m_kind);
        if (m_commandFile)
            AppendLine(m_commandFile, m_commandPath,
                       "PCPLC " + std::to_string(task.TaskId()) + " " + task.Parameters() + "\n",
                       m_commandFileFailing);
    } else {
        m_kind = rescan ? "QC" : "PR";
        AddHistory(m_kind);
        // A rescan task is reported as such once; the next task is a program.
        m_kind = "PR";
    }
    const int mode = StationMode();
    if (mode == 0 || mode == 3 || mode == 4) {
        // One task drives the arm at a time: a task that arrives while
        // another runs waits for it, in the order the tasks came. So does
        // one that arrives while the user is inside a box, a dialog or a
        // menu: its lines would go into the program under the loop's caller.
        CheckTaskRuns();
        if (MustWait() || !m_waitingTasks.empty() || StartsWait()) {
            if (m_run && !m_run->commandText)
                m_task = m_run->task;
            if (m_waitingTasks.size() >= kMaxWaitingTasks) {
                ReportTaskError(task, "Task " + std::to_string(task.TaskId()) + " refused: "
                                          + std::to_string(kMaxWaitingTasks)
                                          + " tasks wait already");
                return;
            }
            if (m_waitingTasks.empty()) {
                m_failedRunAtWait = m_host.ProgramFailedRunToken();
                m_stoppedLineUnwinding = false;
            }
            m_waitingTasks.push_back({task, pickAndPlace});
            NoteStoppedLineUnwinding();
            const int64_t id = task.TaskId();
            if (m_run && m_run->commandText)
                AddLogLine(cell::Format("Task %ld waits for the manager's RUN %s",
                                        {id, m_run->name}));
            else if (m_run && m_run->held)
                AddLogLine(cell::Format("Task %ld waits for task %ld, paused, to go on",
                                        {id, int64_t(m_run->task.TaskId())}));
            else if (m_run && m_run->continued)
                AddLogLine(cell::Format("Task %ld waits for the operator's run of task %ld",
                                        {id, int64_t(m_run->task.TaskId())}));
            else if (m_run)
                AddLogLine(cell::Format("Task %ld waits for task %ld",
                                        {id, int64_t(m_run->task.TaskId())}));
            else if (m_host.IsStopRunGoing())
                AddLogLine(cell::Format("Task %ld waits for the ON_STOP run of the Stop", {id}));
            else if (m_initcWaits)
                AddLogLine(cell::Format("Task %ld waits for INITC of the new session", {id}));
            else if (m_host.ScriptCallUnderWay())
                AddLogLine(cell::Format("Task %ld waits for a script call to return", {id}));
            else
                AddLogLine(cell::Format("Task %ld waits for the open box, dialog or menu", {id}));
            return;
        }
        StartTask(task, pickAndPlace);
    }
    if (mode == 1) {
        // A task that comes while another one's second runs waits for it:
        // each is reported once, under its own id, in the order they came.
        m_simulatedRuns.push_back(m_history.back());
        if (!m_runLimit) {
            m_runLimit = true;
            m_runLimitStart = QDateTime::currentMSecsSinceEpoch();
        }
    }
}

void StationDriver::StartTask(const cell::TaskRecord &task, bool pickAndPlace)
{
    m_task = task;
    if (!CanRunTaskProgram())
        return;
    if (pickAndPlace)
        RunPickAndPlace();
    else
        RunTask();
}

void StationDriver::StartWaitingTasks()
{
    // Not from inside a box, a dialog or a menu, nor on top of a script call
    // that has not returned: the timer starts them once the program is back
    // in its main loop.
    NoteStoppedLineUnwinding();
    if (StartsWait())
        return;
    // The stopped run's line has ended, with its box: that failure was the
    // Stop's, given before they came.
    if (std::exchange(m_stoppedLineUnwinding, false))
        m_failedRunAtWait = m_host.ProgramFailedRunToken();
    // The program stopped on an error while they waited (the operator's own
    // run, its box answered): nothing starts by itself after an error box.
    if (!m_run && !m_waitingTasks.empty()
        && m_host.ProgramFailedRunToken() != m_failedRunAtWait) {
        FailWaitingTasks("the program stopped on an error");
        return;
    }
    // A task that cannot start is refused, and the next one takes its turn.
    while (!m_run && !m_waitingTasks.empty()) {
        const WaitingTask next = m_waitingTasks.front();
        m_waitingTasks.pop_front();
        const int mode = StationMode();
        if (mode == 0 || mode == 3 || mode == 4) {
            StartTask(next.task, next.pickAndPlace);
        } else {
            m_task = next.task;
            ReportTaskRefused("the station runs no tasks in this mode");
        }
    }
}

size_t StationDriver::WaitingTasks() const { return m_waitingTasks.size(); }

int32_t StationDriver::RunningTaskId() const
{
    return m_run && !m_run->commandText ? m_run->task.TaskId() : m_task.TaskId();
}

void StationDriver::NoteStoppedLineUnwinding()
{
    // The program stands stopped while a line's script call has not
    // returned: the line's end (its box) ends the stopped run, and is no
    // failure that the waiting tasks must not start after.
    if (!m_waitingTasks.empty() && m_host.HasProgramWindow() && m_host.IsProgramStopped()
        && m_host.ScriptCallUnderWay())
        m_stoppedLineUnwinding = true;
}

bool StationDriver::MustWait() const
{
    // One run the manager started at a time, and none beside the ON_STOP
    // run of the operator's Stop: two runs would drive the arm at once.
    // INITC of a new session that waits to start goes first.
    return m_run || m_initcWaits
           || (m_host.HasProgramWindow()
               && (m_host.IsStopRunGoing() || (m_stopRunPaused && m_host.IsStopRunHeld())));
}

void StationDriver::RunGenerated(const std::string &name, const ProgramLineList &block)
{
    // Watched from before its start: its END or ERROR may go out at once.
    // Its block replaces the lines of a task stopped before.
    m_stoppedRun.reset();
    m_stoppedHeld.reset();
    m_run = TaskRun();
    m_run->task = m_task;
    // A box of the start may run the event loop: the run is not over
    // before it has begun.
    m_startingRun = true;
    const bool started = m_host.IsProgramStopped() ? m_host.RunBlockAtTop(block)
                                                   : m_host.SendRunRequest(name, block);
    m_startingRun = false;
    if (started)
        return;
    const bool reported = m_run && m_run->reported;
    m_run.reset();
    if (!reported)
        ReportTaskRefused(cell::LanguageText("ApplicationStrings", "IllegSeq"));
}

void StationDriver::ReportTaskRefused(const std::string &reason)
{
    // The manager waits for this task's END: a task that never starts is
    // reported, or the cell stands still.
    ReportTaskError(m_task, "Task " + std::to_string(m_task.TaskId()) + " refused: " + reason);
}

void StationDriver::ReportTaskError(const cell::TaskRecord &task, const std::string &text)
{
    m_pendingError = text.substr(0, 79);
    char report[64];
    std::snprintf(report, sizeof report, "%ld %d 1 0", long(task.TaskId()), kTaskRefusedCode);
    // Never the running task's own report (its run is reset before): a
    // waiting task of the same id leaves the run unreported.
    const std::optional<TaskRun> run = m_run;
    m_errorTask = task;
    OnReport(cell::kError, report);
    m_errorTask.reset();
    if (m_run && run) {
        m_run->reported = run->reported;
        m_run->failed = run->failed;
    }
}

void StationDriver::MarkReported(int32_t taskId, const cell::TaskRecord *own, bool error)
{
    const bool running = m_run && !m_run->commandText && m_run->task.TaskId() == taskId
                         && (!own || own->bytes == m_run->task.bytes);
    std::optional<cell::TaskRecord> task;
    if (own)
        task = *own;
    else if (running)
        task = m_run->task;
    if (running) {
        m_run->reported = true;
        m_run->failed |= error;
        m_run->endRan |= !error;
    }
    const auto received = std::find_if(m_received.begin(), m_received.end(),
                                       [&](const cell::TaskRecord &t) {
                                           return task ? t.bytes == task->bytes
                                                       : t.TaskId() == taskId;
                                       });
    if (received != m_received.end()) {
        task = *received;
        m_received.erase(received);
        m_reported.push_back(taskId);
        if (m_reported.size() > kMaxReceivedTasks)
            m_reported.pop_front();
    }
    if (!task)
        return;
    // The manager was told of it: a run now would move the arm for a task
    // it takes as done, and its END would be a second report. An id sent
    // again with the same program gives records alike to the byte, so they
    // are told apart by count: the queue keeps as many of them as were
    // received and not yet reported, less the run's own; the report of the
    // run, or of a task refused at its arrival, takes none from the queue.
    const auto same = [&](const cell::TaskRecord &t) { return t.bytes == task->bytes; };
    size_t unreported = size_t(std::count_if(m_received.begin(), m_received.end(), same));
    if (unreported > 0 && m_run && !m_run->commandText && !m_run->reported && same(m_run->task))
        --unreported;
    size_t queued = size_t(std::count_if(m_waitingTasks.begin(), m_waitingTasks.end(),
                                         [&](const WaitingTask &t) { return same(t.task); }));
    for (; queued > unreported; --queued) {
        m_waitingTasks.erase(
            std::find_if(m_waitingTasks.begin(), m_waitingTasks.end(),
                         [&](const WaitingTask &t) { return same(t.task); }));
        AddLogLine(cell::Format("Task %ld leaves the queue: it was reported without its run",
                                {int64_t(taskId)}));
    }
}

void StationDriver::FailWaitingTasks(const std::string &reason)
{
    std::deque<WaitingTask> waiting;
    waiting.swap(m_waitingTasks);
    for (const WaitingTask &t : waiting)
        ReportTaskError(t.task, "Task " + std::to_string(t.task.TaskId()) + " not run: " + reason);
    // A RUN the manager queued would move the arm as well.
    DropQueuedRuns("not run: " + reason);
}

void StationDriver::DropQueuedRuns(const std::string &why)
{
    // The SETs keep their place: they move nothing.
    for (auto it = m_commandTexts.begin(); it != m_commandTexts.end();) {
        if (Upper(Trim(*it)).compare(0, 3, "RUN") == 0) {
            AddLogLine("\"" + Trim(*it) + "\" " + why);
            it = m_commandTexts.erase(it);
            m_runTextWaitTold = false;
        } else {
            ++it;
        }
    }
}

void StationDriver::OnStopRuns(const std::string &reason)
{
    m_pauseAsked = false;
    m_stopRunPaused = false;
    // After the Stop nothing moves until someone starts something.
    if (std::exchange(m_initcWaits, false))
        AddLogLine("INITC not run: " + reason);
    if (m_run && m_run->held) {
        // A held run cannot go on after a Stop: its task failed where it stood.
        const TaskRun held = *m_run;
        m_run.reset();
        // Its lines may go on from where the Stop leaves them.
        if (!held.endRan)
            m_stoppedHeld = held;
        if (!held.commandText && !held.reported)
            ReportTaskError(held.task, "Task " + std::to_string(held.task.TaskId())
                                           + " failed: paused, then " + reason);
        FailWaitingTasks(reason);
        return;
    }
    // The run stops now; its task is reported once the run has ended, then
    // the waiting ones.
    if (m_run) {
        m_haltReason = reason;
        return;
    }
    FailWaitingTasks(reason);
}

void StationDriver::OnOperatorPause()
{
    if (m_run && !m_run->held)
        m_pauseAsked = true;
    else if (!m_run && m_host.HasProgramWindow() && m_host.IsStopRunGoing())
        m_stopRunPaused = true;
}

void StationDriver::OnOperatorStarting()
{
    // What the timer would see next, as it stands before the start: a run
    // the Stop ended has ended.
    CheckTaskRuns();
    m_startContinuesStopped = !m_run && m_stoppedRun && m_host.HasProgramWindow()
                              && !m_host.IsTaskRunGoing()
                              && m_host.TaskRunLine() == m_stoppedRun->line;
}

void StationDriver::OnOperatorStart(bool singleLine)
{
    // Where the Stop left a run of the manager's, the start goes on with its
    // lines: a task that came now would drive the arm beside them.
    if (std::exchange(m_startContinuesStopped, false) && !m_run && m_stoppedRun
        && m_host.HasProgramWindow() && m_host.TakeContinuedTaskRun()) {
        TaskRun run;
        run.task = m_stoppedRun->run.task;
        run.commandText = m_stoppedRun->run.commandText;
        run.name = m_stoppedRun->run.name;
        run.reported = !run.commandText;
        run.continued = true;
        run.stepping = singleLine;
        m_run = run;
        m_stoppedRun.reset();
        // One line of it holds it after that line, as a Pause would.
        m_pauseAsked = singleLine;
        AddLogLine((run.commandText ? "RUN " + run.name
                                    : cell::Format("Task %ld", {int64_t(run.task.TaskId())}))
                   + " goes on by the operator's start; the tasks that come wait for it");
        return;
    }
    if (m_run && m_run->held) {
        // A start of one line goes on with the held run for that line only:
        // then it holds again, no failure, and the waiting tasks wait on.
        m_run->stepping = singleLine;
        if (m_host.HasProgramWindow() && m_host.ContinueHeldTaskWindow(singleLine))
            CheckTaskRuns();
    }
}

bool StationDriver::AwaitsEndOf(int32_t taskId) const
{
    return m_run && !m_run->commandText && !m_run->reported && m_run->task.TaskId() == taskId;
}

void StationDriver::CheckTaskRuns()
{
    // The close reports what runs and waits (EndRunsAtClose), with its reason.
    if (m_startingRun || m_host.IsShuttingDown())
        return;
    if (m_stoppedHeld && !m_run) {
        if (m_host.HasProgramWindow() && !m_host.IsTaskRunGoing() && m_host.TaskRunLine() >= 0)
            m_stoppedRun = StoppedRun{*m_stoppedHeld, m_host.TaskRunLine()};
        m_stoppedHeld.reset();
    }
    if (m_run) {
        const bool program = m_host.HasProgramWindow();
        if (m_run->held) {
            // Held by a Pause: the operator's start goes on with it. A held
            // run whose program went has ended.
            if (program && m_host.TakeContinuedTaskRun()) {
                m_run->held = false;
                // One line (Run Single Line): it holds again after it.
                m_pauseAsked = m_run->stepping;
                const std::string what =
                    m_run->commandText ? "RUN " + m_run->name
                                       : cell::Format("Task %ld", {int64_t(m_run->task.TaskId())});
                AddLogLine(what + (m_run->stepping ? " goes on for one line" : " goes on"));
                return;
            }
            if (program && m_host.IsTaskRunHeld())
                return;
            m_run->held = false;
        }
        // The task is done when its run has ended: the lines after its END
        // still drive the arm.
        if (program && m_host.IsTaskRunGoing())
            return;
        // A line that failed stopped it (after its END or not, a RUN text's
        // run too): the operator answered its box, and expects no move.
        const bool stoppedOnError = program && m_host.HasTaskRunFailed();
        // A Pause is no failure: the run waits where it stands, and so do
        // the tasks behind it, until the operator starts again.
        // So is the operator's start of one line: the run holds after it.
        if (std::exchange(m_pauseAsked, false) && !m_run->failed && m_haltReason.empty()
            && !stoppedOnError && program && m_host.IsTaskRunHeld()) {
            m_run->held = true;
            const std::string what =
                m_run->commandText ? "RUN " + m_run->name
                                   : cell::Format("Task %ld", {int64_t(m_run->task.TaskId())});
            AddLogLine(what + (std::exchange(m_run->stepping, false) ? " holds after one line"
                                                                      : " paused")
                       + ": it and the waiting tasks wait for the operator's start");
            return;
        }
        const TaskRun ended = *m_run;
        m_run.reset();
        // Its lines may go on from where they stopped, by the operator's start.
        if (!ended.endRan && program && m_host.TaskRunLine() >= 0)
            m_stoppedRun = StoppedRun{ended, m_host.TaskRunLine()};
        bool failed = ended.failed || stoppedOnError;
        if (!ended.commandText && !ended.reported) {
            // An error, a missing label, the operator's Stop: whatever
            // stopped it, a task without its END has failed.
            ReportTaskError(ended.task, "Task " + std::to_string(ended.task.TaskId())
                                            + " failed: the program stopped before its END");
            failed = true;
        }
        // After a Stop, an error or a lost program nothing starts by
        // itself: the waiting tasks are reported, not run.
        const std::string halt = std::exchange(m_haltReason, std::string());
        if (!halt.empty())
            FailWaitingTasks(halt);
        else if (failed)
            FailWaitingTasks(ended.commandText
                                 ? "the manager's RUN " + ended.name + " failed"
                                 : "task " + std::to_string(ended.task.TaskId()) + " failed");
    }
    // A Pause of the ON_STOP run holds it where it stands: the waiting tasks
    // wait for the operator's start or Stop, as behind a paused task.
    if (m_stopRunPaused && m_host.HasProgramWindow()) {
        if (m_host.IsStopRunGoing()) {
            m_stopRunHeldTold = false;
        } else if (!m_host.IsStopRunHeld()) {
            m_stopRunPaused = m_stopRunHeldTold = false;
        } else if (!std::exchange(m_stopRunHeldTold, true)) {
            AddLogLine("The ON_STOP run paused: the waiting tasks wait for the operator's start");
        }
    }
    if (MustWait())
        return;
    StartWaitingTasks();
}

bool StationDriver::CanRunTaskProgram()
{
    if (m_host.HasProgramWindow())
        return true;
    ReportTaskRefused("no program is open");
    return false;
}

void StationDriver::RunTask()
{
    const std::string p = m_task.Program();
    const std::string t = m_task.Parameters();
    // Blanks around the first parameter would spoil every name it is part of.
    const std::string f = Trim(t.substr(0, t.find(',')));
    const std::vector<std::string> tokens = Tokens(t);
    const int32_t count = m_task.ParameterCount();
    for (int32_t i = 0; i < count && size_t(i) < tokens.size(); ++i) {
        if (!IsLiteral(Trim(tokens[size_t(i)]))) {
            ReportTaskRefused("its parameters must be numbers");
            return;
        }
    }
    // A run that meets a missing subroutine stops with a box on this
    // screen, and the manager would wait for the task for ever.
    if (!m_host.HasTaskSubroutine(p)) {
        ReportTaskRefused("the program has no subroutine " + p);
        return;
    }
    std::string suffix = "_" + p + "_" + f;
    if (!suffix.empty() && suffix.back() == '_')
        suffix.pop_back();
    // The first parameter is part of every name the block sets, whatever
    // the count: a name the interpreter refuses would stop the run with a
    // box, holding the unattended station until someone answers it.
    std::vector<std::string> names = {"TASK_ID" + suffix};
    for (int32_t i = 1; i <= count && size_t(i) <= tokens.size(); ++i)
        names.push_back(p + "_PARAM_" + std::to_string(i) + suffix);
    for (const std::string &name : names) {
        if (!m_host.IsVariableName(name)) {
            ReportTaskRefused(name + " is no variable name");
            return;
        }
    }
    const std::string s = "$" + p + "_" + t;
    ProgramLineList block;
    block.push_back(Line(kRemark, RemarkBegin()));
    block.push_back(Line(kCallSubroutine, s));
    block.push_back(Line(kSetSubroutine, s));
    block.push_back(Variable("TASK_ID" + suffix, std::to_string(m_task.TaskId())));
    for (int32_t i = 1; i <= count && size_t(i) <= tokens.size(); ++i)
        block.push_back(
            Variable(p + "_PARAM_" + std::to_string(i) + suffix, Trim(tokens[size_t(i - 1)])));
    if (m_host.HasActiveSubroutine("AUTOEXEC"))
        block.push_back(Line(kCallSubroutine, "AUTOEXEC"));
    block.push_back(Line(kCallSubroutine, p));
    block.push_back(Line(kReturnSubroutine, ""));
    block.push_back(Line(kRemark, RemarkEnd()));
    RunGenerated(s, block);
}

void StationDriver::RunPickAndPlace()
{
    const std::string t = m_task.Parameters();
    const auto v = ParsePickAndPlace(t);
    const std::string s = "$PICK_AND_PLACE_" + t;
    ProgramLineList block;
    block.push_back(Line(kRemark, RemarkBegin()));
    block.push_back(Line(kCallSubroutine, s));
    block.push_back(Line(kSetSubroutine, s));
    block.push_back(Variable("TASK_ID", std::to_string(m_task.TaskId())));
    static const char *const kNames[] = {
        "PART_ID",          "SOURCE_DEVICE_ID",    "SOURCE_DEVICE_INDEX",
        "TARGET_DEVICE_ID", "TARGET_DEVICE_INDEX", "PICK_AND_PLACE_NOTE"};
    for (size_t i = 0; i < 6; ++i)
        block.push_back(Variable(kNames[i], std::to_string(v[i])));
    if (m_host.HasActiveSubroutine("AUTOEXEC"))
        block.push_back(Line(kCallSubroutine, "AUTOEXEC"));
    char get[32], put[32];
    std::snprintf(get, sizeof get, "GET%03d", int(v[1]));
    std::snprintf(put, sizeof put, "PUT%03d", int(v[3]));
    for (const char *name : {get, put}) {
        if (!m_host.HasTaskSubroutine(name)) {
            ReportTaskRefused(std::string("the program has no subroutine ") + name);
            return;
        }
    }
    block.push_back(Line(kCallSubroutine, get));
    block.push_back(Line(kCallSubroutine, put));
    block.push_back(Line(kReturnSubroutine, ""));
    block.push_back(Line(kRemark, RemarkEnd()));
    RunGenerated(s, block);
}

void StationDriver::OnCommandText(const uint8_t *record36)
{
    const int32_t front = cell::GetI32(record36);
    const std::string text = cell::GetText(record36 + 4, 32).substr(0, kMaxCommandText);
    // Cut, "SET N = 125" would set 12: a text that lost its end is not
    // applied.
    if (!cell::TextFitsField(record36 + 4, 32)) {
        RefuseCutCommandText(text);
        return;
    }
    if (m_commandTexts.size() >= kMaxCommandQueue)
        return;
    if (front)
        m_commandTexts.push_front(text);
    else
        m_commandTexts.push_back(text);
}

void StationDriver::OnReceivedToRun(const std::string &text, int32_t sender)
{
    const std::string bounded = text.substr(0, cell::kDeviceTextRecordSize - 1);
    AddLogLine(
        cell::Format(cell::LanguageText("CIMDriverForm", "ReceivedToRun"), {bounded, sender}));
    // Only blanks may go when the text is cut to a command's length.
    if (bounded.find_first_not_of(' ', kMaxCommandText) != std::string::npos) {
        RefuseCutCommandText(bounded.substr(0, kMaxCommandText));
        return;
    }
    if (m_commandTexts.size() < kMaxCommandQueue)
        m_commandTexts.push_back(bounded.substr(0, kMaxCommandText));
}

void StationDriver::RefuseCutCommandText(const std::string &kept)
{
    AddLogLine("Command text \"" + kept + "...\" not done: it is longer than "
               + std::to_string(kMaxCommandText) + " characters");
}

bool StationDriver::WorkOffCommandText()
{
    std::string text = m_commandTexts.front();
    const size_t first = text.find_first_not_of(' ');
    text = Upper(first == std::string::npos ? std::string() : text.substr(first));
    // A RUN waits for the run going on, and the texts behind it keep their
    // place; the manager's runs never drive the arm side by side.
    if (text.compare(0, 3, "RUN") == 0
        && (MustWait() || !m_waitingTasks.empty() || m_host.ScriptCallUnderWay())) {
        if (!std::exchange(m_runTextWaitTold, true))
            AddLogLine("\"" + Trim(text) + "\" waits for the run going on");
        return false;
    }
    m_runTextWaitTold = false;
    m_commandTexts.pop_front();
    if (text.compare(0, 3, "SET") == 0) {
        const std::string rest = text.size() > 4 ? text.substr(4) : std::string();
        std::vector<std::string> words;
        size_t begin = 0;
        while (begin < rest.size()) {
            const size_t end = rest.find_first_of(" =", begin);
            const std::string word =
                rest.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
            if (!word.empty())
                words.push_back(word);
            if (end == std::string::npos)
                break;
            begin = end + 1;
        }
        if (words.size() >= 2)
            m_host.SetVariable(words[0], Int(words[1]));
    } else if (text.compare(0, 3, "RUN") == 0) {
        const std::string name = Upper(Trim(text.size() > 4 ? text.substr(4) : std::string()));
        const int mode = StationMode();
        if (name.empty() || !m_host.HasProgramWindow() || !(mode == 0 || mode == 3 || mode == 4))
            return true;
        // Watched as a task's run is: nothing the manager sends runs beside it.
        TaskRun run;
        run.task = m_task;
        run.commandText = true;
        run.name = name;
        m_run = run;
        m_stoppedRun.reset();
        m_stoppedHeld.reset();
        m_startingRun = true;
        const bool started =
            m_host.IsProgramStopped()
                ? m_host.RunBlockAtTop({Line(kRemark, RemarkBegin()), Line(kCallSubroutine, name),
                                        Line(kEndProgram, ""), Line(kRemark, RemarkEnd())})
                : m_host.RunSubroutineAsRequest(name);
        m_startingRun = false;
        if (!started)
            m_run.reset();
    }
    return true;
}

void StationDriver::OnTimer()
{
    if (m_closeDelay && QDateTime::currentSecsSinceEpoch() > m_closeDelayStart + m_offDelay) {
        m_timer.stop();
        m_closeAllowed = true;
        emit closeRequested();
        return;
    }
    if (m_runLimit && QDateTime::currentMSecsSinceEpoch() - m_runLimitStart > 1000) {
        if (m_simulatedRuns.empty()) {
            CompleteHistoryLine();
        } else {
            const std::string line = m_simulatedRuns.front();
            m_simulatedRuns.pop_front();
            CompleteTaskLine(line);
        }
        m_runLimit = !m_simulatedRuns.empty();
        m_runLimitStart = QDateTime::currentMSecsSinceEpoch();
    }
    // INITC of a new session that came inside a loop or a script call, now
    // that they have ended; unless the program runs by then, or a Stop
    // dropped it.
    if (m_initcWaits && !StartsWait()) {
        m_initcWaits = false;
        if (InitcRuns())
            RunInitc();
    }
    CheckTaskRuns();
    // A RUN or SET of the manager's waits for the user's box or menu, as a task does.
    if (!m_commandTexts.empty() && !platform::ModalOpen() && WorkOffCommandText())
        return;
    if (m_countdown > 0 && m_host.HasProgramWindow() && !m_initcWaits) {
        if (!m_host.HasProgramView() || !m_host.IsProgramStopped())
            --m_countdown;
        else if (m_countdown < 16)
            --m_countdown;
        else
            m_countdown = 15;
        if (m_countdown == 0) {
            m_countdown = -1;
            if (m_link && CanReportToManager()) {
                // The reports of the tasks go through the link's queue, which
                // takes no port past its limit: registered there, the manager
                // would send tasks and never hear of them again.
                if (m_link->PeerPort("MANAGER") > CmTie::kMaxPort) {
                    TellManagerPortPastLimit();
                } else {
                    const auto notice = cell::StationNotice(StationNumber());
                    m_link->SendCellMessageNow(
                        "MANAGER",
                        cell::CellMessage::Make(cell::kRegister, notice.data(), notice.size()));
                }
            }
        }
    }
}

void StationDriver::CompleteHistoryLine()
{
    const int mode = StationMode();
    int index = m_selectedHistory;
    if (mode == 1) {
        if (m_newestHistory >= int(m_history.size()))
            --m_newestHistory;
        index = m_newestHistory;
    }
    if (index < 0 || index >= int(m_history.size()))
        return;
    CompleteTaskLine(m_history[size_t(index)]);
}

void StationDriver::CompleteTaskLine(const std::string &line)
{
    const int mode = StationMode();
    char kind[32] = "", program[32] = "";
    long id = 0;
    // The program sits in a field of five (HistoryLine): read there, a name
    // with a blank or a control byte still gives its own task id.
    const size_t blank = line.find(' ');
    if (blank != std::string::npos && blank < sizeof kind && line.size() > blank + 10
        && line.compare(blank + 6, 4, " ID=") == 0) {
        line.copy(kind, blank);
        std::string name = line.substr(blank + 1, 5);
        name.erase(name.find_last_not_of(' ') + 1);
        name.copy(program, sizeof program - 1);
        id = std::strtol(line.c_str() + blank + 10, nullptr, 10);
    } else {
        std::sscanf(line.c_str(), "%31s %31s ID=%ld", kind, program, &id);
    }
    // The running task's END comes from its lines: sent now, the arm would
    // still move for a task the manager takes as done.
    if (std::strcmp(kind, "PR") == 0 && m_run && !m_run->commandText
        && m_run->task.TaskId() == id) {
        AddLogLine(cell::Format("END of task %ld not sent: the task runs, and its lines send it",
                                {int64_t(id)}));
        return;
    }
    m_task.SetProgram(program);
    m_task.SetTaskId(int32_t(id));
    char text[96];
    if (std::strcmp(program, "PCPLC") == 0 && (mode == 1 || mode == 2)) {
        const auto v = ParsePickAndPlace(Quoted(line));
        std::snprintf(text, sizeof text, " %ld %u %u", id, unsigned(v[3]), unsigned(v[4]));
        OnReport(cell::kTaskFinish, text);
        std::snprintf(text, sizeof text, " %ld %f", id, 0.0);
        const std::string end = text;
        // No wait on the GUI thread: END goes out from a timer.
        QTimer::singleShot(kFinishToEnd, this, [this, end]() { OnReport(cell::kTaskEnd, end); });
        return;
    }
    if (std::strcmp(kind, "PR") == 0) {
        std::snprintf(text, sizeof text, " %ld %f", id, 0.0);
        OnReport(cell::kTaskEnd, text);
    } else if (std::strcmp(kind, "QC") == 0) {
        std::snprintf(text, sizeof text, " %ld %f", id, double(m_low));
        OnReport(2655, text);
    }
}

void StationDriver::Post(uint16_t id, const uint8_t *record, size_t length, const std::string &knot,
                         const char *okText, const char *failText, const std::string &what)
{
    if (!m_link || !CanReportToManager())
        return;
    CmTie::SendOutcome outcome;
    if (okText) {
        // Queued is not sent: the log says "sent" only once the knot has
        // the report, and names the one it could not reach.
        const std::string address = m_link->PeerAddress(knot);
        auto failureTold = std::make_shared<bool>(false);
        outcome = [this, okText, what, knot, address, failureTold](bool sent, bool dropped) {
            if (sent) {
                AddLogLine(cell::LanguageText("Plexorn", okText));
                return;
            }
            if (*failureTold && !dropped)
                return; // every retry would add the same line
            *failureTold = true;
            AddLogLine(what + " could not be sent to " + knot + " (" + address + "): "
                       + (dropped ? "dropped"
                                  : "kept, and tried again every "
                                        + std::to_string(CmTie::kSlowPeriod / 1000)
                                        + " s until it goes through; a new session keeps it"));
        };
    }
    const int result =
        m_link->PostCellMessage(knot, cell::CellMessage::Make(id, record, length), outcome);
    // A station started without a program registers with nobody, so this
    // report is the first the user could hear of a manager it cannot reach.
    if (!result && knot == "MANAGER" && m_link->PeerPort(knot) > CmTie::kMaxPort)
        TellManagerPortPastLimit();
    if (okText && !result)
        AddLogLine(cell::LanguageText("Plexorn", failText));
}

void StationDriver::TellManagerPortPastLimit()
{
    // Once a run: every report after it would repeat the same box.
    if (m_portPastLimitTold)
        return;
    m_portPastLimitTold = true;
    // The file as the user finds it: its stored form ("RUN\..\SETUP\MAP.INI")
    // names no folder one can open.
    std::error_code error;
    std::filesystem::path map(paths::FindExisting(m_host.MapIniPath()));
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(map, error);
    map = error ? map.lexically_normal() : resolved;
    const std::string text =
        cell::Format(cell::LanguageText("Socket", "ManagerPortPastLimit"),
                     {int64_t(m_link->PeerPort("MANAGER")), paths::ForMessage(map.string()),
                      int64_t(CmTie::kMaxPort), int64_t(CmTie::kMaxPort)});
    AddLogLine(platform::PlainMessageText(text));
    AppMessageBox(text, m_title, BoxIcon::Warning);
}

void StationDriver::OnReport(int message, const std::string &rawText)
{
    const std::string text = rawText.substr(0, 511);
    switch (message) {
    case cell::kTaskStart:
    case cell::kTaskFinish: {
        long id = 0;
        int a = 0, b = 0, c = 0;
        std::sscanf(text.c_str(), "%ld %d %d %d", &id, &a, &b, &c);
        m_step.taskId = int32_t(id);
        m_step.deviceId = a;
        m_step.deviceIndex = b;
        if (message == cell::kTaskStart)
            m_step.partId = c;
        const auto bytes = m_step.Encode();
        if (message == cell::kTaskStart) {
            Post(cell::kTaskStart, bytes.data(), bytes.size(), "MANAGER", "DriverSendStart",
                 "DriverSendStartFail", "START of task " + std::to_string(id));
            if (StationMode() == 2)
                emit clearMessageSelection();
        } else {
            Post(cell::kTaskFinish, bytes.data(), bytes.size(), "MANAGER", "DriverSendFinish",
                 "DriverSendFinishFail", "FINISH of task " + std::to_string(id));
        }
        break;
    }
    case cell::kTaskEnd: {
        AddLogLine(text);
        long id = 0;
        float value = 1.0f;
        if (std::sscanf(text.c_str(), "%ld %f", &id, &value) < 2)
            value = 1.0f;
        AddLogLine(cell::Format("DKL->ID=%ld RV=%f", {int64_t(id), double(value)}));
        m_task.SetTaskId(int32_t(id));
        m_task.SetResult(value);
        // The task's own record, as it came: the running one's, else the
        // oldest not yet ended of that id, as tasks run in the order they
        // came (an id may come again). One never received takes the current
        // record under its id.
        cell::TaskRecord end = m_task;
        std::optional<cell::TaskRecord> own;
        const bool running = m_run && !m_run->commandText && m_run->task.TaskId() == id;
        // A task has one report: the operator's start ran a reported task's
        // lines again (F7 after its Stop), or its ERROR or END went out by
        // another path, and the manager has it already.
        bool reportedAlready = running && m_run->reported;
        if (running) {
            own = m_run->task;
        } else {
            const auto oldest =
                std::find_if(m_received.begin(), m_received.end(),
                             [&](const cell::TaskRecord &t) { return t.TaskId() == id; });
            if (oldest != m_received.end())
                own = *oldest;
            else
                reportedAlready =
                    std::find(m_reported.begin(), m_reported.end(), id) != m_reported.end();
        }
        if (reportedAlready) {
            AddLogLine(cell::Format("END of task %ld not sent: the task was reported already",
                                    {int64_t(id)}));
            break;
        }
        if (own) {
            end = *own;
            end.SetResult(value);
        }
        MarkReported(int32_t(id), own ? &*own : nullptr, false);
        Post(cell::kTaskEnd, end.bytes.data(), end.bytes.size(), "MANAGER", "DriverSendEnd",
             "DriverSendEndFail", "END of task " + std::to_string(id));
        break;
    }
    case cell::kError: {
        long id = 0;
        int code = 0, kind = 0, line = 0;
        char word[80] = "";
        std::sscanf(text.c_str(), "%ld%d%d%d%79s", &id, &code, &kind, &line, word);
        if (word[0])
            m_pendingError = std::string(word).substr(0, 79);
        // The record names no task: the manager takes it for the task it
        // waits for. An error of the lines a reported task still runs (after
        // its END, or gone on after its ERROR) would be a second report of
        // it, or the failure of a task that came after it.
        if (!m_errorTask && m_run && !m_run->commandText && m_run->reported
            && m_run->task.TaskId() == id) {
            AddLogLine(cell::Format("ERROR of task %ld not sent: the task was reported already: ",
                                    {int64_t(id)})
                       + m_pendingError);
            m_pendingError.clear();
            break;
        }
        // Every ERROR counts as its task's report: the window's Send Error,
        // the controller's error reporter and a program's own as much as
        // the station's.
        MarkReported(int32_t(id), m_errorTask ? &*m_errorTask : nullptr, true);
        cell::ErrorReportRecord r;
        r.code = code;
        r.kind = kind;
        r.line = line;
        r.text = m_pendingError;
        const auto bytes = r.Encode();
        Post(cell::kError, bytes.data(), bytes.size(), "MANAGER", nullptr, nullptr);
        AddLogLine(m_pendingError);
        m_pendingError.clear();
        break;
    }
    case 2531:
    case 2532:
        SendDeviceString(message, text);
        break;
    case 2533:
        AddLogLine("Task ID will be send again !!!");
        break;
    case 2651:
        m_pendingError = ("***" + text).substr(0, 79);
        break;
    case 2655: {
        long id = 0;
        float value = 0.0f;
        std::sscanf(text.c_str(), "%ld %f", &id, &value);
        m_measured = value;
        AddLogLine(cell::Format(cell::LanguageText("Plexorn", "QCResultFormat"), {double(value)}));
        AddLogLine(cell::Format(cell::LanguageText("Plexorn", "LowRangeFormat"), {double(m_low)}));
        AddLogLine(
            cell::Format(cell::LanguageText("Plexorn", "HighRangeFormat"), {double(m_high)}));
        SendQcAnswer();
        break;
    }
    default:
        break;
    }
}

void StationDriver::SendQcAnswer()
{
    const double v = m_measured;
    const int32_t pass = (double(m_low) - kQcTolerance <= v && v <= double(m_high) + kQcTolerance);
    m_qc.SetPass(pass);
    m_qc.SetLow(m_low);
    m_qc.SetHigh(m_high);
    m_qc.SetMeasured(m_measured);
    Post(cell::kQcResult, m_qc.bytes.data(), m_qc.bytes.size(), "MANAGER", nullptr, nullptr);
    AddLogLine(cell::LanguageText("Plexorn", pass ? "DriverSendQCSuccess" : "DriverSendQCFail"));
}

void StationDriver::OnQcRequest(const cell::QcRecord *record, int32_t sender)
{
    if (record)
        m_qc = *record;
    AddLogLine(cell::LanguageText("Plexorn", "QualityControlRequest"));
    m_low = m_qc.Low();
    m_high = m_qc.High();
    AddLogLine(cell::Format(cell::LanguageText("Plexorn", "LowRangeFormat"), {double(m_low)}));
    AddLogLine(cell::Format(cell::LanguageText("Plexorn", "HighRangeFormat"), {double(m_high)}));
    if (m_qc.Rescan()) {
        AddLogLine(cell::LanguageText("Plexorn", "ToBeRescanned"));
        cell::TaskRecord task;
        const int32_t base = sender ? sender : StationNumber();
        task.SetTaskId(base * 10000);
        task.SetParameterCount(0);
        task.SetProgram(m_qc.RescanProgram());
        // A name that fills its field lost its end on the way, as a task's
        // would: cut, it would rescan with another subroutine.
        if (!cell::TextFitsField(&m_qc.bytes[4], 6)) {
            RefuseUnendedTask(task, "program name");
            return;
        }
        m_task = task;
        m_kind = "QC";
        OnTaskMessage(nullptr);
    } else {
        AddLogLine(cell::LanguageText("Plexorn", "NotToBeRescanned"));
        SendQcAnswer();
    }
}

bool StationDriver::LoadSetup()
{
    if (!m_setup.IsEmpty())
        return true;
    const std::string setupPath = m_host.ReadCimSetting("General", "CimSetupPath", "");
    // Unset, the path would be the start-up folder's parent: a folder that
    // nobody named.
    if (setupPath.find_first_not_of(" \t") == std::string::npos)
        return m_setup.Unnamed(m_host.SettingsPath()) == 1;
    const std::string relative = paths::Native("..\\" + setupPath);
    // Against the start-up folder, which the driver keeps as its current one.
    const QString absolute = QDir(QString::fromStdString(paths::Native(m_host.StartFolder())))
                                 .absoluteFilePath(QString::fromStdString(relative));
    return m_setup.Load(absolute.toStdString()) == 1;
}

std::string StationDriver::QcSenderName()
{
    if (m_setup.IsEmpty())
        LoadSetup();
    const int32_t *table = m_host.StationTable();
    for (int i = 0; i < 10 && table[i] >= 1; ++i)
        if (m_setup.Lookup(table[i]) == 'Q')
            return "DKL" + std::to_string(table[i]);
    return {};
}

void StationDriver::SendDeviceString(int message, const std::string &raw)
{
    const std::string text = Upper(Trim(raw));
    const size_t blank = text.find(' ');
    const int32_t device = Int(text.substr(0, blank));
    const std::string rest =
        Upper(Trim(blank == std::string::npos ? std::string() : text.substr(blank + 1)));
    if (message == 2532)
        QDir::setCurrent(QString::fromStdString(paths::Native(m_host.StartFolder())));
    if (m_setup.IsEmpty())
        LoadSetup();
    const char type = m_setup.Lookup(device);
    const std::string prefix = SetupCIMService::KnotPrefix(type);
    if (prefix.empty()) {
        m_host.Beep();
        AddLogLine(cell::Format(cell::LanguageText("CIMDriverForm", "InvalidDeviceID"), {device}));
        return;
    }
    AddLogLine(cell::Format(cell::LanguageText("CIMDriverForm", "StringWillSend"), {rest, device}));
    const auto record = cell::DeviceText(rest);
    if (message == 2531)
        Post(cell::kCncRequest, record.data(), record.size(), "CNC" + std::to_string(device),
             nullptr, nullptr);
    else
        Post(cell::kDeviceText, record.data(), record.size(), prefix + std::to_string(device),
             nullptr, nullptr);
}

void StationDriver::CellLogLine(int32_t knot, const std::string &text)
{
    (void)knot;
    AddLogLine(text.substr(0, cell::kDataSize - 1));
}

bool StationDriver::CellTakesMessage(uint16_t wireId) const
{
    switch (wireId) {
    case cell::kTask:
    case cell::kCommandText:
    case cell::kCloseDriver:
    case cell::kDeviceText:
    case cell::kQcRequest:
    case cell::kNewSession:
    case 2123:
    case 2133:
    case 2525:
    case 2526:
    case 2644:
    case 2649:
    case 2654:
        return true;
    default:
        return false;
    }
}

void StationDriver::CellMessageArrived(int32_t knot, uint16_t wireId, const cell::CellMessage &m)
{
    // Only the station's own messages are taken from the network.
    if (!CellTakesMessage(wireId)) {
        AddLogLine("Dropped message " + std::to_string(wireId) + " from station "
                   + std::to_string(knot));
        return;
    }
    switch (wireId) {
    case cell::kTask: {
        cell::TaskRecord task;
        std::memcpy(task.bytes.data(), m.data.data(), cell::kTaskRecordSize);
        // A text that fills its field to the end has lost its end on the
        // way: cut, it would name another subroutine or value than the
        // manager did, so such a task is refused, never run.
        const char *unended = !cell::TextFitsField(&task.bytes[12], 6)    ? "program name"
                              : !cell::TextFitsField(&task.bytes[18], 80) ? "parameter text"
                                                                          : nullptr;
        // The texts from the wire are cut inside their fields.
        task.SetProgram(task.Program());
        task.SetParameters(task.Parameters());
        if (unended)
            RefuseUnendedTask(task, unended);
        else
            OnTaskMessage(&task);
        break;
    }
    case cell::kCommandText:
        OnCommandText(m.data.data());
        break;
    case cell::kCloseDriver:
        // Not from inside the link's delivery: closing deletes the link.
        QTimer::singleShot(0, this, [this]() { emit closeRequested(); });
        break;
    case cell::kDeviceText:
        OnReceivedToRun(cell::GetText(m.data.data(), cell::kDeviceTextRecordSize), knot);
        break;
    case cell::kQcRequest: {
        cell::QcRecord qc;
        std::memcpy(qc.bytes.data(), m.data.data(), cell::kQcRecordSize);
        OnQcRequest(&qc, knot);
        break;
    }
    case cell::kNewSession:
        OnStartNewSession();
        break;
    default: // taken, with nothing to do
        break;
    }
}

void StationDriver::CellLinkStatus(bool info, const std::string &text) { LinkStatus(info, text); }

bool StationDriver::CanClose()
{
    if (m_closeAllowed)
        return true;
    static bool closingStarted = false;
    if (closingStarted && m_closeDelay) {
        AddLogLine(Upper(m_pleaseWait));
        if (++m_extraClose >= 2) {
            m_closeAllowed = true;
            return true;
        }
        return false;
    }
    const std::string delay = m_host.ReadCimSetting("Networking", "OffDelay", "5");
    m_offDelay = Trim(delay).empty() ? 5 : Int(delay);
    // The unregistration leaves while the link is still there.
    const auto notice = cell::StationNotice(StationNumber());
    const auto message = cell::CellMessage::Make(cell::kUnregister, notice.data(), notice.size());
    EndRunsAtClose();
    if (m_link && CanReportToManager()) {
        // The program ends with its main window, which does not wait for the
        // off delay: what the queue holds (the tasks' last reports first,
        // then the unregistration) goes now, in its order.
        if (m_offDelay > 0)
            m_link->PostCellMessage("MANAGER", message);
        m_link->SendQueueNow(std::max(m_offDelay, 1) * 1000);
        if (m_offDelay <= 0)
            m_link->SendCellMessageNow("MANAGER", message);
    }
    if (m_offDelay <= 0) {
        m_closeAllowed = true;
        return true;
    }
    if (m_pleaseWait.empty())
        m_pleaseWait = cell::LanguageText("CIMDriverForm", "PleaseWait");
    AddLogLine(m_pleaseWait);
    m_closeDelay = true;
    m_closeDelayStart = QDateTime::currentSecsSinceEpoch();
    closingStarted = true;
    return false;
}

void StationDriver::EndRunsAtClose()
{
    // Every task the manager sent gets its report while the link can still
    // send it: nothing runs or starts after the close.
    const std::string reason = "the station was closed";
    m_pauseAsked = m_stopRunPaused = m_initcWaits = false;
    m_haltReason.clear();
    m_stoppedRun.reset();
    m_stoppedHeld.reset();
    if (m_run) {
        const TaskRun run = *m_run;
        m_run.reset();
        if (!run.commandText && !run.reported)
            ReportTaskError(run.task, "Task " + std::to_string(run.task.TaskId())
                                          + " failed: " + reason);
    }
    FailWaitingTasks(reason);
}

void StationDriver::SendManualError()
{
    // The task's one ERROR is this one, before the Stop would fail it.
    SetPendingError(cell::LanguageText("Plexorn", "ManualStop"));
    OnReport(cell::kError, " " + std::to_string(RunningTaskId()) + " 2 1 100");
    OnStopRuns("the operator sent an error");
    m_host.StopPrograms();
}

bool StationDriver::IsShuttingDown() const { return m_host.IsShuttingDown(); }

bool StationDriver::OnClose()
{
    if (!m_host.IsShuttingDown())
        return false;
    if (!CanClose())
        return false;
    m_link.reset();
    m_timer.stop();
    if (m_protocol) {
        std::fclose(m_protocol);
        m_protocol = nullptr;
    }
    emit closeAllowed();
    return true;
}

void StationDriver::DeleteCommandFile()
{
    if (m_commandFile) {
        std::fclose(m_commandFile);
        m_commandFile = nullptr;
    }
    QFile::remove(QString::fromStdString(m_commandPath));
    // Lines of later tasks go to a new, empty file rather than to the
    // deleted one.
    OpenCommandFile(false, true);
    ClearHistory();
}

void StationDriver::SavePickAndPlaceCommands()
{
    if (m_protocol) {
        std::fclose(m_protocol);
        m_protocol = nullptr;
    }
    if (m_commandFile) {
        std::fclose(m_commandFile);
        m_commandFile = nullptr;
    }
    // The first file that cannot be written ends the save, with its name and
    // the system's reason; every file is then its old whole self or the new.
    std::string failed;
    int reason = 0;
    const auto failedAt = [&failed, &reason](const std::string &path) {
        failed = path;
        reason = errno != 0 ? errno : EIO;
    };
    errno = 0;
    if (!CopyToBackup(m_protocolPath, m_protocolBackup)) {
        failedAt(m_protocolBackup);
        // Without its backup the log keeps its lines.
        m_protocol = OpenStationFile(m_protocolPath, true);
    } else {
        errno = 0;
        OpenProtocol(false);
        if (!m_protocol)
            failedAt(m_protocolPath);
    }
    errno = 0;
    if (failed.empty() && !CopyToBackup(m_commandPath, m_commandBackup))
        failedAt(m_commandBackup);
    std::string content;
    for (const std::string &line : m_history) {
        const size_t at = line.find("ID=");
        const std::string quoted = Quoted(line);
        if (at == std::string::npos || line.find('"') == std::string::npos)
            continue;
        // The whole id: a station's task ids reach eight digits and more.
        const long id = std::strtol(line.c_str() + at + 3, nullptr, 10);
        content += "PCPLC " + std::to_string(id) + " " + quoted + "\n";
    }
    errno = 0;
    if (failed.empty() && !files::WriteReplacing(m_commandPath, content, 0644))
        failedAt(m_commandPath);
    if (!failed.empty()) {
        AppMessageBox("Pick and Place File has not been saved. " + paths::ForMessage(failed) + ": "
                          + std::strerror(reason) + ".",
                      "Error", BoxIcon::Stop);
    } else {
        AppMessageBox(m_filesSaved, "", BoxIcon::Warning);
    }
    // New tasks keep going behind the saved lines.
    OpenCommandFile(false, true);
}
