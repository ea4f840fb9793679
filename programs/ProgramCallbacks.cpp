#include "programs/ProgramCallbacks.h"

#include "programs/TaskManager.h"

#include "platform/core/Pump.h"

#include <QByteArray>

#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

enum class NoticeKind : uint8_t {
    // Periodic values: only the newest one matters.
    Encoders,
    Cartesian,
    PositionErrors,
    HomeSwitches,
    IndexPulses,
    Torque,
    // Events: each one is applied, in the order it came.
    Joints,
    Inputs,
    Outputs,
    EndlessMotion,
    Control,
    MotionEnd,
    MotionStart,
    InitializationEnd,
    ControllerError,
    Homing,
    Workspace,
    CommandNotification,
};

constexpr int kPeriodicKinds = int(NoticeKind::Torque) + 1;

struct CallbackNotice
{
    NoticeKind kind;
    QByteArray bytes; // the driver's record, copied during the call
    // Output states already shown out of turn, while a box was open: the
    // ordered pass only wakes their waiters.
    bool shown = false;
};

namespace {

constexpr uint32_t kMsgNoticesQueued = platform::WM_APP + 1;
// Dispatches again once the boxes and modal dialogs of the program have closed.
constexpr uint32_t kMsgAfterBoxes = platform::WM_APP + 2;

struct CallbackQueue
{
    std::mutex mutex;
    ProgramCallbackDispatcher *target = nullptr;
    bool wakePosted = false;
    std::deque<CallbackNotice> events;
    std::optional<QByteArray> latest[kPeriodicKinds];
};

// Never destroyed: a monitor thread may still call in while the process ends.
CallbackQueue &Queue()
{
    static auto *queue = new CallbackQueue;
    return *queue;
}

void Enqueue(NoticeKind kind, const void *record, size_t size)
{
    if (!record && size)
        return;
    QByteArray bytes(static_cast<const char *>(record), qsizetype(size));
    CallbackQueue &q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.target)
        return;
    if (int(kind) < kPeriodicKinds)
        q.latest[int(kind)] = std::move(bytes);
    else
        q.events.push_back(CallbackNotice{kind, std::move(bytes)});
    // One wake-up message stands for everything queued until it is handled.
    if (!q.wakePosted) {
        q.wakePosted = true;
        q.target->post(kMsgNoticesQueued);
    }
}

// The next notice; with none left the wake-up flag is cleared under the same
// lock, so a notice queued after this posts a wake-up of its own.
std::optional<CallbackNotice> TakeNext()
{
    CallbackQueue &q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.events.empty()) {
        CallbackNotice notice = std::move(q.events.front());
        q.events.pop_front();
        return notice;
    }
    for (int k = 0; k < kPeriodicKinds; ++k)
        if (q.latest[k]) {
            CallbackNotice notice{NoticeKind(k), std::move(*q.latest[k])};
            q.latest[k].reset();
            return notice;
        }
    q.wakePosted = false;
    return std::nullopt;
}

// Lets the next notice post a wake-up although the queue is being worked
// off: a handler that pumps messages then still hears of new positions.
void AllowWake()
{
    CallbackQueue &q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.wakePosted = false;
}

// What shows where the robot is: the periodic values and the joints. While a
// notice's box is open these are taken out of turn, so that the dashboard
// and the cell keep following the robot; the wake-up flag is cleared, so
// that the next notice wakes the box's message loop again.
std::vector<CallbackNotice> TakePositionNotices()
{
    CallbackQueue &q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    std::vector<CallbackNotice> out;
    for (auto it = q.events.begin(); it != q.events.end();) {
        if (it->kind != NoticeKind::Joints) {
            ++it;
            continue;
        }
        out.push_back(std::move(*it));
        it = q.events.erase(it);
    }
    for (int k = 0; k < kPeriodicKinds; ++k)
        if (q.latest[k]) {
            out.push_back(CallbackNotice{NoticeKind(k), std::move(*q.latest[k])});
            q.latest[k].reset();
        }
    q.wakePosted = false;
    return out;
}

