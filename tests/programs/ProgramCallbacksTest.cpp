/*
 * Calls the driver's callbacks as the driver would, from the test's thread or a second one, and
 * checks what the dispatcher makes of each notice. A callback copies its record and queues it;
 * pumping the message loop then hands it to ProgramCallbackDispatcher, which stores and shows the
 * values through the sink, tells the virtual cell and wakes waiting views through CTaskManager.
 * The sink here is a fake that answers from plain fields and logs what it is told. A test
 * therefore needs a live dispatcher before it calls a callback, and has to pump before it looks at
 * the results.
 */
#include "EditorFixture.h"
#include "FakeTaskView.h"

#include "programs/ProgramCallbacks.h"
#include "programs/TaskManager.h"
#include "platform/core/Pump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

using testing_programs::FakeTaskView;

namespace {

// Takes the main window's place. The questions are answered from public fields that a test sets
// beforehand, the Set methods keep the latest value, and the Show methods append a line of text to
// one common list, so that a test can check the order and number of displays as well as their
// content.
class FakeSink : public ProgramCallbackSink
{
public:
    bool HasMainWindow() const override { return mainWindow; }
    int16_t SystemType() const override { return systemType; }
    int XtraDriveAxes() const override { return xtraDriveAxes; }
    bool YaskawaControllerSupport() const override { return yaskawa; }
    int16_t DriverMode() const override { return mode; }
    bool RobotHomedOnline() const override { return homed; }
    // The record is filled in even when configOk is 0, so a caller has to go by the result and not
    // by the content.
    int GetConfig(ConfigData &out) const override
    {
        out = config;
        return configOk;
    }
    int GetJaw(int16_t *millimetres) const override
    {
        *millimetres = jaw;
        return 1;
    }
    int32_t LastGripperOpening() const override { return lastOpening; }

    void SetInputMasks(const DigitalIORecord &m) override { inputs = m; }
    // Besides the latest masks it logs the thread and the states of each call, which lets the
    // tests prove that no output notice was lost, merged, reordered or applied on the wrong
    // thread.
    void SetOutputMasks(const DigitalIORecord &m) override
    {
        outputs = m;
        outputThreads.push_back(std::this_thread::get_id());
        outputStates.push_back(m.states);
    }
    // Returns what the last output notice stored, or what a test wrote into outputs directly, as
    // the gripper cases do.
    DigitalIORecord OutputMasks() const override { return outputs; }
    void SetEncoders(const AxisValues &v) override { encoders = v; }
    void SetPositionErrors(const AxisValues &v) override { errors = v; }
    void SetHomeSwitches(const AxisValues &v) override { homeSwitches = v; }
    void SetIndexPulses(const AxisValues &v) override { indexPulses = v; }
    void SetTorque(int32_t t) override { torque = t; }

    void ShowEncoders(const AxisValues &v) override { shown.push_back("encoders " + Str(v)); }
    void ShowCartesianPosition(const AxisValues &v) override { shown.push_back("xyz " + Str(v)); }
    void ShowJoints(const AxisValues &v) override { shown.push_back("joints " + Str(v)); }
    void ShowDigitalInputs(const DigitalIORecord &) override { shown.push_back("inputs"); }
    void ShowDigitalOutputs(const DigitalIORecord &) override { shown.push_back("outputs"); }
    // Negates the values so that mapped joints can be told from unmapped ones: 10 shows up as -10.
    AxisValues MapJointsForDisplay(const AxisValues &v) const override
    {
        AxisValues mapped = v;
        for (int32_t &value : mapped)
            value = -value;
        return mapped;
    }
    bool MotionInfoVisible() const override { return motionInfo; }
    void ShowPositionErrors(const AxisValues &v) override { shown.push_back("errors " + Str(v)); }
    void ShowHomeSwitches(const AxisValues &) override { shown.push_back("home switches"); }
    void ShowIndexPulses(const AxisValues &) override { shown.push_back("index pulses"); }
    void ShowTorque(int32_t t) override { shown.push_back("torque " + std::to_string(t)); }

