/*
 * Tests text character by character, trims blanks, reads numbers from a tokenizer and compares the
 * driver's mode. The text tests walk to the terminator and stop at the first character that breaks
 * the rule, so null or empty text passes them, and callers needing content check for it first. The
 * number readers consume tokens from the caller's StringTokenizer, so the order of calls decides
 * which field is read.
 */
#include "services/SmallHelpers.h"

#include "driver/ZR700.h"
#include "services/StringTokenizer.h"
#include "platform/files/PathHelper.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

int FileExists(const char *path) { return path && *path && paths::FileExists(path) ? 1 : 0; }

int IsAllDigits(const char *text)
{
    for (const char *p = text; p && *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return 0;
    return 1;
}

int IsDecimalNumber(const char *text)
{
    int points = 0;
    for (const char *p = text; p && *p; ++p) {
        if (*p == '.') {
            if (++points > 1)
                return 0;
        } else if (!std::isdigit(static_cast<unsigned char>(*p))) {
            return 0;
        }
    }
    return 1;
}

// "-12.5" gives 3: the minus sign counts only at the first position, and neither it nor the point
// is a digit. Empty text gives 0, not -1.
int CountNumberDigits(const char *text)
{
    int digits = 0;
    int points = 0;
    for (const char *p = text; p && *p; ++p) {
        if (*p == '-' && p == text)
            continue;
        if (*p == '.') {
            if (++points > 1)
                return -1;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return -1;
        ++digits;
    }
    return digits;
}

namespace {

// Letters of Windows-1252 above 127, which the texts of the system use.
bool IsHighLetter(unsigned char c)
{
    if (c >= 0xC0)
        return c != 0xD7 && c != 0xF7; // multiplication and division signs
    switch (c) {
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0x9F:
    case 0xAA:
    case 0xB5:
    case 0xBA:
        return true;
    default:
        return false;
    }
}

} // namespace

int IsIdentifier(const char *text)
{
    for (const char *p = text; p && *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // The ASCII limit keeps isalnum, which depends on the locale, away from high bytes;
        // IsHighLetter decides those.
        if (!((c < 0x80 && std::isalnum(c)) || c == '$' || c == '_' || IsHighLetter(c)))
            return 0;
    }
    return 1;
}

void TrimSpaces(char *text)
{
    if (!text)
        return;
    size_t length = std::strlen(text);
    if (length < 2)
        return;
    size_t lead = 0;
    while (text[lead] == ' ')
        ++lead;
    // The length test above lets a single blank through unchanged, and longer runs of blanks end
    // here as one blank, so text that had content never becomes empty.
    if (lead == length) {
        text[1] = '\0';
        return;
    }
    // The extra byte moves the terminator along; the ranges may overlap, hence memmove.
    std::memmove(text, text + lead, length - lead + 1);
    length -= lead;
    while (length > 0 && text[length - 1] == ' ')
        text[--length] = '\0';
}

void TrimSpaces(std::string &text)
{
    if (text.size() < 2)
        return;
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text = " ";
        return;
    }
    const size_t last = text.find_last_not_of(' ');
    text = text.substr(first, last - first + 1);
}

namespace {

int32_t TruncateToInt32(double value)
{
    // As the script conversions do: a cast of a value outside the range is
    // undefined, so the range ends are kept instead.
    if (std::isnan(value))
        return 0;
    // Both limits are exact as doubles. Values between them lose their fraction toward zero, so
    // -2.9 gives -2.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

int ReadNextDouble(StringTokenizer &tokens, double &value)
{
    std::string token;
    if (!tokens.NextToken(token)) {
        value = 999;
        return 0;
    }
    // A token that doesn't start with a number gives 0 and still returns 1; the result tells that
    // a token was there, not that it was numeric.
    value = std::strtod(token.c_str(), nullptr);
    return 1;
}

int ReadNextInt(StringTokenizer &tokens, int32_t &value)
{
    std::string token;
    if (!tokens.NextToken(token)) {
        value = 998;
        return 0;
    }
    // Going through double accepts fractions and exponents: "12.7" gives 12 and "1e3" gives 1000.
    value = TruncateToInt32(std::strtod(token.c_str(), nullptr));
    return 1;
}

int ReadNextIntField(StringTokenizer &tokens, int32_t &value) { return ReadNextInt(tokens, value); }

int IsOnLineMode() { return GetMode() == 1 ? 1 : 0; }
int IsSimulationMode() { return GetMode() == 2 ? 1 : 0; }
int IsOffLineMode() { return GetMode() == 3 ? 1 : 0; }
