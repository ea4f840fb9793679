/*
 * Connects the frame's driver interface to the free functions of the driver library, and supplies
 * the callbacks that go with it. A caller takes the one adapter object from FrameDriver::Library()
 * and calls it through the interface; arguments and results pass through unchanged, and the
 * adapter holds no data of its own. TheFrameCallbacks() copies the program side's table into a
 * second shared object, whose entries can be passed to the watch methods. Both objects are built
 * on first use, so neither depends on the start-up order of other statics.
 */
#include "shell/MainFrameDriver.h"

#include "programs/ProgramCallbacks.h"

namespace {

// Every call goes straight to the driver library.
class LibraryFrameDriver final : public FrameDriver
{
public:
    // The leading :: is needed here and in the methods below: without it the name would find this
    // member first, and the call would recurse instead of reaching the library. This method and
    // the others down to CloseHomeSwitches override calls inherited from ToolDriver.
    int DeletePoint(const char *vector, int16_t point) override
    {
        return ::DeletePoint(vector, point);
    }
    int DefineVector(uint8_t group, const char *vector, int16_t dimension) override
    {
        return ::DefineVector(group, vector, dimension);
    }
    int JawMetric(int16_t millimetres) override { return ::JawMetric(millimetres); }
    // The count travels separately from the pointer and is not compared with the array here, so
    // the caller must keep the two in step; the same holds for SetEncoders.
    int MoveTorque(const int32_t *pwm, int16_t count) override { return ::MoveTorque(pwm, count); }
    int SetEncoders(const char *vector, int16_t point, const int32_t *values, int16_t count,
                    int32_t type) override
    {
        return ::SetEncoders(vector, point, values, count, type);
    }
    int Speed(uint8_t group, int32_t percent) override { return ::Speed(group, percent); }
    int MoveJoint(const char *vector, int16_t point, const char *vectorB, int16_t pointB) override
    {
        return ::MoveJoint(vector, point, vectorB, pointB);
    }
    int Control(uint8_t group, int32_t turn) override { return ::Control(group, turn); }
    int ShowTorque(uint8_t axis, DriverCallback callback) override
    {
        return ::ShowTorque(axis, callback);
    }
    int CloseTorque() override { return ::CloseTorque(); }
    int CloseHomeSwitches() override { return ::CloseHomeSwitches(); }

    int GetConfig(ConfigData &out) override { return ::GetConfig(out); }
    int AttachPosit(uint8_t group, const char *vector) override
    {
        return ::AttachPosit(group, vector);
    }
    // The point found comes back through next, while the return value is the library's own result.
    int GetNextPoint(const char *vector, int16_t point, int16_t *next) override
    {
        return ::GetNextPoint(vector, point, next);
    }
    int16_t GetMode() override { return ::GetMode(); }
    int WatchControl(DriverCallback callback) override { return ::WatchControl(callback); }
    int WatchHoming(DriverCallback callback) override { return ::WatchHoming(callback); }

    void EndControllerStart() override { ::EndControllerStart(); }
    void CloseControllerConnection() override { ::CloseControllerConnection(); }
    void CloseVTLK() override { ::CloseVTLK(); }
    int CloseEnco() override { return ::CloseEnco(); }
    int CloseXYZ() override { return ::CloseXYZ(); }
    int CloseJoint() override { return ::CloseJoint(); }
    int ClosePositErr() override { return ::ClosePositErr(); }
    // Unlike the other watch calls this one returns a callback, not an int. Both parameters have
    // the same type, so swapping end and start would still compile.
    DriverCallback WatchMotion(DriverCallback motionEnd, DriverCallback motionStart) override
    {
        return ::WatchMotion(motionEnd, motionStart);
    }
    int CloseWatchControl() override { return ::CloseWatchControl(); }
    int CloseWatchJoint() override { return ::CloseWatchJoint(); }
    int CloseWatchDigitalInp() override { return ::CloseWatchDigitalInp(); }
    int CloseWatchDigitalOut() override { return ::CloseWatchDigitalOut(); }
    int CloseWatchAnalogInp() override { return ::CloseWatchAnalogInp(); }
    int CloseWatchAnalogOut() override { return ::CloseWatchAnalogOut(); }
    int CloseWatchEndlessMotionPeriph() override { return ::CloseWatchEndlessMotionPeriph(); }

