#include "driver/YaskawaLink.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverHost.h"
#include "driver/DriverState.h"
#include "driver/TraceLog.h"
#include "link/Tandrix32.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"
#include "platform/core/Pump.h"
#include "platform/files/FileKind.h"

#include "motion/KinematicsLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace driver {

namespace {

constexpr int kErrorController = 64;
constexpr int kAlarmQuietTicks = 35;
// Variables of the resident jobs.
constexpr int16_t kByte = YASKAWA_BYTE_VARIABLE;
constexpr int16_t kInteger = YASKAWA_INTEGER_VARIABLE;
constexpr int16_t kRobotPosition = YASKAWA_ROBOT_POSITION_VARIABLE;
constexpr int16_t kBasePosition = YASKAWA_BASE_POSITION_VARIABLE;
constexpr int16_t kBusyVariable = 97;    // B097, non-zero while a job moves
constexpr int16_t kRequestVariable = 94; // B094, starts the job's move

const char *const kResidentJobs[] = {
    "MOVE_JOINT.JBI",
    "MOVE_LINEAR.JBI",
    "MOVE_CIRCULAR.JBI",
    "SET_DIGITAL_OUTPUT.JBI",
    "MOVE_LSB.JBI",
    "MOVE_JOINT_ROBOT.JBI",
    "MOVE_JOINT_ALL.JBI",
    "MOVE_LINEAR_ROBOT.JBI",
    "MOVE_CIRCULAR_ROBOT.JBI",
    "MANAGER.JBI",
    "MANAGER1.JBI",
    "RT_TST.JBI",
};

std::atomic<int> g_waitLimitMs{60000}; // [ms] a move ahead in the queue may take this long

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void Notify()
{
    int32_t zero = 0;
    STATE().Call(CallbackSlot::CommandDone, &zero);
}

// value2 of a controller report that only warns: the start or run that
// reported it goes on, and the main program stops nothing for it.
constexpr int32_t kReportOnlyWarns = 1;

void ReportController(const std::string &text, int32_t value = 0, int32_t value2 = 0)
{
    STATE().ReportError(kErrorController, 0, text.c_str(), value, value2);
}

int64_t Now() { return Host().TickMs(); }

// Pumps of the host that run inside a link call's wait (GUI thread only). A
// tick or a queue wait that comes in through such a pump finds the link in
// the middle of its one transaction: it leaves the queue for later.
int g_linkWaitDepth = 0;

// The on-line start's or the close's end [ms], 0 when neither is under way.
int64_t g_startDeadline = 0;
// An on-line start is under way, and it was asked to end for a close.
bool g_starting = false;
bool g_startEnded = false;
// A controller that answers late must not hold the program's end for long:
// after the hold and the servo off, what is still under way this long
// after them is given up. [ms]
constexpr int kCloseLimitMs = 2000;
// A tick that has taken this long makes one poll only. [ms]
constexpr int kSlowTickMs = 500;

// Status reads of the tick under way (GUI thread only): a Stop that comes in
// while one still makes its connection has it give way to the hold.
int g_statusReads = 0;

template <typename Read>
auto StatusRead(Read &&read)
{
    ++g_statusReads;
    const auto result = read();
    --g_statusReads;
    return result;
}

// The F9 Stops the link has acted on (GUI thread only). F9 is taken
// wherever events are pumped: in a link wait, or between two ticks of a
// queue wait.
uint64_t g_stopKeysSeen = 0;

// True once for F9 taken since the last look.
bool NewStopKeys()
{
    const uint64_t now = platform::PumpStopRequests();
    if (now == g_stopKeysSeen)
        return false;
    g_stopKeysSeen = now;
    return true;
}

// F9 taken since the last look: the controller's hold goes before any read
// still to come; the program's Stop follows from its own message.
bool NoticeStopKeys()
{
    if (!NewStopKeys() || YaskawaLink().connected.load() != 1)
        return false;
    YaskawaLink().PostStop();
    return true;
}

// A slow or silent controller keeps the window answering: the link's waits
// call this, as the serial line's always did.
void PumpDuringLinkWait(void *)
{
    if (!Host().HasMainWindow())
        return;
    ++g_linkWaitDepth;
    {
        // A posted step (a program line, the end of a start) runs after
        // this call: inside it, its waits for the controller could only fail.
        platform::HoldPostedMessages hold;
        Host().PumpMessages();
    }
    --g_linkWaitDepth;
    // F9 meanwhile: the program's Stop runs once this call is over, the
    // controller's hold goes right after the exchange under way, or instead
    // of a status read that has not asked the controller yet.
    if (NoticeStopKeys() && g_statusReads > 0 && YaskawaLink().linkHandle >= 0)
        BscGiveWay(YaskawaLink().linkHandle);
    // A start or a close that outlasts its limit gives up the exchange under way.
    if (g_startDeadline != 0 && Now() >= g_startDeadline) {
        const int16_t handle = YaskawaLink().linkHandle;
        if (handle >= 0)
            BscDisConnect(handle);
    }
}

uint32_t Image(const short values[16])
{
    return uint32_t(uint8_t(values[0])) | (uint32_t(uint8_t(values[1])) << 8);
}

} // namespace

TandrixWrapper &YaskawaLink()
{
    static TandrixWrapper link;
    return link;
}

void TandrixWrapper::SetWaitLimitMs(int ms) { g_waitLimitMs = ms > 0 ? ms : 60000; }

// ------------------------------------------------------------ connection

int TandrixWrapper::Connect(int &errorCode, int16_t port, const std::string &address,
                            int limitMs)
{
    // The start is bounded as a whole: a controller that answers each
    // request late must not hold it for minutes.
    g_startDeadline = Now() + std::max(limitMs, 1);
    g_starting = true;
    g_startEnded = false;
    const int result = ConnectWithin(errorCode, port, address);
    g_starting = false;
    g_startDeadline = 0;
    return result;
}

bool TandrixWrapper::StartTimeUp() const
{
    return g_startDeadline != 0 && Now() >= g_startDeadline;
}

