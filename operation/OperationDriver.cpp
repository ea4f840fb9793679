/*
 * Connects the two abstract driver interfaces to the global functions of the driver library. Most
 * methods pass their arguments and the result straight through, so the meaning of a return code is
 * left to the caller. The setup half also adapts a few calls: it turns a range check into a text,
 * a callback into a filled array and a motion status into a bool. Each interface has one shared
 * object, handed out by its Library function.
 */
#include "operation/OperationDriver.h"

#include <cstring>

namespace {

// The leading :: in each body is essential. Inside the class the plain name finds the method
// itself, so GetConfig(out) without it would call itself without end.
class LibraryDriver final : public OperationDriver
{
public:
    int GetConfig(ConfigData &out) override { return ::GetConfig(out); }
    int16_t GetMode() override { return ::GetMode(); }
    int EnumPeriph(int16_t index, int16_t systemType, char *name, uint32_t size) override
    {
        return ::EnumPeriph(index, systemType, name, size);
    }
    int SetHomingFlag(uint8_t flags) override { return ::SetHomingFlag(flags); }
    int GetNextPoint(const char *vector, int16_t point, int16_t *next) override
    {
        return ::GetNextPoint(vector, point, next);
    }
    int GetPointInfo(const char *vector, int16_t point, int32_t (*encoders)[8],
                     int32_t (*joints)[8], int32_t (*xyz)[8], int32_t *kind) override
    {
        return ::GetPointInfo(vector, point, encoders, joints, xyz, kind);
    }
    int IsPointExist(const char *vector, int16_t point) override
    {
        return ::IsPointExist(vector, point);
    }
    int IsTheBasePosition(const char *vector, int16_t point, int32_t &isBase,
                          int16_t &refPoint) override
    {
        return ::IsTheBasePosition(vector, point, isBase, refPoint);
    }
    int DeletePoint(const char *vector, int16_t point) override
    {
        return ::DeletePoint(vector, point);
    }
    int DefineVector(uint8_t group, const char *vector, int16_t dimension) override
    {
        return ::DefineVector(group, vector, dimension);
    }
    int AttachPosit(uint8_t group, const char *vector) override
    {
        return ::AttachPosit(group, vector);
    }
    int RenameVector(const char *oldName, const char *newName) override
    {
        return ::RenameVector(oldName, newName);
    }
    int AddPoints(const char *file) override { return ::AddPoints(file); }
    int32_t GetPointsNotLoaded(int32_t *lines, int32_t size) override
    {
        return ::GetPointsNotLoaded(lines, size);
    }
    int32_t GetPointsRefusal(char *reason, uint32_t size) override
    {
        return ::GetPointsRefusal(reason, size);
    }
    int SavePoints(const char *file) override { return ::SavePoints(file); }
    int Here(const char *vector, int16_t point, int32_t kind) override
    {
        return ::Here(vector, point, kind);
    }
    int Teach(const char *vector, int16_t point, const int32_t *xyz, int16_t count,
              int32_t kind) override
    {
        return ::Teach(vector, point, xyz, count, kind);
    }
    int Speed(uint8_t group, int32_t percent) override { return ::Speed(group, percent); }
    int SpeedLin(uint8_t group, int32_t millimetresPerSecond) override
    {
        return ::SpeedLin(group, millimetresPerSecond);
    }
    int MoveJoint(const char *vector, int16_t point, const char *vectorB, int16_t pointB) override
    {
        return ::MoveJoint(vector, point, vectorB, pointB);
    }
    int MoveLinear(const char *vector, int16_t point, const char *vectorB,
                   int16_t pointB) override
    {
        return ::MoveLinear(vector, point, vectorB, pointB);
    }
    int MoveCircularVect(const char *vector, int16_t via, int16_t target, const char *vectorB,
                         int16_t pointB) override
    {
        return ::MoveCircularVect(vector, via, target, vectorB, pointB);
    }
    int EnterManual(int16_t type) override { return ::EnterManual(type); }
    int MoveManual(uint8_t axis, int32_t velocity) override
    {
        return ::MoveManual(axis, velocity);
    }
    int CloseManual() override { return ::CloseManual(); }
};

} // namespace

