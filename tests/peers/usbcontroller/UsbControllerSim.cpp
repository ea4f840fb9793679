/*
 * Simulates a motion controller behind the driver's USB device interface. A SimDevice passes the
 * driver's calls on to a shared UsbControllerSim: DeviceWrite decodes a packet and buffers it,
 * ConsumeDue takes packets out at the tick rate, and Consume runs the command, moves the axes and
 * queues answers. DeviceRead then packs one queued answer with the current axis and input state
 * into a 60-byte reply. Test and driver threads share the state under m_mutex; helpers such as
 * ConsumeDue, Consume, MoveAxis, Answer and BuildReply do not lock and expect the caller to hold
 * it.
 */
#include "UsbControllerSim.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace usbsim {
namespace du = driver::usb;

namespace {

// The controller's side of the wire, written from the record layouts alone
// (little-endian, no gaps), so that a fault in the driver's codec shows as
// a wrong command here instead of being mirrored.
uint32_t Le(const uint8_t *b, int bytes)
{
    // Starts from the highest byte: {0x34, 0x12} read as two bytes gives 0x12, then 0x1234.
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[i];
    return v;
}

void PutLe(uint8_t *b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[i] = uint8_t(v >> (8 * i));
}

// Command packet: 44 bytes, or 56 when bit 1 of byte 1 marks the long form.
bool ReadCommand(const uint8_t *data, size_t size, Packet &p)
{
    // The size is tested before byte 1 is read. Only the exact length for the form is accepted,
    // and p stays untouched otherwise.
    const bool longForm = size >= 2 && (data[1] & 2) != 0;
    if (size != (longForm ? 56u : 44u))
        return false;
    p = Packet();
    p.id = data[0];
    p.status = data[1];
    p.tp = data[2];
    p.serial = data[3];
    p.command = data[4];
    p.ax = data[5];
    p.arg1 = uint16_t(Le(data + 6, 2));
    p.arg2 = int32_t(Le(data + 8, 4));
    // Eight 32-bit values follow the 12-byte head, so the last one ends at 12 + 32 = 44, where the
    // long form's 12 extra bytes begin.
    for (int n = 0; n < 8; ++n)
        p.values[n] = int32_t(Le(data + 12 + 4 * n, 4));
    if (longForm)
        std::copy(data + 44, data + 56, p.longTail);
    return true;
}

// Reply: 60 bytes; each axis record is a 24-bit encoder and an int16 error.
void WriteReply(const Reply &r, uint8_t *out)
{
    std::fill(out, out + 60, uint8_t(0));
    out[0] = r.id;
    out[1] = r.command;
    out[2] = r.cmdId;
    out[3] = r.status;
    out[4] = r.tp;
    PutLe(out + 6, r.inputs, 2);
    for (int i = 0; i < 4; ++i)
        out[8 + i] = r.analog[i];
    PutLe(out + 12, uint32_t(r.result), 4);
    PutLe(out + 16, r.axisBits, 4);
    for (int n = 0; n < 8; ++n) {
        // Axis records are 5 bytes apart from offset 20: axis 2 has its encoder at 30 to 32 and
        // its error at 33 and 34, and axis 7 ends the packet at 60.
        PutLe(out + 20 + 5 * n, uint32_t(r.axes[n].encoder) & 0xFFFFFFu, 3);
        PutLe(out + 23 + 5 * n, uint16_t(r.axes[n].posError), 2);
    }
}

// The driver's handle on the simulator. It shares ownership, so the simulator outlives each device
// made for it, and it holds only its own open and cancelled flags.
class SimDevice final : public du::UsbDevice
{
public:
    explicit SimDevice(std::shared_ptr<UsbControllerSim> sim)
        : m_sim(std::move(sim))
    {}
    ~SimDevice() override { Close(); }
    bool Open(const std::string &path, int &error) override
    {
        // Reopening closes first, so the simulator sees a close before the next open.
        Close();
        m_open = m_sim->DeviceOpen(path, error);
        return m_open;
    }
    void Close() override
    {
        if (m_open)
            m_sim->DeviceClose();
        m_open = false;
    }
    bool IsOpen() const override { return m_open; }
    long Write(const uint8_t *data, size_t size, int &error) override
    {
        return m_sim->DeviceWrite(data, size, error, m_cancelled);
    }
    long Read(uint8_t *data, size_t size, int &error) override
    {
        if (m_cancelled) {
            error = ECANCELED;
            return -1;
        }
        return m_sim->DeviceRead(data, size, error);
    }
    void Cancel() override
    {
        // The flag is set before DeviceCancel wakes the waiting writers, which check it on waking.
        // Nothing resets it: after a cancel this device keeps failing with ECANCELED, and a new
        // one is needed.
        m_cancelled = true;
        m_sim->DeviceCancel();
    }

private:
    std::shared_ptr<UsbControllerSim> m_sim;
    bool m_open = false;
    std::atomic<bool> m_cancelled{false};
};

// Keeps the low 24 bits and extends their sign, as a 24-bit counter wraps: 8388607 stays as it is,
// 8388608 becomes -8388608.
int32_t Wrap24(int32_t v)
{
    uint32_t u = uint32_t(v) & 0xFFFFFFu;
    if (u & 0x800000u)
        u |= 0xFF000000u;
    return int32_t(u);
}

} // namespace

