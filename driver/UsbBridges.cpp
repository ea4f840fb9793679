// The driver's calls into the USB controller link (every controller type
// other than 100) and into the teach pendant.
#include "driver/UsbBridges.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/TeachPendant.h"
#include "driver/UsbLink.h"
#include "motion/EncoderVector.h"
#include "motion/MotionHost.h"
#include "motion/MotionTick.h"

namespace driver::bridge {
namespace {

using usb::USBLINK;
using usb::UsbLink;

// Forwards each call to the one USB link object and keeps no state of its own, except that
// LastReply first tests linkUp. The link's own functions refuse or accept the packet; the void
// calls here drop that result, so the motion object does not learn of a packet that was not
// queued.
class UsbMotionLink final : public ControllerLink
{
public:
    void ClearOutputQueue() override { USBLINK().ClearOutputQueue(); }
    // The link takes the mode first and the group second, the reverse of this interface. Both are
    // small integers, so the compiler would not report a swap.
    void SendMode(uint8_t group, int mode) override { USBLINK().SendMode(uint8_t(mode), group); }
    void SendControl(uint8_t group, int on) override { USBLINK().SendControl(group, on); }
    void SendStop(uint8_t group) override { USBLINK().SendStop(group); }
    void SendPosition(uint8_t axis, int32_t encoder) override { USBLINK().SendSetPosition(axis, encoder); }
    void ClearBuffer(uint8_t buffer) override { USBLINK().SendClearBuffer(buffer); }
    void SetImpactDetect(uint8_t axis, int32_t counts) override { USBLINK().SetImpactDetect(counts, axis); }
    void RequestOutputs() override { USBLINK().RequestDigitalOutputs(); }
    void WaitReplies(int count) override { USBLINK().WaitReplies(count); }
    void WaitAcknowledged() override { USBLINK().WaitQueueAcknowledged(); }
    void WaitExecuted() override { USBLINK().WaitQueueExecuted(); }
    bool ControllerSwitchedControlOff() override { return USBLINK().IsControlOffByController() != 0; }
    int32_t StopResult() override { return USBLINK().GetStopResult(); }
    bool LastReply(EncoderVector &actual, EncoderVector &posError) override
    {
        // Without a link the output vectors stay untouched, so the caller must test the result
        // before it uses them.
        if (CONFIG().linkUp == 0)
            return false;
        for (uint8_t n = 0; n < 8; ++n) {
            actual.values[n] = USBLINK().GetAxisReplyValue(n);
            posError.values[n] = USBLINK().GetPositionError(n);
        }
        return true;
    }
};

// Switches between the USB link and no controller at every call, so the
// motion object needs no new link when the driver goes on-line or off-line.
class SwitchingLink final : public ControllerLink
{
public:
    // Evaluated anew for each call, so two calls in a row may reach different targets when the
    // link starts or stops between them. The cast gives both arms of the conditional one common
    // reference type.
    ControllerLink &pick() { return UsbLinkActive() ? static_cast<ControllerLink &>(usb) : none; }
    void ClearOutputQueue() override { pick().ClearOutputQueue(); }
    void SendMode(uint8_t g, int m) override { pick().SendMode(g, m); }
    void SendControl(uint8_t g, int on) override { pick().SendControl(g, on); }
    void SendStop(uint8_t g) override { pick().SendStop(g); }
    void SendPosition(uint8_t a, int32_t e) override { pick().SendPosition(a, e); }
    void ClearBuffer(uint8_t b) override { pick().ClearBuffer(b); }
    void SetImpactDetect(uint8_t a, int32_t c) override { pick().SetImpactDetect(a, c); }
    void RequestOutputs() override { pick().RequestOutputs(); }
    void WaitReplies(int n) override { pick().WaitReplies(n); }
    void WaitAcknowledged() override { pick().WaitAcknowledged(); }
    void WaitExecuted() override { pick().WaitExecuted(); }
    bool ControllerSwitchedControlOff() override { return pick().ControllerSwitchedControlOff(); }
    int32_t StopResult() override { return pick().StopResult(); }
    bool LastReply(EncoderVector &a, EncoderVector &e) override { return pick().LastReply(a, e); }

