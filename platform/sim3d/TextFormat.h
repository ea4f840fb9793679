#pragma once
// Number texts in the "C" form whatever the process locale is: Qt programs
// take the user's locale, and a decimal comma must never reach a file or a
// text line.
#include <string>
#include <vector>

namespace sim3d {

// Empty for a value that is not finite (or decimals past 100): never a text
// that reads back as another number.
std::string FormatFixed(double value, int decimals);
std::string FormatInt(long long value);
// Leading number of the text (blanks skipped); false when there is none.
bool ParseDouble(const std::string &text, double &out);
bool ParseInt(const std::string &text, long long &out);
// Blank-separated words.
std::vector<std::string> SplitWords(const std::string &text);

} // namespace sim3d