int TandrixWrapper::ConnectWithin(int &errorCode, int16_t port, const std::string &address)
{
    errorCode = 0;
    Tandrix32SetPumpHook(&PumpDuringLinkWait, nullptr);
    if (!windowCreated) {
        windowCreated = true;
        queue = std::make_unique<std::deque<YaskawaCommand>>();
    }
    Disconnect();
    foreignPeer.clear();
    linkFailure.clear();
    const bool noAddress = address.find_first_not_of(" \t") == std::string::npos;
    if (port == 0 && noAddress)
        return 0;

    std::string folder;
    {
        std::shared_lock lock(CONFIG().readLock);
        folder = CONFIG().dataFolder;
    }
    const short openType = port != 0 ? TANDRIX_OPEN_SERIAL : TANDRIX_OPEN_ESERVER;
    const short handle = BscOpen(folder.c_str(), openType);
    if (handle < 0) {
        connected = 0;
        return 0;
    }
    linkHandle = handle;
    const short setUp =
        port != 0 ? BscSetCom(handle, port, 9600, 0, 8, 0) : BscSetEServer(handle, address.c_str());
    if (setUp != 1) {
        connected = 0;
        Disconnect();
        return 0;
    }
    if (BscConnect(handle) != 1) {
        Disconnect();
        return 0;
    }
    const short remote = BscIsRemoteMode(handle);
    if (remote != 1 || StartTimeUp()) {
        Disconnect();
        // Only a controller that answered "not remote" is in teach mode; a
        // busy or failed request is no answer (the caller reports 63).
        if (remote == 0)
            errorCode = errors::kNotRemoteMode;
        return 0;
    }

    connected = 1;
    NewStopKeys(); // a Stop asked for before the link was up is no hold for it
    positionPolling = STATE().showEncoders.load();
    inputPolling = STATE().watchDigitalInputs.load();
    servoOn = 0;
    lastErrorNumber = 0;
    rememberedAlarm = 0;
    alarmQuietTicks = 0;
    // Nothing of an earlier connection carries over: no jog to settle or
    // continue, no input or output image to compare the first poll with.
    jogSettleCount = 0;
    jogMove.reset();
    jogReleasedEarly = false;
    controllerBusy = 0;
    inputStates = 0;
    outputStates = 0;
    {
        std::lock_guard lock(bridge::MotionMutex());
        motion.m_iManualMode0 = motion.m_iManualMode1 = 0;
    }
    ControlOffAll();
    CheckAlarms();
    if (!connected)
        return 0;
    if (StartTimeUp()) {
        Disconnect();
        return 0;
    }

    short home[16] = {};
    if (BscReadIO2(linkHandle, 50066, 1, home) != 0 || StartTimeUp()) {
        Disconnect();
        return 0;
    }
    if (home[0] == 0)
        ReportController("Please check the home position alignment with programing pendant.");

    std::string unreadable;
    unsentJobs.clear();
    for (const char *job : kResidentJobs) {
        // A controller that stopped answering will not take the next job.
        if (!DownloadJob(job, folder, &unreadable) || StartTimeUp()) {
            Disconnect();
            return 0;
        }
    }
    // One report for all of them: the controller still runs its own copies,
    // and the start goes on with all it was asked to do. A project's cell
    // connects again at once: the same files said of once are not said again.
    if (!unreadable.empty() && unreadable != unsentReported)
        ReportController("These job files cannot be read and were not sent to the controller; "
                         "it keeps its own copies:"
                             + unreadable,
                         0, kReportOnlyWarns);
    unsentReported = unreadable;

    const double b089[15] = {16}, b088[15] = {1}, b087[15] = {16}, b093[15] = {0};
    PutVariable(kByte, 89, b089);
    PutVariable(kByte, 88, b088);
    PutVariable(kByte, 87, b087);
    PutVariable(kByte, 93, b093);
    if (StartTimeUp()) {
        Disconnect();
        return 0;
    }
    StartTimer();
    return 1;
}

void TandrixWrapper::Disconnect()
{
    heldId = 0;
    // Asked before the last words below, each a request of its own.
    NoteForeignAnswer();
    NoteLinkFailure();
    if (connected) {
        ClearQueue(true);
        BscServoOff(linkHandle);
        BscIsServo(linkHandle);
        BscDisConnect(linkHandle);
        BscClose(linkHandle);
        linkHandle = -1;
        connected = 0;
        CONFIG().mode = 2;
    } else if (linkHandle >= 0) {
        BscDisConnect(linkHandle);
        BscClose(linkHandle);
        linkHandle = -1;
    }
    StopTimer();
}

// A controller given a cut or empty job would take it, and then carry out no
// move while the driver reports each move done.
std::string JobFileFault(const std::string &path)
{
    std::string why;
    const int fd = files::OpenToRead(path, &why);
    if (fd < 0)
        return why;
    std::string text;
    char buffer[4096];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    if (error != 0)
        return std::strerror(error);
    if (text.empty())
        return "it is empty";
    if (text.compare(0, 4, "/JOB") != 0 || (text.size() > 4 && text[4] != '\r' && text[4] != '\n'))
        return "it is no job";
    const size_t end = text.find_last_not_of("\r\n \t");
    const size_t lineStart = text.find_last_of('\n', end);
    const std::string last =
        text.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                    end - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1);
    if (last != "END")
        return "it ends before its END line";
    return {};
}

bool TandrixWrapper::DownloadJob(const char *name, const std::string &folder,
                                 std::string *unreadable)
{
    // The controller's copy is deleted before the new one goes down: without a
    // readable file here that would leave the controller without the job.
    std::string path = folder;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0 && errno == ENOENT) {
        Trace(4, "Download %s failed", name);
        return true;
    }
    if (const std::string fault = JobFileFault(path); !fault.empty()) {
        Trace(4, "Download %s failed: %s", name, fault.c_str());
        if (unreadable)
            *unreadable += "\n" + path + ": " + fault;
        unsentJobs.insert(name);
        return true;
    }
    const short selected = BscSelectJob(linkHandle, name);
    if (selected == 0)
        BscDeleteJob(linkHandle);
    const short r = selected < 0 ? selected : BscDownLoad(linkHandle, name);
    Trace(4, r == 0 ? "Download %s OK" : "Download %s failed", name);
    // A refusal is the controller's answer; a failed exchange is none.
    return r >= 0;
}

void TandrixWrapper::Close()
{
    tickBusy = 1;
    StopTimer();
    ClearQueue(true);
    queue.reset();
    windowCreated = false;
    tickBusy = 0;
}

bool TandrixWrapper::NoteForeignAnswer()
{
    char peer[64] = {};
    if (linkHandle < 0 || BscForeignAnswer(linkHandle, peer, short(sizeof peer)) != 1)
        return false;
    foreignPeer = peer;
    return true;
}

void TandrixWrapper::NoteLinkFailure()
{
    char text[256] = {};
    if (linkHandle >= 0 && BscLinkFailure(linkHandle, text, short(sizeof text)) == 1)
        linkFailure = text;
}