UsbControllerSim::UsbControllerSim(Options options)
    : m_options(options)
    , m_lastTick(std::chrono::steady_clock::now())
{}

std::shared_ptr<UsbControllerSim> UsbControllerSim::Create(Options options)
{
    return std::shared_ptr<UsbControllerSim>(new UsbControllerSim(options));
}

std::unique_ptr<du::UsbDevice> UsbControllerSim::MakeDevice()
{
    return std::make_unique<SimDevice>(shared_from_this());
}

du::UsbDeviceFactory UsbControllerSim::Factory()
{
    // The factory holds a weak reference, so keeping it does not keep the simulator alive; once
    // the simulator is gone it makes the real character device. shared_from_this needs an object
    // already owned by a shared_ptr, which Create provides.
    std::weak_ptr<UsbControllerSim> weak = shared_from_this();
    return [weak]() -> std::unique_ptr<du::UsbDevice> {
        auto sim = weak.lock();
        if (!sim)
            return du::MakeCharacterDevice();
        return sim->MakeDevice();
    };
}

void UsbControllerSim::SetDevicePaths(std::set<std::string> paths)
{
    std::lock_guard lock(m_mutex);
    m_paths = std::move(paths);
}

void UsbControllerSim::SetupAxis(int axis, const AxisSetup &setup)
{
    std::lock_guard lock(m_mutex);
    m_axes[axis].setup = setup;
}

void UsbControllerSim::SetPosition(int axis, int32_t position)
{
    std::lock_guard lock(m_mutex);
    // Position and set-point change together, so placing an axis by hand leaves no position error.
    m_axes[axis].position = m_axes[axis].setPoint = position;
}

void UsbControllerSim::SetPendantKey(uint8_t key)
{
    std::lock_guard lock(m_mutex);
    m_pendantKey = key;
}

void UsbControllerSim::SetInputs(uint16_t activeHigh)
{
    std::lock_guard lock(m_mutex);
    m_inputs = activeHigh;
    // The watch is answered once, when all the masked inputs stand at the watched level. With mask
    // 0x0005 and level 0xFFFF, inputs 0 and 2 must both be on. The answer carries the identifier
    // of the packet that armed the watch.
    if (m_inputWatch && ((m_inputs ^ m_inputWatchLevel) & m_inputWatchMask) == 0) {
        m_inputWatch = false;
        Answer('L', m_inputWatchId, du::kEndOfMovement);
    }
}

void UsbControllerSim::SetAnalogInput(int channel, uint8_t raw)
{
    std::lock_guard lock(m_mutex);
    m_analog[channel] = raw;
}

void UsbControllerSim::SetEmergency(bool on)
{
    std::lock_guard lock(m_mutex);
    m_emergency = on;
}

void UsbControllerSim::SetControlOffByController(bool on)
{
    std::lock_guard lock(m_mutex);
    m_controlOff = on;
}

void UsbControllerSim::SetStatusNumber(int number)
{
    std::lock_guard lock(m_mutex);
    m_statusNumber = number;
}

void UsbControllerSim::SetLongVariable(int index, int32_t value)
{
    std::lock_guard lock(m_mutex);
    m_longs[index] = value;
}

void UsbControllerSim::SetNoReply(bool on)
{
    std::lock_guard lock(m_mutex);
    m_noReply = on;
}