// The output states queued and not shown yet, marked shown; they stay queued
// for the ordered pass. While a box is open they are shown out of turn: an
// output the program switched off (a torch at a collision's stop) must not
// look on in the dashboard and the cell for as long as the box stays open.
std::vector<QByteArray> TakeOutputStatesToShow()
{
    CallbackQueue &q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    std::vector<QByteArray> out;
    for (CallbackNotice &notice : q.events)
        if (notice.kind == NoticeKind::Outputs && !notice.shown) {
            out.push_back(notice.bytes);
            notice.shown = true;
        }
    return out;
}

// The next ordered notice is the end of a driver start-up.
bool InitializationEndNext()
{
    CallbackQueue &q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return !q.events.empty() && q.events.front().kind == NoticeKind::InitializationEnd;
}

// Removes the queued error reports equal to the one just handled, up to the
// first different one (which may change a state they depend on); returns how
// many there were.
int TakeRepeatsOf(const CallbackNotice &error)
{
    CallbackQueue &q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    int repeats = 0;
    for (auto it = q.events.begin(); it != q.events.end();) {
        if (it->kind != NoticeKind::ControllerError) {
            ++it;
            continue;
        }
        if (it->bytes != error.bytes)
            break;
        it = q.events.erase(it);
        ++repeats;
    }
    return repeats;
}

template <typename T>
bool Read(const QByteArray &bytes, T &out)
{
    if (size_t(bytes.size()) < sizeof(T))
        return false;
    std::memcpy(&out, bytes.constData(), sizeof(T));
    return true;
}

AxisValues Axes(const QByteArray &bytes)
{
    AxisValues values{};
    Read(bytes, values);
    return values;
}

constexpr size_t kAxisBytes = sizeof(AxisValues);

} // namespace

// --- The callbacks ---------------------------------------------------------

void ShowEncoCallback(void *record) { Enqueue(NoticeKind::Encoders, record, kAxisBytes); }
void ShowXYZCallback(void *record) { Enqueue(NoticeKind::Cartesian, record, kAxisBytes); }
void WatchJointCallback(void *record) { Enqueue(NoticeKind::Joints, record, kAxisBytes); }
void WatchDigitalInpCallback(void *record)
{
    Enqueue(NoticeKind::Inputs, record, sizeof(DigitalIORecord));
}
void WatchDigitalOutCallback(void *record)
{
    Enqueue(NoticeKind::Outputs, record, sizeof(DigitalIORecord));
}
void WatchEndlessMotionPeriphCallback(void *record)
{
    Enqueue(NoticeKind::EndlessMotion, record, sizeof(EndlessMotionRecord));
}
void WatchAnalogInpCallback(void *) {}
void WatchAnalogOutCallback(void *) {}
void ShowPositErrCallback(void *record) { Enqueue(NoticeKind::PositionErrors, record, kAxisBytes); }
void ShowHomeSwitchesCallback(void *record)
{
    Enqueue(NoticeKind::HomeSwitches, record, kAxisBytes);
}
void ShowIndexPulsesCallback(void *record) { Enqueue(NoticeKind::IndexPulses, record, kAxisBytes); }
void ShowTorqueCallback(void *record) { Enqueue(NoticeKind::Torque, record, sizeof(int32_t)); }
void WatchControlCallback(void *record) { Enqueue(NoticeKind::Control, record, sizeof(int32_t)); }
void MotionEndCallback(void *record) { Enqueue(NoticeKind::MotionEnd, record, 1); }
void MotionStartCallback(void *record)
{
    Enqueue(NoticeKind::MotionStart, record, sizeof(MotionStartRecord));
}
void InitializationEndCallback(void *) { Enqueue(NoticeKind::InitializationEnd, nullptr, 0); }
void ControllerErrorCallback(void *record)
{
    Enqueue(NoticeKind::ControllerError, record, sizeof(ErrorRecord));
}
void HomingCallback(void *record)
{
    Enqueue(NoticeKind::Homing, record, sizeof(HomingProgressRecord));
}
void DetermineWorkspaceCallback(void *record)
{
    Enqueue(NoticeKind::Workspace, record, sizeof(WorkspaceRecord));
}
void CommandNotificationCallback(void *record)
{
    Enqueue(NoticeKind::CommandNotification, record, sizeof(int32_t));
}

