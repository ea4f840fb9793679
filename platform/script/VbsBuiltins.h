#pragma once
// VBScript's built-in functions and constants.
#include "platform/script/ScriptValue.h"

#include <string>
#include <vector>

namespace platform::vbs {

class Interpreter;

struct Builtin
{
    ScriptValue (*call)(Interpreter &, std::vector<ScriptValue> &args);
    int minArgs;
    int maxArgs; // -1: any number
};

// By upper-case name; nullptr when there is none.
const Builtin *findBuiltin(const std::string &name);

} // namespace platform::vbs
