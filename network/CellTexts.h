#pragma once
// Language texts of the cell network, and the printf-like formatting of the
// texts that serve as formats. A format comes from a language file, so it is
// never handed to printf itself: each conversion is checked against the
// argument it takes, and a conversion without a fitting argument is copied
// as it stands.
#include <cstdint>
#include <initializer_list>
#include <string>

namespace cell {

struct TextArg
{
    TextArg(const std::string &t) : kind(Text), text(t) {}
    TextArg(const char *t) : kind(Text), text(t ? t : "") {}
    TextArg(int32_t n) : kind(Integer), integer(n) {}
    TextArg(int64_t n) : kind(Integer), integer(n) {}
    TextArg(uint32_t n) : kind(Integer), integer(n) {}
    TextArg(double d) : kind(Real), real(d) {}
    enum Kind { Text, Integer, Real } kind;
    std::string text;
    int64_t integer = 0;
    double real = 0.0;
};

std::string Format(const std::string &format, std::initializer_list<TextArg> args);

// A language text; the key itself when the language files have none.
std::string LanguageText(const char *section, const char *key);

// A text from the wire fit for a line of the log, a list or a box: each
// control byte written as \xNN, so that it can neither break a line nor
// forge one. A link that speaks ASCII alone shows bytes above 0x7F so too.
std::string Printable(const std::string &text, bool keepHighBytes = true);

} // namespace cell