void TandrixWrapper::ReportNoAnswer()
{
    // A peer that answered outside the protocol is told apart from silence.
    if (NoteForeignAnswer())
        STATE().ReportError(errors::kNoControllerResponse, 0, foreignPeer.c_str(), kForeignAnswer);
    else
        STATE().ReportError(errors::kNoControllerResponse, 0);
}

void TandrixWrapper::LinkLost()
{
    // A disconnect that came in through a pump during the failed call has
    // already ended the link on purpose: nothing to report then.
    const bool wasConnected = connected.exchange(0) != 0;
    tickBusy = 0;
    StopTimer();
    // Nothing queued can reach the controller any more: the waiters end now.
    ClearQueue(true);
    if (wasConnected)
        ReportNoAnswer();
}

void TandrixWrapper::StartTimer()
{
    lastTickMs = Now();
    timerRunning = true;
    if (timerId == 0)
        timerId = Host().StartTimer(kTickMs, [this] { OnTimer(); });
}

void TandrixWrapper::StopTimer()
{
    timerRunning = false;
    if (timerId != 0) {
        Host().StopTimer(timerId);
        timerId = 0;
    }
}

// ------------------------------------------------------ controller calls

int TandrixWrapper::CheckAlarms()
{
    if (!connected)
        return 0;
    short s1 = 0, s2 = 0;
    if (StatusRead([&] { return BscGetStatus(linkHandle, &s1, &s2); }) == -1) {
        LinkLost();
        return 0;
    }
    // A Stop that came in during the status read goes before the alarm and
    // error reads: they follow with the next tick.
    if (UrgentPending())
        return 1;
    if (s2 & 0x18) {
        short sub = 0;
        char text[TANDRIX_ALARM_TEXT_SIZE] = {};
        short code = 0;
        const short read = StatusRead([&] { return BscReadAlarmS(linkHandle, &sub, text); });
        if (UrgentPending())
            return 1;
        if (read != 0)
            rememberedAlarm = 0;
        else
            code = BscGetFirstAlarmS(linkHandle, &sub, text);
        if (code != 0) {
            ClearBusyVariable();
            bool quiet = false;
            if (code == rememberedAlarm) {
                if (--alarmQuietTicks > 0)
                    quiet = true;
                else
                    alarmQuietTicks = rememberedAlarm = 0;
            }
            if (quiet)
                return 1;
            switch (code) {
            case 4107:
                ReportController(Format("ZR700 controller ALARM %d. %s.\nPlease work with "
                                        "programing pendant to fix the problem.",
                                        code, text),
                                 code);
                break;
            case 4406:
            case 4315:
            case 4320:
            case 4321:
                ResetAndCancel();
                if (code != 4406)
                    BscServoOff(linkHandle);
                ReportController(Format("ZR700 controller ALARM %d. %s", code, text), code);
                break;
            default: {
                const bool reset = Host().AskYesNo(
                    "Tavmoren", Format("ZR700 controller ALARM %d. %s.\nWould you like to reset "
                                       "the alarm?\n\nYou may need to fix the error using the "
                                       "programming pendant.",
                                       code, text));
                if (reset) {
                    ResetAndCancel();
                } else {
                    rememberedAlarm = code;
                    alarmQuietTicks = kAlarmQuietTicks;
                }
                STATE().ReportError(errors::kControllerAlarm, 0, "", code);
                break;
            }
            }
        }
    }
    if (!connected)
        return 0;
    if (UrgentPending())
        return 1;
    // A lasting error number is reported when it appears, not on every tick.
    const short e = StatusRead([&] { return BscGetError2(linkHandle); });
    if (e > 0 && e != lastErrorNumber)
        ReportController(Format("ZR700 controller ERROR %d.\nPlease fix the problem and make "
                                "sure Servo On.",
                                e));
    if (e >= 0)
        lastErrorNumber = e;
    return 1;
}

int TandrixWrapper::ReadEmergency(int &state)
{
    short values[16] = {};
    if (BscReadIO2(linkHandle, 80020, 16, values) != 0)
        return 0;
    state = (values[0] & 0x40) ? 0 : 1;
    return 1;
}

int TandrixWrapper::HoldMotion()
{
    // The hold is the first thing the controller hears: with a controller
    // that answers late, every request before it is a moment of motion more.
    // It goes twice, the second a retry of a hold that did not take; a hold
    // is the one request whose repeat costs nothing but time, and the
    // Stop's status text covers that time. The retry's answer tells.
    BscHoldOn(linkHandle);
    return BscHoldOn(linkHandle) == 0 ? 1 : 0;
}

int TandrixWrapper::ReleaseHold() { return BscHoldOff(linkHandle) == 0 ? 1 : 0; }

int TandrixWrapper::ResetAndCancel()
{
    if (BscReset(linkHandle) != 0)
        return 0;
    return BscCancel(linkHandle) == 0 ? 1 : 0;
}

int TandrixWrapper::ClearBusyVariable()
{
    const double zero[15] = {};
    return PutVariable(kByte, kBusyVariable, zero) == 0 ? 1 : 0;
}

int TandrixWrapper::ClearQueue(bool all)
{
    if (!queue || queue->empty())
        return 0;
    // The end of a hold under way stays: without it the controller stays
    // held and refuses the jobs that come after.
    const auto dropped = [all](const YaskawaCommand &entry) {
        return all || entry.kind != kEntryReleaseHold;
    };
    for (YaskawaCommand &entry : *queue)
        if (entry.completion && dropped(entry))
            entry.completion->done = true; // dropped: ok stays false
    queue->erase(std::remove_if(queue->begin(), queue->end(), dropped), queue->end());
    return 1;
}

int TandrixWrapper::ReadPositionNow()
{
    if (!connected)
        return 0;
    // Called through a pump inside a link call (a controller that answers
    // late is nearly always in one): the link takes one request at a time,
    // and the positions the ticks poll stand. A controller that answers is
    // not dead.
    if (g_linkWaitDepth > 0)
        return 1;
    const int wasBusy = tickBusy;
    tickBusy = 1;
    const short r = BscGetPulsePos(linkHandle, pulses);
    tickBusy = wasBusy;
    if (r == -16)
        return 1;
    if (r != 0)
        return 0;
    PositionsFromPulses(true);
    return 1;
}

void TandrixWrapper::SetPositionPolling(int on)
{
    if (on && !positionPolling)
        std::fill(std::begin(pulses), std::end(pulses), 0.0);
    positionPolling = on ? 1 : 0;
}

int TandrixWrapper::PutVariable(int16_t type, int16_t number, const double *values)
{
    double copy[15];
    std::copy(values, values + 15, copy);
    return BscPutVarData(linkHandle, type, number, copy);
}

// ----------------------------------------------------------------- waits

