#pragma once
// A simulated USB robot controller for tests, behind the link's device
// interface. It buffers the command packets it receives and consumes one per
// controller tick (or all at once with tickMs 0): the axes follow the
// set-points of the consumed packets, stop at hard stops with an impact,
// show home switches and index pulses at their configured positions, answer
// the commands (searches, stops, long variables, versions, PWM, outputs),
// report temperatures and the teach pendant's key, and collect the display
// bytes for the pendant. Faults: no reply, wrong identifiers, a device that
// disappears.
#include "driver/UsbDevice.h"
#include "driver/UsbPacket.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace usbsim {

using driver::usb::Packet;
using driver::usb::Reply;

struct AxisSetup
{
    // Home switch: "on" while the position lies in [switchLow, switchHigh].
    bool hasSwitch = false;
    int32_t switchLow = 0, switchHigh = 0;
    int switchOnLevel = 1; // the reply bit while on
    // Index pulses at pulseOrigin + k x pulsePeriod (period 0: none).
    int32_t pulseOrigin = 0, pulsePeriod = 0, pulseWidth = 3;
    // Hard stops.
    int32_t stopLow = INT_MIN / 2, stopHigh = INT_MAX / 2;
    int32_t fixedPwm = 0; // non-zero: the PWM the axis reports
};

class UsbControllerSim : public std::enable_shared_from_this<UsbControllerSim>
{
public:
    struct Options
    {
        int tickMs = 0; // 0: every packet is consumed when it arrives
        int32_t firmwareVersion = 62;
        double thermalLimit = 0; // 0: the controller never overheats
        bool reportBufferEmpty = false;
    };

    static std::shared_ptr<UsbControllerSim> Create(Options options);
    static std::shared_ptr<UsbControllerSim> Create() { return Create(Options()); }

    // The devices the link opens; each shares this controller.
    std::unique_ptr<driver::usb::UsbDevice> MakeDevice();
    driver::usb::UsbDeviceFactory Factory();

    // Paths that exist; empty: every path opens.
    void SetDevicePaths(std::set<std::string> paths);

    void SetupAxis(int axis, const AxisSetup &setup);
    void SetPosition(int axis, int32_t position);
    void SetPendantKey(uint8_t key);
    void SetInputs(uint16_t activeHigh);
    void SetAnalogInput(int channel, uint8_t raw);
    void SetEmergency(bool on);
    void SetControlOffByController(bool on);
    void SetStatusNumber(int number); // reported in the high four bits of the status byte
    void SetLongVariable(int index, int32_t value);

    // Faults. Wrong identifiers: every reply carries the identifiers of the
    // moment the fault began.
    void SetNoReply(bool on);
    void SetWrongIds(bool on);
    void Disappear();
    void Reappear();
    void FailNextWrite();
    // Every write blocks, as on a stuck device, until this is switched off
    // or the device is cancelled (then the write fails with ECANCELED).
    void SetWritesBlock(bool on);
    int BlockedWrites(); // writes blocked at this moment

    // Observation.
    std::vector<Packet> Received();
    // The packet of the last write that failed.
    Packet LastFailed();
    std::vector<Packet> ReceivedWith(uint8_t command);
    size_t ReceivedCount();
    std::vector<std::vector<uint8_t>> RawPackets();
    std::vector<uint8_t> PendantBytes();
    void ClearPendantBytes();
    std::vector<std::string> OpenedPaths();
    int32_t Position(int axis);
    uint8_t ControlMask();
    uint8_t ModeOf(int axis); // 'S' servo or 'T' torque
    int32_t Pwm(int axis);
    int32_t LongVariable(int index);
    uint32_t Outputs();
    int32_t AxisParameter(int axis, int subCode);
    double Temperature(int axis);
    int OpenCount();
    size_t RepliesSent(); // full replies the device gave
    // Waits up to ms for pred (called under the controller's lock).
    bool WaitUntil(const std::function<bool(UsbControllerSim &)> &pred, int ms);

    // Device side (the devices call these).
    bool DeviceOpen(const std::string &path, int &error);
    void DeviceClose();
    long DeviceWrite(const uint8_t *data, size_t size, int &error,
                     const std::atomic<bool> &cancelled);
    void DeviceCancel();
    long DeviceRead(uint8_t *data, size_t size, int &error);

private:
    explicit UsbControllerSim(Options options);

    struct Axis
    {
        AxisSetup setup;
        int32_t position = 0;
        int32_t setPoint = 0;
        bool control = false;
        uint8_t mode = 'S';
        int32_t torque = 1300;
        int32_t impactThreshold = 0;
        int32_t params[32] = {};
        double temperature = 0;
        int standStill = 0;
        bool impact = false;
    };
    struct Search
    {
        bool armed = false;
        uint8_t id = 0;
        uint8_t mask = 0;
        char kind = 0; // 'H', 'P', 'G'
        int level = 1;
        bool moved = false;
    };

    void ConsumeDue();
    void Consume(const Packet &p);
    void Answer(uint8_t command, uint8_t id, int32_t result);
    void MoveAxis(int n, int32_t target);
    bool SwitchBit(int n, int32_t position) const;
    bool PulseBetween(int n, int32_t from, int32_t to, int32_t &at) const;
    int32_t PwmOf(int n) const;
    Reply BuildReply();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Options m_options;
    std::set<std::string> m_paths;
    std::vector<std::string> m_opened;
    int m_openCount = 0;
    size_t m_repliesSent = 0;
    bool m_open = false;
    bool m_gone = false;
    bool m_noReply = false;
    bool m_wrongIds = false;
    bool m_failNextWrite = false;
    bool m_writesBlock = false;
    int m_blockedWrites = 0;
    std::deque<Packet> m_buffer;
    std::deque<Reply> m_answers;
    std::vector<Packet> m_received;
    Packet m_lastFailed;
    std::vector<std::vector<uint8_t>> m_raw;
    std::vector<uint8_t> m_pendantBytes;
    std::chrono::steady_clock::time_point m_lastTick;
    Axis m_axes[8];
    Search m_search;
    bool m_inputWatch = false;
    uint16_t m_inputWatchMask = 0, m_inputWatchLevel = 0;
    uint8_t m_inputWatchId = 0;
    uint8_t m_lastConsumedId = 0;
    uint8_t m_frozenId = 0;
    uint8_t m_pendantKey = 0;
    uint16_t m_inputs = 0; // active high
    uint8_t m_analog[4] = {};
    bool m_emergency = false, m_controlOff = false;
    int m_statusNumber = 0;
    int32_t m_longs[4] = {};
    uint32_t m_outputs = 0;
    int32_t m_analogOut[2] = {};
};

} // namespace usbsim