    UsbMotionLink usb;
    NoControllerLink none;
};

// What the motion tick needs from the link and the configuration. The tick runs on the link's
// thread through RunTickLocked, so nothing here may wait for a reply: that same thread would have
// to read it.
class UsbPeers final : public TickPeers
{
public:
    int SetQueuedSetPoints(const EncoderVector &sp) override { return USBLINK().SetQueuedSetPoints(sp.values); }
    // The 0 queues the packet at the back, behind commands that are already waiting.
    void SendSetPoints(const EncoderVector &sp) override { USBLINK().SendSetPoints(sp.values, 0); }
    void ClearOutputQueue() override { USBLINK().ClearOutputQueue(); }
    void SendClearBuffer(uint8_t group) override { USBLINK().SendClearBuffer(group); }
    void SendClearIntegral(uint8_t group) override { USBLINK().SendClearIntegral(group); }
    void SendSetPosition(uint8_t axis, int32_t encoder) override { USBLINK().SendSetPosition(axis, encoder); }
    char LastQueuedCommand() const override { return USBLINK().GetLastQueuedCommand(); }
    char LastReplyCommand() const override { return USBLINK().GetLastReplyCommand(); }
    void SendTorqueIntegralLimits(int divisor) override { CONFIG().SendTorqueIntegralLimits(divisor); }
    int LinkUp() const override { return CONFIG().linkUp; }
    int32_t GripperImpactTicks() const override
    {
        // Gripper counts axes from 1, and 0 means none: 6 reads axes[5]. Any value outside 1 to 8
        // gives 0 instead of an index outside the array.
        const DriverConfig &c = CONFIG();
        return c.Gripper > 0 && c.Gripper <= 8 ? c.axes[c.Gripper - 1].ImpactCondTicks : 0;
    }
    int32_t GripperImpactEncoders() const override
    {
        const DriverConfig &c = CONFIG();
        return c.Gripper > 0 && c.Gripper <= 8 ? c.axes[c.Gripper - 1].ImpactCondEnc : 0;
    }
    // The division is done on integers before the conversion, so the result is in whole
    // milliseconds: 2999 counts give 2.0.
    double CounterToMilliseconds(int64_t counts) const override { return double(counts / 1000); }
};

// The last input word handed to the monitor thread, taken from the link's
// change queue once the monitor has handled it.
std::atomic<uint16_t> g_lastInputWord{0};

} // namespace

// Tells that the link's thread is there to serve the queue, not that the controller answers; for
// that there is linkUp. Type 0 counts as no controller, just like type 100.
bool UsbLinkActive()
{
    const int type = USBLINK().ControllerType();
    return type != 100 && type != 0 && CONFIG().mode == 1 && USBLINK().ThreadRunning();
}

// The returned object lives until the program ends and chooses its target per call, so a caller
// may keep the reference across a start or a close of the link.
ControllerLink &UsbControllerLink()
{
    static SwitchingLink link;
    return link;
}

TickPeers &UsbTickPeers()
{
    // Never destroyed: they are made by the monitor thread's first tick, after
    // the exit handler that stops that thread was registered, so they would
    // be destroyed before it runs.
    static UsbPeers &peers = *new UsbPeers;
    // Unlike UsbControllerLink, the choice is made here and not per call: a reference kept by the
    // caller would go on naming the old peers after the driver goes off-line, so it has to be
    // fetched again for each use.
    static NoTickPeers &none = *new NoTickPeers;
    return UsbLinkActive() ? static_cast<TickPeers &>(peers) : none;
}

// Hands the configured controller type to the link as well, since the type decides whether later
// packets are queued or, for type 100, only reported as done.
void UsbEmptyQueues()
{
    USBLINK().SetControllerType(CONFIG().controllerType);
    USBLINK().ClearOutputQueue();
    USBLINK().ClearPendantQueue();
    USBLINK().ClearSerialQueue();
}

void UsbEmptyOutputQueue() { USBLINK().ClearOutputQueue(); }

// The type must be set before Start: the new thread reads it first and ends at once for type 100.
// A failed start leaves the pendant as it was.
int UsbStart(const std::string &deviceLink)
{
    USBLINK().SetControllerType(CONFIG().controllerType);
    const int started = USBLINK().Start(deviceLink);
    if (started)
        TP().Init(); // the pendant's texts and state for this start
    return started;
}

void UsbClose() { USBLINK().Close(); }
void UsbQueueControl(char group, int on) { USBLINK().SendControl(group, on); }

// A momentary answer: each of the three tests takes the queue lock for itself, and another thread
// may queue something in between. A closed output queue counts as empty.
bool UsbPacketsPending()
{
    UsbLink &l = USBLINK();
    return !(l.IsOutputQueueEmpty() && l.IsPendantQueueEmpty() && l.IsSerialQueueEmpty());
}

// The link expects number, value, axis, so the order changes here.
void UsbSetParameter(uint8_t axis, uint8_t number, int32_t value)
{
    USBLINK().SetAxisParameter(number, value, axis);
}

int UsbFirmwareVersion() { return USBLINK().GetFirmwareVersion(); }
int UsbDeviceNumber() { return USBLINK().GetDeviceNumber(); }
// The link keeps no motion group of its own.
char UsbCurrentMotionGroup() { return 0; }
int UsbEmergency() { return UsbLinkActive() ? USBLINK().IsEmergency() : 0; }
uint8_t UsbPendantKey() { return UsbLinkActive() ? USBLINK().GetPendantKey() : 0; }
uint8_t UsbLastCommandId() { return USBLINK().GetCameID(); }
int UsbWaitQueueAcknowledged() { return USBLINK().WaitQueueAcknowledged(); }
// '&' lies outside the axis numbers 0 to 7, so the packet goes out with an empty axis mask.
// Firmware up to 56 gets no packet at all.
void UsbCancelAll() { USBLINK().SendCancelHomingAndStop('&'); }
void UsbWaitExecuted() { USBLINK().WaitQueueExecuted(); }
void UsbClearBuffer(char group) { USBLINK().SendClearBuffer(group); }
void UsbSendOutputWord(uint32_t states) { USBLINK().SetDigitalOutputs(states); }

// Looks at the oldest change without taking it and remembers it, so that UsbAcknowledgeInput can
// tell whether that word is still at the front.
uint32_t UsbInputWord()
{
    const uint16_t w = USBLINK().GetInputChange(0);
    g_lastInputWord = w;
    return w;
}

bool UsbStopOverLatched(int input) { return USBLINK().GetStopoverLatch(input) != 0; }

// With the words A and B queued and three inputs handled for A, the first call removes A; the
// other two then see B at the front, which differs from the remembered word, and leave it for the
// monitor's next round.
void UsbAcknowledgeInput(int)
{
    // Take the word once, however many of its inputs were handled.
    if (USBLINK().GetInputChange(0) == g_lastInputWord.load())
        USBLINK().GetInputChange(1);
}

uint8_t UsbSwitchByte() { return USBLINK().GetHomeSwitches(); }
int32_t UsbPwm(uint8_t axis) { return USBLINK().GetLastPwm(axis); }
int32_t UsbAnalogInput(int input) { return USBLINK().GetAnalogInput(input); }
int32_t UsbAnalogOutput(int output) { return USBLINK().GetAnalogOutput(output); }
void UsbSetAnalogOutput(int output, int32_t value) { USBLINK().SetAnalogOutput(int16_t(output), uint32_t(value)); }

// Reads and clears the flag that the link's thread sets when the controller reports an empty
// buffer, so one report is handed out once. Several reports before a call merge into one.
bool UsbTakeMotionBufferEmpty()
{
    if (!USBLINK().IsBufferEmpty())
        return false;
    USBLINK().ClearBufferEmpty();
    return true;
}

bool UsbOutputQueueEmpty() { return USBLINK().IsOutputQueueEmpty() != 0; }

} // namespace driver::bridge
