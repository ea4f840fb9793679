/*
 * Builds texts for display from language entries, typed arguments and raw bytes. Format walks its
 * format once with a cursor into the argument list, and a directive reaches snprintf only after
 * its conversion has matched the kind of the next argument. LanguageText looks up such formats and
 * plain texts through g_iniService, while Printable escapes bytes that would disturb a line. None
 * of them keeps state between calls.
 */
#include "network/CellTexts.h"

#include "services/INIFileService.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <vector>

namespace cell {

std::string Format(const std::string &format, std::initializer_list<TextArg> args)
{
    std::vector<TextArg> list(args);
    size_t next = 0;
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0", format[j]))
            ++j;
        size_t digits = 0;
        // At most three digits are taken. In "%1234d" the 4 is then read as the conversion, fits
        // no argument, and the whole directive comes out as written.
        while (j < format.size() && std::isdigit(uint8_t(format[j])) && digits++ < 3)
            ++j;
        if (j < format.size() && format[j] == '.') {
            ++j;
            digits = 0;
            while (j < format.size() && std::isdigit(uint8_t(format[j])) && digits++ < 3)
                ++j;
        }
        // The directive ends before the length letters, because the integer branches add their own
        // "ll" for the 64-bit argument: "%ld" is formatted as "%lld".
        const size_t lengthAt = j;
        while (j < format.size() && (format[j] == 'l' || format[j] == 'h'))
            ++j;
        // Out of arguments, or the format stops inside a directive: "%d of %d" with the one
        // argument 3 gives "3 of %d".
        if (j >= format.size() || next >= list.size()) {
            out += format.substr(i, j - i + (j < format.size() ? 1 : 0));
            i = j;
            continue;
        }
        const char conversion = format[j];
        const std::string directive = format.substr(i, lengthAt - i);
        const TextArg &arg = list[next];
        char buffer[512];
        int n = -1;
        // The kind must fit the conversion, or n stays -1. One mixed pair is allowed: an integer
        // under %s prints as plain decimal, without the directive's flags and width.
        if (conversion == 's' && arg.kind == TextArg::Text)
            n = std::snprintf(buffer, sizeof buffer, (directive + "s").c_str(), arg.text.c_str());
        else if (std::strchr("diu", conversion) && arg.kind == TextArg::Integer)
            n = std::snprintf(buffer, sizeof buffer, (directive + "lld").c_str(),
                              static_cast<long long>(arg.integer));
        else if (std::strchr("xX", conversion) && arg.kind == TextArg::Integer)
            n = std::snprintf(buffer, sizeof buffer, (directive + "ll" + conversion).c_str(),
                              static_cast<unsigned long long>(arg.integer));
        else if (std::strchr("feEgG", conversion) && arg.kind == TextArg::Real)
            n = std::snprintf(buffer, sizeof buffer, (directive + conversion).c_str(), arg.real);
        else if (conversion == 's' && arg.kind == TextArg::Integer)
            n = std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(arg.integer));
        // A directive that fits nothing leaves its argument for the next one: "%d %s" with the
        // single text "a" gives "%d a".
        if (n < 0) {
            out += format.substr(i, j - i + 1);
        } else {
            // snprintf returns the length the full text would have had, so it is limited to the
            // 511 characters the buffer really holds.
            out.append(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
            ++next;
        }
        i = j;
    }
    return out;
}

std::string LanguageText(const char *section, const char *key)
{
    // The key must not be null, as it becomes the result when the service is absent or has an
    // empty text.
    if (!g_iniService)
        return key;
    const std::string text = g_iniService->GetText(section, key);
    return text.empty() ? std::string(key) : text;
}

std::string Printable(const std::string &raw, bool keepHighBytes)
{
    std::string text;
    text.reserve(raw.size());
    for (const char c : raw) {
        // Compared as unsigned: where char is signed, a byte above 0x7F would be negative and fall
        // below 0x20.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F && (keepHighBytes || b < 0x80)) {
            text += c;
            continue;
        }
        // Room for a backslash, an x, two hex digits and the NUL: a newline becomes \x0A.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
        text += escaped;
    }
    return text;
}

} // namespace cell
