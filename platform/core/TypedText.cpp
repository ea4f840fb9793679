/*
 * Reads typed text as an integer, a decimal number or a name, and words the reason when it is
 * refused. Both number readers go through ScanNumber, which reduces the text to plain ASCII or
 * stops at the first letter it cannot use, and then check the range; ReadName converts to
 * Windows-1252 letter by letter. The result carries a fault and, where one letter is to blame,
 * that letter. Why turns these into a sentence and takes the limits again, so a caller must pass
 * the same ones it read with.
 */
#include "platform/core/TypedText.h"

#include "platform/core/Cp1252.h"

#include <QByteArray>
#include <QList>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform::typed {

namespace {

// The second range holds code points, not Windows-1252 bytes: the euro sign is byte 0x80 there but
// U+20AC here, so it is no control.
bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

bool IsSign(char32_t code)
{
    // ASCII, the minus sign and the fullwidth forms.
    return code == '+' || code == '-' || code == 0x2212 || code == 0xFF0B || code == 0xFF0D;
}

bool IsMinus(char32_t code) { return code == '-' || code == 0x2212 || code == 0xFF0D; }

QString Letter(char32_t code) { return QString::fromUcs4(&code, 1); }

// A number's text as ASCII: an optional '-', digits and at most one '.'
// (pointAllowed). Fault None with the text, else the fault and its letter.
struct Scan
{
    Fault fault = Fault::None;
    QString letter;
    QByteArray ascii;
};

Scan ScanNumber(const QString &text, bool pointAllowed)
{
    Scan scan;
    // Code points rather than UTF-16 units, so a letter outside the basic plane is judged, and
    // reported, as one letter.
    const QList<uint> codes = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = codes.size();
    while (begin < end && QChar::isSpace(codes[begin]))
        ++begin;
    while (end > begin && QChar::isSpace(codes[end - 1]))
        --end;
    if (begin == end) {
        scan.fault = Fault::Empty;
        return scan;
    }
    // A plus is accepted but left out of the result: "+5" becomes "5".
    if (IsSign(codes[begin])) {
        if (IsMinus(codes[begin]))
            scan.ascii += '-';
        ++begin;
    }
    bool digits = false;
    bool point = false;
    for (qsizetype i = begin; i < end; ++i) {
        const char32_t code = codes[i];
        // Decimal digits of any script count: U+2212, a fullwidth 3, then ".5" give "-3.5".
        if (QChar::category(code) == QChar::Number_DecimalDigit) {
            scan.ascii += char('0' + QChar::digitValue(code));
            digits = true;
        } else if (code == '.' && pointAllowed && !point) {
            scan.ascii += '.';
            point = true;
        } else {
            // "1,5" is a DecimalComma for a decimal number, but NotANumber for an integer, where
            // advice to use a point would mislead. A second point, as in "1.2.3", also ends here.
            scan.fault = code == ',' && pointAllowed ? Fault::DecimalComma : Fault::NotANumber;
            scan.letter = Letter(code);
            return scan;
        }
    }
    // The letter stays empty, which makes CommonWhy choose its shorter sentence.
    if (!digits)
        scan.fault = Fault::NotANumber; // a sign or a point alone
    return scan;
}

std::string Format(const char *format, const std::string &a, const std::string &b = {},
                   const std::string &c = {})
{
    // A longer sentence is cut to 511 bytes, not written past the end.
    char text[512];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str(), c.c_str());
    return text;
}

std::string Subject(const char *what, const char *fallback)
{
    return what && *what ? what : fallback;
}

std::string Unit(const char *unit) { return unit && *unit ? std::string(" ") + unit : ""; }

// The refusals that numbers and names share; empty for the others.
std::string CommonWhy(const Reading &reading, const std::string &what)
{
    switch (reading.fault) {
    case Fault::Empty:
        return Format("%s is empty.", what);
    case Fault::NotANumber:
        if (reading.letter.isEmpty())
            return Format("%s must be a number.", what);
        return Format("%s must be a number: %s cannot be read.", what,
                      "'" + Visible(reading.letter) + "'");
    case Fault::DecimalComma:
        return Format("%s takes a point as its decimal mark, not a comma.", what);
    default:
        return {};
    }
}

std::string Number(long long value) { return std::to_string(value); }

std::string Number(double value)
{
    char text[64];
    // Ten significant digits without trailing zeros: 0.5 is shown as "0.5".
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

} // namespace

