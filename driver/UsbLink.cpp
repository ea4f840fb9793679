// The USB controller link: queue, identifiers, waits and the communication
// thread. Lock order: the driver's motion lock, then the output-queue lock,
// then the input-change lock; the thread only ever tries the motion lock, so
// a caller that waits for replies while holding it never stalls the link.
// What a reply does to the motion object is recorded under the small pending
// lock and applied when the thread next holds the motion lock; a tick that
// found the lock busy runs then too, before the next packet is built.
#include "driver/UsbLink.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/MonitorThread.h"
#include "driver/TraceLog.h"
#include "motion/Motion.h"
#include "motion/MotionTick.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace driver::usb {
namespace {

std::atomic<bool> g_onLineOverride{false};

// At most this many unanswered "Get PWM" requests are remembered; a
// controller that never answers must not grow the list without end.
constexpr size_t kMaxThermicRequests = 64;

// Identifiers run from 1 to 255 and then start at 1 again. 0 is left out because it stands for no
// packet: a reply with cmdId 0 and a request record with requestId 0 both mean none.
uint8_t NextId(uint8_t id) { return id >= 255 ? 1 : uint8_t(id + 1); }

// Packets between two identifiers of the 1..255 cycle.
int IdDistance(int to, int from)
{
    // For to = 3 and from = 250 the difference is -247, and adding 255 gives 8: five steps to 255
    // and three more to 3. Equal identifiers give 0, so a full cycle cannot be told from no
    // distance.
    int d = to - from;
    if (d < 0)
        d += 255;
    return d;
}

void SleepMs(int ms)
{
    // Zero and negative times return at once; a negative value cast to unsigned would become a
    // very long sleep.
    if (ms > 0)
        PreciseSleep(unsigned(ms));
}

std::string SystemText(int error)
{
    std::string text = std::strerror(error);
    if (text.size() > 255)
        text.resize(255);
    return text;
}

// Never waits. On success the caller's lock object owns the motion lock and gives it back when it
// goes out of scope. The mutex is recursive, so it also succeeds for a thread that already holds
// it.
bool TryMotion(std::unique_lock<std::recursive_mutex> &lock)
{
    lock = std::unique_lock(bridge::MotionMutex(), std::try_to_lock);
    return lock.owns_lock();
}

} // namespace

void SetOnLineOverride(bool on) { g_onLineOverride = on; }
bool OnLineOverride() { return g_onLineOverride.load(); }

bool LinkOnLine() { return IsOnLineOk() == 1; }

// Copies the settings that the link needs, so that a cycle works on one consistent set. It takes
// no lock itself; RefreshSettings calls it under the configuration's read lock.
LinkSettings ReadLinkSettings()
{
    const DriverConfig &c = CONFIG();
    LinkSettings s;
    s.controllerType = c.controllerType;
    s.noOfAxis = c.NoOfAxis;
    s.firstB = c.First_B;
    s.firstC = c.First_C;
    s.buffers = c.Buffers;
    s.manualBuffers = c.ManualBuffers;
    s.tpBuffers = c.TPBuffers;
    s.warningLightOutput = c.WarningLightDigOutputNumber;
    // Turned from counting from 1 to counting from 0: Gripper 6 becomes axis 5. -1 stands for no
    // gripper axis and must be tested before it is used.
    s.gripperAxis = c.Gripper > 0 && c.Gripper <= 8 ? c.Gripper - 1 : -1;
    s.gripperType = c.GripperType;
    s.systemType = c.SystemType;
    for (int i = 0; i < 8; ++i) {
        const AxisParameters &a = c.axes[i];
        // Filled by position, so the order must follow the declaration of the axis settings: type,
        // force flag, free-run factor, gain, maximum.
        s.axes[i] = {a.AxisType, a.ForcePC_ThermicProtection, a.PC_ThermicCharFreeRun,
                     a.PC_ThermicIntegralGain, a.PC_ThermicMaxIntegral};
    }
    return s;
}

// Per-thread state of the communication cycles.
struct UsbLink::CycleState
{
    // Replaced by Run with the motion tick less 4 ms.
    int period = 12; // [ms]
    // The sleep between writing a packet and reading a reply; Pace sets it for the next cycle.
    int waitTime = 1;
    // Cycles that still only write. The first ten packets go out without a read, which builds up a
    // stock in the controller's buffer.
    int readSkip = 10;
    // The ceiling for readSkip. It drops to 2 while a stop is under way, so that replies are read
    // more often, and returns to 10 afterwards.
    int maxReadSkip = 10;
    int zeroReads = 0;
    // Ticks left between the end of a gripper wait and the final stop; used by RunTickLocked
    // alone.
    int endMotCounter = 0;
    int buffers = 20; // the motion object's m_iBuffers as last seen
    bool jogging = false;
    double commDelay = 0;
    // The values of the packet sent before, from which the commanded velocity is the difference.
    int32_t previousValues[8] = {};
    uint8_t lastSentId = 0;
    bool warningLightOff = false;
    bool outputsFromReply = false;
    int32_t outputsReply = 0;
    // The motion object as last seen under the motion lock: the on-line
    // checks and the thermal protection run on it while another thread holds
    // the lock, so that neither waits for that thread nor skips a reply.
    struct View
    {
        // Cleared here as soon as a reply shows control switched off, even if the motion object
        // can only be told later.
        uint16_t controlMask = 0;
        int gripperEngaged = 0;
        bool moving = false;
        bool jogging = false;
        int buffers = 20;
        double commDelay = 0;
        uint8_t impactCheck = 0; // bit n: impact checking is on for axis n
    } view;
    bool tickOwed = false; // the tick after the last packet has not run yet
    long skippedTicks = 0;
};

UsbLink &USBLINK()
{
    static UsbLink link;
    return link;
}

UsbLink::UsbLink()
{
    // 1300 is the value from which ProcessThermicReply measures the load, so an axis put into
    // torque mode before a PWM was set gets the no-load value.
    for (auto &t : m_torquePwm)
        t = 1300;
    m_search[0].foundEncoder = 0; // the combined search starts without a result
}

UsbLink::~UsbLink() { Close(); }

void UsbLink::SetDeviceFactory(UsbDeviceFactory factory) { m_factory = std::move(factory); }

// --- Output queue ----------------------------------------------------------

int UsbLink::QueuePacket(Packet p, int atFront, int clearFirst)
{
    // For type 100 the packet is dropped but reported as done, so callers need no case of their
    // own for that controller.
    if (m_controllerType == 100)
        return 1;
    // Some callers, SendSetPoints and StoreReply among them, already hold this mutex, so it has to
    // be a recursive one.
    std::lock_guard lock(m_queueMutex);
    if (!m_queueOpen || CONFIG().mode != 1)
        return 0;
    // Numbered under the lock, so packets appended at the back leave in the order of their
    // identifiers. One put at the front overtakes the others with a higher number.
    const uint8_t id = NextId(m_lastQueuedId);
    m_lastQueuedId = id;
    m_lastQueuedCommand = p.command;
    p.id = id;
    if (clearFirst)
        m_outputQueue.clear();
    if (atFront)
        m_outputQueue.push_front(p);
    else
        m_outputQueue.push_back(p);
    return 1;
}

// Removes the head and does the bookkeeping that depends on its identifier. That is done here and
// not when queueing, because a packet may still be cleared away while it waits, and then no reply
// will come for it.
int UsbLink::TakePacket(Packet &out)
{
    std::lock_guard lock(m_queueMutex);
    if (!m_queueOpen || m_outputQueue.empty())
        return 0;
    out = m_outputQueue.front();
    m_outputQueue.pop_front();
    switch (out.command) {
    case kReadLong:
        if (out.arg1 < 4) {
            // The reply is matched to the slot by this identifier. The value is zeroed so that the
            // result of an earlier read does not pass for the new one.
            m_readSlots[out.arg1].requestId = out.id;
            m_readSlots[out.arg1].value = 0;
        }
        break;
    case kMonitorHoming: {
        // Only the latest search is watched: all three records lose their request before the one
        // named by the letter gets this packet's identifier.
        for (auto &r : m_search)
            r.requestId = 0;
        SearchRecord *r = out.arg1 == 'H'   ? &m_search[2]
                          : out.arg1 == 'P' ? &m_search[1]
                          : out.arg1 == 'G' ? &m_search[0]
                                            : nullptr;
        if (r) {
            r->axisMask = out.ax;
            r->requestId = out.id;
        }
        break;
    }
    default:
        break;
    }
    // Axes in torque mode carry a PWM instead of a position. Filling it in at the last moment
    // means that packets queued earlier also go out with the newest PWM.
    for (int n = 0; n < 8; ++n)
        if (m_axisMode[n] == 1)
            out.values[n] = m_torquePwm[n];
    if (out.command == kSetPosition) {
        for (int n = 0; n < 8; ++n) {
            if (out.ax & (1u << n)) {
                // SetQueuedSetPoints may have overwritten the slot with the old set-point since
                // the packet was queued, so the new position is written again. The pending record
                // makes the motion object continue from it; otherwise the next packet would
                // command the old position.
                out.values[n] = out.arg2;
                std::lock_guard pending(m_pendingMutex);
                m_pending.setPointValid[n] = true;
                m_pending.setPoint[n] = out.arg2;
                break;
            }
        }
    }
    return 1;
}

