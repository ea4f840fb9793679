#pragma once
// Mesa's software GL driver keeps a few small blocks (112 bytes) through its
// own globals, and the exit unloads it before the leak checker runs: the
// checker then finds blocks in a module it can no longer name, and no
// suppression can match them. A test program that draws with OpenGL keeps the
// GL drivers loaded to the end; their globals still hold those blocks, and a
// leak there is named after the driver (tests/sanitizers/lsan.supp).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace testsupport {

inline void KeepGlDriversLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/dri/") != std::string::npos)
                static_cast<std::vector<std::string> *>(data)->push_back(name);
            return 0;
        },
        &drivers);
    for (const std::string &driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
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
