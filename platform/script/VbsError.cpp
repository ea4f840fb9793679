/*
 * Turns error numbers into messages and throws them as script errors. raise fills in the number
 * and the description, and the exception travels up through the interpreter to guarded in the
 * engine, which copies it into the caller's ScriptError. Neither function here sets a line or
 * source text.
 */
#include "VbsError.h"

namespace platform::vbs {

// Returns string literals, so the pointer stays valid and nothing is allocated. That matters to
// guarded, which also asks for the out-of-memory text after a bad_alloc.
const char *errorText(int32_t number)
{
    switch (number) {
    case kInvalidCall:
        return "Invalid procedure call or argument";
    case kOverflow:
        return "Overflow";
    case kOutOfMemory:
        return "Out of memory";
    case kSubscriptOutOfRange:
        return "Subscript out of range";
    case kArrayLocked:
        return "This array is fixed or temporarily locked";
    case kDivisionByZero:
        return "Division by zero";
    case kTypeMismatch:
        return "Type mismatch";
    case kOutOfStack:
        return "Out of stack space";
    case kSubNotDefined:
        return "Sub or Function not defined";
    case kInvalidUseOfNull:
        return "Invalid use of Null";
    case kObjectRequired:
        return "Object required";
    case kNoSuchMember:
        return "Object doesn't support this property or method";
    case kWrongArguments:
        return "Wrong number of arguments or invalid property assignment";
    case kNotACollection:
        return "Object not a collection";
    case kVariableUndefined:
        return "Variable is undefined";
    case kIllegalAssignment:
        return "Illegal assignment";
    case kSyntaxError:
        return "Syntax error";
    case kExpectedOpenParen:
        return "Expected '('";
    case kExpectedCloseParen:
        return "Expected ')'";
    case kExpectedIdentifier:
        return "Expected identifier";
    case kExpectedEquals:
        return "Expected '='";
    case kExpectedIf:
        return "Expected 'If'";
    case kExpectedTo:
        return "Expected 'To'";
    case kExpectedEnd:
        return "Expected 'End'";
    case kExpectedFunction:
        return "Expected 'Function'";
    case kExpectedSub:
        return "Expected 'Sub'";
    case kExpectedThen:
        return "Expected 'Then'";
    case kExpectedWend:
        return "Expected 'Wend'";
    case kExpectedLoop:
        return "Expected 'Loop'";
    case kExpectedNext:
        return "Expected 'Next'";
    case kExpectedCase:
        return "Expected 'Case'";
    case kExpectedSelect:
        return "Expected 'Select'";
    case kExpectedExpression:
        return "Expected expression";
    case kExpectedStatement:
        return "Expected statement";
    case kExpectedEndOfStatement:
        return "Expected end of statement";
    case kExpectedIntegerConstant:
        return "Expected integer constant";
    case kExpectedWhileUntil:
        return "Expected 'While', 'Until' or end of statement";
    case kInvalidCharacter:
        return "Invalid character";
    case kUnterminatedString:
        return "Unterminated string constant";
    case kInvalidNumber:
        return "Invalid number";
    case kLoopWithoutDo:
        return "'loop' without 'do'";
    case kInvalidExit:
        return "Invalid 'exit' statement";
    case kInvalidForVariable:
        return "Invalid 'for' loop control variable";
    case kNameRedefined:
        return "Name redefined";
    case kMustBeFirstStatement:
        return "Must be first statement on the line";
    case kParenthesesOnSubCall:
        return "Cannot use parentheses when calling a Sub";
    case kExpectedLiteralConstant:
        return "Expected literal constant";
    case kExpectedIn:
        return "Expected 'In'";
    case kUnexpectedNext:
        return "Unexpected 'Next'";
    // A number without a case of its own gets this general text; raise still keeps the number
    // itself, so callers can tell such errors apart.
    default:
        return "Unknown runtime error";
    }
}

// Does not return. Callers rely on that and go straight on with the checked value, as nonNegative
// does after refusing a negative one.
void raise(int32_t number, const std::string &name)
{
    VbsError e;
    e.number = number;
    e.description = errorText(number);
    // The name tells the reader which item failed: kVariableUndefined with the name total reads
    // "Variable is undefined: 'total'". An empty name leaves the plain message.
    if (!name.empty())
        e.description += ": '" + name + "'";
    // Thrown by value; guarded catches it by reference and may still add a line and text before
    // reporting it.
    throw e;
}

} // namespace platform::vbs