void UsbControllerSim::SetWrongIds(bool on)
{
    std::lock_guard lock(m_mutex);
    m_wrongIds = on;
    // Replies keep the identifier consumed last at this moment, however many packets follow.
    m_frozenId = m_lastConsumedId;
}

void UsbControllerSim::Disappear()
{
    std::lock_guard lock(m_mutex);
    m_gone = true;
}

void UsbControllerSim::Reappear()
{
    std::lock_guard lock(m_mutex);
    m_gone = false;
}

void UsbControllerSim::FailNextWrite()
{
    std::lock_guard lock(m_mutex);
    m_failNextWrite = true;
}

void UsbControllerSim::SetWritesBlock(bool on)
{
    std::lock_guard lock(m_mutex);
    m_writesBlock = on;
    m_changed.notify_all();
}

int UsbControllerSim::BlockedWrites()
{
    std::lock_guard lock(m_mutex);
    return m_blockedWrites;
}

void UsbControllerSim::DeviceCancel()
{
    // Taking m_mutex before notifying closes a gap: a writer that has just found itself not
    // cancelled still holds the mutex until it waits, so the wake-up cannot fall between its check
    // and its wait.
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

std::vector<Packet> UsbControllerSim::Received()
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

Packet UsbControllerSim::LastFailed()
{
    std::lock_guard lock(m_mutex);
    return m_lastFailed;
}

std::vector<Packet> UsbControllerSim::ReceivedWith(uint8_t command)
{
    std::lock_guard lock(m_mutex);
    std::vector<Packet> out;
    for (const Packet &p : m_received)
        if (p.command == command)
            out.push_back(p);
    return out;
}

size_t UsbControllerSim::ReceivedCount()
{
    std::lock_guard lock(m_mutex);
    return m_received.size();
}

std::vector<std::vector<uint8_t>> UsbControllerSim::RawPackets()
{
    std::lock_guard lock(m_mutex);
    return m_raw;
}

std::vector<uint8_t> UsbControllerSim::PendantBytes()
{
    std::lock_guard lock(m_mutex);
    return m_pendantBytes;
}

void UsbControllerSim::ClearPendantBytes()
{
    std::lock_guard lock(m_mutex);
    m_pendantBytes.clear();
}

std::vector<std::string> UsbControllerSim::OpenedPaths()
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

int32_t UsbControllerSim::Position(int axis)
{
    std::lock_guard lock(m_mutex);
    return m_axes[axis].position;
}

uint8_t UsbControllerSim::ControlMask()
{
    std::lock_guard lock(m_mutex);
    uint8_t m = 0;
    for (int n = 0; n < 8; ++n)
        if (m_axes[n].control)
            m = uint8_t(m | (1u << n));
    return m;
}

uint8_t UsbControllerSim::ModeOf(int axis)
{
    std::lock_guard lock(m_mutex);
    return m_axes[axis].mode;
}

int32_t UsbControllerSim::Pwm(int axis)
{
    std::lock_guard lock(m_mutex);
    return PwmOf(axis);
}

int32_t UsbControllerSim::LongVariable(int index)
{
    std::lock_guard lock(m_mutex);
    return m_longs[index];
}

uint32_t UsbControllerSim::Outputs()
{
    std::lock_guard lock(m_mutex);
    return m_outputs;
}

int32_t UsbControllerSim::AxisParameter(int axis, int subCode)
{
    std::lock_guard lock(m_mutex);
    return m_axes[axis].params[subCode];
}

double UsbControllerSim::Temperature(int axis)
{
    std::lock_guard lock(m_mutex);
    return m_axes[axis].temperature;
}

int UsbControllerSim::OpenCount()
{
    std::lock_guard lock(m_mutex);
    return m_openCount;
}

size_t UsbControllerSim::RepliesSent()
{
    std::lock_guard lock(m_mutex);
    return m_repliesSent;
}

bool UsbControllerSim::WaitUntil(const std::function<bool(UsbControllerSim &)> &pred, int ms)
{
    std::unique_lock lock(m_mutex);
    // pred runs with m_mutex held. It is tested again when a device opens, writes, reads or is
    // cancelled, or when write blocking changes; other setters do not notify, so their effect may
    // be seen only at the time-out, when pred is tested a last time.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(*this); });
}

bool UsbControllerSim::DeviceOpen(const std::string &path, int &error)
{
    std::lock_guard lock(m_mutex);
    // Refused attempts are recorded too. An empty path set accepts every path.
    m_opened.push_back(path);
    if (m_gone || (!m_paths.empty() && !m_paths.count(path))) {
        error = ENOENT;
        return false;
    }
    m_open = true;
    ++m_openCount;
    m_changed.notify_all();
    return true;
}

void UsbControllerSim::DeviceClose()
{
    std::lock_guard lock(m_mutex);
    m_open = false;
}

long UsbControllerSim::DeviceWrite(const uint8_t *data, size_t size, int &error,
                                   const std::atomic<bool> &cancelled)
{
    std::unique_lock lock(m_mutex);
    if (m_writesBlock && !cancelled) {
        // The count goes up and is announced before the wait, so a test can wait until a writer is
        // really blocked. The wait releases m_mutex, which lets the test unblock or cancel it.
        ++m_blockedWrites;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_writesBlock || cancelled; });
        --m_blockedWrites;
    }
    if (cancelled) {
        error = ECANCELED;
        return -1;
    }
    Packet p;
    // Decoded before the failure check so that LastFailed can show the packet that was lost; for
    // an undecodable one it is a default Packet.
    const bool decoded = ReadCommand(data, size, p);
    if (m_gone || m_failNextWrite) {
        m_failNextWrite = false;
        m_lastFailed = p;
        error = ENODEV;
        return -1;
    }
    if (!decoded) {
        error = EINVAL;
        return -1;
    }
    // The cap bounds the memory of long runs. Both records grow together, so equal indexes mean
    // the same packet, and packets past the cap are still carried out.
    if (m_received.size() < 200000) {
        m_received.push_back(p);
        m_raw.emplace_back(data, data + size);
    }
    if (p.tp)
        m_pendantBytes.push_back(p.tp);
    if (p.command == du::kClearBuffer) {
        // Clearing drops the buffered set-points: the new ones apply at once.
        m_buffer.clear();
        m_buffer.push_back(p);
    } else {
        m_buffer.push_back(p);
    }
    ConsumeDue();
    m_changed.notify_all();
    return long(size);
}

