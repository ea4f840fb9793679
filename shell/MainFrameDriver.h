#pragma once
// The driver calls of the application object, the main frame and its tool
// windows. Every method is pure: the library's implementation is its own
// class (FrameDriver::Library()), and a test fake that forgets a call does
// not compile instead of moving the robot.
#include "shell/ToolDriver.h"

#include <cstdint>

class FrameDriver : public ToolDriver
{
public:
    virtual int GetConfig(ConfigData &out) = 0;
    virtual int AttachPosit(uint8_t group, const char *vector) = 0;
    virtual int GetNextPoint(const char *vector, int16_t point, int16_t *next) = 0;
    virtual int16_t GetMode() = 0;
    virtual int WatchControl(DriverCallback callback) = 0;
    virtual int WatchHoming(DriverCallback callback) = 0;

    virtual void EndControllerStart() = 0;
    virtual void CloseControllerConnection() = 0;
    virtual void CloseVTLK() = 0;
    virtual int CloseEnco() = 0;
    virtual int CloseXYZ() = 0;
    virtual int CloseJoint() = 0;
    virtual int ClosePositErr() = 0;
    virtual DriverCallback WatchMotion(DriverCallback motionEnd, DriverCallback motionStart) = 0;
    virtual int CloseWatchControl() = 0;
    virtual int CloseWatchJoint() = 0;
    virtual int CloseWatchDigitalInp() = 0;
    virtual int CloseWatchDigitalOut() = 0;
    virtual int CloseWatchAnalogInp() = 0;
    virtual int CloseWatchAnalogOut() = 0;
    virtual int CloseWatchEndlessMotionPeriph() = 0;

    // Movement Information's watches (the torque and home-switch ones are
    // the tool windows' calls).
    virtual int ShowPositErr(DriverCallback callback) = 0;
    virtual int ShowHomeSwitches(DriverCallback callback) = 0;
    virtual int ShowIndexPulses(DriverCallback callback) = 0;
    virtual int CloseIndexPulses() = 0;

    // Operating modes and the controller's start-up.
    virtual int Initialization(int16_t mode, int16_t systemType, DriverCallback initEnd,
                               DriverCallback error) = 0;
    virtual int InitializationFromSetup(int16_t mode, const HardwareSetupData &setup,
                                        DriverCallback initEnd, DriverCallback error) = 0;
    virtual int IsOnLineOk() = 0;
    virtual int IsEmergency() = 0;
    virtual int IsTeachMode() = 0;
    virtual int SimulClearDigIO(int32_t inputs, int32_t outputs) = 0;
    virtual int SetCommandNotifHandler(DriverCallback callback) = 0;
    virtual int GetHomingFlag(uint8_t &flags) = 0;
    virtual int YaskawaControllerPutPosition(const char *vector, int16_t point) = 0;
    virtual int YaskawaControllerStartJob(const char *job, bool notify) = 0;
    virtual int YaskawaControllerQueued() = 0;
    virtual int Home(uint8_t group, DriverCallback progress) = 0;
    virtual int Stop(uint8_t group, bool imageOnly) = 0;
    virtual int OpenGripper() = 0;
    virtual int CloseGripper() = 0;
    virtual int WatchJoint(DriverCallback callback) = 0;
    virtual int WatchDigitalInp(DriverCallback callback) = 0;
    virtual int WatchDigitalOut(DriverCallback callback) = 0;
    virtual int WatchAnalogInp(DriverCallback callback) = 0;
    virtual int WatchAnalogOut(DriverCallback callback) = 0;
    virtual int WatchEndlessMotionPeriph(DriverCallback callback) = 0;

    // The robot workspace's maintenance commands.
    virtual int DetermineWorkspace(uint8_t group, DriverCallback callback) = 0;
    virtual int SaveWorkspaceLimitsParameters(uint8_t which) = 0;

    // The one that calls the driver library.
    static FrameDriver &Library();
};

// The program side's driver callbacks that the frame and the start-up hand
// to the driver, taken from the robot-program subsystem's table.
struct FrameCallbacks
{
    DriverCallback watchControl = nullptr;
    DriverCallback homing = nullptr;
    DriverCallback showPositErr = nullptr;
    DriverCallback showHomeSwitches = nullptr;
    DriverCallback showIndexPulses = nullptr;
    DriverCallback showTorque = nullptr;
};

FrameCallbacks &TheFrameCallbacks();