    bool HasVirtualCell() const override { return cell; }
    // The meaning of data depends on the name: an address of 32-bit integers for JOINT, an address
    // of doubles for STARTMOTIONA, and the plain number itself for GRIPPER and ENDMOTIONA. What it
    // points at is read during the call, and just its first element goes into the log.
    void SendCellNotice(const char *name, intptr_t data) override
    {
        std::string notice = name;
        if (notice == "JOINT")
            notice += " " + std::to_string(reinterpret_cast<const int32_t *>(data)[0]);
        else if (notice == "GRIPPER" || notice == "ENDMOTIONA")
            notice += " " + std::to_string(data);
        else if (notice == "STARTMOTIONA")
            notice += " " + std::to_string(int(reinterpret_cast<const double *>(data)[0]));
        cellNotices.push_back(notice);
    }

    bool ProgramRunning() const override { return running; }
    void DispatchInputInterrupts(const DigitalIORecord &) override { ++interruptDispatches; }
    BusyOwner BusyHolder() const override { return busy; }
    // Counts down the groups still moving and answers true at the last one. With windowGroups at 2
    // the first notice leaves 1 and the busy state has to stay.
    bool WindowMotionEnded(char) override { return --windowGroups <= 0; }
    // Clearing the owner means that a later notice finds nobody busy; the counter would reveal a
    // second end.
    void EndBusy() override
    {
        busy = BusyOwner::None;
        ++busyEnded;
    }
    void SetStatusPane(int pane, const std::string &text) override
    {
        panes.push_back(std::to_string(pane) + " " + text);
    }
    void InitializationEnded() override { ++initEnded; }
    // Reads the text up to its terminator, so the dispatcher has to pass on a terminated one even
    // if the driver did not.
    void ShowControllerError(const ErrorRecord &e) override { errorsShown.push_back(e.text); }
    void HomingProgress(const HomingProgressRecord &p) override { homing.push_back(p.marker); }
    void WorkspaceDetermined(const WorkspaceRecord &r) override { workspaceAxes = r.axisCount; }
    void WorkspaceSearchEnded() override { ++workspaceSearchesEnded; }

    static std::string Str(const AxisValues &v)
    {
        std::string s;
        for (int32_t value : v)
            s += (s.empty() ? "" : ",") + std::to_string(value);
        return s;
    }

    bool mainWindow = true;
    int16_t systemType = 71;
    int xtraDriveAxes = 0;
    bool yaskawa = false;
    // As the gripper cases below name them, 1 is on-line, 2 is simulation and 3 is off-line.
    int16_t mode = 2;
    bool homed = false;
    ConfigData config;
    int configOk = 1;
    int16_t jaw = 0;
    int32_t lastOpening = 1;
    DigitalIORecord inputs{}, outputs{};
    AxisValues encoders{}, errors{}, homeSwitches{}, indexPulses{};
    int32_t torque = 0;
    bool motionInfo = false;
    bool cell = false;
    bool running = false;
    BusyOwner busy = BusyOwner::None;
    // One group by default, so that a single motion end finishes a window move.
    int windowGroups = 1;
    int busyEnded = 0;
    int interruptDispatches = 0;
    int initEnded = 0;
    // Starts at -1, which no axis count can be, to tell an absent result from a result of 0.
    int workspaceAxes = -1;
    int workspaceSearchesEnded = 0;
    std::vector<std::string> shown, cellNotices, panes, errorsShown;
    std::vector<int> homing;
    std::vector<std::thread::id> outputThreads;
    std::vector<uint32_t> outputStates;
};

// The order of the members matters. The dispatcher refers to the sink and the task manager, and
// the task manager's function hands out the address of main, so the dispatcher is built last and
// destroyed first.
struct Fixture
{
    Fixture() { testing_programs::App(); }
    // Everything queued reaches the dispatcher through the event loop.
    void Pump() { platform::PumpMessages(); }

