#pragma once
// The driver calls that opening, creating and closing a project make. The
// library's implementation is ProjectDriver::Library(); tests use a fake.
#include "driver/ZR700.h"

#include <cstdint>

class ProjectDriver
{
public:
    virtual ~ProjectDriver() = default;
    virtual int GetConfig(ConfigData &out) = 0;
    virtual int16_t GetMode() = 0;
    virtual int Stop(uint8_t group, bool imageOnly) = 0;
    virtual void ClearPointsAttributes() = 0;
    virtual int DeletePoint(const char *vector, int16_t point) = 0;
    virtual int SimulClearDigIO(int32_t inputs, int32_t outputs) = 0;
    virtual int SetHome(uint8_t group) = 0;
    // Also sets the driver's mode to 1 or 2.
    virtual int IsOnLineOk() = 0;

    static ProjectDriver &Library();
};
