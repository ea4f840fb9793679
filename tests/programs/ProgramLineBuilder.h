#pragma once
// A program line built from its command code and parameter texts.
#include "services/ProgramLine.h"

#include <string>
#include <vector>

namespace testing_programs {

inline ProgramLine Line(int code, const std::vector<std::string> &parameters = {}, int active = 1)
{
    ProgramLine line;
    line.code = int16_t(code);
    line.active = int16_t(active);
    for (size_t i = 0; i < parameters.size(); ++i)
        line.SetParameter(int(i), parameters[i]);
    line.count = uint8_t(parameters.size());
    return line;
}

} // namespace testing_programs