long UsbControllerSim::DeviceRead(uint8_t *data, size_t size, int &error)
{
    std::lock_guard lock(m_mutex);
    if (m_gone) {
        error = ENODEV;
        return -1;
    }
    // Packets whose tick has passed since the last call take effect first, so the reply shows the
    // state as of now.
    ConsumeDue();
    // Zero means that nothing was read, without an error. Packets are still consumed while replies
    // are off, and their answers stay queued.
    if (m_noReply || size < 60)
        return 0;
    Reply r = BuildReply();
    WriteReply(r, data);
    ++m_repliesSent;
    m_changed.notify_all();
    return 60;
}

void UsbControllerSim::ConsumeDue()
{
    const auto now = std::chrono::steady_clock::now();
    // Without a tick the buffer is emptied at once, so a write has taken effect when it returns.
    if (m_options.tickMs <= 0) {
        while (!m_buffer.empty()) {
            const Packet p = m_buffer.front();
            m_buffer.pop_front();
            Consume(p);
        }
        m_lastTick = now;
        return;
    }
    const auto tick = std::chrono::milliseconds(m_options.tickMs);
    while (now - m_lastTick >= tick) {
        // Advancing by whole ticks keeps the remainder: with a tick of 10 ms and 35 ms gone, three
        // buffered packets are consumed and 5 ms count towards the next.
        m_lastTick += tick;
        if (m_buffer.empty()) {
            // Time spent with an empty buffer is not saved up, or the packets that follow would be
            // consumed in a burst.
            m_lastTick = now;
            if (m_options.reportBufferEmpty)
                m_statusNumber = 1;
            break;
        }
        const Packet p = m_buffer.front();
        m_buffer.pop_front();
        Consume(p);
    }
}

// Answers leave in the order queued, one per read. The command's identifier is stored with each,
// because a reply may go out after later packets were consumed.
void UsbControllerSim::Answer(uint8_t command, uint8_t id, int32_t result)
{
    Reply r;
    r.command = command;
    r.cmdId = id;
    r.result = result;
    m_answers.push_back(r);
}

