/*
 * Connects the abstract ProgramDriver to the real driver library. Code that holds a ProgramDriver
 * reference calls a virtual method, and the class here hands the same arguments to the library
 * function of the same name and returns its result unchanged. It keeps no state and checks
 * nothing, so ranges, null pointers and error codes are a matter between the caller and the
 * library. Library() gives out the single shared object.
 */
#include "programs/ProgramDriver.h"

namespace {

// Every call goes straight to the driver library.
class LibraryProgramDriver final : public ProgramDriver
{
public:
    // The leading :: is needed in every method here: without it the name would find the member
    // itself, and the call would recurse without end.
    int GetConfig(ConfigData &out) override { return ::GetConfig(out); }
    int IsOnLineOk() override { return ::IsOnLineOk(); }
    int WaitVTLKCommunication() override { return ::WaitVTLKCommunication(); }

    // The callback is passed on as it is, so what it uses must stay valid for as long as the
    // library may call it.
    int Home(uint8_t group, DriverCallback progress) override { return ::Home(group, progress); }
    int SetHome(uint8_t axis) override { return ::SetHome(axis); }
    int Control(uint8_t group, int32_t turn) override { return ::Control(group, turn); }
    int Stop(uint8_t group, bool outputsOff) override { return ::Stop(group, outputsOff); }
    int Speed(uint8_t group, int32_t percent) override { return ::Speed(group, percent); }
    int Time(uint8_t group, int32_t milliseconds) override { return ::Time(group, milliseconds); }
    int SpeedLin(uint8_t group, int32_t millimetresPerSecond) override
    {
        return ::SpeedLin(group, millimetresPerSecond);
    }
    // A null vectorB reaches the library as null; it is not replaced by an empty name.
    int MoveJoint(const char *vector, int16_t point, const char *vectorB, int16_t pointB) override
    {
        return ::MoveJoint(vector, point, vectorB, pointB);
    }
    int MoveLinear(const char *vector, int16_t point, const char *vectorB, int16_t pointB) override
    {
        return ::MoveLinear(vector, point, vectorB, pointB);
    }
    // via and target have the same type, so swapping them would compile and describe a different
    // arc.
    int MoveCircularVect(const char *vector, int16_t via, int16_t target, const char *vectorB,
                         int16_t pointB) override
    {
        return ::MoveCircularVect(vector, via, target, vectorB, pointB);
    }
    int Velocity(uint8_t axis, int16_t percent) override { return ::Velocity(axis, percent); }
    int SetToolOffset(int32_t length, int32_t offset, int32_t angle) override
    {
        return ::SetToolOffset(length, offset, angle);
    }

    int OpenGripper() override { return ::OpenGripper(); }
    int CloseGripper() override { return ::CloseGripper(); }
    int JawMetric(int16_t millimetres) override { return ::JawMetric(millimetres); }
    int GetJaw(int16_t *percent, int16_t *millimetres) override
    {
        return ::GetJaw(percent, millimetres);
    }

    int IsPointExist(const char *vector, int16_t point) override
    {
        return ::IsPointExist(vector, point);
    }
    int DeletePoint(const char *vector, int16_t point) override
    {
        return ::DeletePoint(vector, point);
    }
    int Here(const char *vector, int16_t point, int32_t type) override
    {
        return ::Here(vector, point, type);
    }
    // values is a bare pointer, so count must not be larger than the number of elements the caller
    // has there.
    int SetJoints(const char *vector, int16_t point, const int32_t *values, int16_t count,
                  int32_t type) override
    {
        return ::SetJoints(vector, point, values, count, type);
    }
    int Teach(const char *vector, int16_t point, const int32_t *xyz, int16_t count,
              int32_t type) override
    {
        return ::Teach(vector, point, xyz, count, type);
    }
    // Each of these points to a whole array of eight, so the caller passes the address of an
    // int32_t[8]; an array of another size does not compile.
    int GetPointInfo(const char *vector, int16_t point, int32_t (*encoders)[8],
                     int32_t (*joints)[8], int32_t (*xyz)[8], int32_t *info) override
    {
        return ::GetPointInfo(vector, point, encoders, joints, xyz, info);
    }
    int GetCurrentPosition(int32_t (*encoders)[8], int32_t (*joints)[8],
                           int32_t (*pose)[8]) override
    {
        return ::GetCurrentPosition(encoders, joints, pose);
    }

    // Outputs count from 0 and no shift is made here: a caller that numbers them from 1 passes 0
    // for its first output.
    int SetDigitalOutput(int16_t output, int32_t on, int32_t immediate) override
    {
        return ::SetDigitalOutput(output, on, immediate);
    }
    // A mask of 5 has bits 0 and 2 set, so outputs 0 and 2 are on.
    int GetDigitalOutputs(uint32_t *mask) override { return ::GetDigitalOutputs(mask); }
    int SetAnalogOutput(int16_t output, uint32_t value) override
    {
        return ::SetAnalogOutput(output, value);
    }
    int GetAnalogInput(int16_t input, uint32_t *value) override
    {
        return ::GetAnalogInput(input, value);
    }
    int SetDigitalInputInterruptAvailability(int16_t input, int32_t enable) override
    {
        return ::SetDigitalInputInterruptAvailability(input, enable);
    }
    int DigitalInputInterruptMotionStopover(int16_t input, int32_t changeStatus) override
    {
        return ::DigitalInputInterruptMotionStopover(input, changeStatus);
    }
    int ShowHomeSwitches(DriverCallback callback) override { return ::ShowHomeSwitches(callback); }
    int CloseHomeSwitches() override { return ::CloseHomeSwitches(); }
    int16_t GetMode() override { return ::GetMode(); }
    int BuildPositForWrite(int16_t scale, const WriteStruct *chars, int32_t count,
                           const char *vector, int16_t dimension) override
    {
        return ::BuildPositForWrite(scale, chars, count, vector, dimension);
    }
};

} // namespace

ProgramDriver &ProgramDriver::Library()
{
    // Built on the first call and kept until the program ends, so the reference may be stored but
    // must not be deleted. The language makes this first construction happen once even when
    // several threads arrive together.
    static LibraryProgramDriver driver;
    return driver;
}
