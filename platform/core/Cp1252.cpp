/*
 * Converts between Windows-1252 bytes and QString through one 32-entry table, read by index
 * towards Unicode and searched towards bytes. Message text has a second layer: one parser
 * recognises marked letters, which FromMessageText turns into the character itself and
 * PlainMessageText into bare U+XXXX. Both keep a malformed mark as ordinary text.
 */
#include "platform/core/Cp1252.h"

#include <QList>

#include <array>

namespace platform {

namespace {

// 0x80-0x9F; the undefined 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the C1
// control of the same value so that they come back unchanged.
constexpr std::array<char16_t, 32> kHighBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char toByte(char32_t code)
{
    // Outside 0x80-0x9F a byte equals its code point. U+0082 fails here and in the table, so it
    // gives '?', while U+20AC is entry 0 and gives 0x80.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<char>(code);
    for (size_t i = 0; i < kHighBlock.size(); ++i) {
        if (kHighBlock[i] == code)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

QString FromCp1252(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(QChar(b >= 0x80 && b < 0xA0 ? kHighBlock[b - 0x80] : char16_t(b)));
    }
    return text;
}

namespace {

// The letter a mark at text[at] holds, with the mark's length; 0 when the
// bytes there are no mark of a letter the code page lacks.
char32_t MarkedLetter(std::string_view text, size_t at, size_t *length)
{
    if (text.compare(at, 3, "\x81U+") != 0)
        return 0;
    char32_t code = 0;
    size_t i = at + 3;
    // Six digits at most, so code cannot overflow; a seventh would stand where the closing mark is
    // expected and fail the check below.
    for (; i < text.size() && i - at - 3 < 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            break;
        code = code * 16 + char32_t(digit);
    }
    // The test against 0xA0 must stay beside toByte: a real '?' and controls such as U+0082 also
    // give '?' there. For U+0141 between two marks, i ends at + 7 and the length is 8.
    if (i - at - 3 < 4 || i >= text.size() || text[i] != kLetterMark || code > 0x10FFFF
        || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0 || toByte(code) != '?')
        return 0;
    *length = i + 1 - at;
    return code;
}

} // namespace

QString FromMessageText(std::string_view text)
{
    QString shown;
    shown.reserve(static_cast<qsizetype>(text.size()));
    size_t start = 0;
    for (size_t at = text.find(kLetterMark); at != std::string_view::npos;
         at = text.find(kLetterMark, at)) {
        size_t length = 0;
        const char32_t letter = MarkedLetter(text, at, &length);
        if (letter == 0) {
            // start stays put, so the stray mark byte goes out with the next stretch of plain
            // text.
            ++at;
            continue;
        }
        shown += FromCp1252(text.substr(start, at - start));
        shown += QString::fromUcs4(&letter, 1);
        at += length;
        start = at;
    }
    return shown + FromCp1252(text.substr(start));
}

std::string PlainMessageText(std::string_view text)
{
    std::string plain;
    plain.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length = 0;
        if (text[at] == kLetterMark && MarkedLetter(text, at, &length) != 0) {
            // Drops the mark at either end: of 8 bytes, the 6 of "U+0141" remain.
            plain.append(text.substr(at + 1, length - 2));
            at += length;
        } else {
            plain += text[at++];
        }
    }
    return plain;
}

std::string ToCp1252(const QString &text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    // Walk code points, so a character outside the BMP gives one '?', not two.
    for (uint code : text.toUcs4())
        bytes.push_back(toByte(code));
    return bytes;
}

QString UpperCase1252(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper) {
        const char32_t code = c.unicode();
        const char byte = toByte(code);
        // '?' is ambiguous, so the source character decides; one without a byte, surrogate halves
        // included, stays unchanged.
        if (byte == '?' && code != '?')
            continue;
        // By way of the byte, U+00FF becomes 0xFF, then 0x9F, then U+0178.
        c = FromCp1252(std::string(1, static_cast<char>(
                                         UpperCase1252(static_cast<unsigned char>(byte)))))[0];
    }
    return upper;
}

} // namespace platform
