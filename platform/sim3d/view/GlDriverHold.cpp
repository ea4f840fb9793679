// Pins the OpenGL drivers in memory at the application's end.
#include "GlDriverHold.h"

#include <QCoreApplication>

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace sim3d {

void PinLoadedGlDrivers()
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
    // NOLOAD: only what is loaded already; NODELETE keeps it past every close.
    for (const std::string &driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

void HoldGlDriversAtExit()
{
    static bool held = false;
    if (held || !QCoreApplication::instance())
        return;
    held = true;
    qAddPostRoutine(&PinLoadedGlDrivers);
}

} // namespace sim3d
