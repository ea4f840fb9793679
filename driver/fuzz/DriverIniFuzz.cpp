// Reads typed values and language texts of an arbitrary settings file through
// the driver's INI file, into small buffers that must never overflow.
#include "driver/INIFile.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The first call makes the folder and names it to INIFile for error texts; later calls return the
// same path.
const std::string &Folder()
{
    static const std::string folder = [] {
        // mkdtemp writes the real name over the X's, so this must be a writable array.
        char name[] = "/tmp/driverfuzz.XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        const std::string path = std::string(name) + "/";
        driver::INIFile::SetErrorTextFolder(path);
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string file = Folder() + "FUZZ.INI";
    {
        // The inner block ends the stream's life, so the file is flushed and closed before the
        // INIFile below is made.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    const std::string raw(reinterpret_cast<const char *>(data), size);
    driver::PrepareLanguageText(raw);
    driver::INIFile ini(file.c_str(), "General", Folder().c_str(), "FUZZ.ERR");
    int number = 0;
    double real = 0;
    char text[12];
    for (const char *key : {"Key", "Axes", "Period", "Text", "ConfigFile"}) {
        ini.GetINIFileInt(key, 1, &number);
        ini.GetINIFileDouble(key, 1.5, &real);
        ini.GetINIFileBool(key, 0, &number);
        // Only 8 of the 12 bytes are offered to the reader: a terminator must stand within them,
        // and a write past them shows at text[8].
        std::memset(text, 'x', sizeof text);
        ini.GetINIFileString(key, "default", text, 8);
        if (std::memchr(text, '\0', 8) == nullptr || text[8] != 'x')
            std::abort();
        // Filled again, so that a terminator left by GetINIFileString cannot satisfy the check on
        // GetLangString.
        std::memset(text, 'x', sizeof text);
        ini.GetLangString(key, text, 8);
        if (std::memchr(text, '\0', 8) == nullptr || text[8] != 'x')
            std::abort();
    }
    driver::INIFile::ResetErrorTextLog();
    return 0;
}
