#pragma once
// The driver calls of the application object and the main frame. The
// defaults call the driver library; tests record them instead, so start-up
// and closing run without moving anything.
#include "driver/ZR700.h"

#include <cstdint>

class FrameDriver
{
public:
    virtual ~FrameDriver() = default;

    virtual int GetConfig(ConfigData &out);
    virtual int DefineVector(uint8_t group, const char *vector, int16_t dimension);
    virtual int AttachPosit(uint8_t group, const char *vector);
    virtual int DeletePoint(const char *vector, int16_t point);
    virtual int16_t GetMode();
    virtual int WatchControl(DriverCallback callback);
    virtual int WatchHoming(DriverCallback callback);

    virtual void CloseControllerConnection();
    virtual void CloseVTLK();
    virtual int CloseEnco();
    virtual int CloseXYZ();
    virtual int CloseJoint();
    virtual int ClosePositErr();
    virtual int CloseHomeSwitches();
    virtual int CloseTorque();
    virtual DriverCallback WatchMotion(DriverCallback motionEnd, DriverCallback motionStart);
    virtual int CloseWatchControl();
    virtual int CloseWatchJoint();
    virtual int CloseWatchDigitalInp();
    virtual int CloseWatchDigitalOut();
    virtual int CloseWatchAnalogInp();
    virtual int CloseWatchAnalogOut();
    virtual int CloseWatchEndlessMotionPeriph();

    // Movement Information's watches.
    virtual int ShowPositErr(DriverCallback callback);
    virtual int ShowHomeSwitches(DriverCallback callback);
    virtual int ShowIndexPulses(DriverCallback callback);
    virtual int ShowTorque(uint8_t axis, DriverCallback callback);
    virtual int CloseIndexPulses();

    // The one that calls the driver library.
    static FrameDriver &Library();
};

// The program side's driver callbacks that the frame and the start-up hand
// to the driver; the robot-program subsystem fills them in. Null ones are
// not registered.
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
