/*
 * Formats numbers for commands and takes reply texts apart without reporting errors: unreadable
 * numbers become zero and unfinished alarm items are left out. realNumberText builds on the digits
 * and point position from pointlessDigits, first with nine decimals to choose the form, then with
 * three for the plain form. On the reading side, alarmItems gets its numbers through fieldInteger,
 * which clamps them through integerPart. No function keeps state between calls.
 */
#include "link/CommandText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace tandrix {
namespace {

// Digits of |value| rounded to `decimals` places, without the point, and the
// position of the point (digits before it; <= 0 for values below 1).
// Leading zeros are dropped; a value that rounds to zero gives no digits.
std::string pointlessDigits(double value, int decimals, int &point)
{
    // The largest double has 309 digits before the point, so 400 bytes also hold the point and the
    // nine decimals that realNumberText asks for.
    char buffer[400];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                   std::chars_format::fixed, decimals);
    const std::string text(buffer, res.ptr);
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (whole != "0") {
        point = int(whole.size());
        return whole + fraction;
    }
    const size_t first = fraction.find_first_not_of('0');
    if (first == std::string::npos) {
        point = 0;
        return "";
    }
    // With three decimals 0.0123 becomes 0.012: the fraction 012 has one leading zero, so point is
    // -1 and the digits are 12.
    point = -int(first);
    return fraction.substr(first);
}

} // namespace

std::string realNumberText(double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    const std::string sign = value < 0 ? "-" : "";
    int d = 0;
    const std::string fine = pointlessDigits(value, 9, d);
    if (fine.empty())
        return "0.000";
    // Eight or more whole digits, or four or more zeros after the point, take the exponent form:
    // 12345678.9 has d = 8 and gives 1.234567890E7, while 1234567 has d = 7 and stays plain.
    if (std::abs(d) > 10 || (d <= 0 && std::abs(d) > 3) || d + 3 > 10) {
        std::string following = fine.substr(1, 9);
        while (following.size() < 3)
            following += '0';
        return sign + fine.substr(0, 1) + "." + following + "E" + std::to_string(d - 1);
    }
    // The point is taken afresh because rounding to three places can carry: 9.9996 has d = 1 but
    // becomes 10.000 with p = 2.
    int p = 0;
    std::string digits = pointlessDigits(value, 3, p);
    if (digits.empty())
        return "0.000";
    if (p > 0) {
        while (int(digits.size()) < p)
            digits += '0';
        return sign + digits.substr(0, size_t(p)) + "." + digits.substr(size_t(p));
    }
    return sign + "0." + std::string(size_t(-p), '0') + digits;
}

std::string fixedText(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0.0;
    char buffer[400];
    const auto res =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, res.ptr);
}

long integerPart(double value)
{
    // NaN compares false with both bounds and would reach the cast, which is undefined for it;
    // infinities are caught by the bounds.
    if (std::isnan(value))
        return 0;
    constexpr double lo = double(std::numeric_limits<int32_t>::min());
    constexpr double hi = double(std::numeric_limits<int32_t>::max());
    if (value <= lo)
        return long(lo);
    if (value >= hi)
        return long(hi);
    return long(value);
}

std::vector<std::string> replyFields(const std::string &text)
{
    std::vector<std::string> fields;
    const size_t end = text.find_first_of("\r", 0);
    const std::string body = text.substr(0, end);
    if (body.empty())
        return fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = body.find(',', start);
        // After the last comma the count is huge and substr stops at the end. Empty fields are
        // kept, so 12,,5 gives three.
        fields.push_back(body.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return fields;
}

long fieldInteger(const std::string &field)
{
    size_t i = field.find_first_not_of(" \t");
    if (i == std::string::npos)
        return 0;
    bool negative = false;
    if (field[i] == '+' || field[i] == '-')
        negative = field[i++] == '-';
    long value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        // Further digits are skipped once the value is this large, so it cannot overflow a 64-bit
        // long; integerPart saturates it anyway, and 9999999999999 gives 2147483647.
        if (value < 100000000000L)
            value = value * 10 + (field[i] - '0');
    }
    value = negative ? -value : value;
    return integerPart(double(value));
}

double fieldReal(const std::string &field)
{
    size_t i = field.find_first_not_of(" \t");
    if (i == std::string::npos)
        return 0.0;
    // std::from_chars accepts a minus sign but no plus sign.
    if (field[i] == '+')
        ++i;
    double value = 0.0;
    const auto res = std::from_chars(field.data() + i, field.data() + field.size(), value);
    return res.ec == std::errc() ? value : 0.0;
}

std::vector<AlarmItem> alarmItems(const std::string &text)
{
    std::vector<AlarmItem> items;
    const std::string body = text.substr(0, text.find('\r'));
    size_t i = 0;
    while (i < body.size()) {
        if (body[i] == '"') {
            const size_t close = body.find('"', i + 1);
            if (close == std::string::npos)
                break; // an unclosed text is not taken
            AlarmItem item;
            item.isText = true;
            item.text = body.substr(i + 1, close - i - 1);
            items.push_back(item);
            i = close + 1;
            // Left in place, this comma would be read as an empty number and add an item of 0.
            if (i < body.size() && body[i] == ',')
                ++i;
            continue;
        }
        const size_t comma = body.find(',', i);
        if (comma == std::string::npos)
            break; // a number is taken only when its comma is reached
        AlarmItem item;
        item.number = fieldInteger(body.substr(i, comma - i));
        items.push_back(item);
        i = comma + 1;
    }
    return items;
}

} // namespace tandrix
