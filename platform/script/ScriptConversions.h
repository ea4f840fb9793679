#pragma once
// The two forms in which the robot-program interpreter uses a script value:
// as text (shown, or written back into script code) and as a 32-bit integer
// (a program variable, a parameter or a truth value).
#include "platform/script/ScriptValue.h"

#include <cstdint>
#include <string>

namespace platform {

std::string VariantToText(const ScriptValue &value);
int32_t VariantToInteger(const ScriptValue &value);

} // namespace platform
