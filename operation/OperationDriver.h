#pragma once
// The driver calls of the positions, jog, teach and hardware-setup windows.
// Every method is pure: a test fake that forgets one does not compile, so no
// test reaches the driver library by accident. The program's one is
// OperationDriver::Library().
#include "driver/ZR700.h"

#include <cstdint>
#include <string>

class OperationDriver
{
public:
    virtual ~OperationDriver() = default;

    virtual int GetConfig(ConfigData &out) = 0;
    virtual int16_t GetMode() = 0;
    virtual int EnumPeriph(int16_t index, int16_t systemType, char *name, uint32_t size) = 0;
    virtual int SetHomingFlag(uint8_t flags) = 0;

    // Points and vectors.
    virtual int GetNextPoint(const char *vector, int16_t point, int16_t *next) = 0;
    virtual int GetPointInfo(const char *vector, int16_t point, int32_t (*encoders)[8],
                             int32_t (*joints)[8], int32_t (*xyz)[8], int32_t *kind) = 0;
    virtual int IsPointExist(const char *vector, int16_t point) = 0;
    virtual int IsTheBasePosition(const char *vector, int16_t point, int32_t &isBase,
                                  int16_t &refPoint) = 0;
    virtual int DeletePoint(const char *vector, int16_t point) = 0;
    virtual int DefineVector(uint8_t group, const char *vector, int16_t dimension) = 0;
    virtual int AttachPosit(uint8_t group, const char *vector) = 0;
    virtual int RenameVector(const char *oldName, const char *newName) = 0;
    virtual int AddPoints(const char *file) = 0;
    virtual int32_t GetPointsNotLoaded(int32_t *lines, int32_t size) = 0;
    virtual int32_t GetPointsRefusal(char *reason, uint32_t size) = 0;
    virtual int SavePoints(const char *file) = 0;
    virtual int Here(const char *vector, int16_t point, int32_t kind) = 0;
    virtual int Teach(const char *vector, int16_t point, const int32_t *xyz, int16_t count,
                      int32_t kind) = 0;

    // Moves.
    virtual int Speed(uint8_t group, int32_t percent) = 0;
    virtual int SpeedLin(uint8_t group, int32_t millimetresPerSecond) = 0;
    virtual int MoveJoint(const char *vector, int16_t point, const char *vectorB,
                          int16_t pointB) = 0;
    virtual int MoveLinear(const char *vector, int16_t point, const char *vectorB,
                           int16_t pointB) = 0;
    virtual int MoveCircularVect(const char *vector, int16_t via, int16_t target,
                                 const char *vectorB, int16_t pointB) = 0;

    // Manual motion (jogging).
    virtual int EnterManual(int16_t type) = 0;
    virtual int MoveManual(uint8_t axis, int32_t velocity) = 0;
    virtual int CloseManual() = 0;

    // The one that calls the driver library.
    static OperationDriver &Library();
};

// The driver calls of the parameter-set editor, the calibration and workspace
// windows and the homing diagnostic; kept apart so that the fakes of the
// other windows need not grow.
class SetupDriver
{
public:
    virtual ~SetupDriver() = default;

    virtual int SetParameter(const char *name, uint8_t axis, double value) = 0;
    virtual int SetParameterFolder(const char *folder) = 0;
    // Empty when the value lies within the range the driver reads its files
    // with (or the key has none); otherwise that range ("low to high").
    virtual std::string ParameterRangeFault(bool axisFile, const std::string &section,
                                            const std::string &key, const std::string &value)
    {
        (void)axisFile, (void)section, (void)key, (void)value;
        return {};
    }
    virtual int GetCurrentPosition(int32_t (*encoders)[8], int32_t (*joints)[8],
                                   int32_t (*pose)[8]) = 0;
    virtual int SaveWorkspaceLimitsParameters(uint8_t which) = 0;
    // The homing diagnostic.
    virtual int SearchHomeSwitchAndIndexPulse(int16_t axis, int32_t velocity, int32_t &switchPos,
                                              int32_t &indexPos, int32_t switchState,
                                              int32_t indexState, int32_t united) = 0;
    virtual int SetEncoders(const char *vector, int16_t point, const int32_t *values,
                            int16_t count) = 0;
    // The index-pulse flags of axes 1 to 8 as the driver reports them now.
    virtual int ReadIndexPulses(int32_t (&flags)[8]) = 0;
    // True while a group moves; the host's events are pumped meanwhile.
    virtual bool IsMoving(uint8_t group) = 0;
    virtual void PumpMessages() = 0;

    static SetupDriver &Library();
};
