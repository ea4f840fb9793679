#pragma once
// The link to the Yaskawa controller: one object on the GUI thread that owns
// the link-library handle and a queue of controller commands, worked off one
// entry per tick of a 50 ms timer. The driver's exports only queue entries;
// moves become variable writes that a resident job in the controller carries
// out while it keeps its busy byte B097 non-zero.
//
// Threads: everything here runs on the GUI thread. The monitor thread reads
// only the atomic flags and images, and hands a stop or a control change over
// through PostStop/PostControl, which the next tick performs.
#include "driver/ZR700.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace driver {

// What became of one queue entry: a waiter holds it, so the entry never
// writes into a caller's storage and a dropped entry is told apart from a
// finished one.
struct YaskawaCompletion
{
    bool done = false;
    bool ok = false;
    double value = 0;
};

struct YaskawaCommand
{
    uint64_t id = 0;
    int16_t kind = 0;
    int16_t param1 = 0;       // number, point, output or time
    std::string jobName;      // type 19: the job file name (name.JBI)
    int16_t param2 = 0;       // second point, destination, state or speed
    bool notify = false;      // types 12 and 19
    double values[15] = {};   // type 12
    int32_t speed = 0;        // move types, in the job's unit
    int16_t third = 0;        // types 26 and 31 (I095)
    int16_t fourth = 0;       // types 27 and 32 (B096)
    int16_t variableType = 0; // types 12, 13, 14
    std::shared_ptr<YaskawaCompletion> completion;
};

// Entry types of the queue.
enum YaskawaEntry : int16_t {
    kEntryServoOn = 7,
    kEntryServoOff = 8,
    kEntryWriteVariable = 12,
    kEntryReadVariable = 13,
    kEntryCopyVariable = 14,
    kEntryStartJob = 19,
    kEntryWaitJob = 20,
    kEntryMoveJoint = 25,
    kEntryMoveLinear = 26,
    kEntryMoveCircular = 27,
    kEntryMovePeripheral = 28,
    kEntryMoveJointWithPeripheral = 29,
    kEntryMoveCombined = 30,
    kEntryMoveLinearWithPeripheral = 31,
    kEntryMoveCircularWithPeripheral = 32,
    kEntrySetOutput = 33,
    kEntryHold = 34,
    // The end of a hold: the status read, the hold's release and B097 := 0
    // (param1: 1 when the hold held).
    kEntryReleaseHold = 35,
};

class TandrixWrapper
{
public:
    static constexpr int kTickMs = 50; // [ms]
    // Code 63's record value when the peer answered, but not in the
    // controller's protocol; the record's text then names it (address:port).
    static constexpr int32_t kForeignAnswer = 1;
    // Code 63's record value when the link knows why the start failed; the
    // record's text then says so, naming the peer.
    static constexpr int32_t kLinkFailure = 2;

    // 1 connected; 0 failed with errorCode 62 (pendant not in remote mode) or
    // 0 (the caller reports 63). The whole start ends within limitMs [ms]:
    // past it the exchange under way is given up.
    int Connect(int &errorCode, int16_t port, const std::string &address, int limitMs);
    void Disconnect();
    // False when the controller did not answer (a refusal is an answer). A
    // job file here that is no whole job (unreadable, empty, cut, not a job)
    // is not sent and the controller keeps its copy; its name and the reason
    // are added to unreadable.
    bool DownloadJob(const char *name, const std::string &folder,
                     std::string *unreadable = nullptr);
    int CheckAlarms();
    int ReadEmergency(int &state); // state 1: emergency
    int HoldMotion();
    int ReleaseHold();
    int ResetAndCancel();
    int ClearBusyVariable();
    // Empties the queue but for the end of a hold under way; all: that too.
    int ClearQueue(bool all = false);
    void SetPositionPolling(int on);
    // Waits up to ms [ms], running the ticks that fall due, or until done()
    // holds when given; 0 without the window.
    int PumpFor(int ms, const std::function<bool()> &done = {});
    // 1 once done() holds; 0 without a queue, when the link is lost or
    // after the wait limit.
    int WaitUntil(const std::function<bool()> &done);
    // 1 once the queue is empty; 0 without a queue, when the link is lost or
    // after the wait limit.
    int WaitQueueEmpty();
    // The close message: stops the timer and drops the queue and the window.
    void Close();
    // One timer tick (identifier 100).
    void OnTimer();

    // Queueing; each returns the entry's completion (never null).
    std::shared_ptr<YaskawaCompletion> Enqueue(YaskawaCommand command, bool front);
    std::shared_ptr<YaskawaCompletion> QueueVariableWrite(int16_t type, int16_t number,
                                                          const double values[15], bool notify,
                                                          bool front = false);
    std::shared_ptr<YaskawaCompletion> QueueMove(int16_t kind, int16_t point, int16_t point2,
                                                 int32_t speed);
    // Servo on/off or hold at the front, after emptying the queue for servo.
    void QueueServo(bool on);
    std::shared_ptr<YaskawaCompletion> QueueHold();
    void QueueStartJob(const std::string &jobFile, bool notify);
    void QueueOutput(int16_t output, int16_t state, bool immediate);
    // A jog: its target written into `variable`, then the job move there.
    // The two go to the controller in one tick.
    void QueueJog(int16_t variableType, int16_t variable, const double values[15], int16_t kind,
                  int32_t speed);
    // The jog's button is up (called before the release's Stop empties the
    // queue): a jog the controller has not started by then never starts,
    // and the next tick says so.
    void JogReleased();