// Copies the head and leaves it queued, without the bookkeeping of TakePacket. Another thread may
// change the queue right after the call.
int UsbLink::PeekPacket(Packet &out)
{
    std::lock_guard lock(m_queueMutex);
    if (!m_queueOpen || m_outputQueue.empty())
        return 0;
    out = m_outputQueue.front();
    return 1;
}

int UsbLink::SetQueuedSetPoints(const int32_t values[8])
{
    std::lock_guard lock(m_queueMutex);
    if (!m_queueOpen || m_outputQueue.empty())
        return 0;
    // Only the values of the head change; its command and identifier stay. So a waiting command
    // carries the current set-points along and needs no packet of its own for them.
    std::copy(values, values + 8, m_outputQueue.front().values);
    return 1;
}

void UsbLink::ClearOutputQueue()
{
    Trace(4, "ClearOutputQueue");
    std::lock_guard lock(m_queueMutex);
    // Identifiers are not taken back: the next packet continues the count after the dropped ones.
    m_outputQueue.clear();
}

int UsbLink::IsOutputQueueEmpty()
{
    std::lock_guard lock(m_queueMutex);
    return !m_queueOpen || m_outputQueue.empty();
}

size_t UsbLink::OutputQueueSize()
{
    std::lock_guard lock(m_queueMutex);
    return m_outputQueue.size();
}

int UsbLink::IsPendantQueueEmpty()
{
    std::lock_guard lock(m_queueMutex);
    return m_pendantChars.empty();
}

int UsbLink::IsSerialQueueEmpty()
{
    std::lock_guard lock(m_queueMutex);
    return m_serialChars.empty();
}

void UsbLink::ClearPendantQueue()
{
    std::lock_guard lock(m_queueMutex);
    m_pendantChars.clear();
}

void UsbLink::ClearSerialQueue()
{
    std::lock_guard lock(m_queueMutex);
    m_serialChars.clear();
}

std::deque<uint8_t> UsbLink::TakePendantChars()
{
    std::lock_guard lock(m_queueMutex);
    std::deque<uint8_t> out;
    // The swap empties the queue and hands over its content in one step, so no character is lost
    // or delivered twice.
    out.swap(m_pendantChars);
    return out;
}

int UsbLink::QueueChars(std::deque<uint8_t> &queue, const char *s, size_t length)
{
    if (m_controllerType == 100)
        return 1;
    // Without a link the characters are refused instead of being stored for a later connection. A
    // null text queues nothing but still counts as done.
    if (CONFIG().linkUp == 0)
        return 0;
    std::lock_guard lock(m_queueMutex);
    for (size_t i = 0; s && i < length; ++i)
        queue.push_back(uint8_t(s[i]));
    return 1;
}

int UsbLink::QueuePendantChar(int c)
{
    const char one = char(c);
    return QueueChars(m_pendantChars, &one, 1);
}

int UsbLink::QueueSerialChar(int c)
{
    const char one = char(c);
    return QueueChars(m_serialChars, &one, 1);
}

int UsbLink::QueuePendantText(const char *s)
{
    // A text is cut after 80 characters, and a missing terminator is not searched for beyond them.
    // The serial text below has the same rule with 256.
    return QueueChars(m_pendantChars, s, s ? strnlen(s, 80) : 0);
}

int UsbLink::QueueSerialText(const char *s)
{
    return QueueChars(m_serialChars, s, s ? strnlen(s, 256) : 0);
}

void UsbLink::FillSetPointsLocked(Packet &p, const int32_t values[8])
{
    // The caller holds the queue lock. One packet takes at most one pendant and one serial
    // character, so a text of 80 characters needs 80 packets that are filled here.
    std::copy(values, values + 8, p.values);
    if (!m_pendantChars.empty()) {
        p.tp = m_pendantChars.front();
        m_pendantChars.pop_front();
    }
    if (!m_serialChars.empty()) {
        p.serial = m_serialChars.front();
        m_serialChars.pop_front();
    }
}

// --- Senders ---------------------------------------------------------------

Packet UsbLink::InitPacket(bool clearBuffer, bool longForm) const
{
    Packet p;
    // Bit 0 marks a buffer clear and bit 1 the long packet form; both together give 3.
    p.status = uint8_t((clearBuffer ? 1 : 0) | (longForm ? 2 : 0));
    return p;
}

uint8_t UsbLink::Mask(int group) const
{
    const DriverConfig &c = CONFIG();
    // Callers pass axis numbers as well as group characters such as '&'. A mask of 0 means that no
    // axis is addressed, and the senders that test it then queue nothing.
    return GroupMask(group, c.NoOfAxis, c.First_B, c.First_C);
}

int UsbLink::SendSetPoints(const int32_t setPoints[8], int atFront)
{
    Packet p = InitPacket();
    p.command = kNoOperation;
    std::lock_guard lock(m_queueMutex);
    // Tested before the packet is filled: filling takes characters out of the pendant and serial
    // queues, and they would be lost if QueuePacket then refused the packet. The lock is held
    // across both steps for the same reason.
    if (m_controllerType != 100 && (!m_queueOpen || CONFIG().mode != 1))
        return 0;
    FillSetPointsLocked(p, setPoints);
    return QueuePacket(p, atFront, 0);
}

int UsbLink::SendNoOperation(int atFront)
{
    Packet p = InitPacket();
    p.command = kNoOperation;
    return QueuePacket(p, atFront, 0);
}

int UsbLink::SetAnalogOutput(int16_t channel, unsigned long value)
{
    if (channel != 0 && channel != 1)
        return 0;
    Packet p = InitPacket();
    p.command = kSetAnalogOutput;
    p.arg1 = uint16_t(channel);
    // Shifts the value up by four bits and fills them with ones, except for zero: 100 becomes 1615
    // and 0 stays 0. StoreReply shifts the controller's answer down again, so 1615 reads back as
    // 100.
    p.arg2 = int32_t(uint32_t(value * 16 + (value ? 15 : 0)));
    m_analogOutputs[channel] = int32_t(value);
    return QueuePacket(p, 0, 0);
}

int UsbLink::SendControl(int group, int on)
{
    const uint8_t mask = Mask(group);
    if (!mask)
        return 0;
    Packet p = InitPacket();
    p.command = kControl;
    p.ax = mask;
    p.arg1 = uint16_t(on);
    return QueuePacket(p, 0, 0);
}

int UsbLink::SendCancelHomingAndStop(int axis)
{
    // Firmware up to 56 gets no such packet and the caller sees 0. The version is known once a
    // reply to RequestVersion has been stored.
    if (m_firmwareVersion <= 56)
        return 0;
    Packet p = InitPacket();
    p.command = kCancelHomingAndStop;
    // An axis outside 0 to 7 gives an empty mask, and the packet is still sent; UsbCancelAll uses
    // this.
    p.ax = axis >= 0 && axis <= 7 ? uint8_t(1u << axis) : 0;
    return QueuePacket(p, 0, 0);
}

int UsbLink::SetDigitalOutputs(unsigned long outputs)
{
    Packet p = InitPacket();
    p.command = kSetDigitalOutput;
    p.arg2 = int32_t(uint32_t(outputs));
    return QueuePacket(p, 0, 0);
}

int UsbLink::Monitor(uint8_t axis, int level, char which, SearchRecord &record)
{
    if (axis > CONFIG().NoOfAxis)
        return 0;
    // INT_MAX means that no answer has arrived. The request identifier stays 0 until TakePacket
    // sends the packet, so a reply to an earlier search is not credited to this one.
    record.foundEncoder = INT_MAX;
    record.requestId = 0;
    const uint8_t mask = Mask(axis);
    if (!mask)
        return 0;
    Packet p = InitPacket();
    p.command = kMonitorHoming;
    p.ax = mask;
    // The letter does two jobs: it tells the controller what to look for, and it tells TakePacket
    // which of the three records belongs to the request.
    p.arg1 = uint8_t(which);
    p.arg2 = level;
    return QueuePacket(p, 0, 0);
}

int UsbLink::MonitorHomeSwitch(uint8_t axis, int level) { return Monitor(axis, level, 'H', m_search[2]); }
int UsbLink::MonitorIndexPulse(uint8_t axis, int level) { return Monitor(axis, level, 'P', m_search[1]); }
int UsbLink::MonitorHomeSwitchAndIndexPulse(uint8_t axis, int level)
{
    return Monitor(axis, level, 'G', m_search[0]);
}

int UsbLink::SendClearBuffer(int group)
{
    Packet p = InitPacket(true);
    p.command = kClearBuffer;
    // The cast to one byte comes first, so that a negative character is not widened to a value
    // with its high bits set.
    p.arg1 = uint16_t(uint8_t(group));
    return QueuePacket(p, 0, 0);
}

int UsbLink::SendSetPosition(uint8_t axis, long encoder)
{
    Packet p = InitPacket();
    p.command = kSetPosition;
    if (axis < 8) {
        p.ax = uint8_t(1u << axis);
        p.values[axis] = int32_t(encoder);
    }
    // The position travels in arg2 as well as in the axis slot; TakePacket restores the slot from
    // arg2. An axis above 7 leaves the mask empty.
    p.arg2 = int32_t(encoder);
    return QueuePacket(p, 0, 0);
}

