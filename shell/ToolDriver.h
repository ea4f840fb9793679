#pragma once
// The driver calls of the main window's tool windows. Every method is pure:
// a fake that forgets one does not compile, so no test ever reaches the
// driver library by accident. The frame's driver (MainFrameDriver.h) is one.
#include "driver/ZR700.h"

#include <cstdint>

class ToolDriver
{
public:
    virtual ~ToolDriver() = default;
    virtual int DeletePoint(const char *vector, int16_t point) = 0;
    virtual int DefineVector(uint8_t group, const char *vector, int16_t dimension) = 0;
    virtual int JawMetric(int16_t millimetres) = 0;
    virtual int MoveTorque(const int32_t *pwm, int16_t count) = 0;
    virtual int SetEncoders(const char *vector, int16_t point, const int32_t *values, int16_t count,
                            int32_t type) = 0;
    virtual int Speed(uint8_t group, int32_t percent) = 0;
    virtual int MoveJoint(const char *vector, int16_t point, const char *vectorB,
                          int16_t pointB) = 0;
    virtual int Control(uint8_t group, int32_t turn) = 0;
    virtual int ShowTorque(uint8_t axis, DriverCallback callback) = 0;
    virtual int CloseTorque() = 0;
    virtual int CloseHomeSwitches() = 0;
};
