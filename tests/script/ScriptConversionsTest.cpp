/*
 * Pins down how script values of each listed type turn into text and into a 32-bit integer. Two
 * tests walk tables of values through the converters, with describe() naming the failing row. The
 * last test changes the process-wide default locale, so it has to put the old one back.
 */
#include "ScriptTestUtil.h"

#include "platform/script/ScriptConversions.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::ScriptValue;

namespace {

ScriptValue arrayValue()
{
    auto a = std::make_shared<platform::ScriptArray>();
    // An upper bound is the last index, not a count: {0} goes with exactly one item.
    a->upperBounds = {0};
    a->items.resize(1);
    return ScriptValue::fromArray(a);
}

} // namespace

TEST(ScriptConversions, TextAndIntegerByType)
{
    platform::ScriptDateParts day;
    // The hour set below must not show: the expected text is the date alone, "03 07 26".
    day.year = 2026;
    day.month = 3;
    day.day = 7;
    day.hour = 15;
    const struct
    {
        ScriptValue value;
        const char *text;
        // Reals are cut toward zero, and text gives its leading number: "  -39.9e-1x" reads as
        // -3.99 and yields -3. True is "1" as text but -1 as an integer.
        int32_t integer;
    } cases[] = {
        {ScriptValue(), "", 0},
        {ScriptValue::null(), "", 0},
        {ScriptValue::fromInt16(-5), "-5", -5},
        {ScriptValue::fromInt32(-2147483647 - 1), "-2147483648", INT32_MIN},
        {ScriptValue::fromSingle(2.75f), "2.750000e+00", 2},
        {ScriptValue::fromDouble(-2.75), "-2.750000e+00", -2},
        {ScriptValue::fromDouble(123456.0), "1.234560e+05", 123456},
        {ScriptValue::fromDate(platform::dateFromParts(day)), "03 07 26", 0},
        {ScriptValue::fromString("12abc"), "12abc", 12},
        {ScriptValue::fromString("abc"), "abc", 0},
        {ScriptValue::fromString("  -39.9e-1x"), "  -39.9e-1x", -3},
        {ScriptValue::fromString("inf"), "inf", 0},
        {ScriptValue::fromBool(true), "1", -1},
        {ScriptValue::fromBool(false), "0", 0},
        {ScriptValue::fromByte(10), "0x0A", 10},
        {ScriptValue::fromByte(255), "0xFF", 255},
        {ScriptValue::object(), "Unknown", 0},
        {ScriptValue::fromError(5), "Unknown", 0},
        {arrayValue(), "Unknown", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(platform::VariantToText(c.value), c.text);
        EXPECT_EQ(platform::VariantToInteger(c.value), c.integer);
    }
}

// A real beyond the 32-bit range has no integer; it stops at the range's
// ends instead of giving an arbitrary value.
TEST(ScriptConversions, RealsOutsideTheIntegerRangeSaturate)
{
    const struct
    {
        ScriptValue value;
        // NaN has no nearer end, so it gives 0.
        int32_t integer;
    } cases[] = {
        {ScriptValue::fromDouble(1e300), INT32_MAX},
        {ScriptValue::fromDouble(-1e300), INT32_MIN},
        {ScriptValue::fromDouble(std::numeric_limits<double>::quiet_NaN()), 0},
        {ScriptValue::fromString("99999999999"), INT32_MAX},
        {ScriptValue::fromString("1e999"), INT32_MAX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(platform::VariantToInteger(c.value), c.integer);
    }
}

TEST(ScriptConversions, CurrencyUsesTheUsersLocale)
{
    // A default-constructed QLocale copies the current default, so this must come before
    // setDefault.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Currency is held in ten-thousandths: 12345000 is 1234.50.
    const std::string text = platform::VariantToText(ScriptValue::fromCurrency(12345000));
    QLocale::setDefault(saved);
    EXPECT_NE(text.find("1.234,50"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\x80') << text; // the euro sign in Windows-1252
    // Currency gives integer 0 whatever its amount, unlike a real.
    EXPECT_EQ(platform::VariantToInteger(ScriptValue::fromCurrency(12345000)), 0);
}