int UsbLink::SetInputAvailability(uint8_t input, int enable)
{
    if (input >= 32)
        return 0;
    Packet p = InitPacket();
    p.command = kInputAvailability;
    // Switching off sends an empty mask, whichever input was named.
    p.arg2 = enable ? int32_t(1u << input) : 0;
    return QueuePacket(p, 0, 0);
}

int UsbLink::StartInputStopover(int16_t input, int onChange)
{
    if (input < 0 || input > 15)
        return 0;
    Packet p = InitPacket();
    p.command = kInputMonitoring;
    p.ax = 0xFF;
    // The low half names the input, and the high half repeats it when onChange is 0. Input 3 gives
    // 0x00080008 with onChange 0 and 0x00000008 otherwise. Inputs above 15 would leave no room for
    // the second bit.
    p.arg2 = int32_t((1u << input) | (onChange == 0 ? 1u << (input + 16) : 0u));
    return QueuePacket(p, 0, 0);
}

int UsbLink::CeaseInputStopover(int16_t input, int onChange)
{
    if (input < 0 || input > 15)
        return 0;
    // The same word as in StartInputStopover, but with an empty axis mask, which is what sets the
    // two requests apart.
    Packet p = InitPacket();
    p.command = kInputMonitoring;
    p.arg2 = int32_t((1u << input) | (onChange == 0 ? 1u << (input + 16) : 0u));
    return QueuePacket(p, 0, 0);
}

int UsbLink::SendMode(uint8_t mode, int group)
{
    if (mode != 1 && mode != 2)
        return 0;
    const uint8_t mask = Mask(group);
    if (!mask)
        return 0;
    Packet p = InitPacket();
    p.command = kMode;
    p.ax = mask;
    p.arg1 = mode == 1 ? 'T' : 'S';
    // The local mode changes only after the packet was accepted, because TakePacket acts on it at
    // once: an axis marked as torque-controlled gets its PWM in place of its position from the
    // next packet on.
    if (!QueuePacket(p, 0, 0))
        return 0;
    for (int n = 0; n < 8; ++n)
        if (mask & (1u << n))
            m_axisMode[n] = mode;
    return 1;
}

int UsbLink::RequestPwmPair(uint8_t axis1, uint8_t axis2, const int32_t setPoints[8])
{
    // Asks for two axes in one packet; the reply returns the first in the low and the second in
    // the high 16 bits. If one of the axes has no mask, the other is still asked for.
    const uint8_t mask = uint8_t(Mask(axis1) | Mask(axis2));
    if (!mask)
        return 0;
    Packet p = InitPacket();
    p.command = kGetPwm;
    p.ax = mask;
    std::lock_guard lock(m_queueMutex);
    // Refused before filling, as in SendSetPoints, so that no character is taken out for a packet
    // that is not queued.
    if (m_controllerType != 100 && (!m_queueOpen || CONFIG().mode != 1))
        return 0;
    FillSetPointsLocked(p, setPoints);
    return QueuePacket(p, 0, 0);
}

int UsbLink::RequestPwm(int group)
{
    const uint8_t mask = Mask(group);
    if (!mask)
        return 0;
    Packet p = InitPacket();
    p.command = kGetPwm;
    p.ax = mask;
    return QueuePacket(p, 0, 0);
}

int UsbLink::RequestPwmWithSetPoints(int group, const int32_t setPoints[8])
{
    const uint8_t mask = Mask(group);
    if (!mask)
        return 0;
    Packet p = InitPacket();
    p.command = kGetPwm;
    p.ax = mask;
    // Copies the set-points only; waiting pendant and serial characters stay in their queues.
    std::copy(setPoints, setPoints + 8, p.values);
    return QueuePacket(p, 0, 0);
}

int UsbLink::ReadLong(int16_t index)
{
    // There are four slots, 0 to 3. The value arrives later through StoreReply, and slot 0 also
    // updates the motion object's homed mask.
    if (index < 0 || index > 3)
        return 0;
    Packet p = InitPacket();
    p.command = kReadLong;
    p.arg1 = uint16_t(index);
    return QueuePacket(p, 0, 0);
}

int UsbLink::WriteLong(int16_t index, long value)
{
    if (index < 0 || index > 3)
        return 0;
    Packet p = InitPacket();
    p.command = kWriteLong;
    p.arg1 = uint16_t(index);
    p.arg2 = int32_t(value);
    return QueuePacket(p, 0, 0);
}

int UsbLink::SetAxisParameter(uint16_t subCode, long value, uint8_t axis)
{
    Packet p = InitPacket();
    p.command = kSetAxisParameter;
    // An axis above 7 leaves the mask empty, and the packet is queued all the same.
    p.ax = axis < 8 ? uint8_t(1u << axis) : 0;
    p.arg1 = subCode;
    p.arg2 = int32_t(value);
    return QueuePacket(p, 0, 0);
}

int UsbLink::SendStop(int group)
{
    // Reset before the packet is queued, so that a caller polling the result does not take the end
    // of an earlier stop for this one.
    m_stopResult = INT_MAX;
    const uint8_t mask = Mask(group);
    if (!mask)
        return 0;
    Packet p = InitPacket();
    p.command = kStop;
    p.ax = mask;
    return QueuePacket(p, 0, 0);
}

namespace {
Packet Plain(uint8_t letter)
{
    Packet p;
    p.command = letter;
    return p;
}
} // namespace

int UsbLink::RequestVersion() { return QueuePacket(Plain(kGetVersion), 0, 0); }
int UsbLink::SendReset() { return QueuePacket(Plain(kReset), 0, 0); }
int UsbLink::RequestAnalogOutputs() { return QueuePacket(Plain(kGetAnalogOutput), 0, 0); }
int UsbLink::RequestDigitalOutputs() { return QueuePacket(Plain(kGetDigitalOutput), 0, 0); }

int UsbLink::SendClearIntegral(int group)
{
    const uint8_t mask = Mask(group);
    if (!mask)
        return 0;
    Packet p = Plain(kClearIntegral);
    p.ax = mask;
    return QueuePacket(p, 0, 0);
}

int UsbLink::SetGlobalParameter(long value)
{
    Packet p = Plain(kSetGlobalParameter);
    p.arg2 = int32_t(value);
    return QueuePacket(p, 0, 0);
}

// --- Waits -----------------------------------------------------------------

int UsbLink::WaitForId(uint8_t t, const std::atomic<uint8_t> &watched)
{
    // With nothing to wait for, the wait counts as fulfilled; a link that is down counts as
    // failed. Callers can therefore take 0 as no answer.
    if (m_controllerType == 100 || CONFIG().mode != 1)
        return 1;
    if (CONFIG().linkUp == 0)
        return 0;
    // The identifier at the start is the reference for recognising a wrap; without it a small
    // current value could mean either not yet or already past.
    const uint8_t s = watched;
    if (t == s)
        return 1;
    // 1000 tries of 3 ms, and never much longer than those 3 s on a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    for (int i = 0; i < 1000 && std::chrono::steady_clock::now() < deadline; ++i) {
        PreciseSleep(3);
        if (CONFIG().linkUp == 0)
            return 0;
        const uint8_t c = watched;
        // Polling may skip identifiers, so passing the target counts too. From 10 towards 13, both
        // 14 and, after a wrap, 2 end the wait. From 250 towards 4, 252 does not, since it is no
        // smaller than the start, but 5 does.
        if (t > s ? (c >= t || c < s) : (c >= t && c < s))
            return 1;
    }
    // About 3 s without the identifier: the controller did not answer.
    Trace(4, "Wait for reply ID %d timed out", t);
    return 0;
}

int UsbLink::WaitForReplyId(uint8_t target) { return WaitForId(target, m_lastReplyId); }
int UsbLink::WaitForExecutedId(uint8_t target) { return WaitForId(target, m_lastExecutedId); }

int UsbLink::WaitReplies(int n)
{
    if (m_controllerType == 100 || CONFIG().mode != 1)
        return 1;
    if (n <= 0)
        return 1;
    n = std::min(n, 254); // one identifier cycle is all a wait can tell apart
    int t = m_lastReplyId + n;
    // From 250, ten replies lead to 260 and so to 5. A sum of exactly 255 becomes 0, which no
    // packet carries; the wait then ends with the first identifier after the wrap.
    if (t >= 255)
        t -= 255;
    return WaitForReplyId(uint8_t(t));
}

int UsbLink::WaitQueueAcknowledged()
{
    if (m_controllerType == 100)
        return 1;
    // Waits for the identifier after the last queued one. That packet need not exist yet: the
    // cycle queues a set-point packet of its own when the queue is empty.
    int t = m_lastQueuedId + 1;
    if (t >= 255)
        t -= 255;
    return WaitForReplyId(uint8_t(t));
}

int UsbLink::WaitQueueExecuted()
{
    if (m_controllerType == 100)
        return 1;
    // 255 is the top of the cycle, so it is replaced by 0, which WaitForId treats as reached once
    // the executed identifier has wrapped.
    const uint8_t t = m_lastQueuedId == 255 ? 0 : m_lastQueuedId.load();
    return WaitForExecutedId(t);
}