bool UsbControllerSim::SwitchBit(int n, int32_t position) const
{
    const AxisSetup &s = m_axes[n].setup;
    if (!s.hasSwitch)
        return false;
    const bool on = position >= s.switchLow && position <= s.switchHigh;
    // The switch is on within the range, ends included, and switchOnLevel says which bit value
    // that gives. With range 100 to 200 and on-level 0, position 150 reads false and 250 reads
    // true.
    return on ? s.switchOnLevel != 0 : s.switchOnLevel == 0;
}

bool UsbControllerSim::PulseBetween(int n, int32_t from, int32_t to, int32_t &at) const
{
    const AxisSetup &s = m_axes[n].setup;
    if (s.pulsePeriod <= 0)
        return false;
    const int64_t lo = std::min(from, to), hi = std::max(from, to);
    // The first pulse met when moving from "from" towards "to".
    const int64_t p = s.pulsePeriod;
    // Integer division rounds towards zero, which would pick the wrong pulse below the origin;
    // this rounds down, so -250 over 1000 gives -1.
    auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    if (to >= from) {
        // Going up, k rounds up to the first pulse at or above lo. With origin 300 and period
        // 1000, a move from 0 to 500 gives k = 699 / 1000 = 0 and the pulse at 300.
        int64_t k = floorDiv(lo - s.pulseOrigin + p - 1, p);
        const int64_t x = s.pulseOrigin + k * p;
        if (x >= lo && x <= hi && x != from) {
            at = int32_t(x);
            return true;
        }
    } else {
        // Going down, k rounds down to the last pulse at or below hi: from 2500 to 0 with the same
        // origin and period, k is 2 and the pulse is at 2300.
        int64_t k = floorDiv(hi - s.pulseOrigin, p);
        const int64_t x = s.pulseOrigin + k * p;
        if (x >= lo && x <= hi && x != from) {
            at = int32_t(x);
            return true;
        }
    }
    return false;
}

// 1300 stands for no drive. A fixed value wins, then the torque in mode 'T'; otherwise the
// position error is added within 1290 either way, so the result stays between 10 and 2590. An axis
// 100 short of its set-point gives 1400.
int32_t UsbControllerSim::PwmOf(int n) const
{
    const Axis &a = m_axes[n];
    if (a.setup.fixedPwm)
        return a.setup.fixedPwm;
    if (a.mode == 'T')
        return a.torque;
    if (!a.control)
        return 1300;
    const int32_t err = std::clamp(a.setPoint - a.position, -1290, 1290);
    return 1300 + err;
}

void UsbControllerSim::MoveAxis(int n, int32_t target)
{
    Axis &a = m_axes[n];
    const int32_t before = a.position;
    // The set-point follows every packet even when the axis may not move, so an axis without
    // control shows a growing position error.
    a.setPoint = target;
    if (!a.control || a.mode != 'S')
        return;
    // An axis reaches its target within one packet unless a stop holds it. With stopHigh 1000, a
    // target of 1200 leaves it at 1000 with an error of 200, which counts as an impact if the
    // threshold is below 200.
    int32_t pos = std::clamp(target, a.setup.stopLow, a.setup.stopHigh);
    a.position = pos;
    const int32_t error = target - pos;
    a.impact = a.impactThreshold > 0 && std::abs(error) > a.impactThreshold;
    // Counts the packets in a row that left the position unchanged; Consume uses it to tell that a
    // search has run out of movement.
    a.standStill = before == pos ? a.standStill + 1 : 0;
    if (before != pos && m_search.armed && (m_search.mask & (1u << n)))
        m_search.moved = true;
    if (!m_search.armed || !(m_search.mask & (1u << n)))
        return;
    const bool was = SwitchBit(n, before), now = SwitchBit(n, pos);
    int32_t pulseAt = 0;
    switch (m_search.kind) {
    case 'H':
        // Only a change to the wanted level ends the search, so starting on the switch does not.
        // The position given is the one at the end of this step. Each kind disarms the search
        // before answering, which keeps it to one find.
        if (was != now && int(now) == m_search.level) {
            m_search.armed = false;
            Answer('F', m_search.id, pos);
        }
        break;
    case 'P':
        if (PulseBetween(n, before, pos, pulseAt)) {
            m_search.armed = false;
            Answer('F', m_search.id, pulseAt);
        }
        break;
    case 'G':
        // The pulse counts only where the switch has the wanted level at the pulse itself, not at
        // the end of the step.
        if (PulseBetween(n, before, pos, pulseAt) && int(SwitchBit(n, pulseAt)) == m_search.level) {
            m_search.armed = false;
            Answer('F', m_search.id, pulseAt);
        }
        break;
    default:
        break;
    }
}