Integer ReadInteger(const QString &text, long long low, long long high)
{
    Integer reading;
    const Scan scan = ScanNumber(text, false);
    reading.fault = scan.fault;
    reading.letter = scan.letter;
    if (scan.fault != Fault::None)
        return reading;
    const bool negative = scan.ascii.startsWith('-');
    long long value = 0;
    bool saturated = false;
    for (char c : scan.ascii) {
        if (c == '-')
            continue;
        const int digit = c - '0';
        // Tested before the multiplication, because signed overflow is undefined. With value
        // 922337203685477580 a next digit 7 still fits and gives LLONG_MAX; an 8 lowers the bound
        // to 922337203685477579 and saturates.
        if (value > (LLONG_MAX - digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 + digit;
    }
    // A saturated reading holds the limit on its own side and is OutOfRange whatever low and high
    // are.
    reading.value = saturated ? (negative ? LLONG_MIN : LLONG_MAX) : (negative ? -value : value);
    reading.fault = !saturated && reading.value >= low && reading.value <= high ? Fault::None
                                                                                : Fault::OutOfRange;
    return reading;
}

Integer ReadPositionNumber(const QString &text, long long dimension)
{
    // A dimension of 10 accepts 1 to 9; a dimension of 1 or less accepts nothing.
    return ReadInteger(text, 1, dimension - 1);
}

Decimal ReadDecimal(const QString &text, double low, double high)
{
    Decimal reading;
    const Scan scan = ScanNumber(text, true);
    reading.fault = scan.fault;
    reading.letter = scan.letter;
    if (scan.fault != Fault::None)
        return reading;
    bool ok = false;
    const double value = scan.ascii.toDouble(&ok); // the "C" reading, whatever the locale
    const bool negative = scan.ascii.startsWith('-');
    // A number too large for a double becomes an infinity of its own sign and is refused even when
    // the limits are infinite.
    if (!ok || !std::isfinite(value)) {
        reading.value = negative ? -HUGE_VAL : HUGE_VAL;
        reading.fault = Fault::OutOfRange;
        return reading;
    }
    reading.value = value;
    reading.fault = value >= low && value <= high ? Fault::None : Fault::OutOfRange;
    return reading;
}

// Blanks at the ends are kept, unlike in numbers. The bytes are filled only when the fault is
// None: each refusal clears them, so no caller gets part of a name.
Name ReadName(const QString &text, std::size_t maxBytes, const char *reserved)
{
    Name reading;
    reading.fault = Fault::None;
    for (uint code : text.toUcs4()) {
        const std::string byte = ToCp1252(Letter(code));
        // Controls are tested first, so one that has no Windows-1252 form is still reported as
        // Control, not as Letter.
        if (IsControl(code)) {
            reading.fault = Fault::Control;
        } else if (byte == "?" && code != '?') {
            // strchr also finds the terminating zero of its string, hence the test for code 0.
            reading.fault = Fault::Letter;
        } else if (code < 0x80 && reserved && std::strchr(reserved, int(code)) && code != 0) {
            reading.fault = Fault::Reserved;
        }
        if (reading.fault != Fault::None) {
            reading.letter = Letter(code);
            reading.bytes.clear();
            return reading;
        }
        reading.bytes += byte;
    }
    // Checked after the loop, so a bad letter is reported ahead of an excessive length.
    if (reading.bytes.empty())
        reading.fault = Fault::Empty;
    else if (reading.bytes.size() > maxBytes)
        reading.fault = Fault::TooLong;
    if (reading.fault != Fault::None)
        reading.bytes.clear();
    return reading;
}

std::string Why(const Integer &reading, const char *what, long long low, long long high,
                const char *unit)
{
    const std::string subject = Subject(what, "The number");
    // Handled here because CommonWhy does not know the limits. The unit follows the upper one
    // only, as in "Width must be from 1 to 9 mm."; an accepted reading gives an empty string.
    if (reading.fault == Fault::OutOfRange)
        return Format("%s must be from %s to %s.", subject, Number(low), Number(high) + Unit(unit));
    return CommonWhy(reading, subject);
}

std::string Why(const Decimal &reading, const char *what, double low, double high, const char *unit)
{
    const std::string subject = Subject(what, "The value");
    if (reading.fault == Fault::OutOfRange)
        return Format("%s must be from %s to %s.", subject, Number(low), Number(high) + Unit(unit));
    return CommonWhy(reading, subject);
}

std::string Why(const Name &reading, const char *what, std::size_t maxBytes)
{
    const std::string subject = Subject(what, "The name");
    const std::string letter = Visible(reading.letter);
    switch (reading.fault) {
    case Fault::Letter:
        return Format("%s cannot hold the letter %s: its file keeps the letters of "
                      "Windows-1252 only.",
                      subject, letter);
    case Fault::Control:
        return Format("%s cannot hold the control character %s.", subject, letter);
    case Fault::Reserved:
        return Format("%s cannot hold the character '%s'.", subject, letter);
    case Fault::TooLong:
        return Format("%s is longer than %s characters.", subject, Number((long long)maxBytes));
    default:
        return CommonWhy(reading, subject);
    }
}

namespace {

// How a control character is spelled when shown; empty for any other.
std::string ControlShown(uint code)
{
    if (code == '\n')
        return "\\n";
    if (code == '\r')
        return "\\r";
    if (code == '\t')
        return "\\t";
    if (!IsControl(code))
        return {};
    char escape[16];
    // Two hex digits are enough, as controls end at 0x9F: DEL is shown as \x7F.
    std::snprintf(escape, sizeof escape, "\\x%02X", code);
    return escape;
}

} // namespace

std::string Visible(const QString &text, bool markLetters)
{
    std::string shown;
    char escape[16];
    for (uint code : text.toUcs4()) {
        if (const std::string control = ControlShown(code); !control.empty()) {
            shown += control;
        } else {
            const std::string byte = ToCp1252(Letter(code));
            // A "?" that was not typed as one marks a letter without a Windows-1252 form, as in
            // ReadName. It is shown by its number, such as U+4E2D, with kLetterMark on both sides
            // when markLetters is set.
            if (byte == "?" && code != '?') {
                std::snprintf(escape, sizeof escape, "U+%04X", code);
                if (markLetters)
                    shown += kLetterMark + std::string(escape) + kLetterMark;
                else
                    shown += escape;
            } else {
                shown += byte;
            }
        }
    }
    return shown;
}

// Spells out only the control characters: a QString can hold the other letters, so they need no U+
// form as in Visible.
QString VisibleLetters(const QString &text)
{
    QString shown;
    for (uint code : text.toUcs4()) {
        if (const std::string control = ControlShown(code); !control.empty())
            shown += QString::fromLatin1(control.c_str());
        else
            shown += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
    }
    return shown;
}

} // namespace platform::typed