int UsbLink::WaitBufferRefill()
{
    if (m_controllerType == 100)
        return 1;
    // The packets that are queued or sent but not yet answered. With 20 buffers and a distance of
    // 15 it waits for 5 replies; at 20 or more it returns at once.
    const int d = IdDistance(m_lastQueuedId, m_lastReplyId);
    int buffers = 0;
    {
        // Held only for the copy and released before the wait, so the link's thread can run its
        // ticks meanwhile.
        std::lock_guard lock(bridge::MotionMutex());
        buffers = motion.m_iBuffers;
    }
    return WaitReplies(buffers - d);
}

// --- Inputs, torque, modes -------------------------------------------------

uint16_t UsbLink::GetInputChange(int take)
{
    std::lock_guard lock(m_inputMutex);
    // Without a waiting change the current input word is returned, so the caller always gets a
    // usable state. Only take = 1 removes the oldest change; any other value just looks at it.
    if (m_inputChanges.empty())
        return m_digitalInputs;
    const uint16_t w = m_inputChanges.front();
    if (take == 1)
        m_inputChanges.pop_front();
    return w;
}

void UsbLink::SetTorquePwm(uint8_t axis, long pwm)
{
    // Stored only. It reaches the controller through TakePacket, and only while the axis is in
    // mode 1.
    if (axis < 8)
        m_torquePwm[axis] = int32_t(pwm);
}

void UsbLink::SetTorquePwmAll(const long *pwm, short count)
{
    for (int i = 0; i < count && i < 8; ++i)
        m_torquePwm[i] = int32_t(pwm[i]);
}

uint8_t UsbLink::GetAxisMode(uint8_t axis) { return axis < 8 ? m_axisMode[axis].load() : 0; }

// Changes the link's own record without telling the controller; SendMode does both.
int UsbLink::SetAxisMode(uint8_t mode, int group)
{
    const uint8_t mask = Mask(group);
    if (!mask)
        return 0;
    for (int n = 0; n < 8; ++n)
        if (mask & (1u << n))
            m_axisMode[n] = mode;
    return 1;
}

// --- Accessors -------------------------------------------------------------

int32_t UsbLink::GetAxisReplyValue(uint8_t axis) const { return axis < 8 ? m_encoders[axis].load() : 0; }
int32_t UsbLink::GetPositionError(uint8_t axis) const { return axis < 8 ? m_positionError[axis].load() : 0; }
int32_t UsbLink::GetActualVelocity(uint8_t axis) const { return axis < 8 ? m_actualVelocity[axis].load() : 0; }
int32_t UsbLink::GetCommandVelocity(uint8_t axis) const
{
    return axis < 8 ? m_commandVelocity[axis].load() : 0;
}

int UsbLink::IsGripperImpact() const
{
    const DriverConfig &c = CONFIG();
    // Only gripper type 2 has an axis whose impact bit can be read. Gripper counts from 1, so
    // gripper 6 is bit 5.
    if (c.GripperType != 2 || c.Gripper <= 0 || c.Gripper > 8)
        return 0;
    return (m_impactMask.load() >> (c.Gripper - 1)) & 1;
}

int32_t UsbLink::GetReadLongValue(int16_t index) const
{
    // -1 marks a bad index, but a slot may also hold -1, so callers should check the index
    // themselves.
    if (index < 0 || index > 3)
        return -1;
    return m_readSlots[index].value;
}

int UsbLink::GetStopoverLatch(int input) const
{
    return input >= 0 && input < 16 ? m_stopoverLatch[input].load() : 0;
}

std::string UsbLink::GetDeviceName()
{
    // Returns a copy made under the lock, because the link's thread changes the name while it
    // searches for the device.
    std::lock_guard lock(m_nameMutex);
    return m_deviceName;
}

double UsbLink::GetThermicIntegral(uint8_t axis) const { return axis < 8 ? m_thermicIntegral[axis].load() : 0; }

size_t UsbLink::ThermicRequestCount()
{
    std::lock_guard lock(m_thermicMutex);
    return m_thermicRequests.size();
}

// --- Life cycle ------------------------------------------------------------

int UsbLink::Start(const std::string &driverLink)
{
    {
        std::lock_guard lock(m_nameMutex);
        m_deviceName = driverLink;
        m_deviceBaseName = driverLink;
        int number = 0;
        // Splits off one trailing digit, so that NextDeviceName can try the neighbouring numbers:
        // a name ending in 3 gives number 3 and the name without it as base. Without a digit the
        // whole name is the base and the number is 0.
        if (!driverLink.empty() && driverLink.back() >= '0' && driverLink.back() <= '9') {
            number = driverLink.back() - '0';
            m_deviceBaseName.pop_back();
        }
        m_deviceNumber = number;
        m_deviceNumberText = std::to_string(number);
    }
    // A running thread is kept. It uses the name set above the next time it has to open the
    // device.
    if (m_thread.joinable())
        return 1;
    {
        std::lock_guard lock(m_queueMutex);
        m_queueOpen = true; // a start after a close gets its queue back
    }
    // What the last run left for the motion object (a set position, a reset
    // of the groups, a homed mask), the set-points it last sent and the last
    // reply (identifiers, encoders, switches, search results) belong to that
    // run: until the controller answers this one, nobody may take them for
    // its answer or its position.
    {
        std::lock_guard lock(m_pendingMutex);
        m_pending = PendingMotion();
    }
    int32_t actual[8] = {};
    {
        // Copied before the queue lock is taken, because the motion lock must never be requested
        // inside it. The encoders then start from the last known position instead of zero.
        std::lock_guard lock(bridge::MotionMutex());
        std::copy(motion.m_encActual.values, motion.m_encActual.values + 8, actual);
    }
    {
        std::lock_guard lock(m_queueMutex);
        m_lastReplyId = m_previousReplyId = m_prePreviousReplyId = 0;
        m_lastExecutedId = 0;
        for (int n = 0; n < 8; ++n) {
            m_encoders[n] = actual[n];
            m_positionError[n] = m_actualVelocity[n] = m_previousVelocity[n] = 0;
            m_previousAxisData[n] = m_prePreviousAxisData[n] = AxisRecord();
        }
        m_impactMask = m_homeSwitches = m_indexPulses = m_motionBits = 0;
        for (SearchRecord &r : m_search) {
            r.foundEncoder = INT_MAX;
            r.requestId = 0;
        }
        m_bufferEmpty = 0;
    }
    {
        std::lock_guard lock(bridge::MotionMutex());
        // The first packets repeat these set-points, so the start itself commands no movement.
        std::copy(motion.m_encSetPoint.values, motion.m_encSetPoint.values + 8, m_lastSetPoints);
    }
    // Cleared before the thread exists; a value left by the last Close would end the new thread at
    // once.
    m_stopRequested = 0;
    {
        std::lock_guard lock(m_startMutex);
        m_started = false;
    }
    // Made here, not on the thread, so that Close can cancel it at any time.
    if (!m_device)
        m_device = m_factory ? m_factory() : MakeCharacterDevice();
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (...) {
        Trace(0, "Failed _beginthreadex(... %s (%d)", "USBLink", 1219);
        return 0;
    }
    bool signalled = false;
    {
        std::unique_lock lock(m_startMutex);
        // The condition is tested under the lock, so a thread that signals before this wait begins
        // is not missed.
        signalled = m_startSignal.wait_for(lock, std::chrono::milliseconds(5000),
                                           [this] { return m_started; });
    }
    if (!signalled) {
        Trace(4, "USB communication thread is not strated during 5 sec");
        // Never leave a thread running unowned: stop it and wait for it.
        m_stopRequested = 1;
        m_device->Cancel();
        m_thread.join();
        m_device.reset();
        return 0;
    }
    m_running = true;
    Trace(4, "USB communication thread is created");
    m_threadPriority = CONFIG().mode == 1 ? 2 : 1;
    return 1;
}

void UsbLink::SignalStarted()
{
    // Harmless when called again: only the first call after a start wakes the waiting Start.
    std::lock_guard lock(m_startMutex);
    if (!m_started) {
        m_started = true;
        m_startSignal.notify_all();
    }
}

void UsbLink::Close()
{
    {
        std::lock_guard lock(m_queueMutex);
        // Nothing was started, or it is already closed, so the destructor may call this after an
        // explicit close.
        if (!m_queueOpen && !m_thread.joinable())
            return;
    }
    // Must come before the cancel: DeviceFailure recognises the cancelled call by this flag and
    // otherwise would report a fault and ask for a reopening.
    m_stopRequested = 1;
    // A device that takes no packet (or gives no reply) must not hold the
    // close: cancelling ends the thread's write or read at once.
    if (m_device)
        m_device->Cancel();
    // The thread touches the queues to the end: join before dropping them.
    const bool wasRunning = m_running;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    // A link that never ran leaves the state alone.
    if (wasRunning)
        CONFIG().linkUp = 0; // no device any more
    m_device.reset(); // the next start opens a device of the factory then
    {
        std::lock_guard lock(m_inputMutex);
        m_inputChanges.clear();
    }
    std::lock_guard lock(m_queueMutex);
    m_outputQueue.clear();
    // From here on QueuePacket refuses packets until the next Start opens the queue again.
    m_queueOpen = false;
}

