/*
 * Fills a printf-style text from a list of typed arguments. FormatText walks the format once,
 * copies plain characters and parses each directive itself; PrintOne then hands the C library one
 * rebuilt directive with one value of the type it expects. Arguments are used in order, and only a
 * directive that is printed uses one up.
 */
#include "operation/TextFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace charts {

namespace {

// The limit holds for width and precision separately: "%1000d" is printed, "%1001d" is kept as
// written.
constexpr size_t kWidest = 1000;

// One directive printed whole for a text of any length; a width past every
// text (a damaged language file's "%999999999s") is cut, not allocated.
template <typename T>
std::string PrintOne(const std::string &directive, T value, size_t textSize)
{
    // The first call only measures. An empty text printed with "%s" needs 0 characters and ends
    // here, as does a failed conversion.
    const int needed = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (needed <= 0)
        return {};
    // Numbers pass a textSize of 0 and so end at 511 characters: "%600d" needs 600, gets a buffer
    // of 512 with its terminator, and returns 511.
    const size_t size = std::min(size_t(needed), textSize + 511);
    std::vector<char> buffer(size + 1);
    std::snprintf(buffer.data(), buffer.size(), directive.c_str(), value);
    return std::string(buffer.data(), size);
}

} // namespace

std::string FormatText(const std::string &format, const std::vector<FormatArg> &args)
{
    std::string out;
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0", format[j]))
            ++j;
        // A width or precision past any text of ours (a damaged file's
        // "%.2115672286f") would have the C library lay out gigabytes.
        const auto digits = [&](size_t &k) {
            // Stopping at 100000 keeps the sum from overflowing however many digits follow, and is
            // still above kWidest, so the directive is refused below.
            size_t value = 0;
            while (k < format.size() && format[k] >= '0' && format[k] <= '9') {
                value = std::min<size_t>(value * 10 + size_t(format[k] - '0'), 100000);
                ++k;
            }
            return value;
        };
        size_t widest = digits(j);
        if (j < format.size() && format[j] == '.') {
            ++j;
            widest = std::max(widest, digits(j));
        }
        const size_t lengthStart = j;
        while (j < format.size() && std::strchr("hlLqjzt", format[j]))
            ++j;
        // A directive that is cut off, too long, too wide or left without an argument is copied
        // unchanged. At the end of the format npos takes the rest, and i = j + 1 then ends the
        // loop.
        if (j >= format.size() || j - i > 20 || next >= args.size() || widest > kWidest) {
            out.append(format, i, j < format.size() ? j - i + 1 : std::string::npos);
            i = j + 1;
            continue;
        }
        const char conversion = format[j];
        // The directive without its length letters; ours follow from the argument.
        const std::string directive = format.substr(i, lengthStart - i);
        const FormatArg &arg = args[next];
        std::string printed;
        // The 'l' added here matches the long that is passed: "%-5hd" becomes "%-5ld". A fraction
        // loses its decimals, and a text argument prints as 0.
        if (std::strchr("dicuxXo", conversion)) {
            long value = 0;
            if (auto p = std::get_if<long>(&arg))
                value = *p;
            else if (auto d = std::get_if<double>(&arg))
                value = long(*d);
            printed = PrintOne((directive + 'l' + conversion), value, 0);
            ++next;
        } else if (std::strchr("fFeEgG", conversion)) {
            double value = 0;
            if (auto d = std::get_if<double>(&arg))
                value = *d;
            else if (auto p = std::get_if<long>(&arg))
                value = double(*p);
            printed = PrintOne((directive + conversion), value, 0);
            ++next;
        } else if (conversion == 's') {
            std::string value;
            if (auto s = std::get_if<std::string>(&arg))
                value = *s;
            else if (auto p = std::get_if<long>(&arg))
                value = std::to_string(*p);
            else
                value = std::to_string(std::get<double>(arg));
            printed = PrintOne((directive + 's'), value.c_str(), value.size());
            ++next;
        } else {
            // An unknown letter uses up no argument. The '*' of "%*d" ends up here too, so no
            // width is ever taken from the arguments.
            out.append(format, i, j - i + 1);
            i = j + 1;
            continue;
        }
        out += printed;
        i = j + 1;
    }
    return out;
}

} // namespace charts
