#include "ScriptCodec.h"

#include <QStringDecoder>

#include <algorithm>

namespace platform {

namespace {

// 0x80..0x9F; 0 marks the five unassigned bytes, which map to the same
// C1 control code point as Latin-1 does.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

QString scriptTextToQString(const std::string &text)
{
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (unsigned char c : text) {
        char16_t u = c;
        if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] != 0)
            u = kHigh[c - 0x80];
        out.append(QChar(u));
    }
    return out;
}

std::string scriptTextFromQString(const QString &text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar qc : text) {
        const char16_t u = qc.unicode();
        char c = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            c = static_cast<char>(u);
        } else {
            for (int i = 0; i < 32; ++i) {
                if (kHigh[i] == u || (kHigh[i] == 0 && u == 0x80 + i)) {
                    c = static_cast<char>(0x80 + i);
                    break;
                }
            }
        }
        out.push_back(c);
    }
    return out;
}

std::string scriptTextFromFileBytes(const std::string &bytes)
{
    const bool plain = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (plain)
        return bytes;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    // Windows-1252 text is seldom valid UTF-8 by chance; a file that is not
    // keeps its bytes. The decoder drops a byte-order mark.
    if (utf8.hasError())
        return bytes;
    return scriptTextFromQString(text);
}

} // namespace platform
