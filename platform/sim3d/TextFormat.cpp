// Number texts in the "C" form, and their reading.
#include "TextFormat.h"

#include <charconv>
#include <cmath>

namespace sim3d {

std::string FormatFixed(double value, int decimals)
{
    // Room for every finite double in full: 309 digits before the point.
    char buf[512];
    // The largest output is a sign, 309 digits, a point and 100 decimals, 411 characters, so the
    // limit on decimals keeps it inside buf.
    if (!std::isfinite(value) || decimals < 0 || decimals > 100)
        return {};
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return {};
    std::string s(buf, r.ptr);
    // -0.04 with one decimal comes out as "-0.0" and loses its sign; "-0.1" has a digit other than
    // 0 and keeps it.
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos)
        s.erase(0, 1); // no "-0" for a value that rounds to zero
    return s;
}

std::string FormatInt(long long value)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

namespace {
// Also steps over one plus sign, which std::from_chars does not accept. The string's terminating
// zero stops the loop on blank text.
const char *SkipBlanks(const std::string &text)
{
    const char *p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+')
        ++p;
    return p;
}
} // namespace

// Text after the number is ignored, so "2.5mm" gives 2.5. On failure std::from_chars leaves out as
// it was.
bool ParseDouble(const std::string &text, double &out)
{
    const char *p = SkipBlanks(text);
    const auto r = std::from_chars(p, text.c_str() + text.size(), out);
    return r.ec == std::errc() && r.ptr != p;
}

// Reading stops at the first non-digit, so "3.7" gives 3; a number too large for long long gives
// false.
bool ParseInt(const std::string &text, long long &out)
{
    const char *p = SkipBlanks(text);
    const auto r = std::from_chars(p, text.c_str() + text.size(), out);
    return r.ec == std::errc() && r.ptr != p;
}

std::vector<std::string> SplitWords(const std::string &text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size()
               && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\r'
               && text[j] != '\n')
            ++j;
        // Trailing blanks leave j equal to i at the end, and no empty word is added.
        if (j > i)
            words.push_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

} // namespace sim3d
