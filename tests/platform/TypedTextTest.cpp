// The one reading of what users type into number and name fields: a table of
// the texts that reviews typed into every field, each read as typed or
// refused with the fault and the character at fault.
#include "platform/core/TypedText.h"
#include "platform/core/Cp1252.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using platform::typed::Fault;
namespace typed = platform::typed;

// One row of the integer table: the typed text, the range the field allows, and what ReadInteger
// must answer. The letter is compared in every row, the value only where a number could be read.
struct IntegerCase
{
    // UTF-16, so that a row can spell a character outside the basic plane, such as the bold 8,
    // which reaches QString as a surrogate pair.
    const char16_t *text;
    // Both ends belong to the range: 65535 passes with a high of 65535, and -32768 passes with a
    // low of -32768.
    long long low, high;
    Fault fault;
    long long value;
    // The character at fault. It is empty when no single character is to blame, as for a lone "-",
    // which has a sign but no digits.
    const char16_t *letter;
};

TEST(TypedText, IntegersAtTheEdgesOfTheirTypesAndInOtherScripts)
{
    // Blanks around a number are dropped, so "  42\t" reads as 42, but a blank inside it is a
    // fault, so "1 000" is refused at the blank. Digits of different scripts may stand in one
    // number. A number beyond long long is held at LLONG_MAX or LLONG_MIN, which keeps it out of
    // range on the correct side. 65538 is here because it would turn into an acceptable 2 if it
    // were cut to 16 bits.
    const IntegerCase cases[] = {
        {u"65535", 1, 65535, Fault::None, 65535, u""},
        {u"65536", 1, 65535, Fault::OutOfRange, 65536, u""},
        {u"65538", 1, 999, Fault::OutOfRange, 65538, u""},
        {u"-32769", -32768, 32767, Fault::OutOfRange, -32769, u""},
        {u"-32768", -32768, 32767, Fault::None, -32768, u""},
        {u"2147483648", INT_MIN, INT_MAX, Fault::OutOfRange, 2147483648LL, u""},
        {u"99999999999999999999999", 0, 10, Fault::OutOfRange, LLONG_MAX, u""},
        {u"-99999999999999999999999", 0, 10, Fault::OutOfRange, LLONG_MIN, u""},
        {u"  42\t", 0, 100, Fault::None, 42, u""},
        {u"+7", 0, 100, Fault::None, 7, u""},
        {u"\u22127", -10, 10, Fault::None, -7, u""},     // the minus sign
        {u"\u0665\u0660", 0, 100, Fault::None, 50, u""}, // Arabic-Indic 50
        {u"\uFF15\uFF10", 0, 100, Fault::None, 50, u""}, // fullwidth 50
        {u"\u06F5\u0660", 0, 100, Fault::None, 50, u""}, // Persian 5, Arabic 0
        {u"", 0, 100, Fault::Empty, 0, u""},
        {u"   ", 0, 100, Fault::Empty, 0, u""},
        {u"-", 0, 100, Fault::NotANumber, 0, u""},
        {u"--5", -10, 10, Fault::NotANumber, 0, u"-"},
        {u"1 000", 0, 5000, Fault::NotANumber, 0, u" "},
        {u"1,5", 0, 100, Fault::NotANumber, 0, u","},
        {u"1.5", 0, 100, Fault::NotANumber, 0, u"."},
        {u"12a", 0, 100, Fault::NotANumber, 0, u"a"},
        {u"0x10", 0, 100, Fault::NotANumber, 0, u"x"},
        {u"\u00B2", 0, 100, Fault::NotANumber, 0, u"\u00B2"}, // superscript two
        {u"4\u00075", 0, 100, Fault::NotANumber, 0, u"\u0007"},
        {u"\u2167", 0, 100, Fault::NotANumber, 0, u"\u2167"}, // Roman numeral eight
        {u"\U0001D7D6", 0, 100, Fault::None, 8, u""},         // mathematical bold 8
    };
    for (const IntegerCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // Names the typed text in the output, since a failing check in this loop would not
        // otherwise tell which row it belongs to.
        SCOPED_TRACE(text.toStdString());
        const typed::Integer reading = typed::ReadInteger(text, c.low, c.high);
        EXPECT_EQ(reading.fault, c.fault);
        // An out-of-range reading still carries the number typed, 65536 and not a clamped 65535.
        // For the other faults the 0 in the table is a filler and is not compared.
        if (c.fault == Fault::None || c.fault == Fault::OutOfRange) {
            EXPECT_EQ(reading.value, c.value);
        }
        EXPECT_EQ(reading.letter, QString::fromUtf16(c.letter));
    }
    // 300 digits: out of range, never wrapped onto a small number.
    const typed::Integer longText = typed::ReadInteger(QString(300, u'9'), 1, 65535);
    EXPECT_EQ(longText.fault, Fault::OutOfRange);
    EXPECT_EQ(longText.value, LLONG_MAX);

    // A position number lies within the vectors: 1 to the dimension less one.
    EXPECT_TRUE(typed::ReadPositionNumber(QStringLiteral("999"), 1000).ok());
    // With a dimension of 1000 the positions run from 1 to 999. 65537 would pass as 1 if it were
    // narrowed to 16 bits before the check.
    for (const char *text : {"1000", "0", "-1", "65537"})
        EXPECT_EQ(typed::ReadPositionNumber(QString::fromLatin1(text), 1000).fault,
                  Fault::OutOfRange)
            << text;
}

