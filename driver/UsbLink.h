#pragma once
// The link to the maker's USB robot controller: the output queue of command
// packets, the packet identifiers, the time-limited waits for replies, the
// communication thread that streams set-points and stores every reply, and
// the PC-side thermal protection of the motors. One global object
// (USBLINK()); the driver reaches it through its bridges.
#include "driver/UsbDevice.h"
#include "driver/UsbPacket.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace driver::usb {

// Found position of a search: INT_MAX while nothing was found.
struct SearchRecord
{
    std::atomic<uint8_t> axisMask{0};
    std::atomic<uint8_t> requestId{0}; // id of the "Monitoring for homing" packet
    std::atomic<int32_t> foundEncoder{INT_MAX};
};

// What the link reads of the driver's settings on its own thread; taken
// whenever the settings can be read without waiting.
struct LinkSettings
{
    int controllerType = 0;
    int noOfAxis = 8;
    int firstB = 6;
    int firstC = -1;
    int buffers = 20;
    int manualBuffers = 20;
    int tpBuffers = 20;
    int warningLightOutput = 0; // 1-based, 0 none
    int gripperAxis = -1;       // 0-based, -1 none
    int gripperType = 0;        // 2 servo
    int systemType = 0;
    struct Axis
    {
        int axisType = 0;
        int forcePc = 0;
        double freeRun = 0;
        double gain = 0;
        int32_t maxIntegral = 0;
    } axes[8];
};

class UsbLink
{
public:
    UsbLink();
    ~UsbLink();
    UsbLink(const UsbLink &) = delete;
    UsbLink &operator=(const UsbLink &) = delete;

    // --- Life cycle.
    // The device behind the link; the character device when none is set.
    void SetDeviceFactory(UsbDeviceFactory factory);
    void SetControllerType(int type) { m_controllerType = type; }
    int ControllerType() const { return m_controllerType; }
    int Start(const std::string &driverLink);
    // Stops and joins the thread, then drops the queues.
    void Close();
    bool ThreadRunning() const { return m_running.load(); }

    // --- Output queue.
    int QueuePacket(Packet p, int atFront, int clearFirst);
    int TakePacket(Packet &out);
    int PeekPacket(Packet &out);
    int SetQueuedSetPoints(const int32_t values[8]);
    void ClearOutputQueue();
    int IsOutputQueueEmpty();
    int IsPendantQueueEmpty();
    int IsSerialQueueEmpty();
    void ClearPendantQueue();
    void ClearSerialQueue();
    int QueuePendantChar(int c);
    int QueueSerialChar(int c);
    int QueuePendantText(const char *s);
    int QueueSerialText(const char *s);
    size_t OutputQueueSize();

    // --- Senders: 1 queued, 0 refused.
    int SendSetPoints(const int32_t setPoints[8], int atFront);
    int SendNoOperation(int atFront);
    int SetAnalogOutput(int16_t channel, unsigned long value);
    int SendControl(int group, int on);
    int SendCancelHomingAndStop(int axis);
    int SetDigitalOutputs(unsigned long outputs);
    int MonitorHomeSwitch(uint8_t axis, int level);
    int MonitorIndexPulse(uint8_t axis, int level);
    int MonitorHomeSwitchAndIndexPulse(uint8_t axis, int level);
    int SendClearBuffer(int group);
    int SendSetPosition(uint8_t axis, long encoder);
    int SetInputAvailability(uint8_t input, int enable);
    int StartInputStopover(int16_t input, int onChange);
    int CeaseInputStopover(int16_t input, int onChange);
    int SendMode(uint8_t mode, int group);
    int RequestPwmPair(uint8_t axis1, uint8_t axis2, const int32_t setPoints[8]);
    int RequestPwm(int group);
    int RequestPwmWithSetPoints(int group, const int32_t setPoints[8]);
    int ReadLong(int16_t index);
    int WriteLong(int16_t index, long value);
    int SetAxisParameter(uint16_t subCode, long value, uint8_t axis);
    int SetPropGain(long v, uint8_t a) { return SetAxisParameter(0, v, a); }
    int SetDifferGain(long v, uint8_t a) { return SetAxisParameter(1, v, a); }
    int SetIntegralGain(long v, uint8_t a) { return SetAxisParameter(2, v, a); }
    int SetFeedForward(long v, uint8_t a) { return SetAxisParameter(3, v, a); }
    int SetZeroOffsetBias(long v, uint8_t a) { return SetAxisParameter(4, v, a); }
    int SetTorqueLimit(long v, uint8_t a) { return SetAxisParameter(5, v, a); }
    int SetMaxTorqueIntegral(long v, uint8_t a) { return SetAxisParameter(6, v, a); }
    int SetImpactDetect(long v, uint8_t a) { return SetAxisParameter(7, v, a); }
    int SetCntrlThermicCharFreeRun(long v, uint8_t a) { return SetAxisParameter(8, v, a); }
    int SetAxisParameter9(long v, uint8_t a) { return SetAxisParameter(9, v, a); }
    int SetMaxAccel2Stop(long v, uint8_t a) { return SetAxisParameter(10, v, a); }
    int SetCPRMotor(long v, uint8_t a) { return SetAxisParameter(11, v, a); }
    int SetCPRAxis(long v, uint8_t a) { return SetAxisParameter(12, v, a); }
    int SetCurrentRestrict(long v, uint8_t a) { return SetAxisParameter(13, v, a); }
    int SetAxisMaskParameter(long v, uint8_t a) { return SetAxisParameter(14, v, a); }
    int SetCntrlThermicIntegralGain(long v, uint8_t a) { return SetAxisParameter(15, v, a); }
    int SetCntrlThermicMaxIntegral(long v, uint8_t a) { return SetAxisParameter(16, v, a); }
    int SetAxisParameter30(long v, uint8_t a) { return SetAxisParameter(30, v, a); }
    int SendStop(int group);
    int RequestVersion();
    int SendReset();
    int RequestAnalogOutputs();
    int RequestDigitalOutputs();
    int SendClearIntegral(int group);
    int SetGlobalParameter(long value);

