#pragma once
// The main program's driver callbacks. The driver calls them on its monitor
// thread as well as on the GUI thread, with a record valid only during the
// call: each callback copies its record and queues it. On the GUI thread the
// dispatcher applies the queued notices in the order they came, to the main
// frame (through ProgramCallbackSink) and to the task manager. Nothing of
// the frame, its windows or the task manager is touched on the monitor thread.
#include "driver/ZR700.h"
#include "platform/core/MessageTarget.h"

#include <array>
#include <cstdint>
#include <string>

class CTaskManager;
struct CallbackNotice;

using AxisValues = std::array<int32_t, 8>;

// Who set the main frame's busy state: a notice ends only the busy state it
// belongs to.
enum class BusyOwner {
    None,
    Program,      // a program run; the run cycle ends it
    WindowMotion, // a move started from a window
    WindowOutput, // an output switched from a window
    Homing,
    Initialisation,
};

// What the callbacks need of the main frame. The frame implements it.
class ProgramCallbackSink
{
public:
    virtual ~ProgramCallbackSink() = default;

    // Without a main window (start-up, shut-down) every notice is dropped.
    virtual bool HasMainWindow() const = 0;

    // Settings and driver state.
    virtual int16_t SystemType() const = 0;
    virtual int XtraDriveAxes() const = 0;
    virtual bool YaskawaControllerSupport() const = 0;
    virtual int16_t DriverMode() const = 0; // 1 on-line, 2 simulation, 3 off-line
    virtual bool RobotHomedOnline() const = 0;
    virtual int GetConfig(ConfigData &out) const = 0;
    virtual int GetJaw(int16_t *millimetres) const = 0; // [mm]
    virtual int32_t LastGripperOpening() const = 0;     // the last commanded opening

    // The main frame's copies of the driver's values.
    virtual void SetInputMasks(const DigitalIORecord &masks) = 0;
    virtual void SetOutputMasks(const DigitalIORecord &masks) = 0;
    virtual DigitalIORecord OutputMasks() const = 0;
    virtual void SetEncoders(const AxisValues &counts) = 0;
    virtual void SetPositionErrors(const AxisValues &errors) = 0;
    virtual void SetHomeSwitches(const AxisValues &states) = 0;
    virtual void SetIndexPulses(const AxisValues &states) = 0;
    virtual void SetTorque(int32_t torque) = 0;

    // The Data Dashboard (each does nothing while there is none).
    virtual void ShowEncoders(const AxisValues &counts) = 0;
    virtual void ShowCartesianPosition(const AxisValues &position) = 0;
    virtual void ShowJoints(const AxisValues &joints) = 0;
    virtual void ShowDigitalInputs(const DigitalIORecord &masks) = 0;
    virtual void ShowDigitalOutputs(const DigitalIORecord &masks) = 0;
    // The display form of the joints of system type 100.
    virtual AxisValues MapJointsForDisplay(const AxisValues &joints) const = 0;

    // Movement Information, shown only while visible.
    virtual bool MotionInfoVisible() const = 0;
    virtual void ShowPositionErrors(const AxisValues &errors) = 0;
    virtual void ShowHomeSwitches(const AxisValues &states) = 0;
    virtual void ShowIndexPulses(const AxisValues &states) = 0;
    virtual void ShowTorque(int32_t torque) = 0;

    // The virtual cell: a named notice sent synchronously; data is valid
    // during the call only.
    virtual bool HasVirtualCell() const = 0;
    virtual void SendCellNotice(const char *name, intptr_t data) = 0;

    // Programs and the busy state.
    // The running sub-program's view, else the main program's, exists and
    // does not stand stopped.
    virtual bool ProgramRunning() const = 0;
    // The program view lets its input interrupts look at the new inputs.
    virtual void DispatchInputInterrupts(const DigitalIORecord &masks) = 0;
    virtual BusyOwner BusyHolder() const = 0;
    // A window-started move waited for group: true when it waited for no
    // other group (a two-group move ends with its second notice).
    virtual bool WindowMotionEnded(char group) = 0;
    virtual void EndBusy() = 0;

