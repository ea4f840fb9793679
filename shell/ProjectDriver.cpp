/*
 * Hands the calls of the ProjectDriver interface straight to the driver library's functions of the
 * same names; Library() gives out the one shared forwarding object.
 */
#include "shell/ProjectDriver.h"

namespace {

class LibraryProjectDriver final : public ProjectDriver
{
public:
    // The leading :: reaches the library function; without it the method would call itself.
    int GetConfig(ConfigData &out) override { return ::GetConfig(out); }
    int16_t GetMode() override { return ::GetMode(); }
    int Stop(uint8_t group, bool imageOnly) override { return ::Stop(group, imageOnly); }
    void ClearPointsAttributes() override { ::ClearPointsAttributes(); }
    int DeletePoint(const char *vector, int16_t point) override
    {
        return ::DeletePoint(vector, point);
    }
    int SimulClearDigIO(int32_t inputs, int32_t outputs) override
    {
        return ::SimulClearDigIO(inputs, outputs);
    }
    int SetHome(uint8_t group) override { return ::SetHome(group); }
    int IsOnLineOk() override { return ::IsOnLineOk(); }
};

} // namespace

ProjectDriver &ProjectDriver::Library()
{
    static LibraryProjectDriver driver;
    return driver;
}
