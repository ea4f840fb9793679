#pragma once
// The Write command's text, expanded into a generated program that calls one
// subroutine per character, and the character records from which the driver
// builds the points that program moves through.
#include "driver/ZR700.h"
#include "services/ProgramLine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class INIFileService;

namespace writetext {

// The vectors of the written text's points (group A and B) and the prefix of
// their task window. They live only for the run: a project change removes
// them, or the next project's points file would carry them.
constexpr const char *kVectorA = "LDRXWA";
constexpr const char *kVectorB = "LDRXWB";
constexpr const char *kVectorPrefix = "LDRXW";

// The value of a program variable by name; false when it has none.
using Evaluate = std::function<bool(const std::string &name, int32_t *value)>;

// 1 with lines and chars filled; 0 (without a message) when the text cannot
// be written, with unsetVariable (when given) naming the welding output's
// variable where it is that which holds no value. scale 5 keeps the
// character programs' durations.
int ExpandWriteText(const std::string &text, int16_t scale, const INIFileService &settings,
                    const Evaluate &evaluate, ProgramLineList &lines,
                    std::vector<WriteStruct> &chars, std::string *unsetVariable = nullptr);

// A duration of the character programs at the given scale. [1/10 s]
int32_t ScaledDuration(int32_t tenths, int16_t scale);

} // namespace writetext
