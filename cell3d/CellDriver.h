#pragma once
// The driver as the 3D cell window uses it: its configuration and mode, the
// simulated robot, gripper and inputs that the cell's own lines set, and the
// reset of a simulated cell. Tests give a fake; the program uses the library.
#include "driver/ZR700.h"

#include <array>
#include <cstdint>

class CellDriver
{
public:
    virtual ~CellDriver() = default;

    virtual int GetConfig(ConfigData &out) = 0;
    // 1 on-line, 2 simulation, 3 off-line, 0 before the first initialisation.
    virtual int16_t GetMode() = 0;
    // Joints [1/1000 degree].
    virtual int SetJoint(const std::array<int32_t, 8> &joints) = 0;
    virtual int Impact(const std::array<int32_t, 8> &joints) = 0;
    // The cell's judge of each next step of the simulated robot (nullptr: none).
    virtual void SetCellGuard(SetPointGuard guard) = 0;
    virtual int SetJawMetric(int16_t millimetres) = 0;
    virtual int GetForceStatusDigitalInput(uint32_t *mask) = 0;
    virtual int ForceStatusDigitalInput(int16_t input, int32_t forced) = 0;
    virtual int ForceDigitalInput(int16_t input, int32_t on) = 0;
    virtual int SimulClearDigIO(int32_t inputs, int32_t outputs) = 0;
    virtual int SetHome(uint8_t group) = 0;
    // The robot's joints [1/1000 degree] as the driver reports them; 0 before
    // the driver's first initialisation.
    virtual int GetJoints(std::array<int32_t, 8> &joints) = 0;

    // The driver library's exports.
    static CellDriver &Library();
};
