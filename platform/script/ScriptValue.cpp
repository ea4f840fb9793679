/*
 * Makes text and array values, and converts a date value to and from calendar parts. dateParts
 * splits the number into whole days and a time and hands the days to civilFromDays; dateFromParts
 * goes the other way through daysFromCivil. Both shift by kEpochOffset, because the day algorithms
 * count from 1970 and date values from 30 Dec 1899.
 */
#include "ScriptValue.h"

#include <cmath>

namespace platform {

ScriptValue ScriptValue::fromString(std::string v)
{
    ScriptValue r(ScriptType::String);
    r.m_string = std::move(v);
    return r;
}

ScriptValue ScriptValue::fromArray(std::shared_ptr<ScriptArray> a)
{
    ScriptValue r(ScriptType::Array);
    r.m_array = std::move(a);
    return r;
}

namespace {

// Days since 1 Jan 1970 <-> civil date (H. Hinnant's algorithms).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int &y, int &m, int &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

constexpr int64_t kEpochOffset = 25569; // days from 30 Dec 1899 to 1 Jan 1970

} // namespace

ScriptDateParts dateParts(double date)
{
    ScriptDateParts p;
    // NaN, infinities and dates beyond 3,000,000 days give the default parts, 30 Dec 1899 at
    // midnight, before the casts below could overflow.
    if (!std::isfinite(date) || std::fabs(date) > 3e6)
        return p;
    // Negative dates count days back but the time forward, so the time is
    // always the fraction's magnitude.
    const double days = std::trunc(date);
    const double frac = std::fabs(date - days);
    int64_t secs = std::llround(frac * 86400.0);
    int64_t whole = static_cast<int64_t>(days);
    if (secs >= 86400) {
        secs -= 86400;
        whole += date < 0 ? -1 : 1;
    }
    civilFromDays(whole - kEpochOffset, p.year, p.month, p.day);
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
    return p;
}

double dateFromParts(const ScriptDateParts &p)
{
    const double days = static_cast<double>(
        daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day))
        + kEpochOffset);
    const double time = (p.hour * 3600.0 + p.minute * 60.0 + p.second) / 86400.0;
    // Before day 0 the time is subtracted, to match dateParts: 29 Dec 1899 06:00 becomes -1 - 0.25
    // = -1.25.
    return days >= 0 ? days + time : days - time;
}

} // namespace platform
