// Formats arbitrary bytes as a language file's text with a number, a
// fraction and a path: every directive must be printed or kept as written,
// and no width written into the text may make the result grow past a bound.
#include "operation/TextFormat.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string format(reinterpret_cast<const char *>(data), size);
    const std::string path = "/" + std::string(600, 'p') + "/Sample.PNT";
    const std::vector<charts::FormatArg> args = {7L, 1.5, path, -3L};
    const std::string out = charts::FormatText(format, args);
    // Each directive prints at most its argument and 511 characters more.
    if (out.size() > format.size() + args.size() * (path.size() + 512))
        std::abort();
    return 0;
}