const ProgramCallbackTable &ProgramCallbacks()
{
    static const ProgramCallbackTable table{
        ShowEncoCallback,           ShowXYZCallback,
        WatchJointCallback,         WatchDigitalInpCallback,
        WatchDigitalOutCallback,    WatchEndlessMotionPeriphCallback,
        WatchAnalogInpCallback,     WatchAnalogOutCallback,
        ShowPositErrCallback,       ShowHomeSwitchesCallback,
        ShowIndexPulsesCallback,    ShowTorqueCallback,
        WatchControlCallback,       MotionEndCallback,
        MotionStartCallback,        InitializationEndCallback,
        ControllerErrorCallback,    HomingCallback,
        DetermineWorkspaceCallback, CommandNotificationCallback,
    };
    return table;
}

// --- The dispatcher (GUI thread) --------------------------------------------

ProgramCallbackDispatcher::ProgramCallbackDispatcher(ProgramCallbackSink &sink, CTaskManager &tasks)
    : m_sink(sink)
    , m_tasks(tasks)
{
    CallbackQueue &q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.target = this;
    q.wakePosted = false;
    // Notices of an earlier dispatcher belong to its frame.
    q.events.clear();
    for (auto &latest : q.latest)
        latest.reset();
}

ProgramCallbackDispatcher::~ProgramCallbackDispatcher()
{
    CallbackQueue &q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.target == this) {
        q.target = nullptr;
        q.events.clear();
        for (auto &latest : q.latest)
            latest.reset();
    }
}

intptr_t ProgramCallbackDispatcher::onMessage(const platform::Message &message)
{
    if (message.id == kMsgAfterBoxes)
        m_wakeAfterBoxes = false;
    if (message.id == kMsgNoticesQueued || message.id == kMsgAfterBoxes)
        DispatchPending();
    return 0;
}

bool ProgramCallbackDispatcher::waitsForModal(const platform::Message &message) const
{
    return message.id == kMsgAfterBoxes;
}

int ProgramCallbackDispatcher::DispatchPending()
{
    // A notice handler that pumps messages (a box, a wait) must not apply
    // later notices before the rest of this one (positions and output states
    // to show aside): the outer loop picks them up in order once the handler
    // returns, until it finds the queue empty, so nothing queued meanwhile is
    // stranded.
    if (m_dispatching) {
        // Position values and shown output states change no state a handler
        // depends on; the output waiters are woken in order.
        int applied = 0;
        for (const CallbackNotice &notice : TakePositionNotices()) {
            Apply(notice);
            ++applied;
        }
        return applied + ShowOutputsOutOfTurn();
    }
    m_dispatching = true;
    int applied = 0;
    for (;;) {
        // The end of a start-up goes on to open the project asked for, run
        // it, or ask the user: while a box or modal dialog of the program is
        // open it waits, and the notices after it with it (positions and
        // output states to show aside).
        if (platform::ModalOpen() && InitializationEndNext()) {
            for (const CallbackNotice &position : TakePositionNotices()) {
                Apply(position);
                ++applied;
            }
            applied += ShowOutputsOutOfTurn();
            if (!m_wakeAfterBoxes) {
                m_wakeAfterBoxes = true;
                post(kMsgAfterBoxes);
            }
            break;
        }
        std::optional<CallbackNotice> notice = TakeNext();
        if (!notice)
            break;
        AllowWake();
        Apply(*notice);
        ++applied;
        // A controller that repeats an error while its box is open would
        // queue one box per repeat: they are counted instead.
        if (notice->kind == NoticeKind::ControllerError && m_sink.HasMainWindow())
            if (const int repeats = TakeRepeatsOf(*notice)) {
                ErrorRecord error{};
                if (Read(notice->bytes, error)) {
                    error.text[sizeof error.text - 1] = '\0';
                    m_sink.ControllerErrorRepeated(error, repeats);
                }
            }
    }
    m_dispatching = false;
    return applied;
}