    int ShowPositErr(DriverCallback callback) override { return ::ShowPositErr(callback); }
    int ShowHomeSwitches(DriverCallback callback) override { return ::ShowHomeSwitches(callback); }
    int ShowIndexPulses(DriverCallback callback) override { return ::ShowIndexPulses(callback); }
    int CloseIndexPulses() override { return ::CloseIndexPulses(); }

    int Initialization(int16_t mode, int16_t systemType, DriverCallback initEnd,
                       DriverCallback error) override
    {
        return ::Initialization(mode, systemType, initEnd, error);
    }
    // The library overloads Initialization on its second argument; the interface gives this form
    // its own name. Passing a HardwareSetupData selects the setup overload, whereas the int16_t
    // systemType above selects the other.
    int InitializationFromSetup(int16_t mode, const HardwareSetupData &setup,
                                DriverCallback initEnd, DriverCallback error) override
    {
        return ::Initialization(mode, setup, initEnd, error);
    }
    int IsOnLineOk() override { return ::IsOnLineOk(); }
    int IsEmergency() override { return ::IsEmergency(); }
    int IsTeachMode() override { return ::IsTeachMode(); }
    int SimulClearDigIO(int32_t inputs, int32_t outputs) override
    {
        return ::SimulClearDigIO(inputs, outputs);
    }
    int SetCommandNotifHandler(DriverCallback callback) override
    {
        return ::SetCommandNotifHandler(callback);
    }
    // The flags are written through the reference, so the returned int must not be taken for them.
    int GetHomingFlag(uint8_t &flags) override { return ::GetHomingFlag(flags); }
    int YaskawaControllerPutPosition(const char *vector, int16_t point) override
    {
        return ::YaskawaControllerPutPosition(vector, point);
    }
    int YaskawaControllerQueued() override { return ::YaskawaControllerQueued(); }
    int YaskawaControllerStartJob(const char *job, bool notify) override
    {
        return ::YaskawaControllerStartJob(job, notify);
    }
    int Home(uint8_t group, DriverCallback progress) override { return ::Home(group, progress); }
    int Stop(uint8_t group, bool imageOnly) override { return ::Stop(group, imageOnly); }
    int OpenGripper() override { return ::OpenGripper(); }
    int CloseGripper() override { return ::CloseGripper(); }
    int WatchJoint(DriverCallback callback) override { return ::WatchJoint(callback); }
    int WatchDigitalInp(DriverCallback callback) override { return ::WatchDigitalInp(callback); }
    int WatchDigitalOut(DriverCallback callback) override { return ::WatchDigitalOut(callback); }
    int WatchAnalogInp(DriverCallback callback) override { return ::WatchAnalogInp(callback); }
    int WatchAnalogOut(DriverCallback callback) override { return ::WatchAnalogOut(callback); }
    int WatchEndlessMotionPeriph(DriverCallback callback) override
    {
        return ::WatchEndlessMotionPeriph(callback);
    }
    int DetermineWorkspace(uint8_t group, DriverCallback callback) override
    {
        return ::DetermineWorkspace(group, callback);
    }
    int SaveWorkspaceLimitsParameters(uint8_t which) override
    {
        return ::SaveWorkspaceLimitsParameters(which);
    }
};

} // namespace

// The adapter class is visible only in this file, so other code reaches it through this reference
// and depends on the interface alone.
FrameDriver &FrameDriver::Library()
{
    // Built on the first call and kept until the program exits; the language makes that first
    // construction happen once even if threads race for it.
    static LibraryFrameDriver driver;
    return driver;
}

// The reference is not const and leads to the one shared set: a callback replaced through it is
// seen by every later caller.
FrameCallbacks &TheFrameCallbacks()
{
    // The program side's callbacks, the same ones the mode changes register.
    static FrameCallbacks callbacks = [] {
        // This runs on the first call only. The pointers are copied one by one, so a later change
        // to the table does not reach the set already filled.
        const ProgramCallbackTable &table = ProgramCallbacks();
        FrameCallbacks filled;
        filled.watchControl = table.watchControl;
        filled.homing = table.homing;
        filled.showPositErr = table.showPositErr;
        filled.showHomeSwitches = table.showHomeSwitches;
        filled.showIndexPulses = table.showIndexPulses;
        filled.showTorque = table.showTorque;
        return filled;
    }();
    return callbacks;
}
