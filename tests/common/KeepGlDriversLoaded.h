#pragma once
// A test program that draws with OpenGL keeps the GL drivers loaded to the
// end, as the programs do: what Mesa's software driver holds through its own
// globals is then named after the driver (tests/sanitizers/lsan.supp).
#include <gtest/gtest.h>

#include "platform/sim3d/view/GlDriverHold.h"

namespace testsupport {

inline void KeepGlDriversLoaded()
{
    sim3d::PinLoadedGlDrivers();
}

// After the last test, before the exit unloads anything.
class KeepGlDriversEnvironment final : public ::testing::Environment
{
public:
    void TearDown() override { KeepGlDriversLoaded(); }
};

inline ::testing::Environment *const g_keepGlDrivers =
    ::testing::AddGlobalTestEnvironment(new KeepGlDriversEnvironment);

} // namespace testsupport