int TandrixWrapper::PumpFor(int ms, const std::function<bool()> &done)
{
    // Through a pump inside a link call no tick can run: a wait here would
    // hold that call, and itself, until its limit.
    if (!windowCreated || g_linkWaitDepth > 0)
        return 0;
    const int64_t deadline = Now() + ms;
    for (;;) {
        if (timerRunning && Now() - lastTickMs >= kTickMs)
            OnTimer();
        Host().PumpMessages();
        if (done && done())
            break;
        const int64_t left = deadline - Now();
        if (left <= 0 || !windowCreated)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, 5)));
    }
    return windowCreated ? 1 : 0;
}

int TandrixWrapper::WaitUntil(const std::function<bool()> &done)
{
    if (!queue)
        return 0;
    // Called through a pump inside a link call: the queue cannot move until
    // that call returns, which it cannot do while this waits.
    if (g_linkWaitDepth > 0)
        return 0;
    if (!connected) {
        ClearQueue(true);
        return 0;
    }
    const int64_t deadline = Now() + g_waitLimitMs.load();
    // Looked at after every tick: a Stop's wait ends when its hold is done,
    // not after the reads of a controller that answers late.
    ++queueWaiters;
    int result = 1;
    while (queue && !done()) {
        if (!connected) {
            ClearQueue(true);
            result = 0;
            break;
        }
        if (Now() >= deadline || !PumpFor(kTickMs, done)) {
            result = 0;
            break;
        }
    }
    --queueWaiters;
    return queue ? result : 0;
}

int TandrixWrapper::WaitQueueEmpty()
{
    return WaitUntil([this] { return !queue || queue->empty(); });
}

// --------------------------------------------------------------- queueing

std::shared_ptr<YaskawaCompletion> TandrixWrapper::Enqueue(YaskawaCommand command, bool front)
{
    command.id = ++commandCounter;
    command.completion = std::make_shared<YaskawaCompletion>();
    auto completion = command.completion;
    if (!queue) {
        completion->done = true;
        return completion;
    }
    if (front)
        queue->push_front(std::move(command));
    else
        queue->push_back(std::move(command));
    return completion;
}

std::shared_ptr<YaskawaCompletion> TandrixWrapper::QueueVariableWrite(int16_t type, int16_t number,
                                                                      const double values[15],
                                                                      bool notify, bool front)
{
    YaskawaCommand c;
    c.kind = kEntryWriteVariable;
    c.variableType = type;
    c.param1 = number;
    c.notify = notify;
    if (values)
        std::copy(values, values + 15, c.values);
    return Enqueue(std::move(c), front);
}

std::shared_ptr<YaskawaCompletion> TandrixWrapper::QueueMove(int16_t kind, int16_t point,
                                                             int16_t point2, int32_t speed)
{
    YaskawaCommand c;
    c.kind = kind;
    c.param1 = point;
    c.param2 = point2;
    c.speed = speed;
    return Enqueue(std::move(c), false);
}

void TandrixWrapper::QueueServo(bool on)
{
    ClearQueue();
    YaskawaCommand c;
    c.kind = on ? kEntryServoOn : kEntryServoOff;
    Enqueue(std::move(c), true);
}

std::shared_ptr<YaskawaCompletion> TandrixWrapper::QueueHold()
{
    // The new hold ends with its own release.
    if (queue)
        queue->erase(std::remove_if(queue->begin(), queue->end(),
                                    [](const YaskawaCommand &entry) {
                                        return entry.kind == kEntryReleaseHold;
                                    }),
                     queue->end());
    YaskawaCommand c;
    c.kind = kEntryHold;
    return Enqueue(std::move(c), true);
}

void TandrixWrapper::QueueStartJob(const std::string &jobFile, bool notify)
{
    YaskawaCommand c;
    c.kind = kEntryStartJob;
    c.jobName = jobFile.substr(0, 119);
    c.notify = notify;
    Enqueue(std::move(c), false);
}

void TandrixWrapper::QueueOutput(int16_t output, int16_t state, bool immediate)
{
    YaskawaCommand c;
    c.kind = kEntrySetOutput;
    c.param1 = output;
    c.param2 = state;
    Enqueue(std::move(c), immediate);
}

void TandrixWrapper::QueueJog(int16_t variableType, int16_t variable, const double values[15],
                              int16_t kind, int32_t speed)
{
    QueueVariableWrite(variableType, variable, values, false);
    jogMove = QueueMove(kind, variable, 0, speed);
    jogReleasedEarly = false;
}

void TandrixWrapper::JogReleased()
{
    jogReleasedEarly = JogWaiting();
    if (!jogReleasedEarly)
        jogMove.reset();
}

bool TandrixWrapper::JogMoveAt(size_t at) const
{
    return JogWaiting() && queue && queue->size() > at && (*queue)[at].completion == jogMove;
}

// ------------------------------------------------------------------ tick

void TandrixWrapper::Finish(const YaskawaCommand &entry, bool ok, double value)
{
    lastDoneId = entry.id;
    if (entry.completion) {
        entry.completion->done = true;
        entry.completion->ok = ok;
        entry.completion->value = value;
    }
    // The queue may have been emptied meanwhile (a box or a pump ran exports).
    if (queue && !queue->empty() && queue->front().id == entry.id)
        queue->pop_front();
}

bool TandrixWrapper::UrgentPending() const
{
    NoticeStopKeys();
    if (pendingStop.load() != 0 || pendingControl.load() != 0)
        return true;
    if (!queue || queue->empty())
        return false;
    const int16_t kind = queue->front().kind;
    return kind == kEntryServoOn || kind == kEntryServoOff || kind == kEntryHold;
}

bool TandrixWrapper::Interrupted(const YaskawaCommand &entry) const
{
    // A hold or a servo switch put in front, or an emptied queue, leaves the
    // entry no longer first.
    return pendingStop.load() != 0 || pendingControl.load() != 0 || !queue || queue->empty()
           || queue->front().id != entry.id;
}

bool TandrixWrapper::ServeUrgent()
{
    if (!connected || jobWaitRunning || !UrgentPending())
        return false;
    RunPendingRequests();
    if (!connected || !queue || queue->empty())
        return false;
    const int16_t kind = queue->front().kind;
    if (kind != kEntryServoOn && kind != kEntryServoOff && kind != kEntryHold)
        return false;
    PerformControlEntry();
    return true;
}