// Runs one packet: first its command, then its eight values, which every packet carries whatever
// its command is. The command's own answer is queued before the axes move, so a search that ends
// on the same packet is reported after the answer to its arming.
void UsbControllerSim::Consume(const Packet &p)
{
    m_lastConsumedId = p.id;
    bool answered = true;
    int32_t result = 0;
    switch (p.command) {
    case du::kControl:
        for (int n = 0; n < 8; ++n)
            if (p.ax & (1u << n)) {
                m_axes[n].control = p.arg1 != 0;
                if (p.arg1)
                    m_axes[n].setPoint = m_axes[n].position;
            }
        break;
    case du::kMode:
        for (int n = 0; n < 8; ++n)
            if (p.ax & (1u << n))
                m_axes[n].mode = uint8_t(p.arg1);
        break;
    case du::kSetPosition:
        for (int n = 0; n < 8; ++n)
            if (p.ax & (1u << n)) {
                // Only the lowest axis of the mask is set. The packet's values are applied
                // afterwards, so an axis under control in mode 'S' goes on to the value given
                // there; to stay, it must equal arg2.
                m_axes[n].position = m_axes[n].setPoint = p.arg2;
                break;
            }
        break;
    case du::kSetAxisParameter:
        for (int n = 0; n < 8; ++n)
            if (p.ax & (1u << n)) {
                if (p.arg1 < 32)
                    m_axes[n].params[p.arg1] = p.arg2;
                // Parameter 7 is also the impact threshold; INT_MAX switches the check off, which
                // MoveAxis expects as 0.
                if (p.arg1 == 7)
                    m_axes[n].impactThreshold = p.arg2 == INT_MAX ? 0 : p.arg2;
            }
        break;
    case du::kMonitorHoming:
        // Arming replaces any earlier search and is answered at once with kNotFound; the outcome
        // follows later as an 'F' answer with the same identifier.
        m_search = Search{true, p.id, p.ax, char(p.arg1), p.arg2, false};
        result = du::kNotFound;
        break;
    case du::kCancelHomingAndStop:
        if (m_search.armed) {
            m_search.armed = false;
            // The open search gets its final answer first, then the cancel command gets its own
            // after the switch.
            Answer('F', m_search.id, du::kNotFoundAtEnd);
        }
        break;
    case du::kStop:
        result = du::kEndOfMovement;
        break;
    case du::kInputMonitoring:
        if (p.ax) {
            m_inputWatch = true;
            m_inputWatchId = p.id;
            m_inputWatchMask = uint16_t(p.arg2 & 0xFFFF);
            // A non-zero upper half of arg2 watches for the masked inputs being off, zero for
            // their being on. This matches the reply, which sends the inputs inverted.
            m_inputWatchLevel = uint16_t(((p.arg2 >> 16) & 0xFFFF) ? 0 : 0xFFFF);
        } else {
            m_inputWatch = false;
        }
        break;
    case du::kGetPwm: {
        int first = -1, second = -1;
        for (int n = 0; n < 8; ++n) {
            if (!(p.ax & (1u << n)))
                continue;
            if (first < 0)
                first = n;
            else if (second < 0)
                second = n;
        }
        // The two lowest axes of the mask share one result, the lower in the low half: axis 0 at
        // 1400 and axis 2 at 1300 give 1300 * 65536 + 1400. A missing axis counts as 1300.
        const uint32_t lo = first >= 0 ? uint32_t(PwmOf(first)) : 1300u;
        const uint32_t hi = second >= 0 ? uint32_t(PwmOf(second)) : 1300u;
        result = int32_t((hi << 16) | (lo & 0xFFFF));
        break;
    }
    case du::kReadLong:
        result = p.arg1 < 4 ? m_longs[p.arg1] : 0;
        break;
    case du::kWriteLong:
        if (p.arg1 < 4)
            m_longs[p.arg1] = p.arg2;
        break;
    case du::kGetVersion:
        result = m_options.firmwareVersion;
        break;
    case du::kSetDigitalOutput:
        m_outputs = uint32_t(p.arg2);
        break;
    case du::kGetDigitalOutput:
        result = int32_t(m_outputs);
        break;
    case du::kSetAnalogOutput:
        if (p.arg1 < 2)
            m_analogOut[p.arg1] = p.arg2 & 0xFFFF;
        break;
    case du::kGetAnalogOutput:
        result = int32_t((uint32_t(m_analogOut[1]) << 16) | (uint32_t(m_analogOut[0]) & 0xFFFF));
        break;
    case du::kNoOperation:
        // No answer is queued; BuildReply makes up a no-operation reply whenever the queue is
        // empty.
        answered = false;
        break;
    default:
        break;
    }
    if (answered)
        Answer(p.command, p.id, result);
    for (int n = 0; n < 8; ++n) {
        Axis &a = m_axes[n];
        if (a.mode == 'T') {
            // In mode 'T' the value is a torque, and the position stays where it is.
            a.torque = p.values[n];
            continue;
        }
        MoveAxis(n, p.values[n]);
    }
    // A search that ran out of movement ends without a position.
    if (m_search.armed && m_search.moved) {
        bool still = true;
        for (int n = 0; n < 8; ++n)
            if ((m_search.mask & (1u << n)) && m_axes[n].standStill < 3)
                still = false;
        if (still) {
            m_search.armed = false;
            Answer('F', m_search.id, du::kNotFoundAtEnd);
        }
    }
    if (m_options.thermalLimit > 0) {
        for (int n = 0; n < 8; ++n) {
            Axis &a = m_axes[n];
            // Each packet keeps 0.999 of the heat and adds a thousandth of the drive, so a steady
            // drive settles at its distance from 1300: 1800 tends to 500. A limit of 400 is then
            // passed, while a drive of 1600 stays below it.
            a.temperature = a.temperature * 0.999 + std::abs(PwmOf(n) - 1300) / 1000.0;
            if (a.temperature > m_options.thermalLimit && m_statusNumber == 0) {
                // Axis 0 gives status 4 and axis 7 gives 11. The first axis over the limit is
                // kept, as the status must still be 0, and all the axes lose control.
                m_statusNumber = 3 + n + 1;
                for (Axis &b : m_axes)
                    b.control = false;
            }
        }
    }
}

