// Reads an arbitrary language text through the comment and escape rules into
// buffers of every small size; the text must always fit and end.
#include "services/INIFileService.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string &TempFile()
{
    static const std::string path = [] {
        char folder[] = "/tmp/langfuzz.XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        return std::string(folder) + "/KSTR.ENG";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t bufferSize = data[0] % 64;
    {
        std::ofstream out(TempFile(), std::ios::binary | std::ios::trunc);
        out << "[Texts]\r\nKey=";
        out.write(reinterpret_cast<const char *>(data + 1), std::streamsize(size - 1));
    }
    // The service stays invalid without its settings files; reading a text
    // needs none of them.
    static const INIFileService service("KSTR", "/nonexistent-folder");
    char buffer[80];
    std::memset(buffer, 'x', sizeof buffer);
    service.ReadText(TempFile(), "Texts", "Key", buffer, bufferSize);
    if (bufferSize > 0 && std::memchr(buffer, '\0', bufferSize) == nullptr)
        std::abort();
    if (std::memchr(buffer + bufferSize, 'x', 1) == nullptr)
        std::abort(); // written past the buffer
    return 0;
}