void TandrixWrapper::RunPendingRequests()
{
    if (!connected)
        return;
    const int control = pendingControl.exchange(0);
    if (control != 0) {
        ResetAndCancel();
        QueueServo(control == 2);
    }
    if (pendingStop.exchange(0)) {
        ClearQueue();
        QueueHold();
        if (STATE().controlOn == 1)
            QueueStartJob(CONFIG().HasConnectedPeripheralAxis() ? "MANAGER1.JBI" : "MANAGER.JBI",
                          false);
    }
}

void TandrixWrapper::OnTimer()
{
    // A tick through a pump inside a link call: the link is in the middle of
    // its one transaction. What was queued meanwhile (a Stop's hold among
    // it) goes with the next tick after that call.
    if (g_linkWaitDepth > 0)
        return;
    lastTickMs = Now();
    if (!windowCreated)
        return;
    NoticeStopKeys();
    if (!tickBusy && !jobWaitRunning)
        RunPendingRequests();
    // A controller that answers late can leave a held jog unstarted until its
    // release dropped it: the user hears why the robot did not move. (A lost
    // link has said so itself.)
    if (connected && jogReleasedEarly && jogMove && jogMove->done) {
        if (!jogMove->ok)
            ReportController("The controller answers too slowly to jog: the button was released "
                             "before the controller had started the jog.",
                             0, kReportOnlyWarns);
        jogMove.reset();
        jogReleasedEarly = false;
    }

    // 1. Servo and hold go first, also while another link call is in progress.
    if (connected && queue && !queue->empty() && !jobWaitRunning) {
        const int16_t kind = queue->front().kind;
        if (kind == kEntryServoOn || kind == kEntryServoOff || kind == kEntryHold
            || kind == kEntryReleaseHold) {
            PerformControlEntry();
            // Whoever waits for it (a Stop) goes on now; the reads of this
            // tick come with the next one.
            if (queueWaiters > 0)
                return;
        }
    }

    const auto urgent = [this] {
        if (!ServeUrgent())
            return false;
        if (!connected) {
            tickBusy = 0;
            StopTimer();
        }
        return true;
    };
    // 2. Alarms, the busy flag, idle processing and one entry. A Stop, a
    // servo switch or an emergency that comes in during one of the tick's
    // link calls (through their pumps) goes to the controller right after
    // that call: the rest of the tick waits for the next one.
    if (connected && !tickBusy && !jobWaitRunning) {
        tickBusy = 1;
        CheckAlarms();
        if (!connected)
            return; // the link is lost: reported and the timer stopped
        tickBusy = 0;
        if (urgent())
            return;
        tickBusy = 1;
        double busy[15] = {};
        if (StatusRead([&] { return BscGetVarData(linkHandle, kByte, kBusyVariable, busy); })
            != 0) {
            short s1 = 0, s2 = 0;
            // A read that gave way to a Stop leaves the link sound.
            if (!UrgentPending() && BscGetStatus(linkHandle, &s1, &s2) == -1)
                LinkLost();
            tickBusy = 0;
            return;
        }
        tickBusy = 0;
        if (urgent())
            return;
        controllerBusy = busy[0] != 0 ? 1 : 0;
        if (!controllerBusy)
            IdleProcessing();
        if (urgent())
            return;
        if (queue && !queue->empty()) {
            // A jog's move goes right after its target: on a controller that
            // answers late, a tick's reads between them hold up the jog for
            // seconds while its button is held.
            const bool jogTarget = JogMoveAt(1);
            const auto target = queue->front().completion;
            PerformEntry();
            if (jogTarget && target->ok && connected && JogMoveAt(0)) {
                if (urgent())
                    return;
                PerformEntry();
            }
        }
    }

    // 3.-6. The polls. A tick that has taken long already (a controller that
    // answers late) makes one of them only, each in its turn: the program's
    // own steps, a Stop or a close among them, run between ticks instead of
    // waiting for every poll.
    const bool enabled[4] = {true, inputPolling != 0, outputPolling != 0, positionPolling != 0};
    int only = -1;
    if (Now() - lastTickMs >= kSlowTickMs) {
        for (int i = 0; i < 4 && only < 0; ++i)
            if (enabled[(nextPoll + i) % 4])
                only = (nextPoll + i) % 4;
        nextPoll = (only + 1) % 4;
    }
    const auto runs = [&](int poll) {
        return enabled[poll] && (only < 0 || only == poll) && connected && !tickBusy
               && !jobWaitRunning;
    };
    // 3. Servo poll.
    if (urgent())
        return;
    if (runs(0))
        ServoPoll();
    // 4.-6. Polls.
    if (urgent())
        return;
    if (runs(1))
        InputPoll();
    if (urgent())
        return;
    if (runs(2)) {
        short values[16] = {};
        tickBusy = 1;
        if (StatusRead([&] { return BscReadIO2(linkHandle, 30030, 16, values); }) == 0)
            outputStates = Image(values);
        tickBusy = 0;
    }
    if (urgent())
        return;
    if (runs(3)) {
        tickBusy = 1;
        if (StatusRead([&] { return BscGetPulsePos(linkHandle, pulses); }) == 0)
            PositionsFromPulses(false);
        tickBusy = 0;
    }
    // 7.
    if (!connected) {
        tickBusy = 0;
        StopTimer();
    }
}

void TandrixWrapper::PerformControlEntry()
{
    const YaskawaCommand entry = queue->front();
    heldId = 0; // whatever goes to the controller now may undo a hold
    const int wasBusy = tickBusy;
    tickBusy = 1;
    const double zero[15] = {};
    switch (entry.kind) {
    case kEntryServoOn: {
        const short remote = BscIsRemoteMode(linkHandle);
        if (remote == 0) {
            Finish(entry, false);
            STATE().ReportError(errors::kNotRemoteMode, 0);
        } else if (remote == -1) {
            Finish(entry, false);
            ReportNoAnswer();
        } else if (Interrupted(entry)) {
            Finish(entry, false); // a Stop came in: its hold goes first
        } else {
            const short r = BscServoOn(linkHandle);
            PutVariable(kByte, kBusyVariable, zero);
            Finish(entry, r == 0);
        }
        break;
    }
    case kEntryServoOff: {
        const short r = BscServoOff(linkHandle);
        // Switched off on request: the next poll must not report it as the
        // controller's own doing.
        if (r == 0)
            servoOn = 0;
        PutVariable(kByte, kBusyVariable, zero);
        Finish(entry, r == 0);
        break;
    }
    case kEntryHold: {
        // The controller holds once it has said so: the Stop that waits
        // for this goes on now, and the rest of the hold follows as the
        // next entry while the program already stands stopped.
        const int held = HoldMotion();
        Finish(entry, held == 1);
        if (held == 1)
            heldId = entry.id; // a second Stop meanwhile finds it held
        if (queue && connected) {
            YaskawaCommand release;
            release.kind = kEntryReleaseHold;
            release.param1 = int16_t(held);
            Enqueue(std::move(release), true);
        }
        break;
    }
    default: {
        short s1 = 0, s2 = 0;
        BscGetStatus(linkHandle, &s1, &s2);
        ReleaseHold();
        PutVariable(kByte, kBusyVariable, zero);
        Finish(entry, entry.param1 == 1);
        if (entry.param1 == 1)
            heldId = entry.id;
        break;
    }
    }
    tickBusy = wasBusy;
}