Reply UsbControllerSim::BuildReply()
{
    Reply r;
    if (!m_answers.empty()) {
        r = m_answers.front();
        m_answers.pop_front();
    } else {
        r.command = du::kNoOperation;
        r.cmdId = m_lastConsumedId;
    }
    // r.id names the packet consumed last, whereas cmdId names the command being answered; the two
    // differ when an answer waited in the queue.
    r.id = m_lastConsumedId;
    if (m_wrongIds) {
        // Identifiers that stopped moving: stale ones of an earlier reply.
        r.id = m_frozenId;
        r.cmdId = m_frozenId;
    }
    // The status number fills the upper four bits, so it must stay below 16: number 4 with the
    // emergency gives 0x41.
    r.status = uint8_t((m_emergency ? 1 : 0) | (m_controlOff ? 4 : 0) | (m_statusNumber << 4));
    r.tp = m_pendantKey;
    r.inputs = uint16_t(~m_inputs);
    std::copy(m_analog, m_analog + 4, r.analog);
    uint32_t bits = 0;
    for (int n = 0; n < 8; ++n) {
        const Axis &a = m_axes[n];
        // Four bits per axis: moving or off its set-point, impact, switch, pulse. The switch of
        // axis 2 is therefore bit 10.
        if (a.position != a.setPoint || a.standStill == 0)
            bits |= 1u << (4 * n);
        if (a.impact)
            bits |= 1u << (4 * n + 1);
        if (SwitchBit(n, a.position))
            bits |= 1u << (4 * n + 2);
        int32_t at = 0;
        // PulseBetween does not count a pulse on its starting point, so the window starts one
        // lower: at position 300 with width 2, a pulse from 298 to 302 is seen.
        if (a.setup.pulsePeriod > 0
            && PulseBetween(n, a.position - a.setup.pulseWidth - 1, a.position + a.setup.pulseWidth, at))
            bits |= 1u << (4 * n + 3);
        r.axes[n].encoder = Wrap24(a.position);
        // Limited to what the reply's 16 bits hold, so a large error stays at the limit instead of
        // changing its sign.
        r.axes[n].posError = int16_t(std::clamp(a.setPoint - a.position, -32768, 32767));
    }
    r.axisBits = bits;
    return r;
}

} // namespace usbsim
