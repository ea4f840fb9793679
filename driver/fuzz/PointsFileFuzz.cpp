// Loads an arbitrary points file into the database, then writes the database
// and loads that file again: neither may crash, hang or run out of memory,
// and what the writer produced must always load.
#include "driver/DriverConfig.h"
#include "driver/Points.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string &Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/pointsfuzz.XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        driver::CONFIG().robotName = "MHJF";
        driver::CONFIG().controllerType = 100;
        return std::string(name) + "/";
    }();
    return folder;
}

void Clear()
{
    for (driver::PointGroup &g : driver::POINTS().groups)
        g.vectors.clear();
    driver::POINTS().Reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string file = Folder() + "FUZZ.PNT";
    const std::string copy = Folder() + "COPY.PNT";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    Clear();
    if (driver::POINTS().Load(file.c_str()) == 1) {
        if (driver::POINTS().Save(copy.c_str()) != 1)
            std::abort();
        Clear();
        if (driver::POINTS().Load(copy.c_str()) != 1)
            std::abort();
    }
    return 0;
}