void TandrixWrapper::PerformEntry()
{
    // A copy: a re-entered export may empty the queue during a link call.
    YaskawaCommand entry = queue->front();
    heldId = 0; // a move under way is not held, even before it has ended
    const int16_t type = entry.variableType;
    switch (entry.kind) {
    case kEntryServoOn:
    case kEntryServoOff:
    case kEntryHold:
    case kEntryReleaseHold:
        PerformControlEntry();
        return;
    case kEntryWriteVariable: {
        if (PutVariable(type, entry.param1, entry.values) == 0) {
            Trace(4, "BscPutVarData is OK. Variable Number: %d, Variable Type: %d", entry.param1,
                  type);
            if (entry.notify)
                Notify();
            Finish(entry, true);
        } else {
            Finish(entry, false);
            const std::string text =
                Format("BscPutVarData function failed. Variable Number: %d, Variable Type: %d",
                       entry.param1, type);
            Trace(4, "%s", text.c_str());
            ReportController(text);
        }
        return;
    }
    case kEntryReadVariable: {
        double values[15] = {};
        const short r = BscGetVarData(linkHandle, type, entry.param1, values);
        Finish(entry, r == 0, values[0]);
        return;
    }
    case kEntryCopyVariable: {
        double values[15] = {};
        bool ok = BscGetVarData(linkHandle, type, entry.param1, values) == 0;
        ok = ok && !Interrupted(entry) && PutVariable(type, entry.param2, values) == 0;
        if (ok)
            Notify();
        Finish(entry, ok);
        return;
    }
    case kEntryStartJob: {
        std::string name = entry.jobName;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".JBI") == 0)
            name.resize(name.size() - 4);
        // A job that cannot be selected cannot run either: the caller hears so.
        const bool selected = BscSelectJob(linkHandle, entry.jobName.c_str()) == 0;
        if (selected && Interrupted(entry)) {
            Finish(entry, false); // a Stop came in: the job is not started
            return;
        }
        if (!selected || BscStartJob(linkHandle) != 0) {
            Finish(entry, false);
            // A job whose file was not sent was said of at the start: one
            // failure, one report.
            if (!unsentJobs.count(entry.jobName))
                ReportController(Format("Cannot run job %s in Yaskawa controller.", name.c_str()));
            return;
        }
        if (entry.notify)
            Notify();
        Finish(entry, true);
        return;
    }
    case kEntryWaitJob: {
        jobWaitRunning = 1;
        char name[64] = {};
        BscIsJobName(linkHandle, name, 63);
        const short r = BscJobWait(linkHandle, entry.param1);
        jobWaitRunning = 0;
        if (r == 0)
            Notify();
        Finish(entry, r == 0);
        return;
    }
    case kEntrySetOutput: {
        if (!servoOn) {
            Finish(entry, false);
            servoOn = 0;
            ControlOffAll();
            STATE().ReportError(errors::kControlOff, 0);
            return;
        }
        const double output[15] = {double(entry.param1)};
        const double state[15] = {double(entry.param2)};
        const double start[15] = {1};
        int16_t failed = 0;
        if (PutVariable(kByte, 99, output) != 0)
            failed = 99;
        else if (Interrupted(entry))
            failed = -1;
        else if (PutVariable(kByte, 98, state) != 0)
            failed = 98;
        else if (Interrupted(entry))
            failed = -1;
        else if (PutVariable(kByte, 92, start) != 0)
            failed = 92;
        if (failed < 0) {
            Finish(entry, false); // a Stop came in: the output job is not started
            return;
        }
        if (failed) {
            Finish(entry, false);
            ReportController(
                Format("BscPutVarData function failed. Variable Number: %d, Variable Type: %d",
                       failed, kByte));
            return;
        }
        Trace(3, "SetDigitalOutput done online");
        Finish(entry, true);
        return;
    }
    default:
        if (entry.kind >= kEntryMoveJoint && entry.kind <= kEntryMoveCircularWithPeripheral) {
            PerformMove(entry);
            return;
        }
        Finish(entry, false);
        return;
    }
}

