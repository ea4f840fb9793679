#pragma once
// Windows-1252, the 8-bit code of every text inside the system, to and from
// QString at the widget and file-name boundary. All 256 codes survive a round
// trip; the five codes the table leaves undefined stand for themselves.
#include <QString>

#include <string>
#include <string_view>

namespace platform {

QString FromCp1252(std::string_view bytes);
// Characters without a Windows-1252 code become '?'.
std::string ToCp1252(const QString &text);

// A message text (a box's, a window's title) is Windows-1252 as well, but a
// path in it is shown as the file system spells it: a letter the code page
// lacks is kept there as kLetterMark, "U+XXXX", kLetterMark. 0x81 is no
// letter in Windows-1252 and a path's own control characters are shown as
// \xNN, so the mark stands for nothing else.
constexpr char kLetterMark = '\x81';
// What a widget shows for a message text: each marked letter as itself.
QString FromMessageText(std::string_view text);
// What a file or a log keeps of it, which cannot hold the letter: U+XXXX.
std::string PlainMessageText(std::string_view text);

// Lower-case partner of a Windows-1252 letter, as the system's case-blind
// compare of names folds it; every other code stands for itself.
constexpr unsigned char FoldCase1252(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A:
        return 0x9A;
    case 0x8C:
        return 0x9C;
    case 0x8E:
        return 0x9E;
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}

// Upper-case partner of a Windows-1252 letter, the reverse of FoldCase1252;
// every other code stands for itself.
constexpr unsigned char UpperCase1252(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<unsigned char>(c - 32);
    switch (c) {
    case 0x9A:
        return 0x8A;
    case 0x9C:
        return 0x8C;
    case 0x9E:
        return 0x8E;
    case 0xFF:
        return 0x9F;
    default:
        return c;
    }
}

// The text with each Windows-1252 letter in upper case, as the program keeps
// names; letters without a capital there (ß, µ) stay as they are.
inline std::string UpperCase1252(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(UpperCase1252(static_cast<unsigned char>(c)));
    return text;
}
// The same for a text typed into a widget; a character the program cannot
// keep is left to the caller.
QString UpperCase1252(const QString &text);

} // namespace platform
