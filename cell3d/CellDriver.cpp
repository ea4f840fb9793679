/*
 * Passes the cell window's calls on to the driver library's global functions and hands their
 * results back. The wrapper keeps no state; it converts joint arrays between std::array and the
 * plain int32_t[8] that the library takes by pointer.
 */
#include "cell3d/CellDriver.h"

#include <algorithm>

namespace {

class LibraryCellDriver final : public CellDriver
{
public:
    int GetConfig(ConfigData &out) override { return ::GetConfig(out); }
    int16_t GetMode() override { return ::GetMode(); }
    int SetJoint(const std::array<int32_t, 8> &joints) override
    {
        // The library wants the address of a whole int32_t[8], a type std::array does not convert
        // to, hence the local copy.
        int32_t values[8];
        std::copy(joints.begin(), joints.end(), values);
        return ::SetJoint(&values);
    }
    int Impact(const std::array<int32_t, 8> &joints) override
    {
        int32_t values[8];
        std::copy(joints.begin(), joints.end(), values);
        return ::Impact(&values);
    }
    void SetCellGuard(SetPointGuard guard) override { ::SetSimulatedCellGuard(guard); }
    int SetJawMetric(int16_t millimetres) override { return ::SetJawMetric(millimetres); }
    int GetForceStatusDigitalInput(uint32_t *mask) override
    {
        return ::GetForceStatusDigitalInput(mask);
    }
    int ForceStatusDigitalInput(int16_t input, int32_t forced) override
    {
        return ::ForceStatusDigitalInput(input, forced);
    }
    int ForceDigitalInput(int16_t input, int32_t on) override
    {
        return ::ForceDigitalInput(input, on);
    }
    int SimulClearDigIO(int32_t inputs, int32_t outputs) override
    {
        return ::SimulClearDigIO(inputs, outputs);
    }
    int SetHome(uint8_t group) override { return ::SetHome(group); }
    int GetJoints(std::array<int32_t, 8> &joints) override
    {
        int32_t values[8] = {};
        // Any result but 1 counts as a failure and leaves the caller's joints untouched.
        if (::GetCurrentPosition(nullptr, &values, nullptr) != 1)
            return 0;
        std::copy(std::begin(values), std::end(values), joints.begin());
        return 1;
    }
};

} // namespace

CellDriver &CellDriver::Library()
{
    // Built on the first call and kept until the program ends, so the reference stays valid.
    static LibraryCellDriver driver;
    return driver;
}