void TandrixWrapper::PerformMove(const YaskawaCommand &entry)
{
    if (controllerBusy)
        return; // tried again on the next tick
    if (!servoOn) {
        Finish(entry, false);
        servoOn = 0;
        ControlOffAll();
        STATE().ReportError(emergencyOn ? errors::kEmergencyOn : errors::kControlOff, 0);
        return;
    }
    // Stops at the first failed step: B094 must never start the job on a
    // target left over from the previous move. A Stop that came in during a
    // step ends the move there too: its hold goes next, and the move never
    // starts.
    std::string failure;
    bool interrupted = false;
    const auto goesOn = [&] {
        interrupted = interrupted || Interrupted(entry);
        return failure.empty() && !interrupted;
    };
    auto copyPoint = [&](int16_t type, int16_t from, int16_t to) {
        if (!goesOn())
            return;
        double values[15] = {};
        if (BscGetVarData(linkHandle, type, from, values) != 0)
            failure = Format("BscGetVarData function failed. Variable Number: %d, Variable "
                             "Type: %d",
                             from, type);
        else if (goesOn() && PutVariable(type, to, values) != 0)
            failure = Format("BscPutVarData function failed. Variable Number: %d, Variable "
                             "Type: %d",
                             to, type);
    };
    auto put = [&](int16_t type, int16_t number, double value) {
        if (!goesOn())
            return;
        const double values[15] = {value};
        if (PutVariable(type, number, values) != 0)
            failure = Format("BscPutVarData function failed. Variable Number: %d, Variable "
                             "Type: %d",
                             number, type);
    };
    const double speed = double(entry.speed) * 100;
    int request = 0;
    switch (entry.kind) {
    case kEntryMoveJoint:
    case kEntryMoveJointWithPeripheral:
        copyPoint(kRobotPosition, entry.param1, 1001);
        put(kInteger, 99, speed);
        request = 3;
        break;
    case kEntryMoveCombined:
        copyPoint(kRobotPosition, entry.param1, 1001);
        put(kInteger, 99, speed);
        copyPoint(kBasePosition, entry.param1, 1001);
        request = 7;
        break;
    case kEntryMoveLinear:
    case kEntryMoveLinearWithPeripheral:
        copyPoint(kRobotPosition, entry.param1, 1002);
        put(kInteger, 98, speed);
        put(kInteger, 95, entry.third);
        request = 4;
        break;
    case kEntryMoveCircular:
    case kEntryMoveCircularWithPeripheral:
        copyPoint(kRobotPosition, entry.param1, 1004);
        copyPoint(kRobotPosition, entry.param2, 1005);
        put(kInteger, 97, speed);
        put(kByte, 96, entry.fourth);
        request = 5;
        break;
    default: // kEntryMovePeripheral
        copyPoint(kBasePosition, entry.param1, 1002);
        put(kInteger, 99, speed);
        request = 6;
        break;
    }
    put(kByte, kRequestVariable, request);
    if (interrupted) {
        Finish(entry, false); // dropped by the Stop, which the user has seen
        return;
    }
    if (!failure.empty()) {
        Finish(entry, false);
        ReportController(failure);
        return;
    }
    controllerBusy = 1;
    const bool groupB = entry.kind == kEntryMoveCombined || entry.kind == kEntryMovePeripheral;
    {
        std::lock_guard lock(bridge::MotionMutex());
        if (entry.kind != kEntryMovePeripheral) {
            motion.m_iPendingEndA = 1;
            motion.m_byStatusA = 1;
        }
        if (groupB) {
            motion.m_iPendingEndB = 1;
            motion.m_byStatusB = 4;
        }
    }
    if (groupB)
        groupBMoving = 1;
    const bool jointKind =
        entry.kind == kEntryMoveJoint || entry.kind == kEntryMoveJointWithPeripheral
        || entry.kind == kEntryMoveCombined || entry.kind == kEntryMovePeripheral;
    const bool linearKind =
        entry.kind == kEntryMoveLinear || entry.kind == kEntryMoveLinearWithPeripheral;
    bool jointJog = false, cartesianJog = false;
    {
        std::lock_guard lock(bridge::MotionMutex());
        jointJog = motion.m_iManualMode0 != 0;
        cartesianJog = motion.m_iManualMode1 != 0;
    }
    if ((jointKind && jointJog) || (linearKind && cartesianJog))
        jogSettleCount = 1;
    Finish(entry, true);
}

void TandrixWrapper::IdleProcessing()
{
    bool jog = false;
    {
        std::lock_guard lock(bridge::MotionMutex());
        jog = motion.m_iManualMode0 != 0 || motion.m_iManualMode1 != 0;
    }
    if (!jog) {
        groupBMoving = 0;
        std::lock_guard lock(bridge::MotionMutex());
        motion.m_byStatusB = 0;
        motion.m_byStatusA = 0;
        return;
    }
    if (jogSettleCount > 0) {
        if (jogSettleCount > 2) {
            jogSettleCount = 0;
            groupBMoving = 0;
            {
                std::lock_guard lock(bridge::MotionMutex());
                motion.m_byStatusB = 0;
                motion.m_byStatusA = 0;
                motion.m_iManualMode0 = motion.m_iManualMode1 = 0;
            }
            STATE().ReportError(errors::kOutsideCartesianWorkspace, 0);
        } else {
            ++jogSettleCount;
        }
        return;
    }
    // A jog that waits to start was planned from the positions at hand: a
    // read now would only hold up its start.
    if (JogWaiting())
        return;
    if (StatusRead([&] { return BscGetPulsePos(linkHandle, pulses); }) == 0)
        PositionsFromPulses(true);
}

void TandrixWrapper::PositionsFromPulses(bool withPose)
{
    std::lock_guard lock(bridge::MotionMutex());
    for (int i = 0; i < 8; ++i) {
        const int32_t count = TruncToInt32(pulses[i]);
        motion.m_encActual.values[i] = count;
        motion.m_encSetPoint.values[i] = count;
    }
    // On-line no simulation tick refreshes the copies that the watchers,
    // GetCurrentPosition and relative points read: the poll does.
    const JointVector joints = motion.m_encActual.ToJoints();
    const XYZVector pose = XYZVector::FromJoints(joints);
    motion.m_encReported = motion.m_encActual;
    motion.m_jntReported = joints;
    motion.m_xyzReported = pose;
    if (!withPose)
        return;
    motion.m_jntActual = motion.m_jntSetPoint = joints;
    motion.m_xyzSetPoint = motion.m_xyzActual = pose;
}

void TandrixWrapper::ServoPoll()
{
    tickBusy = 1;
    const short s = StatusRead([&] { return BscIsServo(linkHandle); });
    const int old = servoOn;
    // A Stop that came in during the read goes first; the next tick reads again.
    if (s != -1 && UrgentPending()) {
        tickBusy = 0;
        return;
    }
    if (s == 0) {
        servoOn = 0;
        int emergency = 0;
        if (ReadEmergency(emergency)) {
            if (emergency && !emergencyOn) {
                emergencyOn = 1;
                // An emergency stops everything: nothing queued reaches the
                // controller after it, and its hold goes before anything else.
                ClearQueue();
                QueueHold();
                STATE().ReportError(errors::kEmergencyOn, 0);
            } else if (!emergency && emergencyOn) {
                emergencyOn = 0;
                STATE().ReportError(errors::kEmergencyOff, 0);
            }
        }
        ControlAllAndNotify(0);
        if (old == 1 && CONFIG().initialised == 1 && !emergencyOn) {
            STATE().ReportError(errors::kControlOff, 0);
            BscIsRemoteMode(linkHandle);
        }
    } else if (s == 1) {
        servoOn = 1;
        if (old == 0)
            ControlAllAndNotify(1);
    } else if (s == -1) {
        LinkLost();
        return;
    }
    tickBusy = 0;
}

void TandrixWrapper::InputPoll()
{
    tickBusy = 1;
    short values[16] = {};
    if (StatusRead([&] { return BscReadIO2(linkHandle, 20030, 16, values); }) == 0) {
        const uint32_t image = Image(values);
        const uint32_t old = inputStates.exchange(image);
        DriverState &state = STATE();
        if (state.GetCallback(CallbackSlot::DigitalInputs)) {
            const uint32_t changes = (old ^ image) & 0xFFFF;
            if (changes) {
                {
                    std::lock_guard lock(state.imageMutex);
                    state.inputs.states = image;
                    state.inputs.changes = 0;
                }
                DigitalIORecord record{image, changes};
                state.Call(CallbackSlot::DigitalInputs, &record);
            }
        }
    } else if (!UrgentPending()) {
        short s1 = 0, s2 = 0;
        if (BscGetStatus(linkHandle, &s1, &s2) == -1) {
            LinkLost();
            return;
        }
    }
    tickBusy = 0;
}

