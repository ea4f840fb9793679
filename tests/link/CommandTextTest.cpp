// Number texts and the file-type table.
#include "link/CommandText.h"
#include "link/FileTypeTable.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Plain form has three decimals, so 123.4567 rounds to 123.457 and 0.0004 to 0.000. Exponent form
// takes over somewhere above 9999999 and somewhere below 0.0004, with nine decimals for the large
// values and four for the small one, and no plus sign or leading zero in the exponent.
TEST(CommandText, RealNumberForm)
{
    struct Case
    {
        double value;
        const char *text;
    };
    const Case cases[] = {
        {1.5, "1.500"},
        {-2.25, "-2.250"},
        {12345678.9, "1.234567890E7"},
        {0.00001, "1.0000E-5"},
        {0.0, "0.000"},
        {0.5, "0.500"},
        {0.001, "0.001"},
        {0.0004, "0.000"},
        {123.4567, "123.457"},
        {9999999.0, "9999999.000"},
        {-12345678901.0, "-1.234567890E10"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tandrix::realNumberText(c.value), c.text) << c.value;
}

TEST(CommandText, NumbersIgnoreTheHostLocale)
{
    // A host may run with a decimal comma; the wire must not follow it.
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string behind the returned
    // pointer.
    const std::string saved = old ? old : "C";
    // Where this locale is not installed, setlocale returns null and changes nothing; the checks
    // then run under the current locale.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(tandrix::fixedText(12.5, 2), "12.50");
    EXPECT_EQ(tandrix::fieldReal(" 2.75"), 2.75);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(CommandText, FieldReaders)
{
    EXPECT_EQ(tandrix::replyFields("1,,3\r"), (std::vector<std::string>{"1", "", "3"}));
    // A bare line end gives no fields, while an empty place between commas counts as one.
    EXPECT_TRUE(tandrix::replyFields("\r").empty());
    EXPECT_EQ(tandrix::fieldInteger(" -12x"), -12);
    EXPECT_EQ(tandrix::fieldInteger(""), 0);
    EXPECT_EQ(tandrix::fieldReal("+1.5e2"), 150.0);
    EXPECT_EQ(tandrix::fieldReal("abc"), 0.0);
}

TEST(CommandText, AlarmItemsKeepCommasInsideQuotes)
{
    // Numbers and quoted texts count alike, so 4107 is item 3 and the last quoted text is item 5.
    const auto items = tandrix::alarmItems("0,0,\"\",4107,1,\"a, b\",7\r");
    ASSERT_EQ(items.size(), 6u) << "a number without its comma is not taken";
    EXPECT_EQ(items[3].number, 4107);
    EXPECT_TRUE(items[5].isText);
    EXPECT_EQ(items[5].text, "a, b");
}

TEST(FileTypes, RowsByJobExtensionOrWholeName)
{
    struct Case
    {
        const char *name;
        const char *header; // null: not in the table
        int flags;
    };
    const Case cases[] = {
        {"MOVE_JOINT.JBI", "02,001", 3}, {"dir/x.jbr", "02,002", 3},  {"B.JbB", "02,003", 3},
        {"weav.dat", "02,011", 3},       {"VISION.CND", "02,224", 2}, {"ALL.PRM", nullptr, 2},
        {"TOYOPALC.DAT", "02,627", 0},   {"FOO.BAR", nullptr, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const tandrix::FileTypeRow &row = tandrix::fileTypeOrDefault(c.name);
        if (c.header) {
            EXPECT_STREQ(row.downloadHeader, c.header);
        }
        EXPECT_EQ(row.flags, c.flags);
    }
    // The plain lookup answers null for an unknown name; the other falls back to a default row.
    EXPECT_EQ(tandrix::findFileType("FOO.BAR"), nullptr);
    EXPECT_STREQ(tandrix::fileTypeOrDefault("FOO.BAR").downloadHeader, "02,100");
}

} // namespace