void UsbLink::NextDeviceName()
{
    std::lock_guard lock(m_nameMutex);
    // The numbers run from 0 to 5 and start over: a device given as 3 is followed by 4, 5, 0, 1
    // and so on. A name given without a digit continues with 1.
    int n = m_deviceNumber + 1;
    if (n > 5)
        n = 0;
    m_deviceNumber = n;
    m_deviceNumberText = std::to_string(n);
    m_deviceName = m_deviceBaseName + m_deviceNumberText;
}

void UsbLink::RefreshSettings()
{
    DriverConfig &config = CONFIG();
    // Does not wait for a thread that is changing the configuration; the cycle then works with the
    // settings of the cycle before. The controller type is the link's own in either case.
    std::shared_lock lock(config.readLock, std::try_to_lock);
    if (lock.owns_lock())
        m_settings = ReadLinkSettings();
    m_settings.controllerType = m_controllerType;
}

void UsbLink::Run()
{
    // Signalled before the motion lock is requested below. A caller that holds this lock during
    // Start would otherwise keep the thread from signalling and wait out the five seconds.
    SignalStarted();
    if (m_controllerType == 100)
        return;
    CycleState c;
    {
        std::lock_guard lock(bridge::MotionMutex());
        // The tick period in milliseconds less 4, which leaves time for the transfer: 16 ms gives
        // 12. Very short ticks are raised to 1 below.
        c.period = int(motion.GetTickPeriod() * 1000.0 - 4.0);
        c.buffers = motion.m_iBuffers;
        SyncWithMotionLocked(c);
    }
    if (c.period < 1)
        c.period = 1;
    m_previousReplyId = 0;
    RefreshSettings();
    DriverConfig &config = CONFIG();
    DriverState &state = STATE();
    while (m_stopRequested == 0) {
        // Any other mode keeps the thread alive but idle, so going on-line needs no new start.
        if (config.mode != 1) {
            SleepMs(c.period);
            continue;
        }
        if (!m_device->IsOpen()) {
            // The thread opens the device only when asked to through this flag, which it also sets
            // itself after a failure.
            if (state.usbReopen == 1) {
                int error = 0;
                if (!m_device->Open(GetDeviceName(), error)) {
                    config.linkUp = 0;
                    NextDeviceName();
                    // Each failed attempt moves on to the next number, and the error is logged
                    // only when 5 comes up, about once per round.
                    if (m_deviceNumber >= 5)
                        Trace(1, "Attempt create link with USB driver is failed\nError: (%ld) %s",
                              long(error), SystemText(error).c_str());
                } else {
                    SleepMs(10);
                }
            }
        }
        if (!m_device->IsOpen()) {
            SleepMs(10);
            continue;
        }
        {
            std::lock_guard lock(m_nameMutex);
            Trace(1, "Create link with USB device #  %s", m_deviceNumberText.c_str());
        }
        // Left when a failure has closed the device, when the mode changes or at a stop. After a
        // mode change the device stays open and the cycles simply resume.
        while (m_stopRequested == 0 && m_device->IsOpen() && config.mode == 1)
            Cycle(c);
    }
    m_device->Close();
}

void UsbLink::ApplyPendingLocked()
{
    // The caller holds the motion lock. The record is taken out and cleared in one step, so each
    // entry is applied once, and the pending lock is free again before the motion object is
    // touched.
    PendingMotion p;
    {
        std::lock_guard lock(m_pendingMutex);
        p = m_pending;
        m_pending = PendingMotion();
    }
    if (p.resetGroups) {
        motion.ResetGroupA();
        motion.ResetGroupB();
    }
    if (p.homedMaskValid)
        motion.m_wHomedMask = p.homedMask;
    // Written after the group reset, so that the positions set on the controller stand.
    for (int n = 0; n < 8; ++n)
        if (p.setPointValid[n])
            motion.m_encSetPoint.values[n] = p.setPoint[n];
    if (p.controlOff) {
        motion.m_wControlMask = 0;
        motion.SetStatusAll(MOVE_CONTROL_OFF);
    }
    // Axes count from 1 here, so 0 can mean that there was no overload.
    if (p.overloadAxis != 0) {
        motion.m_sImpactAxis = p.overloadAxis;
        motion.m_sMotionError = 202;
    }
    // Zero stands for no new depth and must not overwrite the motion object's value.
    if (p.buffers > 0)
        motion.m_iBuffers = p.buffers;
}

void UsbLink::SyncWithMotionLocked(CycleState &c)
{
    // The order matters: what the replies brought comes first, then the owed tick computes with
    // it, and only then are the set-points copied, so the next packet carries the result of that
    // tick.
    ApplyPendingLocked();
    if (c.tickOwed)
        RunTickLocked(c);
    std::copy(motion.m_encSetPoint.values, motion.m_encSetPoint.values + 8, m_lastSetPoints);
    CycleState::View &v = c.view;
    v.controlMask = motion.m_wControlMask;
    v.gripperEngaged = motion.m_iGripperEngaged;
    v.moving = motion.IsMoving() != 0;
    v.jogging = motion.IsJogging() != 0;
    v.buffers = motion.m_iBuffers;
    v.commDelay = motion.m_dCommDelay;
    v.impactCheck = 0;
    for (int n = 0; n < 8; ++n)
        if (IsImpactCheckOn(motion, n))
            v.impactCheck = uint8_t(v.impactCheck | (1u << n));
}

void UsbLink::DeviceFailure(const char *what, int error, const Packet *unsent, CycleState &)
{
    // Ends the connection after a failed transfer and asks Run for a new one. A packet passed as
    // unsent marks a write, a text in what marks a read, and neither means that a reply of the
    // wrong length was already logged.
    CONFIG().linkUp = 0;
    if (error == ECANCELED && m_stopRequested == 1)
        return; // the close cancelled the device: no failure of the controller's
    if (unsent) {
        Trace(0, "Cannot write to USB. Message ID: %d", unsent->id);
        Trace(0, "Cannot write to USB\nError: (%ld) %s", long(error), SystemText(error).c_str());
    } else if (what) {
        Trace(0, "Cannot read from USB");
        Trace(0, "Cannot read from USB\nError: (%ld) %s", long(error), SystemText(error).c_str());
    }
    if (m_stopRequested == 1)
        return;
    if (unsent) {
        // Sent again first after the reopening, with its identifier.
        std::lock_guard lock(m_queueMutex);
        // Put back directly and not through QueuePacket, which would give it a new identifier that
        // nobody waits for.
        m_outputQueue.push_front(*unsent);
    }
    // Closing ends the inner loop of Run, and the flag lets it open the device again, possibly
    // under the next number.
    m_device->Close();
    STATE().usbReopen = 1;
    SleepMs(75);
}

void UsbLink::Cycle(CycleState &c)
{
    // One cycle sends one packet, reads a reply unless reads are being skipped, and then runs the
    // motion tick. A cycle that fails or gets no reply returns before the tick, so the motion does
    // not run ahead of what was sent.
    DriverConfig &config = CONFIG();
    if (config.mode != 1) {
        SleepMs(c.period);
        return;
    }
    RefreshSettings();
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (TryMotion(lock)) {
            SyncWithMotionLocked(c);
        } else if (c.tickOwed) {
            // The holder kept the lock for a whole cycle: this packet repeats
            // the last set-points and the motion runs one tick late.
            c.tickOwed = false;
            ++c.skippedTicks;
            Trace(4, "Motion tick skipped: the motion lock is busy. Skipped ticks: %ld", c.skippedTicks);
        }
    }
    // Puts the set-points into the packet at the head or, if none is waiting, queues one that
    // carries nothing else. The controller is thus fed in every cycle.
    if (!SetQueuedSetPoints(m_lastSetPoints))
        SendSetPoints(m_lastSetPoints, 0);

    Packet sent;
    // Another thread may have cleared the queue since the line above, so it is filled once more. A
    // second failure means that the queue does not accept packets, and the cycle is given up after
    // a pause.
    if (!TakePacket(sent)) {
        SendSetPoints(m_lastSetPoints, 0);
        if (!TakePacket(sent)) {
            SleepMs(c.period);
            return;
        }
    }
    for (int n = 0; n < 8; ++n) {
        // The change from packet to packet serves as the commanded velocity, in the unit of the
        // values per packet.
        m_commandVelocity[n] = sent.values[n] - c.previousValues[n];
        c.previousValues[n] = sent.values[n];
    }
    if (sent.tp)
        Trace(5, "TP character to controller: 0x%02x", sent.tp);

    uint8_t bytes[kLongPacketSize];
    const size_t length = EncodePacket(sent, bytes);
    int error = 0;
    const long written = m_device->Write(bytes, length, error);
    // A packet accepted only in part is a failure as well; it has no system error, so EIO is
    // filled in for the log.
    if (written < long(length)) {
        if (written >= 0 && error == 0)
            error = EIO;
        DeviceFailure(nullptr, error, &sent, c);
        return;
    }
    c.lastSentId = sent.id;
    // A packet the device has taken counts as a link. A controller that stays silent takes this
    // back further down.
    config.linkUp = 1;
    Trace(4, "%s", FormatPacket(sent).c_str());
    if (m_stopRequested == 1)
        return;
    // After a buffer clear the stock has to be rebuilt quickly, so the wait is short. Its reply
    // also lifts the lower read ceiling that a stop may have left.
    if (sent.command == kClearBuffer || m_lastReplyCommand == kClearBuffer) {
        c.waitTime = 1;
        if (m_lastReplyCommand == kClearBuffer)
            c.maxReadSkip = 10;
    }
    Trace(4, "Wait Time: %d", c.waitTime);
    SleepMs(c.waitTime);

    // Each cycle that writes without reading raises the number of unanswered packets by one; this
    // is how the controller's buffer is filled.
    if (c.readSkip > 0) {
        --c.readSkip;
    } else {
        uint8_t raw[kReplySize];
        error = 0;
        const long got = m_device->Read(raw, sizeof raw, error);
        // Only a complete reply or none at all is acceptable. A partial one would shift all later
        // replies, so the device is reopened.
        if (got < 0 || (got != 0 && got != long(kReplySize))) {
            if (got < 0) {
                DeviceFailure("read", error, nullptr, c);
            } else {
                Trace(4, "Read %d bytes. The %d bytes is required", int(got), int(kReplySize));
                DeviceFailure(nullptr, 0, nullptr, c);
            }
            return;
        }
        if (got == 0) {
            ++c.zeroReads;
            Trace(4, "Read %d bytes. The %d bytes is required. Counter: %d", 0, int(kReplySize),
                  c.zeroReads);
            // Ten silent reads in a row are waited out for 10 ms each; the eleventh closes the
            // device and asks for a reopening. One reply sets the count back to 0.
            if (c.zeroReads < 11) {
                SleepMs(10);
                return;
            }
            config.linkUp = 0;
            if (m_stopRequested != 1) {
                m_device->Close();
                STATE().usbReopen = 1;
                SleepMs(75);
            }
            return;
        }
        c.zeroReads = 0;
        Reply r;
        DecodeReply(raw, sizeof raw, r);
        StoreReply(r, sent.id, &c);
        if (m_stopRequested == 1)
            return;
        OnLineChecks(r, sent.id, c);
        Pace(r, sent, IdDistance(sent.id, r.id), c);
        // The history moves on only now, because StoreReply and OnLineChecks compare the new reply
        // with the one before it.
        m_prePreviousReplyId = m_previousReplyId.load();
        m_previousReplyId = r.id;
        std::copy(m_previousAxisData, m_previousAxisData + 8, m_prePreviousAxisData);
        std::copy(r.axes, r.axes + 8, m_previousAxisData);
    }
    TickTail(c);
}

