#pragma once
// The driver calls of the command families. Every method is pure: the
// library's implementation is its own class (ProgramDriver::Library()), and
// a test fake that forgets a call does not compile instead of moving the
// robot. Names and arguments are the driver library's own.
#include "driver/ZR700.h"

#include <cstdint>

class ProgramDriver
{
public:
    virtual ~ProgramDriver() = default;

    virtual int GetConfig(ConfigData &out) = 0;
    virtual int IsOnLineOk() = 0;
    virtual int WaitVTLKCommunication() = 0;

    // Motion
    virtual int Home(uint8_t group, DriverCallback progress) = 0;
    virtual int SetHome(uint8_t axis) = 0;
    virtual int Control(uint8_t group, int32_t turn) = 0;
    virtual int Stop(uint8_t group, bool outputsOff) = 0;
    virtual int Speed(uint8_t group, int32_t percent) = 0;
    virtual int Time(uint8_t group, int32_t milliseconds) = 0;
    virtual int SpeedLin(uint8_t group, int32_t millimetresPerSecond) = 0;
    // vectorB null: group A alone.
    virtual int MoveJoint(const char *vector, int16_t point, const char *vectorB,
                          int16_t pointB) = 0;
    virtual int MoveLinear(const char *vector, int16_t point, const char *vectorB,
                           int16_t pointB) = 0;
    virtual int MoveCircularVect(const char *vector, int16_t via, int16_t target,
                                 const char *vectorB, int16_t pointB) = 0;
    virtual int Velocity(uint8_t axis, int16_t percent) = 0;
    virtual int SetToolOffset(int32_t length, int32_t offset, int32_t angle) = 0;

    // Gripper
    virtual int OpenGripper() = 0;
    virtual int CloseGripper() = 0;
    virtual int JawMetric(int16_t millimetres) = 0;
    virtual int GetJaw(int16_t *percent, int16_t *millimetres) = 0;

    // Points
    virtual int IsPointExist(const char *vector, int16_t point) = 0;
    virtual int DeletePoint(const char *vector, int16_t point) = 0;
    virtual int Here(const char *vector, int16_t point, int32_t type) = 0;
    virtual int SetJoints(const char *vector, int16_t point, const int32_t *values, int16_t count,
                          int32_t type) = 0;
    virtual int Teach(const char *vector, int16_t point, const int32_t *xyz, int16_t count,
                      int32_t type) = 0;
    virtual int GetPointInfo(const char *vector, int16_t point, int32_t (*encoders)[8],
                             int32_t (*joints)[8], int32_t (*xyz)[8], int32_t *info) = 0;
    virtual int GetCurrentPosition(int32_t (*encoders)[8], int32_t (*joints)[8],
                                   int32_t (*pose)[8]) = 0;

    // Inputs and outputs (numbered from 0)
    virtual int SetDigitalOutput(int16_t output, int32_t on, int32_t immediate) = 0;
    // Bit n: output n is on.
    virtual int GetDigitalOutputs(uint32_t *mask) = 0;
    virtual int SetAnalogOutput(int16_t output, uint32_t value) = 0;
    virtual int GetAnalogInput(int16_t input, uint32_t *value) = 0;
    virtual int SetDigitalInputInterruptAvailability(int16_t input, int32_t enable) = 0;
    virtual int DigitalInputInterruptMotionStopover(int16_t input, int32_t changeStatus) = 0;
    virtual int ShowHomeSwitches(DriverCallback callback) = 0;
    virtual int CloseHomeSwitches() = 0;

    // The Write command.
    virtual int16_t GetMode() = 0;
    virtual int BuildPositForWrite(int16_t scale, const WriteStruct *chars, int32_t count,
                                   const char *vector, int16_t dimension) = 0;

    // The one that calls the driver library.
    static ProgramDriver &Library();
};
