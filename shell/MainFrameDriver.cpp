#include "shell/MainFrameDriver.h"

int FrameDriver::GetConfig(ConfigData &out) { return ::GetConfig(out); }
int FrameDriver::DefineVector(uint8_t group, const char *vector, int16_t dimension)
{
    return ::DefineVector(group, vector, dimension);
}
int FrameDriver::AttachPosit(uint8_t group, const char *vector)
{
    return ::AttachPosit(group, vector);
}
int FrameDriver::DeletePoint(const char *vector, int16_t point)
{
    return ::DeletePoint(vector, point);
}
int16_t FrameDriver::GetMode() { return ::GetMode(); }
int FrameDriver::WatchControl(DriverCallback callback) { return ::WatchControl(callback); }
int FrameDriver::WatchHoming(DriverCallback callback) { return ::WatchHoming(callback); }

void FrameDriver::CloseControllerConnection() { ::CloseControllerConnection(); }
void FrameDriver::CloseVTLK() { ::CloseVTLK(); }
int FrameDriver::CloseEnco() { return ::CloseEnco(); }
int FrameDriver::CloseXYZ() { return ::CloseXYZ(); }
int FrameDriver::CloseJoint() { return ::CloseJoint(); }
int FrameDriver::ClosePositErr() { return ::ClosePositErr(); }
int FrameDriver::CloseHomeSwitches() { return ::CloseHomeSwitches(); }
int FrameDriver::CloseTorque() { return ::CloseTorque(); }
DriverCallback FrameDriver::WatchMotion(DriverCallback motionEnd, DriverCallback motionStart)
{
    return ::WatchMotion(motionEnd, motionStart);
}
int FrameDriver::CloseWatchControl() { return ::CloseWatchControl(); }
int FrameDriver::CloseWatchJoint() { return ::CloseWatchJoint(); }
int FrameDriver::CloseWatchDigitalInp() { return ::CloseWatchDigitalInp(); }
int FrameDriver::CloseWatchDigitalOut() { return ::CloseWatchDigitalOut(); }
int FrameDriver::CloseWatchAnalogInp() { return ::CloseWatchAnalogInp(); }
int FrameDriver::CloseWatchAnalogOut() { return ::CloseWatchAnalogOut(); }
int FrameDriver::CloseWatchEndlessMotionPeriph() { return ::CloseWatchEndlessMotionPeriph(); }

int FrameDriver::ShowPositErr(DriverCallback callback) { return ::ShowPositErr(callback); }
int FrameDriver::ShowHomeSwitches(DriverCallback callback)
{
    return ::ShowHomeSwitches(callback);
}
int FrameDriver::ShowIndexPulses(DriverCallback callback) { return ::ShowIndexPulses(callback); }
int FrameDriver::ShowTorque(uint8_t axis, DriverCallback callback)
{
    return ::ShowTorque(axis, callback);
}
int FrameDriver::CloseIndexPulses() { return ::CloseIndexPulses(); }

FrameDriver &FrameDriver::Library()
{
    static FrameDriver driver;
    return driver;
}

FrameCallbacks &TheFrameCallbacks()
{
    static FrameCallbacks callbacks;
    return callbacks;
}
