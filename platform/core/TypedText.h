#pragma once
// What the user types into a number or name field, read one way in every
// dialog of both programs: the value the field stands for, or why the text is
// refused, with the character at fault. A field either takes what these read
// or refuses the text with a word; it never guesses.
//
// Numbers: blanks around them are allowed, one sign in front ('+', '-' or
// the minus sign), then decimal digits of any script, each read as its value
// (the Arabic-Indic and the fullwidth five are 5). A decimal has at most one
// '.'; a ',' is refused as a decimal mark, since "1,500" reads as 1.5 or as
// 1500 depending on who typed it. No exponents, no hexadecimal.
//
// Names: kept exactly, or refused naming the first character that the file
// format cannot hold (outside Windows-1252, a control character, or one the
// format reserves) or saying that the name is too long.
#include <QString>

#include <cstddef>
#include <string>

namespace platform::typed {

enum class Fault {
    None,
    Empty,        // nothing but blanks
    NotANumber,   // a character that no number holds (see letter)
    DecimalComma, // a ',' where the decimal mark '.' belongs
    OutOfRange,   // a number outside its range (the value, saturated, is kept)
    Letter,       // a character the file format cannot hold (see letter)
    Control,      // a control character (see letter)
    Reserved,     // a character the format reserves (see letter)
    TooLong,
};

struct Reading
{
    Fault fault = Fault::Empty;
    QString letter; // the character at fault, as typed (one code point)
    bool ok() const { return fault == Fault::None; }
};

struct Integer : Reading
{
    long long value = 0; // saturated at the type's ends when out of range
};

struct Decimal : Reading
{
    double value = 0; // [the field's unit]
};

struct Name : Reading
{
    std::string bytes; // Windows-1252, exactly as typed
};

// An integer from low to high.
Integer ReadInteger(const QString &text, long long low, long long high);

// A position number of vectors of the given dimension: 1 to dimension - 1.
// A number of 0 or less and one past the vectors both read as out of range;
// value tells which.
Integer ReadPositionNumber(const QString &text, long long dimension);

// A decimal from low to high, in the field's unit.
Decimal ReadDecimal(const QString &text, double low, double high);

// A name that a Windows-1252 file format stores: at most maxBytes bytes,
// none of the reserved characters, no control characters. Blanks around the
// name are part of it; the caller trims what its format drops.
Name ReadName(const QString &text, std::size_t maxBytes, const char *reserved = "");

// The text of a refusal, in words for a box, in Windows-1252 (a letter the
// code page lacks is spelled U+XXXX). what names the field ("The speed"),
// unit follows a number's limits ("mm/sec"); both may be empty.
std::string Why(const Integer &reading, const char *what, long long low, long long high,
                const char *unit = "");
std::string Why(const Decimal &reading, const char *what, double low, double high,
                const char *unit = "");
std::string Why(const Name &reading, const char *what, std::size_t maxBytes);

// A text for a box as it is spelled, in Windows-1252: control characters
// made visible (\n, \t, \r, \xNN), characters the code page lacks as U+XXXX;
// with markLetters each of those between two kLetterMark, so that a box
// shows the letter itself (FromMessageText).
std::string Visible(const QString &text, bool markLetters = false);
// The same for a widget, which shows every letter: control characters made
// visible, letters kept as they are.
QString VisibleLetters(const QString &text);

} // namespace platform::typed
