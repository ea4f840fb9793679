/*
 * Splits an owned copy of a text with a cursor that moves forward through it, next to free helpers
 * for blanks, time of day, path display and byte copies. The separators are a bit set of 256 flags
 * that the constructor fills through SetDelimiters. NextToken hands its work to NextTokenSpan, so
 * both advance the same position, and separators added between calls apply from there on.
 */
#include "services/StringTokenizer.h"

#include <cstring>
#include <ctime>

StringTokenizer::StringTokenizer(std::string text, const char *separators)
    : m_text(std::move(text))
{
    SetDelimiters(separators);
}

int StringTokenizer::SetDelimiters(const char *characters)
{
    if (!characters)
        return 0;
    int count = 0;
    for (const char *p = characters; *p; ++p, ++count) {
        const auto c = static_cast<unsigned char>(*p);
        // The upper two bits of the byte pick one of four words, the lower six the bit: ',' (44)
        // sets bit 44 of word 0. The unsigned cast keeps bytes above 127 from giving a negative
        // index.
        m_separators[c >> 6] |= uint64_t(1) << (c & 63);
    }
    return count;
}

bool StringTokenizer::NextToken(std::string &token)
{
    size_t start = 0;
    size_t end = 0;
    return NextTokenSpan(token, start, end);
}

bool StringTokenizer::NextTokenSpan(std::string &token, size_t &start, size_t &end)
{
    token.clear();
    const size_t length = m_text.size();
    while (m_position < length && IsSeparator(static_cast<unsigned char>(m_text[m_position])))
        ++m_position;
    // At the end the token is empty, but start and end keep the caller's values.
    if (m_position >= length)
        return false;
    m_tokenStart = m_position;
    while (m_position < length && !IsSeparator(static_cast<unsigned char>(m_text[m_position])))
        ++m_position;
    // With " ," as separators, "a, b" gives the spans 0 to 1 and 3 to 4.
    token.assign(m_text, m_tokenStart, m_position - m_tokenStart);
    start = m_tokenStart;
    end = m_position;
    return true;
}

// Unlike TrimSpaces, text made up of blanks becomes empty here.
char *TrimBlanks(int mode, char *text)
{
    if (!text || mode < 0 || mode > 2)
        return text;
    if (mode == 0 || mode == 2) {
        size_t lead = 0;
        while (text[lead] == ' ')
            ++lead;
        if (lead)
            std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    }
    if (mode == 1 || mode == 2) {
        size_t length = std::strlen(text);
        while (length > 0 && text[length - 1] == ' ')
            text[--length] = '\0';
    }
    return text;
}

std::string &TrimBlanks(int mode, std::string &text)
{
    if (mode == 0 || mode == 2)
        text.erase(0, text.find_first_not_of(' ') == std::string::npos
                          ? text.size()
                          : text.find_first_not_of(' '));
    if (mode == 1 || mode == 2) {
        const size_t last = text.find_last_not_of(' ');
        text.erase(last == std::string::npos ? 0 : last + 1);
    }
    return text;
}

int32_t DayTimeHundredths(int hour, int minute, int second)
{
    // 23:59:59 gives 8639900, the largest value of a regular day.
    return hour * 360000 + minute * 6000 + second * 100;
}

int32_t GetDayTimeHundredths()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DayTimeHundredths(local.tm_hour, local.tm_min, local.tm_sec);
}

std::string ShortenPath(const std::string &path, int width)
{
    if (static_cast<int>(path.size()) <= width || path.size() < 3)
        return path;
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    // Signed, so that a width below 7 gives a negative limit that no tail meets, instead of a huge
    // one.
    const long limit = static_cast<long>(width) - 7;
    size_t tail = std::string::npos;
    size_t lastSeparator = std::string::npos;
    for (size_t i = 3; i < path.size(); ++i) {
        if (!isSeparator(path[i]))
            continue;
        lastSeparator = i;
        // The first match is the longest tail that fits. For width 20 the limit is 13:
        // "C:\data\robots\main.prg" skips the 16-character tail and takes "\main.prg", giving
        // "C:\...\main.prg".
        if (tail == std::string::npos && static_cast<long>(path.size() - i) < limit)
            tail = i;
    }
    // When no tail fits, the last separator is used even if the result exceeds the width.
    if (tail == std::string::npos)
        tail = lastSeparator;
    std::string result = path.substr(0, 3) + "...";
    if (tail != std::string::npos)
        result += path.substr(tail);
    return result;
}

// A text shorter than n is padded with zeros up to n, so the buffer must hold n bytes whatever the
// text's length.
char *CopyTextBytes(char *buffer, const char *text, size_t n)
{
    // Byte-wise: the texts are single-byte code page texts.
    return std::strncpy(buffer, text, n);
}