    // --- Waits: 1 reached, 0 the link dropped or the time ran out (3 s).
    int WaitForReplyId(uint8_t target);
    int WaitForExecutedId(uint8_t target);
    int WaitReplies(int n);
    int WaitQueueAcknowledged();
    int WaitQueueExecuted();
    int WaitBufferRefill();

    // --- Inputs, torque, modes.
    uint16_t GetInputChange(int take);
    void SetTorquePwm(uint8_t axis, long pwm);
    void SetTorquePwmAll(const long *pwm, short count);
    uint8_t GetAxisMode(uint8_t axis);
    int SetAxisMode(uint8_t mode, int group);

    // --- Accessors of the last reply (consistent snapshots).
    int IsEmergency() const { return (m_replyStatus.load() & 1) != 0; }
    int IsControlOffByController() const { return (m_replyStatus.load() & 4) != 0; }
    int IsBufferEmpty() const { return m_bufferEmpty.load(); }
    void ClearBufferEmpty() { m_bufferEmpty = 0; }
    uint8_t GetCurID() const { return m_lastQueuedId.load(); }
    uint8_t GetCameID() const { return m_lastReplyId.load(); }
    uint8_t GetPreviousReplyID() const { return m_previousReplyId.load(); }
    uint8_t GetPrePreviousReplyID() const { return m_prePreviousReplyId.load(); }
    uint8_t GetLastExecutedID() const { return m_lastExecutedId.load(); }
    char GetLastQueuedCommand() const { return char(m_lastQueuedCommand.load()); }
    char GetLastReplyCommand() const { return char(m_lastReplyCommand.load()); }
    int32_t GetLastResult() const { return m_lastResult.load(); }
    int32_t GetAxisReplyValue(uint8_t axis) const;
    int32_t GetPositionError(uint8_t axis) const;
    int32_t GetActualVelocity(uint8_t axis) const;
    int32_t GetCommandVelocity(uint8_t axis) const;
    int IsAnyImpact() const { return m_impactMask.load() != 0; }
    uint8_t GetImpactMask() const { return m_impactMask.load(); }
    int IsGripperImpact() const;
    int IsHomeSwitchOn(uint8_t axis) const { return axis < 8 && ((m_homeSwitches.load() >> axis) & 1); }
    uint8_t GetHomeSwitches() const { return m_homeSwitches.load(); }
    uint8_t GetIndexPulses() const { return m_indexPulses.load(); }
    uint8_t GetMotionBits() const { return m_motionBits.load(); }
    uint8_t GetPendantKey() const { return m_pendantKey.load(); }
    int32_t GetFirmwareVersion() const { return m_firmwareVersion.load(); }
    void ClearFirmwareVersion() { m_firmwareVersion = 0; }
    int32_t GetReadLongValue(int16_t index) const;
    int32_t GetAnalogInput(int c) const { return c >= 0 && c < 4 ? m_analogInputs[c].load() : 0; }
    int32_t GetAnalogOutput(int c) const { return c >= 0 && c < 2 ? m_analogOutputs[c].load() : 0; }
    int GetStopoverLatch(int input) const;
    int GetDeviceNumber() const { return m_deviceNumber.load(); }
    std::string GetDeviceName();
    uint16_t GetDigitalInputs() const { return m_digitalInputs.load(); }
    int32_t GetLastPwm(uint8_t axis) const { return axis < 8 ? m_thermicPwm[axis].pwm.load() : 1300; }
    int32_t GetHomeSwitchFoundPos() const { return m_search[2].foundEncoder.load(); }
    int32_t GetIndexPulseFoundPos() const { return m_search[1].foundEncoder.load(); }
    int32_t GetSwitchAndPulseFoundPos() const { return m_search[0].foundEncoder.load(); }
    void ResetHomeSwitchFoundPos() { m_search[2].foundEncoder = INT_MAX; }
    void ResetIndexPulseFoundPos() { m_search[1].foundEncoder = INT_MAX; }
    void ResetSwitchAndPulseFoundPos() { m_search[0].foundEncoder = INT_MAX; }
    int32_t GetStopResult() const { return m_stopResult.load(); }
    void ResetStopResult() { m_stopResult = INT_MAX; }
    int AcceptAxisValue(uint8_t, int) { return 1; }
    int AcceptAxis(uint8_t) { return 1; }
    double GetThermicIntegral(uint8_t axis) const;
    size_t ThermicRequestCount();
    int ThreadPriority() const { return m_threadPriority.load(); }