void UsbLink::StoreReplyForTest(const Reply &r, uint8_t sentId)
{
    // Stores a reply as the cycle does, with the same history step, but without pacing, checks or
    // tick.
    StoreReply(r, sentId, nullptr);
    m_prePreviousReplyId = m_previousReplyId.load();
    m_previousReplyId = r.id;
    std::copy(m_previousAxisData, m_previousAxisData + 8, m_prePreviousAxisData);
    std::copy(r.axes, r.axes + 8, m_previousAxisData);
}

void UsbLink::StoreReply(const Reply &r, uint8_t sentId, CycleState *c)
{
    for (int n = 0; n < 8; ++n) {
        // The encoder difference between two replies, so a velocity per reply and not per second.
        // The one before it comes from the two older records.
        const int32_t actual = r.axes[n].encoder - m_previousAxisData[n].encoder;
        m_actualVelocity[n] = actual;
        m_previousVelocity[n] = m_previousAxisData[n].encoder - m_prePreviousAxisData[n].encoder;
        if (actual != 0 || m_commandVelocity[n] != 0)
            Trace(5, "Axis: %d  Actual Velocity: %d  Command Velocity: %d", n + 1, actual,
                  m_commandVelocity[n].load());
    }
    // The motion stop-over image, read before the queue lock is taken.
    DigitalIORecord stopOver{};
    {
        std::lock_guard lock(STATE().imageMutex);
        stopOver = STATE().stopOverInputs;
    }
    bool outputsReply = false;
    {
        std::lock_guard lock(m_queueMutex);
        CONFIG().linkUp = 1;
        m_lastReplyId = r.id;
        m_lastReplyCommand = r.command;
        m_lastResult = r.result;
        // A reply with 0 names no executed command, so the last known one is kept for the waiting
        // threads.
        if (r.cmdId != 0)
            m_lastExecutedId = r.cmdId;
        m_replyStatus = r.status;
        m_pendantKey = r.tp;
        for (int n = 0; n < 8; ++n) {
            m_encoders[n] = r.axes[n].encoder;
            m_positionError[n] = r.axes[n].posError;
        }
        const uint8_t impacts = r.Bits(1);
        m_impactMask = impacts;
        if (impacts)
            Trace(4, "*** Impact Axis: 0x%02x", impacts);
        m_homeSwitches = r.Bits(2);
        m_indexPulses = r.Bits(3);
        m_motionBits = r.Bits(0);

        // The controller sends the inputs inverted: a raw word of 0xFFFE means that only input 1
        // is on.
        const uint16_t w = uint16_t(~r.inputs);
        const uint16_t old = m_digitalInputs;
        if (w != old) {
            for (int n = 0; n < 16; ++n) {
                const uint16_t bit = uint16_t(1u << n);
                if (!((w ^ old) & bit))
                    continue;
                // A stop-over latches only for an input that has just changed, is armed and has
                // reached the wanted state. An input that already was in that state does not
                // trigger it.
                const bool armed = (stopOver.changes >> n) & 1;
                const bool level = (stopOver.states >> n) & 1;
                if (armed && level == ((w & bit) != 0))
                    m_stopoverLatch[n] = 1;
            }
            m_digitalInputs = w;
            {
                std::lock_guard inputs(m_inputMutex);
                // Each changed word is queued, so the monitor also sees a pulse that is over
                // before it looks. Several inputs that change in one reply make one entry.
                m_inputChanges.push_back(w);
            }
            Trace(5, "USBLink: Digital input change: 0x%02x", w);
        }
        for (int ch = 0; ch < 4; ++ch) {
            int v = int(r.analog[ch]) - 7;
            if (v < 0)
                v = 0;
            // A raw 7 or less is 0, and the rest is stretched by 1.275: 107 gives 127 and 207
            // gives 255. Anything higher is capped.
            v = v * 1275 / 1000; // exact for every raw byte
            if (v > 255)
                v = 255;
            m_analogInputs[ch] = v;
        }
        // Used when the controller has ended a movement by itself: what is still buffered no
        // longer fits its position. The buffers are cleared, and the motion groups are reset
        // later, because this thread may not hold the motion lock here.
        auto clearAndResync = [&] {
            SendClearBuffer('M');
            SendClearBuffer('M');
            std::lock_guard pending(m_pendingMutex);
            m_pending.resetGroups = true;
        };
        switch (r.command) {
        case kMonitorHoming: {
            static const char *const texts[3] = {
                "Found home switch and index pulse. Axis bitmap: 0x%02x. Encoder: %d.", nullptr,
                "Found home switch. Axis bitmap: 0x%02x. Encoder: %d."};
            const uint8_t executed = m_lastExecutedId;
            // The reply belongs to the record whose request was executed last, and at most one
            // record is served.
            for (int which : {2, 1, 0}) {
                SearchRecord &rec = m_search[which];
                if (rec.requestId != executed)
                    continue;
                // Stored for the codes that mean not found as well, so a waiting caller sees an
                // end of the search and not INT_MAX for ever. Only a real position clears the
                // buffers.
                rec.foundEncoder = r.result;
                if (r.result != kNotFound && r.result != kEndOfMovement && r.result != kNotFoundAtEnd) {
                    clearAndResync();
                    if (c)
                        c->maxReadSkip = 10;
                    RequestVersion();
                    if (which == 1)
                        Trace(4, "Found index pulse. Axis bitmap: 0x%02x. Encoder: %d (0x%08x).",
                              rec.axisMask.load(), r.result, unsigned(r.result));
                    else
                        Trace(4, texts[which], rec.axisMask.load(), r.result);
                }
                break;
            }
            break;
        }
        case kInputMonitoring:
            Trace(4, "Stop on digital input change. Result code: 0x%08x", unsigned(r.result));
            if (r.result == kEndOfMovement) {
                Trace(4, "End of movement. Result code: 0x%08x", unsigned(r.result));
                clearAndResync();
                RequestVersion();
                if (c)
                    c->maxReadSkip = 10;
                // The movement has ended, so the latches are reset together and the next stop-over
                // starts without old triggers.
                for (auto &l : m_stopoverLatch)
                    l = 0;
            }
            break;
        case kGetPwm:
            m_pwmReply = r.result;
            // A value other than 0 tells ProcessThermicReply that a PWM reply is waiting, and also
            // which request it answers.
            m_cameGetPwmId = m_lastExecutedId.load();
            break;
        case kReadLong:
            if (r.cmdId != 0) {
                for (int slot = 0; slot < 4; ++slot) {
                    if (m_readSlots[slot].requestId == m_lastExecutedId) {
                        m_readSlots[slot].value = r.result;
                        if (slot == 0) {
                            // Slot 0 holds the homed mask in its low 16 bits. It goes through the
                            // pending record because the motion object may only be changed under
                            // its own lock.
                            std::lock_guard pending(m_pendingMutex);
                            m_pending.homedMaskValid = true;
                            m_pending.homedMask = uint16_t(r.result & 0xFFFF);
                        }
                        break;
                    }
                }
            }
            break;
        case kStop:
            if (r.result == kEndOfMovement) {
                m_stopResult = r.result;
                clearAndResync();
                if (c)
                    c->maxReadSkip = 10;
                Trace(4, "Stop. Axis bitmap: 0x%02x. Encoder: %d.", m_search[1].axisMask.load(),
                      m_stopResult.load());
            } else if (c) {
                // The stop is still running: reading more often shows its end sooner.
                c->maxReadSkip = 2;
            }
            break;
        case kGetVersion:
            m_firmwareVersion = r.result;
            break;
        case kGetAnalogOutput:
            m_analogOutputsReply = r.result;
            // One output sits in each half of the result, and the shift undoes the scaling of
            // SetAnalogOutput.
            m_analogOutputs[0] = int32_t((uint32_t(r.result) & 0xFFFF) >> 4);
            m_analogOutputs[1] = int32_t((uint32_t(r.result) >> 16) >> 4);
            break;
        case kGetDigitalOutput:
            m_digitalOutputsReply = r.result;
            outputsReply = true;
            break;
        default:
            break;
        }
    }
    // Done after the queue lock is released, so that the image lock is never requested inside it.
    if (outputsReply) {
        std::lock_guard lock(STATE().imageMutex);
        STATE().outputs.states = uint32_t(r.result);
    }
    if (r.tp)
        Trace(5, "TP character from controller: 0x%02x", r.tp);
    Trace(4, "%s", FormatReply(r, m_digitalInputs).c_str());
    (void)sentId;
}

