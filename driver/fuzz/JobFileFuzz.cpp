// Checks an arbitrary job file as a start-up does before it sends a resident
// job to the controller: no crash, hang or overrun, and a file it passes has
// the job header first and an END line last.
#include "driver/YaskawaLink.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string &Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/jobfuzz.XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        return std::string(name) + "/";
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string file = Folder() + "FUZZ.JBI";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    if (driver::JobFileFault(file).empty()) {
        const std::string text(reinterpret_cast<const char *>(data), size);
        const size_t last = text.find_last_not_of("\r\n \t");
        if (text.rfind("/JOB", 0) != 0 || last == std::string::npos || last < 2
            || text.compare(last - 2, 3, "END") != 0)
            std::abort();
    }
    return 0;
}