    // --- Thermal protection (USB thread; public for the tests' direct use).
    void AddThermicRequest(const LinkSettings &s, const int32_t setPoints[8]);
    // Integrates the last "Get PWM" answer; controlMask and gripperEngaged
    // are the motion object's. Returns the 1-based axis of an overload, 0 none.
    int ProcessThermicReply(const LinkSettings &s, uint16_t controlMask, int gripperEngaged);
    bool ThermicRequestDue(const LinkSettings &s) const;
    void DumpThermicRequests();

    // Takes every queued display byte (tests read the pendant's screen).
    std::deque<uint8_t> TakePendantChars();

    // Stores a reply as the USB thread does (tests feed replies directly).
    void StoreReplyForTest(const Reply &r, uint8_t sentId);

    // The thread's body.
    void Run();

private:
    struct CycleState;
    struct ThermicRequest
    {
        uint8_t messageId;
        uint8_t axis;
    };
    struct ThermicSample
    {
        std::atomic<uint16_t> messageId{0xFFFF};
        std::atomic<int32_t> pwm{1300};
        std::atomic<int32_t> encoder{0};
    };
    // Effects of replies on the motion object, recorded under their own small
    // lock whatever thread holds the motion lock, and applied as soon as the
    // link thread next takes it: nothing a reply reports is lost meanwhile.
    struct PendingMotion
    {
        bool resetGroups = false;
        bool homedMaskValid = false;
        uint16_t homedMask = 0;
        bool setPointValid[8] = {};
        int32_t setPoint[8] = {};
        bool controlOff = false;  // the controller or the thermal protection switched it off
        int16_t overloadAxis = 0; // 1-based axis of a thermal overload (error 202), 0 none
        int buffers = 0;          // m_iBuffers chosen by the on-line checks, 0 none
    };

    int Refuse() const { return 0; }
    Packet InitPacket(bool clearBuffer = false, bool longForm = false) const;
    uint8_t Mask(int group) const;
    int Monitor(uint8_t axis, int level, char which, SearchRecord &record);
    int WaitForId(uint8_t target, const std::atomic<uint8_t> &watched);
    void FillSetPointsLocked(Packet &p, const int32_t values[8]);
    bool OnLine() const;
    void NextDeviceName();
    void Cycle(CycleState &c);
    void StoreReply(const Reply &r, uint8_t sentId, CycleState *c);
    void OnLineChecks(const Reply &r, uint8_t sentId, CycleState &c);
    void Pace(const Reply &r, const Packet &sent, int depth, CycleState &c);
    void TickTail(CycleState &c);
    // Under the motion lock: the pending effects, the tick still owed and a
    // fresh view of the motion object for the steps that run without it.
    void SyncWithMotionLocked(CycleState &c);
    void RunTickLocked(CycleState &c);
    void ApplyPendingLocked();
    void RefreshSettings();
    void DeviceFailure(const char *what, int error, const Packet *unsent, CycleState &c);
    void SignalStarted();

