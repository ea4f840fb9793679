#pragma once
// Copying a text into a caller's fixed buffer the way the system's exports
// hand texts out: cut to size - 1 bytes and always terminated.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace bounded {

// Returns the bytes copied. No buffer, or a size of 0 or less (callers pass
// signed sizes too), leaves out untouched.
template <typename Size>
size_t Copy(char *out, Size size, std::string_view text)
{
    static_assert(std::is_integral_v<Size>);
    if (!out || !(size > 0))
        return 0;
    const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

} // namespace bounded