OperationDriver &OperationDriver::Library()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // C++ guarantees that the construction happens once even when several threads arrive together,
    // and the object has no data members to share.
    static LibraryDriver driver;
    return driver;
}

namespace {

// Follows the same forwarding pattern as LibraryDriver, including the need for :: before each
// library call of the same name.
class LibrarySetupDriver final : public SetupDriver
{
public:
    int SetParameter(const char *name, uint8_t axis, double value) override
    {
        return ::SetParameter(name, axis, value);
    }
    int SetParameterFolder(const char *folder) override { return ::SetParameterFolder(folder); }
    // Turns the driver's yes or no into a text: a nonzero answer gives an empty string, and zero
    // gives the range that the driver wrote. Callers therefore test for an empty result, not for a
    // code.
    std::string ParameterRangeFault(bool axisFile, const std::string &section,
                                    const std::string &key, const std::string &value) override
    {
        // Zero-filled so that it is a terminated string before the call. The driver is given no
        // length, so the buffer must have room for the longest range text.
        char range[96] = {};
        if (::CheckParameterRange(axisFile ? 1 : 0, section.c_str(), key.c_str(), value.c_str(),
                                  range))
            return {};
        return range;
    }
    int GetCurrentPosition(int32_t (*encoders)[8], int32_t (*joints)[8],
                           int32_t (*pose)[8]) override
    {
        return ::GetCurrentPosition(encoders, joints, pose);
    }
    int SaveWorkspaceLimitsParameters(uint8_t which) override
    {
        return ::SaveWorkspaceLimitsParameters(which);
    }
    int SearchHomeSwitchAndIndexPulse(int16_t axis, int32_t velocity, int32_t &switchPos,
                                      int32_t &indexPos, int32_t switchState, int32_t indexState,
                                      int32_t united) override
    {
        return ::SearchHomeSwitchAndIndexPulse(axis, velocity, switchPos, indexPos, switchState,
                                               indexState, united);
    }
    int SetEncoders(const char *vector, int16_t point, const int32_t *values,
                    int16_t count) override
    {
        // The library call takes a fifth argument that the interface does not offer; it is fixed
        // at 0 here.
        return ::SetEncoders(vector, point, values, count, 0);
    }
    // Makes a one-time read out of a callback interface. The array is written only if the callback
    // runs on this thread with a record; otherwise it keeps its old contents, so callers should
    // initialise it and look at the result.
    int ReadIndexPulses(int32_t (&flags)[8]) override
    {
        // The driver calls back at once with the current flags; the watch is
        // closed again unless someone else keeps it.
        static thread_local int32_t *target = nullptr;
        // The lambda must capture nothing to convert to a plain function pointer, so it reaches
        // the caller's array through this static. Being thread_local, it keeps simultaneous reads
        // on different threads apart.
        target = flags;
        const int shown = ::ShowIndexPulses([](void *record) {
            // Copies 32 bytes, one int32_t for each of the eight axes, so the record must be at
            // least that long.
            if (target && record)
                std::memcpy(target, record, sizeof(int32_t) * 8);
        });
        ::CloseIndexPulses();
        // The array belongs to the caller and may soon be gone. With the pointer cleared, a later
        // callback on this thread copies nothing.
        target = nullptr;
        return shown;
    }
    bool IsMoving(uint8_t group) override
    {
        // The call needs a place for the status, but only the return value decides: 1 means
        // moving, and any other result reads as standing still. A loop waiting on this method
        // therefore ends on any result other than 1.
        int32_t status = 0;
        return ::GetMotionStatus(group, &status) == 1;
    }
    void PumpMessages() override { ::MyPumpMessages(); }
};

} // namespace

SetupDriver &SetupDriver::Library()
{
    // A separate object from the one behind OperationDriver::Library, with the same lifetime:
    // created at first use and kept to the end of the program.
    static LibrarySetupDriver driver;
    return driver;
}