    // The monitor thread's requests, performed by the next tick.
    void PostStop() { pendingStop = 1; }
    // The GUI's Stop holds the controller itself: a hold still asked for is
    // its own. False when the last entry done was a hold that held the
    // controller: F9 inside a link wait had it held right after the exchange
    // under way, and nothing went to the controller since.
    bool TakeOverStop()
    {
        pendingStop = 0;
        return heldId == 0 || heldId != lastDoneId;
    }
    void PostControl(int on) { pendingControl = on ? 2 : 1; }

    bool HasWindow() const { return windowCreated; }
    size_t QueueLength() const { return queue ? queue->size() : 0; }
    bool HoldQueued() const
    {
        return queue && std::any_of(queue->begin(), queue->end(), [](const YaskawaCommand &e) {
                   return e.kind == kEntryHold;
               });
    }
    // Reads the controller's position now (a jog must start from where the
    // robot is, not from the last poll); 0 when the read failed.
    int ReadPositionNow();
    // A move queued or running: a jog waits for it before it sends the next.
    bool JogBusy() const { return controllerBusy.load() != 0 || QueueLength() != 0; }

    // Test seam: the limit of WaitQueueEmpty [ms].
    static void SetWaitLimitMs(int ms);

    // The resident job files the last connection did not send, by file name
    // (name.JBI): their failure to run was said with the start.
    std::set<std::string> unsentJobs;
    std::string unsentReported; // the files and reasons said last
    // The peer (address:port) whose answer to the last failed request was no
    // answer of the controller's protocol; empty when it gave none such.
    std::string foreignPeer;
    // Why the last failed request or connect failed, naming the peer
    // ("no connection to 127.0.0.1:80 (connection refused)"); empty when
    // the link does not know.
    std::string linkFailure;
    int queueWaiters = 0;       // WaitQueueEmpty calls under way
    std::atomic<int> connected{0};
    std::atomic<int> servoOn{0};
    std::atomic<int> emergencyOn{0};
    std::atomic<int> inputPolling{0};
    std::atomic<int> outputPolling{0};
    std::atomic<int> positionPolling{0};
    std::atomic<int> controllerBusy{0};
    std::atomic<int> groupBMoving{0};
    std::atomic<uint32_t> inputStates{0};
    std::atomic<uint32_t> outputStates{0};
    int16_t linkHandle = -1;
    int tickBusy = 0;
    int jobWaitRunning = 0;
    double pulses[15] = {};
    // Idle ticks after a jog move; the jog flags themselves are the motion
    // object's manual modes (joint, Cartesian), which EnterManual sets.
    int jogSettleCount = 0;
    int16_t rememberedAlarm = 0;
    int alarmQuietTicks = 0;
    uint64_t commandCounter = 0;
    uint64_t lastDoneId = 0;
    uint64_t heldId = 0; // the last hold entry that held the controller

private:
    int ConnectWithin(int &errorCode, int16_t port, const std::string &address);
    bool StartTimeUp() const;
    // The jog's move is entry `at` of the queue.
    bool JogMoveAt(size_t at) const;
    bool JogWaiting() const { return jogMove && !jogMove->done; }
    void LinkLost();
    // Reports 63: the controller gave no answer, or one outside its protocol.
    void ReportNoAnswer();
    // True, and foreignPeer set, when the last request's answer was no
    // answer of the controller's protocol.
    bool NoteForeignAnswer();
    // Takes the link's own words for why its last request failed.
    void NoteLinkFailure();
    void Finish(const YaskawaCommand &entry, bool ok, double value = 0);
    void PerformControlEntry();
    void PerformEntry();
    void PerformMove(const YaskawaCommand &entry);
    void IdleProcessing();
    void ServoPoll();
    void InputPoll();
    void PositionsFromPulses(bool withPose);
    void ControlOffAll();
    void ControlAllAndNotify(int on);
    void RunPendingRequests();
    // A Stop, a servo switch or an emergency's stop waits: queued by the
    // monitor thread or put at the front of the queue during a link call.
    bool UrgentPending() const;
    // An entry of several link calls goes no further once such a request
    // waits or the queue was emptied under it (a Stop, a servo switch).
    bool Interrupted(const YaskawaCommand &entry) const;
    // Performs such a request now, before the tick's next link call; true
    // when one was performed (the tick then ends).
    bool ServeUrgent();
    int PutVariable(int16_t type, int16_t number, const double *values);
    void StartTimer();
    void StopTimer();

    bool windowCreated = false;
    int timerId = 0;
    bool timerRunning = false;
    int64_t lastTickMs = 0;      // [ms]
    int nextPoll = 0;            // the poll a slow tick makes: servo, inputs, outputs, positions
    int16_t lastErrorNumber = 0; // the controller error last reported
    std::unique_ptr<std::deque<YaskawaCommand>> queue;
    std::atomic<int> pendingStop{0};
    std::atomic<int> pendingControl{0}; // 0 none, 1 off, 2 on
    // The last jog's move, until its end is known, and whether its button
    // came up before the controller had started it.
    std::shared_ptr<YaskawaCompletion> jogMove;
    bool jogReleasedEarly = false;
};

// The driver's one link.
TandrixWrapper &YaskawaLink();

// Why a resident job file cannot go to the controller; empty when it is a
// whole job: the job header first, the END line last.
std::string JobFileFault(const std::string &path);

} // namespace driver