void ProgramCallbackDispatcher::Apply(const CallbackNotice &notice)
{
    if (!m_sink.HasMainWindow())
        return;
    const QByteArray &bytes = notice.bytes;
    switch (notice.kind) {
    case NoticeKind::Encoders: {
        const AxisValues counts = Axes(bytes);
        m_sink.SetEncoders(counts);
        m_sink.ShowEncoders(counts);
        break;
    }
    case NoticeKind::Cartesian:
        m_sink.ShowCartesianPosition(Axes(bytes));
        break;
    case NoticeKind::PositionErrors: {
        const AxisValues errors = Axes(bytes);
        m_sink.SetPositionErrors(errors);
        if (m_sink.MotionInfoVisible())
            m_sink.ShowPositionErrors(errors);
        break;
    }
    case NoticeKind::HomeSwitches: {
        const AxisValues states = Axes(bytes);
        m_sink.SetHomeSwitches(states);
        if (m_sink.MotionInfoVisible())
            m_sink.ShowHomeSwitches(states);
        break;
    }
    case NoticeKind::IndexPulses: {
        const AxisValues states = Axes(bytes);
        m_sink.SetIndexPulses(states);
        if (m_sink.MotionInfoVisible())
            m_sink.ShowIndexPulses(states);
        break;
    }
    case NoticeKind::Torque: {
        int32_t torque = 0;
        Read(bytes, torque);
        m_sink.SetTorque(torque);
        if (m_sink.MotionInfoVisible())
            m_sink.ShowTorque(torque);
        break;
    }
    case NoticeKind::Joints: {
        AxisValues joints = Axes(bytes);
        const bool type100 = m_sink.SystemType() == 100;
        m_sink.ShowJoints(type100 ? m_sink.MapJointsForDisplay(joints) : joints);
        // The cell gets the values as received, not the display form.
        if (m_sink.HasVirtualCell()
            && (type100 || m_sink.DriverMode() != 1 || m_sink.RobotHomedOnline()))
            m_sink.SendCellNotice("JOINT", reinterpret_cast<intptr_t>(joints.data()));
        break;
    }
    case NoticeKind::Inputs: {
        DigitalIORecord masks{};
        Read(bytes, masks);
        m_sink.SetInputMasks(masks);
        m_sink.ShowDigitalInputs(masks);
        m_sink.DispatchInputInterrupts(masks);
        break;
    }
    case NoticeKind::Outputs: {
        DigitalIORecord masks{};
        Read(bytes, masks);
        if (!notice.shown)
            ShowOutputs(masks);
        const DigitalIOMasks outputs{masks.states, masks.changes};
        const int woken = m_tasks.WakeOutputWaiters(&outputs);
        if (!woken && !m_sink.ProgramRunning() && m_sink.BusyHolder() == BusyOwner::WindowOutput)
            m_sink.EndBusy();
        break;
    }
    case NoticeKind::EndlessMotion: {
        EndlessMotionRecord record{};
        Read(bytes, record);
        if (m_sink.HasVirtualCell())
            m_sink.SendCellNotice("NEWIO", reinterpret_cast<intptr_t>(&record));
        break;
    }
    case NoticeKind::Control: {
        int32_t mask = 0;
        Read(bytes, mask);
        if (m_sink.XtraDriveAxes() <= 0)
            m_sink.SetStatusPane(3, mask == 255 ? "Con" : "Coff");
        break;
    }
    case NoticeKind::MotionEnd:
        if (!bytes.isEmpty())
            OnMotionEnd(bytes.at(0));
        break;
    case NoticeKind::MotionStart: {
        MotionStartRecord record{};
        if (Read(bytes, record) && record.group == 'A' && m_sink.HasVirtualCell()) {
            // The speed and the time that follow the group byte.
            double speedAndTime[2] = {record.speed, record.time};
            m_sink.SendCellNotice("STARTMOTIONA", reinterpret_cast<intptr_t>(speedAndTime));
        }
        break;
    }
    case NoticeKind::InitializationEnd:
        m_sink.InitializationEnded();
        break;
    case NoticeKind::ControllerError: {
        ErrorRecord error{};
        if (Read(bytes, error)) {
            error.text[sizeof error.text - 1] = '\0';
            m_sink.ShowControllerError(error);
        }
        break;
    }
    case NoticeKind::Homing: {
        HomingProgressRecord progress{};
        if (Read(bytes, progress))
            m_sink.HomingProgress(progress);
        break;
    }
    case NoticeKind::Workspace: {
        if (m_sink.YaskawaControllerSupport()) {
            m_sink.WorkspaceSearchEnded();
            break;
        }
        WorkspaceRecord result{};
        if (Read(bytes, result))
            m_sink.WorkspaceDetermined(result);
        break;
    }
    case NoticeKind::CommandNotification: {
        int32_t status = -1;
        Read(bytes, status);
        m_tasks.WakeCommandNotifier(status);
        break;
    }
    }
}