    // Main window notices.
    virtual void SetStatusPane(int pane, const std::string &text) = 0;
    virtual void InitializationEnded() = 0; // WM_APP+1
    virtual void ShowControllerError(const ErrorRecord &error) = 0;
    // The same error came again while its report was on screen: it is not
    // shown again; repeats counts how often.
    virtual void ControllerErrorRepeated(const ErrorRecord &, int /*repeats*/) {}
    virtual void HomingProgress(const HomingProgressRecord &progress) = 0; // WM_APP+9
    virtual void WorkspaceDetermined(const WorkspaceRecord &result) = 0;   // WM_APP+18
    // A search ended whose result is not shown: its wait still ends.
    virtual void WorkspaceSearchEnded() {}
};

// The callbacks to register with the driver.
struct ProgramCallbackTable
{
    DriverCallback showEnco;
    DriverCallback showXYZ;
    DriverCallback watchJoint;
    DriverCallback watchDigitalInp;
    DriverCallback watchDigitalOut;
    DriverCallback watchEndlessMotionPeriph;
    DriverCallback watchAnalogInp;
    DriverCallback watchAnalogOut;
    DriverCallback showPositErr;
    DriverCallback showHomeSwitches;
    DriverCallback showIndexPulses;
    DriverCallback showTorque;
    DriverCallback watchControl;
    DriverCallback motionEnd;
    DriverCallback motionStart;
    DriverCallback initializationEnd;
    DriverCallback controllerError;
    DriverCallback homing;
    DriverCallback determineWorkspace;
    DriverCallback commandNotification;
};
const ProgramCallbackTable &ProgramCallbacks();

// The callbacks themselves (any thread).
void ShowEncoCallback(void *record);
void ShowXYZCallback(void *record);
void WatchJointCallback(void *record);
void WatchDigitalInpCallback(void *record);
void WatchDigitalOutCallback(void *record);
void WatchEndlessMotionPeriphCallback(void *record);
void WatchAnalogInpCallback(void *record);
void WatchAnalogOutCallback(void *record);
void ShowPositErrCallback(void *record);
void ShowHomeSwitchesCallback(void *record);
void ShowIndexPulsesCallback(void *record);
void ShowTorqueCallback(void *record);
void WatchControlCallback(void *record);
void MotionEndCallback(void *record);
void MotionStartCallback(void *record);
void InitializationEndCallback(void *record);
void ControllerErrorCallback(void *record);
void HomingCallback(void *record);
void DetermineWorkspaceCallback(void *record);
void CommandNotificationCallback(void *record);

// Lives on the GUI thread. While one exists the callbacks queue to it; with
// none (no main window) they drop their notices.
class ProgramCallbackDispatcher final : public platform::MessageTarget
{
    Q_OBJECT
public:
    ProgramCallbackDispatcher(ProgramCallbackSink &sink, CTaskManager &tasks);
    ~ProgramCallbackDispatcher() override;

    // Applies everything queued so far, oldest first. Returns how many.
    int DispatchPending();

protected:
    intptr_t onMessage(const platform::Message &message) override;
    // The wake-up left for when the boxes of the program have closed.
    bool waitsForModal(const platform::Message &message) const override;

private:
    bool m_dispatching = false;
    bool m_wakeAfterBoxes = false;
    void Apply(const CallbackNotice &notice);
    // The output states to the main frame, its dashboard and the cell.
    void ShowOutputs(const DigitalIORecord &masks);
    // The queued output states not shown yet; how many.
    int ShowOutputsOutOfTurn();
    void OnMotionEnd(char group);
    void SendGripperNotice();

    ProgramCallbackSink &m_sink;
    CTaskManager &m_tasks;
};