// One row of the decimal table. It has no letter column, because these rows check the fault and
// the value alone.
struct DecimalCase
{
    const char16_t *text;
    Fault fault;
    // Compared for None and OutOfRange; the 0 beside the other faults says nothing about the
    // reading.
    double value;
};

TEST(TypedText, DecimalsTakeAPointAndNoComma)
{
    // A digit on one side of the point is enough, so ".5" and "5." are read while "-." is not.
    // Exponents, "inf" and "nan" are refused, although the C library's strtod would take them. A
    // comma has a fault of its own, so that the message can tell the user what to type instead.
    const DecimalCase cases[] = {
        {u"12.3456", Fault::None, 12.3456},
        {u"-0.0009", Fault::None, -0.0009},
        {u".5", Fault::None, 0.5},
        {u"5.", Fault::None, 5.0},
        {u"\u0665\u0660.\u0662\u0665", Fault::None, 50.25},
        {u"\uFF0D\uFF11\uFF12", Fault::None, -12.0}, // fullwidth minus and digits
        {u"2147483", Fault::None, 2147483.0},
        {u"2147484", Fault::OutOfRange, 2147484.0},
        {u"1,5", Fault::DecimalComma, 0},
        {u"1.2.3", Fault::NotANumber, 0},
        {u"1e5", Fault::NotANumber, 0},
        {u"inf", Fault::NotANumber, 0},
        {u"nan", Fault::NotANumber, 0},
        {u"-.", Fault::NotANumber, 0},
        {u" ", Fault::Empty, 0},
    };
    for (const DecimalCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        // The limits are inclusive and the same for every row: 2147483 passes on the edge and
        // 2147484 is out of range.
        const typed::Decimal reading = typed::ReadDecimal(text, -2147483.0, 2147483.0);
        EXPECT_EQ(reading.fault, c.fault);
        if (c.fault == Fault::None || c.fault == Fault::OutOfRange) {
            EXPECT_DOUBLE_EQ(reading.value, c.value);
        }
    }
    // A number of 400 digits is larger than a double can hold, so the check asks only that the
    // value lies above the limit, which infinity also meets.
    const typed::Decimal huge = typed::ReadDecimal(QString(400, u'9'), -1e9, 1e9);
    EXPECT_EQ(huge.fault, Fault::OutOfRange);
    EXPECT_GT(huge.value, 1e9);
    // The comma message leaves out the limits and the unit, although Why is given them; the range
    // message below uses both.
    EXPECT_EQ(
        typed::Why(typed::ReadDecimal(QStringLiteral("2,5"), 0, 10), "The speed", 0, 10, "mm/sec"),
        "The speed takes a point as its decimal mark, not a comma.");
    EXPECT_EQ(
        typed::Why(typed::ReadDecimal(QStringLiteral("25"), 0, 10), "The speed", 0, 10, "mm/sec"),
        "The speed must be from 0 to 10 mm/sec.");
}

// One row of the name table: the typed text, and either the bytes to be stored or the fault with
// its letter.
struct NameCase
{
    const char16_t *text;
    Fault fault;
    // The name in Windows-1252, one byte for each letter. It is empty in every refused row, so a
    // refusal must not hand back a partly converted name.
    const char *bytes;
    const char16_t *letter;
};