void TandrixWrapper::ControlOffAll()
{
    std::lock_guard lock(bridge::MotionMutex());
    motion.ControlAll(0);
}

void TandrixWrapper::ControlAllAndNotify(int on)
{
    int32_t mask = 0;
    {
        std::lock_guard lock(bridge::MotionMutex());
        motion.ControlAll(on);
        mask = motion.GetControlMask();
    }
    STATE().Call(CallbackSlot::Control, &mask);
}

// --------------------------------------------------------------- bridges

namespace bridge {

int YaskawaConnect(int comPort, const std::string &ipAddress, int *errorCode, int limitMs)
{
    int code = 0;
    const int r = YaskawaLink().Connect(code, int16_t(comPort), ipAddress, limitMs);
    if (errorCode)
        *errorCode = code;
    return r;
}

bool YaskawaConnected() { return YaskawaLink().connected.load() == 1; }

std::string YaskawaForeignPeer() { return YaskawaLink().foreignPeer; }

std::string YaskawaLinkFailure() { return YaskawaLink().linkFailure; }

void YaskawaEndStart()
{
    if (!g_starting)
        return;
    // Its time is up now: the exchange under way is given up as the pump
    // returns, and the start ends at its next step.
    g_startEnded = true;
    g_startDeadline = Now();
}

bool YaskawaStartEnded() { return g_startEnded; }

int YaskawaEmergencyInput()
{
    int emergency = 0;
    return YaskawaLink().ReadEmergency(emergency) ? emergency : 0;
}

void YaskawaSetEmergency(int on) { YaskawaLink().emergencyOn = on ? 1 : 0; }

int YaskawaEmergencyFlag() { return YaskawaLink().emergencyOn.load(); }

void YaskawaStopPolling()
{
    TandrixWrapper &link = YaskawaLink();
    link.inputPolling = 0;
    link.outputPolling = 0;
    link.SetPositionPolling(0);
}

void YaskawaHoldAndDisconnect()
{
    TandrixWrapper &link = YaskawaLink();
    const bool outer = g_startDeadline == 0;
    if (link.connected) {
        Trace(3, "Closing the controller connection: hold, servo off, then at most %d ms",
              kCloseLimitMs);
        // What matters most goes first, each within the link's own limits;
        // the rest may not hold the program's end for long.
        BscHoldOn(link.linkHandle);
        BscServoOff(link.linkHandle);
        if (outer)
            g_startDeadline = Now() + kCloseLimitMs;
        link.HoldMotion();
        link.ReleaseHold();
    }
    link.Disconnect();
    if (outer)
        g_startDeadline = 0;
}

void YaskawaCloseWindow()
{
    if (YaskawaLink().HasWindow())
        YaskawaLink().Close();
}

int YaskawaQueueJobMove(int entryType, int16_t point, int16_t point2, int32_t speed)
{
    if (!YaskawaConnected() || entryType < kEntryMoveJoint
        || entryType > kEntryMoveCircularWithPeripheral)
        return 0;
    YaskawaLink().QueueMove(int16_t(entryType), point, point2, speed);
    return 1;
}

int YaskawaQueueVariableWrite(int variableType, int16_t number, const double values[15])
{
    if (!YaskawaConnected())
        return 0;
    YaskawaLink().QueueVariableWrite(int16_t(variableType), number, values, false);
    return 1;
}

void YaskawaResetAndCancel()
{
    if (YaskawaConnected())
        YaskawaLink().ResetAndCancel();
}

void YaskawaEmptyQueue() { YaskawaLink().ClearQueue(); }

void YaskawaServoAtFront(int on) { YaskawaLink().QueueServo(on != 0); }

void YaskawaStopAtFront()
{
    // This Stop is the one F9 asked for: no hold of its own comes later.
    NewStopKeys();
    // A hold of its own after the one F9 sent would keep the user waiting
    // as long again on a controller that answers late.
    if (YaskawaLink().TakeOverStop())
        YaskawaLink().QueueHold();
}

void YaskawaStartJob(const std::string &jobFile) { YaskawaLink().QueueStartJob(jobFile, false); }

void YaskawaWaitQueueEmpty() { YaskawaLink().WaitQueueEmpty(); }

void YaskawaWaitHeld()
{
    TandrixWrapper &link = YaskawaLink();
    link.WaitUntil([&link] { return !link.HoldQueued(); });
}

int YaskawaQueued() { return YaskawaConnected() ? int(YaskawaLink().QueueLength()) : 0; }

void YaskawaWriteByte(int variable, int value)
{
    const double values[15] = {double(value)};
    YaskawaLink().QueueVariableWrite(kByte, int16_t(variable), values, false);
}

void YaskawaSetOutput(int output, int on, int immediate)
{
    YaskawaLink().QueueOutput(int16_t(output), on ? 1 : 0, immediate != 0);
}

void YaskawaSetPolling(char what, int on)
{
    TandrixWrapper &link = YaskawaLink();
    switch (what) {
    case 'P':
        link.SetPositionPolling(on);
        break;
    case 'I':
        link.inputPolling = on ? 1 : 0;
        break;
    case 'O':
        link.outputPolling = on ? 1 : 0;
        break;
    default:
        break;
    }
}

bool YaskawaJogBusy()
{
    const TandrixWrapper &link = YaskawaLink();
    return !YaskawaConnected() || link.JogBusy();
}

int YaskawaStartJog()
{
    TandrixWrapper &link = YaskawaLink();
    link.jogSettleCount = 0;
    return link.ReadPositionNow();
}

int YaskawaQueueJog(int variableType, int16_t variable, const double values[15], int entryType,
                    int32_t speed)
{
    if (!YaskawaConnected() || entryType < kEntryMoveJoint
        || entryType > kEntryMoveCircularWithPeripheral)
        return 0;
    YaskawaLink().QueueJog(int16_t(variableType), variable, values, int16_t(entryType), speed);
    return 1;
}

void YaskawaJogReleased() { YaskawaLink().JogReleased(); }

bool YaskawaOutputPolling() { return YaskawaLink().outputPolling.load() == 1; }

uint32_t YaskawaOutputStates() { return YaskawaLink().outputStates.load(); }

void YaskawaPostStop() { YaskawaLink().PostStop(); }

void YaskawaPostControl(int on) { YaskawaLink().PostControl(on); }

} // namespace bridge

} // namespace driver