    std::atomic<int> m_controllerType{0};
    std::atomic<int32_t> m_stopRequested{0};
    std::unique_ptr<UsbDevice> m_device;
    UsbDeviceFactory m_factory;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<int32_t> m_threadPriority{2};
    std::mutex m_startMutex;
    std::condition_variable m_startSignal;
    bool m_started = false;

    std::mutex m_nameMutex;
    std::atomic<int32_t> m_deviceNumber{0};
    std::string m_deviceName, m_deviceBaseName, m_deviceNumberText;

    std::atomic<uint8_t> m_lastQueuedCommand{0};
    std::atomic<uint8_t> m_lastQueuedId{0};
    std::atomic<uint8_t> m_prePreviousReplyId{0}, m_previousReplyId{0}, m_lastReplyId{0};
    std::atomic<uint8_t> m_lastExecutedId{0};
    std::atomic<uint8_t> m_lastReplyCommand{13};
    std::atomic<int32_t> m_lastResult{0};
    std::atomic<uint8_t> m_replyStatus{0};
    std::atomic<uint8_t> m_pendantKey{0};
    std::atomic<uint8_t> m_impactMask{0};
    SearchRecord m_search[3]; // switch and pulse, pulse, switch
    std::atomic<int32_t> m_stopResult{0};

    // Guards the queues and the reply record while a reply is stored.
    std::recursive_mutex m_queueMutex;
    bool m_queueOpen = true;
    std::deque<Packet> m_outputQueue;
    std::deque<uint8_t> m_pendantChars, m_serialChars;
    // Queues length characters of s; 1 also when the Yaskawa controller has no such queue.
    int QueueChars(std::deque<uint8_t> &queue, const char *s, size_t length);
    std::mutex m_inputMutex;
    std::deque<uint16_t> m_inputChanges;

    std::atomic<int32_t> m_positionError[8] = {}, m_actualVelocity[8] = {},
                                       m_previousVelocity[8] = {}, m_commandVelocity[8] = {};
    std::atomic<int32_t> m_encoders[8] = {};
    std::atomic<uint8_t> m_homeSwitches{0}, m_indexPulses{0}, m_motionBits{0};
    std::atomic<uint16_t> m_digitalInputs{0};
    std::atomic<int32_t> m_pwmReply{0}, m_firmwareVersion{0}, m_digitalOutputsReply{0},
        m_analogOutputsReply{0};
    std::atomic<int32_t> m_analogInputs[4] = {}, m_analogOutputs[2] = {};
    std::atomic<int32_t> m_torquePwm[8];
    AxisRecord m_previousAxisData[8], m_prePreviousAxisData[8]; // USB thread only
    std::atomic<uint8_t> m_axisMode[8] = {};
    // Four slots, one per long variable the packets can address.
    struct ReadSlot
    {
        std::atomic<int16_t> requestId{0};
        std::atomic<int32_t> value{0};
    } m_readSlots[4];
    std::atomic<int32_t> m_bufferEmpty{0};

    // Thermal protection (USB thread, except the atomics read elsewhere).
    std::list<ThermicRequest> m_thermicRequests;
    std::mutex m_thermicMutex; // the list, for readers on other threads
    ThermicSample m_thermicPwm[8];
    std::atomic<double> m_thermicIntegral[8] = {};
    double m_thermicIntegralMax[8] = {};
    uint8_t m_thermicNextAxis = 0;
    std::atomic<uint16_t> m_cameGetPwmId{0};

    std::atomic<int32_t> m_stopoverLatch[16] = {};

    std::mutex m_pendingMutex;
    PendingMotion m_pending;
    LinkSettings m_settings; // USB thread's copy
    int32_t m_lastSetPoints[8] = {};
};

UsbLink &USBLINK();

// Test-only switch: the link counts as on-line while the driver's mode is 1,
// whatever the controller link that the driver itself reports.
void SetOnLineOverride(bool on);
bool OnLineOverride();

// The link's on-line test (the driver's, or the test switch's).
bool LinkOnLine();

// Reads the settings the link needs from the driver's configuration. The
// caller may hold the configuration's read lock.
LinkSettings ReadLinkSettings();

} // namespace driver::usb
