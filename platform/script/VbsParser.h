#pragma once
// VBScript source to the tree that the interpreter walks. Errors are thrown
// as VbsError with their line and source text.
#include "platform/script/VbsAst.h"

namespace platform::vbs {

std::shared_ptr<Program> parseProgram(const std::string &source);
// The whole text must be one expression.
ExprPtr parseExpression(const std::string &source);

} // namespace platform::vbs
