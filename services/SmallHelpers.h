#pragma once
// Small free helpers shared across the main program.
#include <cstdint>
#include <string>

class StringTokenizer;

// 1 when the path names an existing regular file (a folder gives 0).
int FileExists(const char *path);
int IsAllDigits(const char *text);
// Digits and at most one point; no sign.
int IsDecimalNumber(const char *text);
// Signed decimal text: number of digits, or -1 for any other character, a
// misplaced minus sign or a second point.
int CountNumberDigits(const char *text);
// Letters, digits, '$' and '_' only.
int IsIdentifier(const char *text);
// Removes leading and trailing blanks in place; blanks only become one blank.
void TrimSpaces(char *text);
void TrimSpaces(std::string &text);

// Readers of the next number of a line split by blanks, commas and tabs.
// They return 0 when no token is left (the output then holds the marker 998
// or 999 that older callers looked for), 1 otherwise.
inline constexpr const char *kNumberFieldSeparators = " ,\t";
int ReadNextInt(StringTokenizer &tokens, int32_t &value);
int ReadNextIntField(StringTokenizer &tokens, int32_t &value);
int ReadNextDouble(StringTokenizer &tokens, double &value);

// The driver's operating mode: 1 on-line, 2 simulation, 3 off-line.
int IsOnLineMode();
int IsSimulationMode();
int IsOffLineMode();
