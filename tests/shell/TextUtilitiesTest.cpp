/*
 * These tests pin down the plain-text helpers: splitting text into tokens, trimming blanks,
 * shortening paths, checking and reading numbers, and asking whether a file exists. Where a helper
 * has both a char-buffer and a std::string form, the same table of cases runs through both, so the
 * two cannot drift apart. The number readers take their input from a StringTokenizer and move it
 * forward, so calls on one tokenizer depend on their order.
 */
#include "services/SmallHelpers.h"
#include "services/StringTokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

TEST(StringTokenizer, RunsOfSeparatorsCountAsOne)
{
    // The second argument is a set of characters, not one separator text: comma and blank each
    // split, and the empty stretch inside ",," yields no token.
    StringTokenizer tokens("A, B,,C", ", ");
    std::string token;
    for (const char *expected : {"A", "B", "C"}) {
        ASSERT_TRUE(tokens.NextToken(token));
        EXPECT_EQ(token, expected);
    }
    EXPECT_FALSE(tokens.NextToken(token));
    // A failed read also empties the token, so the caller does not keep the "C" of the read
    // before.
    EXPECT_TRUE(token.empty());
    StringTokenizer separatorsOnly(" ,, ", ", ");
    EXPECT_FALSE(separatorsOnly.NextToken(token));
}

TEST(StringTokenizer, SpansAndAddedDelimiters)
{
    StringTokenizer tokens("  ab cd", " ");
    std::string token;
    size_t start = 0, end = 0;
    ASSERT_TRUE(tokens.NextTokenSpan(token, start, end));
    // The span is half open: the two leading blanks put "ab" at 2, and end 4 is the index just
    // past it, so end - start is the token's length.
    EXPECT_EQ(token, "ab");
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 4u);
    ASSERT_TRUE(tokens.NextTokenSpan(token, start, end));
    EXPECT_EQ(token, "cd");
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(end, 7u);

    StringTokenizer more("a;b c", " ");
    // The new delimiter joins the blank given to the constructor instead of replacing it, which is
    // why "b c" still splits.
    EXPECT_EQ(more.SetDelimiters(";"), 1);
    for (const char *expected : {"a", "b", "c"}) {
        ASSERT_TRUE(more.NextToken(token));
        EXPECT_EQ(token, expected);
    }
    // Codes above 127 are separators too when asked for.
    StringTokenizer high("x\xA7y", "\xA7");
    ASSERT_TRUE(high.NextToken(token));
    EXPECT_EQ(token, "x");
}

TEST(TextUtilities, TrimBlanksModes)
{
    struct Case
    {
        int mode;
        const char *in;
        const char *out;
    };
    // Mode 0 trims the front, 1 the back and 2 both; an unlisted mode such as 5 leaves the text
    // alone. Tabs do not count as blanks.
    const Case cases[] = {
        {0, "  a b  ", "a b  "}, {1, "  a b  ", "  a b"}, {2, "  a b  ", "a b"},
        {2, "    ", ""},         {5, "  a ", "  a "},     {2, "\ta\t", "\ta\t"},
    };
    for (const Case &c : cases) {
        char buffer[32];
        std::strcpy(buffer, c.in);
        EXPECT_STREQ(TrimBlanks(c.mode, buffer), c.out) << c.mode << " '" << c.in << "'";
        std::string text = c.in;
        EXPECT_EQ(TrimBlanks(c.mode, text), c.out);
    }
}

TEST(TextUtilities, DayTimeAndShortenPath)
{
    // One hour, two minutes and three seconds are 3723 seconds, times 100 gives 372300. A full day
    // would be 24 * 360000, which the clock stays below.
    EXPECT_EQ(DayTimeHundredths(1, 2, 3), 372300);
    const int now = GetDayTimeHundredths();
    EXPECT_GE(now, 0);
    EXPECT_LT(now, 24 * 360000);

    const std::string path = "C:\\AAAA\\BB\\CCC\\file.txt";
    ASSERT_EQ(path.size(), 23u);
    EXPECT_EQ(ShortenPath(path, 23), path);
    // Dropping only AAAA would leave 22 characters, over the limit of 21, so BB goes too and 19
    // remain. At limit 19 that same form is given up for the 15-character one, while an uncut path
    // may fill its limit exactly, as 23 shows.
    EXPECT_EQ(ShortenPath(path, 21), "C:\\...\\CCC\\file.txt");
    EXPECT_EQ(ShortenPath(path, 19), "C:\\...\\file.txt");
    EXPECT_EQ(ShortenPath(path, 16), "C:\\...\\file.txt");
}

