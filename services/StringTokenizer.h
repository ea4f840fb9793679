#pragma once
// Splits a text into tokens by a set of separator characters. Runs of
// separators count as one; empty tokens are never returned.
#include <array>
#include <cstdint>
#include <string>

class StringTokenizer
{
public:
    StringTokenizer(std::string text, const char *separators);

    // Adds every character to the separator set (never removes one).
    // Returns the number of characters given.
    int SetDelimiters(const char *characters);

    bool NextToken(std::string &token);
    // Also gives the token's start index and the index just behind it.
    bool NextTokenSpan(std::string &token, size_t &start, size_t &end);

    // Index of the next character to examine.
    size_t Position() const { return m_position; }
    const std::string &Text() const { return m_text; }

private:
    bool IsSeparator(unsigned char c) const { return (m_separators[c >> 6] >> (c & 63)) & 1u; }

    std::string m_text;
    std::array<uint64_t, 4> m_separators{};
    size_t m_tokenStart = 0;
    size_t m_position = 0;
};

// Mode 0 removes leading blanks, 1 trailing blanks, 2 both; other modes leave
// the text alone. Only the blank (code 32) counts. Changes the text in place.
char *TrimBlanks(int mode, char *text);
std::string &TrimBlanks(int mode, std::string &text);

// Hundredths of a second since local midnight, with one-second resolution.
// It wraps at midnight: callers measuring elapsed times must allow for that.
int32_t GetDayTimeHundredths();
int32_t DayTimeHundredths(int hour, int minute, int second);

// A path shortened for display to about `width` characters:
// the first three characters, "...", and a tail that starts at a separator.
std::string ShortenPath(const std::string &path, int width);

// Copies at most n bytes of the text; when the text is n bytes or longer no
// terminator is added, so the caller ends the buffer.
char *CopyTextBytes(char *buffer, const char *text, size_t n);