TEST(TypedText, NamesAreKeptExactlyOrRefusedNamingTheLetter)
{
    // The letter at fault is found at the start, the middle or the end of the text, and is
    // returned whole: U+1F600 comes back as both halves of its surrogate pair. Unlike numbers,
    // names keep their outer blanks. U+0085 counts as a control character although it lies above
    // the ASCII range.
    const NameCase cases[] = {
        {u"SET1", Fault::None, "SET1", u""},
        {u"M\u00DCLLA", Fault::None,
         "M\xDC"
         "LLA",
         u""},                                                   // Ü is in the code page
        {u"Caf\u00E9 \u20AC", Fault::None, "Caf\xE9 \x80", u""}, // so are é and €
        {u" a ", Fault::None, " a ", u""},                       // kept as typed
        {u"A\u03A9", Fault::Letter, "", u"\u03A9"},
        {u"\u03A9mega", Fault::Letter, "", u"\u03A9"},
        {u"Ventil_\u03A9", Fault::Letter, "", u"\u03A9"},
        {u"\u4E2D", Fault::Letter, "", u"\u4E2D"},
        {u"\U0001F600x", Fault::Letter, "", u"\U0001F600"},
        {u"a\nb", Fault::Control, "", u"\n"},
        {u"a\u0085", Fault::Control, "", u"\u0085"},
        {u"a/b", Fault::Reserved, "", u"/"},
        {u"a=b", Fault::Reserved, "", u"="},
        {u"", Fault::Empty, "", u""},
    };
    for (const NameCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        // At most 32 letters, with "/" and "=" refused as reserved. The calls after the loop pass
        // no reserved characters.
        const typed::Name reading = typed::ReadName(text, 32, "/=");
        EXPECT_EQ(reading.fault, c.fault);
        EXPECT_EQ(reading.bytes, c.bytes);
        EXPECT_EQ(reading.letter, QString::fromUtf16(c.letter));
    }
    // The limit itself is allowed: 32 letters pass. A longer name is refused and not cut to fit.
    EXPECT_EQ(typed::ReadName(QString(300, u'x'), 32).fault, Fault::TooLong);
    EXPECT_EQ(typed::ReadName(QString(32, u'x'), 32).fault, Fault::None);
    // Why names the letter by its number, so the message itself stays within the code page that
    // cannot hold the letter.
    EXPECT_EQ(typed::Why(typed::ReadName(QStringLiteral("A\u03A9"), 32), "The name", 32),
              "The name cannot hold the letter U+03A9: its file keeps the letters of "
              "Windows-1252 only.");
    EXPECT_EQ(typed::Why(typed::ReadName(QStringLiteral("a\tb"), 32), "The name", 32),
              "The name cannot hold the control character \\t.");
}

TEST(TypedText, VisibleSpellsControlsAndLettersOutsideTheCodePage)
{
    // Letters that Windows-1252 has come out as its single bytes, so U+00FC becomes 0xFC.
    EXPECT_EQ(typed::Visible(QStringLiteral("/home/j\u00FCrgen/M\u00DCLLA")),
              "/home/j\xFCrgen/M\xDCLLA");
    // Newline, return and tab get their short escapes, other controls two hexadecimal digits.
    // U+0085 must be spelled out as text, because the byte 0x85 is a printable ellipsis in
    // Windows-1252.
    EXPECT_EQ(typed::Visible(QStringLiteral("a\nb\r\tc\u0007\u007F\u0085")),
              "a\\nb\\r\\tc\\x07\\x7F\\x85");
    EXPECT_EQ(typed::Visible(QStringLiteral("Zelle_\u03A9\u4E2D")), "Zelle_U+03A9U+4E2D");
}

// A path in a message keeps the letters the code page lacks marked: a box
// shows each as itself, a log the U+XXXX it showed before. A mark that holds
// no such letter, or a lone 0x81, stays as it is.
TEST(TypedText, AMarkedMessageShowsItsLettersAndLogsTheirNumbers)
{
    // The second argument asks for marks around the letters the code page lacks. The newline is
    // spelled as \n either way, so a marked text still fits on one line.
    const std::string marked =
        typed::Visible(QStringLiteral("Zelle_\u03A9\u4E2D1\n\U0001F642"), true);
    // The same marked text is read in two ways. FromMessageText turns the marks back into letters
    // and reads the other bytes as Windows-1252, so 0xE9 beside them becomes U+00E9;
    // PlainMessageText leaves just the numbers.
    EXPECT_EQ(platform::FromMessageText("Cannot open " + marked + " \xE9"),
              QStringLiteral("Cannot open Zelle_\u03A9\u4E2D1\\n\U0001F642 \u00E9"));
    EXPECT_EQ(platform::PlainMessageText("Cannot open " + marked),
              "Cannot open Zelle_U+03A9U+4E2D1\\nU+1F642");
    // Near misses: U+00E9 is in the code page and needs no mark, "U+41" is a plain ASCII letter,
    // and the last two texts have a single 0x81 with no partner. Both readers must pass them
    // through, or ordinary text could be changed by accident.
    for (const std::string &kept : {std::string("\x81U+00E9\x81"), std::string("\x81U+41\x81"),
                                    std::string("a\x81 b"), std::string("\x81U+03A9")}) {
        EXPECT_EQ(platform::FromMessageText(kept), platform::FromCp1252(kept)) << kept;
        EXPECT_EQ(platform::PlainMessageText(kept), kept) << kept;
    }
}

} // namespace
