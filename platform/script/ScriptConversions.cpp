#include "ScriptConversions.h"

#include "ScriptCodec.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

// "%e" without the process locale: QCoreApplication switches LC_NUMERIC to the
// user's, and these texts are read back as numbers.
std::string exponentText(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6);
    return std::string(buf, r.ptr);
}

// Truncates toward zero; values beyond the 32-bit range stop at its ends and
// NaN gives 0, where a bare cast would be undefined.
int32_t truncateToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The leading decimal real number of a text, 0 when there is none.
double leadingNumber(const std::string &text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    double v = 0.0;
    const char *first = text.data() + i;
    const char *last = text.data() + text.size();
    // from_chars would also read "inf" and "nan"; only digits or a point start
    // a decimal number.
    if (first == last || !((*first >= '0' && *first <= '9') || *first == '.'))
        return 0.0;
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        v = HUGE_VAL;
    else if (r.ec != std::errc())
        return 0.0;
    return negative ? -v : v;
}

} // namespace

std::string VariantToText(const ScriptValue &value)
{
    char buf[64];
    switch (value.type()) {
    case ScriptType::Empty:
    case ScriptType::Null:
        return {};
    case ScriptType::Int16:
    case ScriptType::Int32:
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value.integer()));
        return buf;
    case ScriptType::Single:
    case ScriptType::Double:
        return exponentText(value.real());
    case ScriptType::Currency: {
        const double amount = static_cast<double>(value.integer()) / 10000.0;
        return scriptTextFromQString(QLocale().toCurrencyString(amount));
    }
    case ScriptType::Date: {
        const ScriptDateParts p = dateParts(value.real());
        std::snprintf(buf, sizeof buf, "%02d %02d %02d", p.month, p.day, p.year % 100);
        return buf;
    }
    case ScriptType::String:
        return value.string();
    case ScriptType::Boolean:
        return value.boolean() ? "1" : "0";
    case ScriptType::Byte:
        std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(value.integer()));
        return buf;
    default:
        return "Unknown";
    }
}

int32_t VariantToInteger(const ScriptValue &value)
{
    switch (value.type()) {
    case ScriptType::Int16:
    case ScriptType::Int32:
    case ScriptType::Byte:
        return static_cast<int32_t>(value.integer());
    case ScriptType::Single:
    case ScriptType::Double:
        return truncateToInt32(value.real());
    case ScriptType::String:
        return truncateToInt32(leadingNumber(value.string()));
    case ScriptType::Boolean:
        return value.boolean() ? -1 : 0;
    default:
        return 0;
    }
}

} // namespace platform
