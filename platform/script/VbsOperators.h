#pragma once
// VBScript's variant coercions and operators. Failures throw VbsError.
#include "platform/script/ScriptValue.h"
#include "platform/script/VbsAst.h"

#include <optional>
#include <string>

namespace platform::vbs {

// A numeric text as VBScript reads it (spaces around, sign, decimals,
// exponent, &H and &O); nothing for any other text.
std::optional<double> parseNumber(const std::string &text);

// Round half to even, as every VBScript conversion to an integer does.
double roundHalfEven(double v);

// Empty and Boolean as Integer, a numeric text as Double; Null is error 94.
ScriptValue toNumber(const ScriptValue &v);
double toDouble(const ScriptValue &v);
int32_t toLong(const ScriptValue &v);     // CLng
int16_t toInteger(const ScriptValue &v);  // CInt
bool toBool(const ScriptValue &v);        // CBool
std::string toText(const ScriptValue &v); // CStr
bool isNumeric(const ScriptValue &v);

// A script's texts stop short of exhausting the program's memory. [bytes]
constexpr size_t kMaxTextSize = size_t(1) << 26;
void checkTextSize(size_t size); // error 7 beyond the limit

// Text of a real number with the given significant digits: 0.1, 1E+20.
std::string realText(double v, int digits);

ScriptValue binaryOp(Op op, const ScriptValue &a, const ScriptValue &b);
ScriptValue unaryOp(Op op, const ScriptValue &a);

// Byte-wise ordering; textCompare folds letter case. -1, 0 or 1.
int compareText(const std::string &a, const std::string &b, bool textCompare);
char upperChar(char c);
char lowerChar(char c);

} // namespace platform::vbs