TEST(SmallHelpers, NumberAndNameChecks)
{
    // Empty text passes here and in IsIdentifier, so a caller that needs content has to test for
    // it separately.
    EXPECT_EQ(IsAllDigits(""), 1);
    EXPECT_EQ(IsAllDigits("0123"), 1);
    EXPECT_EQ(IsAllDigits("12a"), 0);
    EXPECT_EQ(IsDecimalNumber("1.2.3"), 0);
    EXPECT_EQ(IsDecimalNumber(".5"), 1);
    EXPECT_EQ(IsDecimalNumber("-5"), 0);
    // Only digits are counted, so the sign and the point of "-12.50" leave 4. Malformed text gives
    // -1, which keeps it apart from a count.
    EXPECT_EQ(CountNumberDigits("-12.50"), 4);
    EXPECT_EQ(CountNumberDigits("1-2"), -1);
    EXPECT_EQ(CountNumberDigits("--1"), -1);
    EXPECT_EQ(CountNumberDigits("1.2.3"), -1);
    EXPECT_EQ(IsIdentifier("Var_1$"), 1);
    EXPECT_EQ(IsIdentifier("A-B"), 0);
    EXPECT_EQ(IsIdentifier(""), 1);
    EXPECT_EQ(IsIdentifier("\xC4nderung_\x8A\xFF"), 1); // letters of the code page
    // The literal is split because a hex escape takes in as many hex digits as follow, and "B" is
    // one.
    EXPECT_EQ(IsIdentifier("A\xD7"
                           "B"),
              0);                        // multiplication sign
    EXPECT_EQ(IsIdentifier("A\xA7"), 0); // section sign
}

TEST(SmallHelpers, TrimSpaces)
{
    struct Case
    {
        const char *in;
        const char *out;
    };
    // Text of nothing but blanks shrinks to one blank, not to empty text as TrimBlanks does in
    // mode 2.
    for (const Case &c : {Case{"  ab  ", "ab"}, Case{"   ", " "}, Case{" ", " "}, Case{"a", "a"},
                          Case{"\tab ", "\tab"}}) {
        char buffer[16];
        std::strcpy(buffer, c.in);
        TrimSpaces(buffer);
        EXPECT_STREQ(buffer, c.out) << "'" << c.in << "'";
        std::string text = c.in;
        TrimSpaces(text);
        EXPECT_EQ(text, c.out);
    }
}

TEST(SmallHelpers, ReadNextNumbersReportTheEnd)
{
    StringTokenizer tokens("10, 20", kNumberFieldSeparators);
    int32_t value = 0;
    ASSERT_EQ(ReadNextInt(tokens, value), 1);
    EXPECT_EQ(value, 10);
    ASSERT_EQ(ReadNextInt(tokens, value), 1);
    EXPECT_EQ(value, 20);
    // No token left: a failure, not a value of 998.
    EXPECT_EQ(ReadNextInt(tokens, value), 0);

    // Fractions are cut towards zero, so -7.9 becomes -7 and not -8. The tab separates fields just
    // as the blank does.
    StringTokenizer fractions("7.9\t-7.9 2.5", kNumberFieldSeparators);
    ReadNextIntField(fractions, value);
    EXPECT_EQ(value, 7);
    ReadNextInt(fractions, value);
    EXPECT_EQ(value, -7);
    double real = 0;
    ASSERT_EQ(ReadNextDouble(fractions, real), 1);
    EXPECT_DOUBLE_EQ(real, 2.5);
    EXPECT_EQ(ReadNextDouble(fractions, real), 0);
}

TEST(SmallHelpers, ReadNextIntKeepsOutOfRangeNumbersAtTheEnds)
{
    struct Case
    {
        const char *token;
        int32_t value;
    };
    // Numbers beyond the 32-bit range stop at its nearest end, and text that is no number reads as
    // 0. The lowest value is written as a subtraction because 2147483648 alone does not fit a
    // 32-bit int.
    const Case cases[] = {
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"1e300", 2147483647},
        {"inf", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"-1e300", -2147483647 - 1},
        {"-inf", -2147483647 - 1},
        {"nan", 0},
        {"abc", 0},
        {"2147483646.9", 2147483646},
        {"-2147483647.9", -2147483647},
    };
    for (const Case &c : cases) {
        StringTokenizer tokens(c.token, kNumberFieldSeparators);
        int32_t value = 12345;
        // The result 1 says that a token was there, not that it was a number: "abc" succeeds too.
        // The start value 12345 shows that the 0 was really written.
        ASSERT_EQ(ReadNextInt(tokens, value), 1) << c.token;
        EXPECT_EQ(value, c.value) << c.token;
    }
}

TEST(SmallHelpers, FileExistsOnlyForFiles)
{
    const auto dir = std::filesystem::temp_directory_path() / "kestrane-fileexists";
    std::filesystem::create_directories(dir);
    // The unnamed stream closes at the end of this statement, so the file is complete before it is
    // looked up.
    std::ofstream(dir / "a.txt") << "x";
    EXPECT_EQ(FileExists((dir / "a.txt").c_str()), 1);
    EXPECT_EQ(FileExists(dir.c_str()), 0);
    EXPECT_EQ(FileExists((dir / "missing.txt").c_str()), 0);
    EXPECT_EQ(FileExists(""), 0);
    std::filesystem::remove_all(dir);
}
