#pragma once
// Number texts of the controller's command language, always in the "C" form
// whatever locale the host has set.
#include <string>
#include <vector>

namespace tandrix {

// The controller's real-number form: three decimals, or an exponent form for
// very large and very small values ("1.234567890E7", "1.0000E-5").
std::string realNumberText(double value);
// printf-style "%.<decimals>f".
std::string fixedText(double value, int decimals);
// The integer part, saturated to 32 bits.
long integerPart(double value);

// The fields of a reply text (comma-separated, ended by CR or the end).
std::vector<std::string> replyFields(const std::string &text);
// atoi/atof-like readers: leading blanks, optional sign, stop at the first
// character that does not belong; 0 when there is no number.
long fieldInteger(const std::string &field);
double fieldReal(const std::string &field);

struct AlarmItem
{
    bool isText = false;
    long number = 0;
    std::string text;
};
// Items of an alarm-list reply: numbers taken at their comma, quoted texts at
// their closing quote (commas inside quotes belong to the text).
std::vector<AlarmItem> alarmItems(const std::string &text);

} // namespace tandrix