void UsbLink::OnLineChecks(const Reply &r, uint8_t sentId, CycleState &c)
{
    if (!LinkOnLine())
        return;
    // The status number is 1 for an empty buffer and 4 to 11 for a thermal overload of axis 1 to
    // 8, so 6 names axis 3. After a buffer clear an empty buffer is expected and not reported.
    const int number = r.StatusNumber();
    if (number == 1 && r.command != kClearBuffer) {
        m_bufferEmpty = 1;
        Trace(2,
              "Controller communication buffer is empty. To ID: %d From ID: %d Prev. from ID: %d  "
              "Delay(ms): %d Buffers: %d\n",
              sentId, r.id, m_previousReplyId.load(), int(c.commDelay), c.buffers);
    }
    CycleState::View &v = c.view;
    if (v.controlMask != 0) {
        for (int n = 0; n < 8; ++n) {
            if (!((v.impactCheck >> n) & 1))
                continue;
            // Only logged: a jump of more than 100 between two replies on an axis whose impact
            // checking is on.
            const long change = long(r.axes[n].posError) - long(m_previousAxisData[n].posError);
            if (std::labs(change) > 100)
                Trace(2, "Position error change: %ld  more than 100. Axis: %ld", change, long(n + 1));
        }
    }
    bool warningLight = false;
    int overloadAxis = 0;
    // The mask in the view is cleared on the first report, so that repeats are not logged again
    // while it stays 0.
    if (number >= 4 && number <= 11 && v.controlMask != 0) {
        v.controlMask = 0;
        overloadAxis = number - 3;
        Trace(1, "VTL-MAX thermic overload. Axis: %d", overloadAxis);
    }
    bool controlOff = overloadAxis != 0;
    if (r.Emergency() || r.ControlOffByController()) {
        // Whether control was on before decides on the message and the warning light: a lasting
        // emergency stop should not repeat them in each cycle.
        const uint16_t remembered = v.controlMask;
        v.controlMask = 0;
        controlOff = true;
        warningLight = remembered != 0 && m_settings.warningLightOutput > 0;
        if (remembered != 0)
            Trace(3, "*** Control Off from VTL-MAX");
    }
    // Chooses how many unanswered packets Pace aims at. At rest a depth above 50 is cut to 50;
    // otherwise jogging, an active pendant and normal running each have their own setting, tested
    // in this order.
    if (!v.moving && STATE().homingActive == 0 && v.buffers > 50)
        v.buffers = 50;
    else if (v.jogging)
        v.buffers = m_settings.manualBuffers;
    else if (bridge::PendantActive())
        v.buffers = m_settings.tpBuffers;
    else
        v.buffers = m_settings.buffers;
    c.buffers = v.buffers;
    c.jogging = v.jogging;
    c.commDelay = v.commDelay;
    {
        std::lock_guard lock(m_pendingMutex);
        // Joined with what is already recorded: an earlier switch-off may not have been applied
        // yet and must not be overwritten by a good reply.
        m_pending.controlOff = m_pending.controlOff || controlOff;
        if (overloadAxis)
            m_pending.overloadAxis = int16_t(overloadAxis);
        m_pending.buffers = v.buffers;
    }
    {
        std::unique_lock<std::recursive_mutex> lock;
        // If another thread holds the lock, the record stays and the next cycle applies it.
        if (TryMotion(lock))
            ApplyPendingLocked();
    }
    if (warningLight) {
        uint32_t word = 0;
        {
            std::lock_guard lock(STATE().imageMutex);
            const int output = m_settings.warningLightOutput - 1;
            // Outputs count from 1, so output 3 is bit 2. The bit is cleared in the shared image,
            // and the whole word is sent because the command sets all outputs together.
            if (output < 32)
                STATE().outputs.states &= ~(1u << output);
            word = STATE().outputs.states;
        }
        SetDigitalOutputs(word);
    }
}

void UsbLink::Pace(const Reply &r, const Packet &sent, int depth, CycleState &c)
{
    // depth is the number of packets sent since the one this reply answers. It is compared with
    // the wanted number of buffers to decide between filling up and holding the pace.
    Trace(5, "iBufferDeep: %d  motion.m_iBuffers: %d\n", depth, c.buffers);
    Packet head;
    const bool headClear = PeekPacket(head) && head.command == kClearBuffer;
    if (headClear || sent.command == kClearBuffer || r.command == kClearBuffer) {
        c.waitTime = 1;
        if (c.maxReadSkip < 10)
            c.maxReadSkip = 10;
        c.readSkip = c.maxReadSkip;
        if (r.command == kClearBuffer)
            RequestVersion();
    } else if (depth < c.buffers) {
        // With 20 buffers, 14 unanswered packets and a ceiling of 10, the next 6 cycles only
        // write, which brings the stock up to 20.
        if (c.readSkip <= 0)
            c.readSkip = std::min(c.buffers - depth, c.maxReadSkip);
        c.waitTime = 1;
        if (m_threadPriority != 15)
            m_threadPriority = 15;
        Trace(4, "Wait Time: %d\n", c.waitTime);
        SleepMs(c.waitTime);
    } else {
        c.readSkip = 0;
        // Half of the period is slept here and the other half after the next write, so a period of
        // 12 ms gives 6 and 6. With too many packets outstanding 2 ms are added to each part, and
        // the stock shrinks.
        c.waitTime = c.period / 2;
        if ((!c.jogging || bridge::PendantActive()) && depth > c.buffers)
            c.waitTime += c.period / 6;
        Trace(4, "Wait Time: %d\n", c.waitTime);
        SleepMs(c.waitTime);
        if (c.waitTime > 1 && m_threadPriority != 2)
            m_threadPriority = 2;
    }

    // Thermal protection.
    DriverConfig &config = CONFIG();
    DriverState &state = STATE();
    // Before the driver is initialised and during homing the thermal protection neither evaluates
    // a reply nor sends a request.
    if (config.initialised != 1 || state.homingActive != 0)
        return;
    // Runs on the view: an overload found while another thread holds the
    // motion lock switches the controller off at once and reaches the motion
    // object as soon as the lock is free.
    const int overload = ProcessThermicReply(m_settings, c.view.controlMask, c.view.gripperEngaged);
    if (overload) {
        c.view.controlMask = 0;
        {
            std::lock_guard lock(m_pendingMutex);
            m_pending.controlOff = true;
            m_pending.overloadAxis = int16_t(overload);
        }
        std::unique_lock<std::recursive_mutex> lock;
        if (TryMotion(lock))
            ApplyPendingLocked();
    }
    if (state.closing == 0 && state.stopInProgress == 0 && ThermicRequestDue(m_settings))
        AddThermicRequest(m_settings, m_lastSetPoints);
}

void UsbLink::TickTail(CycleState &c)
{
    Trace(4, "ReadSkip: %d\n", c.readSkip);
    // Marked as owed before the lock is tried. If that fails, the next cycle finds the mark and
    // runs the tick, or counts it as skipped.
    c.tickOwed = true;
    std::unique_lock<std::recursive_mutex> lock;
    if (!TryMotion(lock))
        return; // owed: the next cycle runs it before it builds its packet
    ApplyPendingLocked();
    RunTickLocked(c);
}