    FakeSink sink;
    FakeTaskView main{5, 0};
    CTaskManager tasks{[this] { return static_cast<TaskView *>(&main); }, [] { return 16; }};
    ProgramCallbackDispatcher dispatcher{sink, tasks};
};

// The record lives on this function's stack and is gone on return, long before the queue is
// pumped, so the callback must have copied it by then.
void Outputs(uint32_t states, uint32_t changes)
{
    DigitalIORecord record{states, changes};
    WatchDigitalOutCallback(&record);
}

// Passes the address of its own parameter, which likewise ends with the call.
void MotionEnd(char group) { MotionEndCallback(&group); }

TEST(ProgramCallbacksTest, NoticesFromTheMonitorThreadArriveOnTheGuiThreadInOrder)
{
    Fixture f;
    constexpr uint32_t kCount = 200;
    std::thread monitor([] {
        for (uint32_t i = 1; i <= kCount; ++i)
            Outputs(i, 0);
    });
    // Joined before anything is pumped, so the whole series is waiting in the queue and the check
    // below cannot depend on timing.
    monitor.join();
    EXPECT_TRUE(f.sink.outputStates.empty()); // nothing applied on the monitor thread
    f.Pump();
    ASSERT_EQ(kCount, f.sink.outputStates.size());
    for (uint32_t i = 0; i < kCount; ++i) {
        // The states sent are numbered from 1, so entry 0 has to hold 1; a lost or swapped notice
        // shows at its exact place.
        ASSERT_EQ(i + 1, f.sink.outputStates[i]);
        ASSERT_EQ(std::this_thread::get_id(), f.sink.outputThreads[i]);
    }
}

TEST(ProgramCallbacksTest, NoticesQueuedWhileTheGuiThreadDispatchesKeepTheirOrder)
{
    Fixture f;
    constexpr uint32_t kCount = 500;
    std::thread monitor([] {
        for (uint32_t i = 1; i <= kCount; ++i)
            Outputs(i, 0);
    });
    // Both sides run at once; the order never depends on how they interleave.
    const bool all =
        platform::PumpUntil(60000, [&] { return f.sink.outputStates.size() == kCount; });
    // The thread is joined before the assertion, because a failed ASSERT leaves the function and
    // destroying a thread that is still joinable would terminate the whole test program.
    monitor.join();
    f.Pump();
    ASSERT_TRUE(all);
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(i + 1, f.sink.outputStates[i]);
}

// An error box is a modal loop inside a notice handler: what comes while it
// is open is applied after it closes, in order, and so is everything after;
// only the output states are shown at once (a torch switched off by the
// error's stop must not look on while the box is open), and only once.
TEST(ProgramCallbacksTest, NoticesThatComeWhileAHandlersBoxIsOpenFollowItAndLaterOnesStillArrive)
{
    // Imitates a modal error box: showing an error runs whileOpen, which pumps messages while the
    // dispatcher is still inside its handler.
    struct BoxSink : FakeSink
    {
        std::function<void()> whileOpen;
        std::vector<std::string> repeated;
        void ShowControllerError(const ErrorRecord &e) override
        {
            // Logged before the nested loop starts, so the check made while the box is open
            // already finds this error in the list.
            FakeSink::ShowControllerError(e);
            // The function is taken out before it is called, so the errors shown later do not open
            // the nested loop again.
            if (whileOpen)
                std::exchange(whileOpen, {})();
        }
        // Receives the repeats of an error as one call with their number.
        void ControllerErrorRepeated(const ErrorRecord &e, int repeats) override
        {
            repeated.push_back(std::string(e.text) + " x" + std::to_string(repeats));
        }
    };
    testing_programs::App();
    BoxSink sink;
    FakeTaskView main{5, 0};
    CTaskManager tasks{[&main] { return static_cast<TaskView *>(&main); }, [] { return 16; }};
    ProgramCallbackDispatcher dispatcher{sink, tasks};

    ErrorRecord error{};
    std::strcpy(error.text, "refused");
    ErrorRecord other{};
    std::strcpy(other.text, "other");
    // The five repeats come while their own box is open and should be counted, not shown. The last
    // refused follows a different error, so it counts as new and gets its own box.
    sink.whileOpen = [&] {
        // The box's own message loop runs while the monitor thread reports,
        // the same error among them again and again, then another one.
        std::thread monitor([&] {
            Outputs(1, 0);
            DigitalIORecord inputs{1, 1};
            WatchDigitalInpCallback(&inputs);
            for (int i = 0; i < 5; ++i) {
                // A separate record each time, so a repeat has to be recognised by its content and
                // not by its address.
                ErrorRecord again = error;
                ControllerErrorCallback(&again);
            }
            Outputs(2, 0);
            ControllerErrorCallback(&other);
            ControllerErrorCallback(&error); // after another one: a box again
        });
        // Waiting here puts the whole batch into the queue before the nested pump runs, so the
        // expectations below do not depend on timing.
        monitor.join();
        platform::PumpMessages();
        // The input notice has been pumped by now, yet it must not be applied inside the handler;
        // its dispatch is expected after the box closes.
        EXPECT_EQ(sink.interruptDispatches, 0) << "applied before the box closed";
        EXPECT_EQ(sink.errorsShown, std::vector<std::string>{"refused"});
        // Output states are the exception and have to be visible already.
        EXPECT_EQ(sink.outputStates, (std::vector<uint32_t>{1, 2})) << "not shown while open";
    };
    ControllerErrorCallback(&error);
    // The box opens inside this call. When it returns, the nested loop has ended and the notices
    // held back have been applied.
    platform::PumpMessages();
    EXPECT_EQ(sink.errorsShown, (std::vector<std::string>{"refused", "other", "refused"}));
    EXPECT_EQ(sink.repeated, std::vector<std::string>{"refused x5"});
    // Still two entries: the states shown during the box are not applied a second time after it.
    EXPECT_EQ(sink.outputStates, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(sink.interruptDispatches, 1);

    // Long after the box: a move's end still reaches its waiter.
    std::thread later([] {
        Outputs(3, 0);
        MotionEnd('A');
    });
    later.join();
    // The third entry can come only from the later thread; if the dispatcher had stayed in its
    // held-back state after the box, the wait would run out.
    EXPECT_TRUE(platform::PumpUntil(10000, [&] { return sink.outputStates.size() == 3; }))
        << "notices after the box stay queued";
    EXPECT_EQ(sink.outputStates, (std::vector<uint32_t>{1, 2, 3}));
}

TEST(ProgramCallbacksTest, RecordsAreCopiedDuringTheCall)
{
    Fixture f;
    int32_t counts[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ShowEncoCallback(counts);
    counts[0] = 99; // the driver reuses its record
    f.Pump();
    // A 99 here would mean that the address had been queued instead of the values.
    EXPECT_EQ(1, f.sink.encoders[0]);
    EXPECT_EQ(std::vector<std::string>{"encoders 1,2,3,4,5,6,7,8"}, f.sink.shown);
}

TEST(ProgramCallbacksTest, PeriodicValuesShowOnlyTheNewest)
{
    Fixture f;
    for (int32_t i = 1; i <= 5; ++i) {
        int32_t errors[8] = {i, 0, 0, 0, 0, 0, 0, 0};
        ShowPositErrCallback(errors);
    }
    // Set after the notices were queued and before the pump, since visibility is asked for when a
    // notice is applied and not when it arrives.
    f.sink.motionInfo = true;
    f.Pump();
    EXPECT_EQ(5, f.sink.errors[0]);
    // Five notices lead to one display with the last value. Output notices, in contrast, are each
    // applied.
    EXPECT_EQ(std::vector<std::string>{"errors 5,0,0,0,0,0,0,0"}, f.sink.shown);
}

TEST(ProgramCallbacksTest, MovementInformationOnlyWhileVisible)
{
    // Each round builds its own fixture, so the list of displays starts empty.
    for (bool visible : {false, true}) {
        SCOPED_TRACE(visible);
        Fixture f;
        f.sink.motionInfo = visible;
        int32_t switches[8] = {1, 0, 1, 0, 0, 0, 0, 0};
        int32_t torque = 42;
        ShowHomeSwitchesCallback(switches);
        ShowIndexPulsesCallback(switches);
        ShowTorqueCallback(&torque);
        f.Pump();
        EXPECT_EQ(1, f.sink.homeSwitches[2]); // the frame's copies always
        EXPECT_EQ(1, f.sink.indexPulses[0]);
        EXPECT_EQ(42, f.sink.torque);
        // Three displays, one each for the home switches, the index pulses and the torque, or none
        // while the window is hidden.
        EXPECT_EQ(visible ? 3u : 0u, f.sink.shown.size());
    }
}

TEST(ProgramCallbacksTest, WithoutAMainWindowOrDispatcherNoticesAreDropped)
{
    {
        // The inner block ends this fixture's dispatcher, so the callbacks after it run without
        // one.
        Fixture f;
        f.sink.mainWindow = false;
        Outputs(1, 1);
        f.Pump();
        EXPECT_TRUE(f.sink.outputStates.empty());
    }
    // No dispatcher at all: the callback returns without effect.
    Outputs(1, 1);
    MotionEnd('A');
    // A dispatcher created afterwards must not receive the notices sent before it existed.
    Fixture f;
    f.Pump();
    EXPECT_TRUE(f.sink.outputStates.empty());
}

TEST(ProgramCallbacksTest, ControlStatePane)
{
    // 255 shows Con, while 254, with just the lowest bit missing, already shows Coff. The pane
    // stays untouched with xtraDriveAxes at 2, even for 255, but is written with -1.
    struct Case
    {
        int32_t mask;
        int xtraDrive;
        const char *pane;
    } cases[] = {{255, 0, "3 Con"}, {254, 0, "3 Coff"}, {0, -1, "3 Coff"}, {255, 2, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        Fixture f;
        f.sink.xtraDriveAxes = c.xtraDrive;
        int32_t mask = c.mask;
        WatchControlCallback(&mask);
        f.Pump();
        if (c.pane) {
            EXPECT_EQ(std::vector<std::string>{c.pane}, f.sink.panes);
        } else {
            EXPECT_TRUE(f.sink.panes.empty());
        }
    }
}

TEST(ProgramCallbacksTest, JointsOfType100AreConvertedForTheDashboardOnly)
{
    // The display gets -10 for type 100 because its joints go through the sink's mapping, while
    // the cell gets the plain 10. For type 71 in mode 1 the cell is told nothing until the robot
    // is homed; type 100 is told even when it is not.
    struct Case
    {
        int16_t type;
        int16_t mode;
        bool homed;
        const char *shown;
        const char *cell;
    } cases[] = {
        {100, 1, false, "joints -10,0,0,0,0,0,0,0", "JOINT 10"},
        {71, 2, false, "joints 10,0,0,0,0,0,0,0", "JOINT 10"},
        {71, 1, false, "joints 10,0,0,0,0,0,0,0", nullptr},
        {71, 1, true, "joints 10,0,0,0,0,0,0,0", "JOINT 10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " mode " + std::to_string(c.mode));
        Fixture f;
        f.sink.cell = true;
        f.sink.systemType = c.type;
        f.sink.mode = c.mode;
        f.sink.homed = c.homed;
        int32_t joints[8] = {10, 0, 0, 0, 0, 0, 0, 0};
        WatchJointCallback(joints);
        f.Pump();
        EXPECT_EQ(std::vector<std::string>{c.shown}, f.sink.shown);
        // A null cell entry stands for no notice at all, not for an empty one.
        EXPECT_EQ(c.cell ? std::vector<std::string>{c.cell} : std::vector<std::string>{},
                  f.sink.cellNotices);
    }
}

TEST(ProgramCallbacksTest, InputsReachTheMasksTheDashboardAndTheInterrupts)
{
    Fixture f;
    // States and changes differ, so a mix-up of the two fields would show.
    DigitalIORecord record{0x5, 0x1};
    WatchDigitalInpCallback(&record);
    f.Pump();
    EXPECT_EQ(0x5u, f.sink.inputs.states);
    EXPECT_EQ(0x1u, f.sink.inputs.changes);
    EXPECT_EQ(std::vector<std::string>{"inputs"}, f.sink.shown);
    EXPECT_EQ(1, f.sink.interruptDispatches);
}

TEST(ProgramCallbacksTest, AnOutputNoticeWakesTheLineThatBookedJustBefore)
{
    Fixture f;
    f.sink.cell = true;
    f.main.line = 4;
    // The wait has to be booked before the output is reported, because a line that books after the
    // notice was applied would miss it.
    ASSERT_EQ(1, f.tasks.BookOutputWait(&f.main, 2, 1));
    Outputs(0x4, 0x4); // as the driver reports from inside SetDigitalOutput
    // The callback only queues; the line continues when the notice is applied, and so not while
    // its own driver call is still running.
    EXPECT_EQ(0, f.main.continues);
    f.Pump();
    EXPECT_EQ(1, f.main.continues);
    EXPECT_EQ(std::vector<std::string>{"OUTPUT_DIGITAL"}, f.sink.cellNotices);
}

TEST(ProgramCallbacksTest, MotionEndNotices)
{
    // For the gripper the cell receives 1 for open and 0 for closed. An output gripper is judged
    // by its output and a servo gripper by its jaw, where 40 mm counts as open and 2 mm as closed.
    // The open servo gripper is not reported in simulation, and on-line nothing is sent before
    // homing. The group called axis is the character with value 3, not the digit.
    struct Case
    {
        const char *name;
        char group;
        bool cell;
        int configOk;
        int16_t gripperType;
        uint32_t outputs;
        int16_t mode;
        int16_t jaw;
        std::vector<std::string> notices;
    } cases[] = {
        {"robot group", 'A', true, 1, 2, 0, 2, 0, {"ENDMOTIONA 0"}},
        {"robot group without a cell", 'A', false, 1, 2, 0, 2, 0, {}},
        {"peripheral group", 'B', true, 1, 2, 0, 2, 0, {}},
        {"axis", 3, true, 1, 2, 0, 2, 0, {}},
        {"gripper, no configuration", 'G', true, 0, 1, 0, 2, 0, {}},
        {"output gripper closed", 'G', true, 1, 1, 0x10, 2, 0, {"GRIPPER 0"}},
        {"output gripper open", 'G', true, 1, 1, 0x0, 2, 0, {"GRIPPER 1"}},
        {"servo gripper 40 mm in simulation", 'G', true, 1, 2, 0, 2, 40, {}},
        {"servo gripper 40 mm off-line", 'G', true, 1, 2, 0, 3, 40, {"GRIPPER 1"}},
        {"servo gripper 2 mm in simulation", 'G', true, 1, 2, 0, 2, 2, {"GRIPPER 0"}},
        {"servo gripper on-line, not homed", 'G', true, 1, 2, 0, 1, 40, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.sink.cell = c.cell;
        f.sink.configOk = c.configOk;
        f.sink.config.gripperType = c.gripperType;
        // Output 5 is bit 0x10, counting outputs from 1, and a set bit means closed. With states
        // 0x10 the cell is therefore told 0, with 0x0 it is told 1.
        f.sink.config.gripperOutput = 5;
        f.sink.config.outStateClosedGripper = 1;
        f.sink.outputs.states = c.outputs;
        f.sink.mode = c.mode;
        f.sink.jaw = c.jaw;
        f.main.line = 2;
        // The wait is booked for the same group that the notice will name, so the continue checked
        // at the end belongs to it.
        ASSERT_EQ(1, f.tasks.BookMotionWait(&f.main, c.group, 2));
        MotionEnd(c.group);
        f.Pump();
        EXPECT_EQ(c.notices, f.sink.cellNotices);
        // Every handled notice wakes its waiter, whatever the cell was told.
        EXPECT_EQ(1, f.main.continues);
    }
}

TEST(ProgramCallbacksTest, MotionStartReachesTheCellForTheRobotGroupOnly)
{
    Fixture f;
    f.sink.cell = true;
    MotionStartRecord record{'A', 37.0, 1.5};
    MotionStartCallback(&record);
    // The same record is changed and sent again before the pump, so the first notice keeps group A
    // only because it was copied.
    record.group = 'B';
    MotionStartCallback(&record);
    f.Pump();
    EXPECT_EQ(std::vector<std::string>{"STARTMOTIONA 37"}, f.sink.cellNotices);
}

TEST(ProgramCallbacksTest, BusyIsEndedOnlyByWhoeverSetIt)
{
    // Busy ends when the kind of notice matches its owner, no program is running and, for a window
    // motion, the last group has finished. Each case that expects 0 fails one of these conditions.
    struct Case
    {
        const char *name;
        BusyOwner owner;
        bool outputNotice; // else a motion-end notice
        bool running;
        int windowGroups;
        int expectedEnds;
    } cases[] = {
        {"window move ends with its motion", BusyOwner::WindowMotion, false, false, 1, 1},
        {"two-group window move waits for its second notice", BusyOwner::WindowMotion, false, false,
         2, 0},
        {"homing keeps busy at a motion end", BusyOwner::Homing, false, false, 1, 0},
        {"window move keeps busy at an output notice", BusyOwner::WindowMotion, true, false, 1, 0},
        {"window output ends with its notice", BusyOwner::WindowOutput, true, false, 1, 1},
        {"window output keeps busy at a motion end", BusyOwner::WindowOutput, false, false, 1, 0},
        {"a running program keeps busy", BusyOwner::WindowOutput, true, true, 1, 0},
        {"initialisation keeps busy", BusyOwner::Initialisation, true, false, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.sink.busy = c.owner;
        f.sink.running = c.running;
        f.sink.windowGroups = c.windowGroups;
        if (c.outputNotice)
            Outputs(0x1, 0x1);
        else
            MotionEnd('A');
        f.Pump();
        EXPECT_EQ(c.expectedEnds, f.sink.busyEnded);
    }
}

TEST(ProgramCallbacksTest, ACommandNotificationContinuesOnlyTheViewThatIssuedIt)
{
    Fixture f;
    FakeTaskView task{5, 6};
    f.tasks.AddTask(&task);
    // The notification record carries no view, only a status, so the booking made here is what
    // links it to the task.
    f.tasks.BookCommandNotification(&task, 6);
    int32_t status = 0;
    CommandNotificationCallback(&status);
    f.Pump();
    EXPECT_EQ(1, task.continues);
    // The main view is known to the task manager too, yet it issued no command and must stay where
    // it is.
    EXPECT_EQ(0, f.main.continues);
}

TEST(ProgramCallbacksTest, MainWindowNotices)
{
    Fixture f;
    // This notice carries no data, so a null pointer has to be accepted.
    InitializationEndCallback(nullptr);
    ErrorRecord error{};
    error.code = 65;
    // Fills the array to its last byte. The dispatcher has to put a terminator in the last place,
    // which leaves a text one character shorter than the array.
    std::memset(error.text, 'x', sizeof error.text); // no terminator from the driver
    ControllerErrorCallback(&error);
    HomingProgressRecord progress{64, 0};
    HomingCallback(&progress);
    WorkspaceRecord workspace{};
    workspace.axisCount = 6;
    DetermineWorkspaceCallback(&workspace);
    f.Pump();
    EXPECT_EQ(1, f.sink.initEnded);
    ASSERT_EQ(1u, f.sink.errorsShown.size());
    EXPECT_EQ(sizeof error.text - 1, f.sink.errorsShown[0].size());
    EXPECT_EQ(std::vector<int>{64}, f.sink.homing);
    EXPECT_EQ(6, f.sink.workspaceAxes);

    // With the Yaskawa controller the workspace result is not shown, but the
    // search's wait still ends.
    f.sink.yaskawa = true;
    // Put back to -1 so that the 6 from the first notice cannot be taken for a new result.
    f.sink.workspaceAxes = -1;
    DetermineWorkspaceCallback(&workspace);
    f.Pump();
    EXPECT_EQ(-1, f.sink.workspaceAxes);
    // The counter runs over both workspace notices of this test, so 1 means that the end was
    // signalled once in total.
    EXPECT_EQ(1, f.sink.workspaceSearchesEnded);
}

TEST(ProgramCallbacksTest, TheTableHoldsEveryCallback)
{
    const ProgramCallbackTable &table = ProgramCallbacks();
    // Walks the table as an array, which works as long as showEnco is its first member and the
    // table holds nothing but DriverCallback pointers.
    const DriverCallback *first = &table.showEnco;
    const size_t count = sizeof table / sizeof(DriverCallback);
    // Adding a callback to the table changes this number, so it has to be updated along with it.
    EXPECT_EQ(20u, count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_NE(nullptr, first[i]) << i;
    // A filled entry can still hold the wrong function, so three of them are compared by address.
    EXPECT_EQ(&MotionEndCallback, table.motionEnd);
    EXPECT_EQ(&WatchDigitalOutCallback, table.watchDigitalOut);
    EXPECT_EQ(&CommandNotificationCallback, table.commandNotification);
}

} // namespace