void ProgramCallbackDispatcher::ShowOutputs(const DigitalIORecord &masks)
{
    m_sink.SetOutputMasks(masks);
    m_sink.ShowDigitalOutputs(masks);
    if (m_sink.HasVirtualCell())
        m_sink.SendCellNotice("OUTPUT_DIGITAL", reinterpret_cast<intptr_t>(&masks));
}

int ProgramCallbackDispatcher::ShowOutputsOutOfTurn()
{
    if (!m_sink.HasMainWindow())
        return 0;
    int shown = 0;
    for (const QByteArray &bytes : TakeOutputStatesToShow()) {
        DigitalIORecord masks{};
        Read(bytes, masks);
        ShowOutputs(masks);
        ++shown;
    }
    return shown;
}

void ProgramCallbackDispatcher::OnMotionEnd(char group)
{
    if (group == 'A' && m_sink.HasVirtualCell())
        m_sink.SendCellNotice("ENDMOTIONA", 0);
    if (group == 'G' && m_sink.HasVirtualCell())
        SendGripperNotice();
    // Every handled notice reaches its waiter, whatever the cell was told.
    if (m_tasks.WakeMotionWaiter(group))
        return;
    if (!m_sink.ProgramRunning() && m_sink.BusyHolder() == BusyOwner::WindowMotion
        && m_sink.WindowMotionEnded(group))
        m_sink.EndBusy();
}

void ProgramCallbackDispatcher::SendGripperNotice()
{
    ConfigData config;
    if (!m_sink.GetConfig(config))
        return;
    const int16_t mode = m_sink.DriverMode();
    const bool homed = m_sink.RobotHomedOnline();
    if (config.gripperType == 1) {
        const int bit = config.gripperOutput - 1;
        if (bit < 0 || bit > 31)
            return; // no output of the mask: nothing true to tell
        const int level = (m_sink.OutputMasks().states >> bit) & 1u;
        const int state = level == config.outStateClosedGripper ? 0 : 1;
        if (m_sink.SystemType() == 100 || mode != 1 || homed)
            m_sink.SendCellNotice("GRIPPER", state);
        return;
    }
    int16_t opening = 0; // [mm]
    if (!m_sink.GetJaw(&opening))
        return;
    if (mode == 2 && opening >= 3 && opening <= 68)
        return;
    int state = opening > 2 ? 1 : 0;
    if (m_sink.LastGripperOpening() == 0)
        state = 0;
    if (mode != 1 || homed)
        m_sink.SendCellNotice("GRIPPER", state);
}