void UsbLink::RunTickLocked(CycleState &c)
{
    c.tickOwed = false;
    // A result other than 0 is an error code for the motion object, and the gripper sequence below
    // is left out for this tick.
    if (const uint16_t result = bridge::ProcessMotionTick()) {
        motion.m_sMotionError = int16_t(result);
        return;
    }
    if (motion.m_byStatusA == MOVE_GRIPPER_WAIT) {
        // Lets the packets already sent be played out, plus ten ticks: with 30 sent and 18
        // answered the count is 12 + 10 = 22.
        c.endMotCounter = IdDistance(c.lastSentId, m_lastReplyId) + 10;
        motion.SetStatusA(MOVE_STOP2);
        Trace(4, "motion.SetStatusA( MOVE_STOP2 ), iEndMotCounter: %d\n", c.endMotCounter);
    } else if (motion.m_byStatusA == MOVE_STOP2) {
        if (c.endMotCounter > 0) {
            --c.endMotCounter;
            // Only a servo gripper has an axis to switch off; without one the
            // slot would name the base axis.
            if (c.endMotCounter < 10 && m_settings.gripperType == 2 && m_settings.gripperAxis >= 0) {
                // In the last ten ticks the outstanding packets have had their time, so the
                // gripper axis is switched off. The request is repeated on each of these ticks.
                SendControl(m_settings.gripperAxis, 0);
                motion.m_iGripperEngaged = 0;
            }
        }
        if (c.endMotCounter == 0) {
            motion.SetStatusA(MOVE_STOP);
            Trace(4, "motion.SetStatusA( MOVE_STOP )");
        }
    }
}

// --- Thermal protection ------------------------------------------------------

bool UsbLink::ThermicRequestDue(const LinkSettings &s) const
{
    const int n = m_thermicNextAxis;
    const uint8_t id = m_lastQueuedId;
    // Older firmware, or an axis of the pair with the force flag, gets a request on every second
    // identifier. Otherwise every third is enough, and none is made while a stop-over latch tested
    // here is set.
    if (m_firmwareVersion < 61)
        return id % 2 == 1;
    const bool forced = s.axes[n].forcePc == 1 || (n + 1 < 8 && s.axes[n + 1].forcePc == 1);
    if (forced)
        return id % 2 == 1;
    return id % 3 == 1 && m_stopoverLatch[n] == 0 && (n + 1 >= 16 || m_stopoverLatch[n + 1] == 0);
}

void UsbLink::AddThermicRequest(const LinkSettings &, const int32_t setPoints[8])
{
    const uint8_t n = m_thermicNextAxis;
    RequestPwmPair(n, uint8_t(n + 1), setPoints);
    size_t size = 0;
    {
        std::lock_guard lock(m_thermicMutex);
        // The identifier of the request just queued; the reply names it, and the axis pair is
        // found again through it.
        m_thermicRequests.push_back({m_lastQueuedId.load(), n});
        while (m_thermicRequests.size() > kMaxThermicRequests)
            m_thermicRequests.pop_front();
        size = m_thermicRequests.size();
    }
    Trace(5, "Thermic list size: %d Added ID: %d  Axis: %d", int(size), m_lastQueuedId.load(), n + 1);
    // Steps through the axes in pairs and returns to 0 after the last: 0, 2, 4, 6, 0.
    m_thermicNextAxis = uint8_t(n + 2 >= 8 ? 0 : n + 2);
}

int UsbLink::ProcessThermicReply(const LinkSettings &s, uint16_t controlMask, int gripperEngaged)
{
    const uint16_t came = m_cameGetPwmId;
    // No PWM reply has come since the last evaluation.
    if (came == 0)
        return 0;
    ThermicRequest entry{};
    {
        std::lock_guard lock(m_thermicMutex);
        auto it = std::find_if(m_thermicRequests.begin(), m_thermicRequests.end(),
                               [&](const ThermicRequest &r) { return r.messageId == came; });
        if (it == m_thermicRequests.end())
            return 0;
        entry = *it;
        // Older requests are removed together with the matched one: their replies were not seen,
        // and later replies no longer refer to them.
        m_thermicRequests.erase(m_thermicRequests.begin(), std::next(it));
    }
    // With control off both axes count as unloaded, so their integrals can die away. Otherwise the
    // low 16 bits belong to the first axis and the high ones to the second.
    int p[2] = {1300, 1300};
    if (controlMask != 0) {
        p[0] = int(uint32_t(m_pwmReply.load()) & 0xFFFF);
        p[1] = int(uint32_t(m_pwmReply.load()) >> 16);
    }
    const int axes[2] = {entry.axis, entry.axis + 1};
    // An axis whose type has the bit of value 2 counts as unloaded while the gripper is not
    // engaged or reports an impact.
    for (int i = 0; i < 2; ++i)
        if (axes[i] < 8 && (s.axes[axes[i]].axisType & 2) && (gripperEngaged == 0 || IsGripperImpact() == 1))
            p[i] = 1300;
    Trace(5,
          "ThermCameMesID: % d  ThermCurAxis_1: %d  ThermPWMAxis_1: %d  ThermCurAxis_2: %d  "
          "ThermPWMAxis_2: %d",
          came, axes[0] + 1, p[0], axes[1] + 1, p[1]);
    int overload = 0;
    for (int i = 0; i < 2; ++i) {
        const int a = axes[i];
        if (a >= 8)
            continue;
        const LinkSettings::Axis &ax = s.axes[a];
        const int32_t e = m_encoders[a];
        ThermicSample &R = m_thermicPwm[a];
        auto record = [&] {
            R.messageId = came;
            R.pwm = p[i];
            R.encoder = e;
        };
        // From firmware 61 on the PC computes the integral only where it is forced to. The sample
        // is still kept up to date, so that a later change of the setting starts from a recent
        // value.
        if (m_firmwareVersion >= 61 && ax.forcePc == 0) {
            record();
            continue;
        }
        if (R.messageId == 0xFFFF) {
            Trace(5, "m_ThermicAxisPWM[usThermAxisNumbers[i]].usCameGetPWMMessID == USHRT_MAX");
            // The first sample of an axis has no predecessor to form a difference with, so it is
            // only stored.
            record();
            continue;
        }
        // The packets between the two samples: from 250 to 5 the difference is -245, and adding
        // 255 gives 10.
        int deltaIds = int(came) - int(R.messageId & 0xFF);
        if (deltaIds < 0)
            deltaIds += 255;
        // Exactly one identifier cycle between the samples reads as 0: it is
        // 255 packets, never a division by zero.
        if (deltaIds == 0)
            deltaIds = 255;
        const double g = ax.gain;
        // A gain of practically zero switches the calculation off for this axis.
        if (std::fabs(g) < 0.001) {
            record();
            continue;
        }
        const double cFree = ax.freeRun;
        const double speedStep = std::fabs(double(e - R.encoder) / deltaIds);
        const double now = std::abs(p[i] - 1300);
        const double prev = std::abs(R.pwm - 1300);
        double integral = m_thermicIntegral[a];
        // The load is the distance of the PWM from 1300 less what free running at this speed
        // needs, and never below 0. A PWM of 1500, a factor of 2 and 30 encoder counts per packet
        // give 200 - 60 = 140. With an integral of 100 and a gain of 0.9 the new integral is 216.
        double item = std::max(0.0, now - cFree * speedStep);
        integral = (integral + item) * g;
        if (deltaIds >= 2) {
            const double pwmStep = std::fabs(now - prev) / deltaIds;
            Trace(5, "1_ThermCurAxis: %d  ThermicIntegral: %f  DeltaIDs_1: %d  PWMstep: %f  dSpeedEncStep: %f",
                  a + 1, integral, deltaIds, pwmStep, speedStep);
            // Requests come only every few packets, so the ones in between are estimated. From a
            // load of 100 to 200 over 4 packets the steps are 125, 150 and 175; with the item
            // above the gain is applied 4 times, once per packet.
            for (int j = 1; j < deltaIds; ++j) {
                item = std::max(0.0, j * pwmStep + prev - cFree * speedStep);
                integral = std::fabs((integral + item) * g);
            }
        }
        m_thermicIntegral[a] = integral;
        // Stored only now, because the calculation above needed the previous sample.
        record();
        Trace(5, "2_ThermCurAxis: %d  ThermicIntegral: %f IntegralItem: %f PrevIntegralItem %f", a + 1,
              integral, now, prev);
        if (m_thermicIntegralMax[a] < integral) {
            m_thermicIntegralMax[a] = integral;
            Trace(5, "3_ThermCurAxis: %d  Thermic integral local maximum: %f (%f%% from MaxIntegral parameter: %d)",
                  a + 1, integral, ax.maxIntegral ? integral / ax.maxIntegral * 100 : 0.0, ax.maxIntegral);
        }
        // Switches control off for the first axis that reaches its limit. The local mask is
        // cleared, so the second axis of the pair does not send the command again; the caller
        // passes the axis, counted from 1, to the motion object.
        if (ax.maxIntegral <= integral && controlMask != 0 && !overload) {
            SendControl('&', 0);
            controlMask = 0;
            overload = a + 1;
            Trace(1, "Thermic overload. Axis: %d", a + 1);
        }
    }
    // Marks the reply as used; otherwise the next cycle would look for its request again.
    m_cameGetPwmId = 0;
    return overload;
}

void UsbLink::DumpThermicRequests()
{
    Trace(5, "m_ThermicRequestInfoList dump.");
    std::lock_guard lock(m_thermicMutex);
    int counter = 1;
    for (const ThermicRequest &r : m_thermicRequests)
        Trace(5, "Counter: %d  MessageID: %d  Axis: %d", counter++, r.messageId, r.axis);
}

} // namespace driver::usb
