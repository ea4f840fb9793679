#pragma once
// XtraDrive servo drives for tests: one serial line on a pseudo-terminal,
// axes with status flags, variables, array elements and stored programs that
// run for a while. Speaks the drives' message texts with its own reader and
// writer, so that a fault of the link's codec is not mirrored here. Faults:
// silence, garbled replies, replies with a wrong checksum, error replies.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peers {

enum class DriveFault {
    None,
    Silence,     // the request is taken but never answered
    Garbled,     // the reply is not a message at all
    BadChecksum, // the reply's checksum is wrong
    ErrorReply,  // the command is refused with errorCode
};

class XtraDriveSimulator
{
public:
    XtraDriveSimulator();
    ~XtraDriveSimulator();
    XtraDriveSimulator(const XtraDriveSimulator &) = delete;
    XtraDriveSimulator &operator=(const XtraDriveSimulator &) = delete;

    bool start();
    void stop();
    std::string device() const { return m_slavePath; }

    // Axis state. Axes start with no emergency, servo ready, control off.
    void setEmergency(int axis, bool on);
    void setAlarm(int axis, bool on);
    bool controlOn(int axis) const;
    // A stored program runs for runMs [ms] once started.
    void addProgram(int axis, int label, int runMs);
    bool programRunning(int axis) const;
    std::vector<int> startedPrograms(int axis) const;
    void setVariable(int axis, int number, int32_t value);
    int32_t variable(int axis, int number) const;
    bool hasVariable(int axis, int number) const;
    void setArrayElement(int axis, int index, int32_t value);
    int32_t arrayElement(int axis, int index) const;

    // The next `times` requests meet the fault.
    void injectFault(DriveFault fault, int times = 1, int errorCode = 1);
    // From now on no request is answered (until cleared).
    void setSilent(bool silent);
    // The first request of this command kind ('H', 0xA0, ...) meets the
    // fault; with Silence the drive is gone mid-exchange and stays silent.
    void faultAt(int kind, DriveFault fault);

    // The request texts received, without their carriage returns.
    std::vector<std::string> requests() const;
    void clearRecords();

private:
    struct Axis
    {
        bool emergency = false;
        bool alarm = false;
        bool controlOn = false;
        int64_t runningUntil = 0; // [ms] of the steady clock
        std::map<int, int> programs; // label -> run time [ms]
        std::vector<int> started;
        std::map<int, int32_t> variables;
        std::map<int, int32_t> arrays;
    };

    void loop();
    std::string answer(const std::string &request);
    std::string frame(const std::vector<uint8_t> &body, bool badChecksum) const;
    uint8_t flags(int axis);
    Axis &at(int axis);
    static int64_t NowMs();

    mutable std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    int m_masterFd = -1;
    int m_slaveFd = -1;
    std::string m_slavePath;
    std::map<int, Axis> m_axes;
    DriveFault m_fault = DriveFault::None;
    int m_faultTimes = 0;
    int m_errorCode = 1;
    bool m_silent = false;
    int m_faultAtKind = -1;
    DriveFault m_faultAt = DriveFault::None;
    std::vector<std::string> m_requests;
};

} // namespace peers
