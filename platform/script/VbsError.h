#pragma once
// VBScript's run-time and compile error numbers with their texts. Inside the
// interpreter an error travels as a thrown VbsError; it never leaves the
// engine as an exception.
#include <cstdint>
#include <string>

namespace platform::vbs {

enum : int32_t {
    kInvalidCall = 5,
    kOverflow = 6,
    kOutOfMemory = 7,
    kSubscriptOutOfRange = 9,
    kArrayLocked = 10,
    kDivisionByZero = 11,
    kTypeMismatch = 13,
    kOutOfStack = 28,
    kSubNotDefined = 35,
    kInvalidUseOfNull = 94,
    kObjectRequired = 424,
    kNoSuchMember = 438,
    kWrongArguments = 450,
    kNotACollection = 451,
    kVariableUndefined = 500,
    kIllegalAssignment = 501,
    kSyntaxError = 1002,
    kExpectedOpenParen = 1005,
    kExpectedCloseParen = 1006,
    kExpectedIdentifier = 1010,
    kExpectedEquals = 1011,
    kExpectedIf = 1012,
    kExpectedTo = 1013,
    kExpectedEnd = 1014,
    kExpectedFunction = 1015,
    kExpectedSub = 1016,
    kExpectedThen = 1017,
    kExpectedWend = 1018,
    kExpectedLoop = 1019,
    kExpectedNext = 1020,
    kExpectedCase = 1021,
    kExpectedSelect = 1022,
    kExpectedExpression = 1023,
    kExpectedStatement = 1024,
    kExpectedEndOfStatement = 1025,
    kExpectedIntegerConstant = 1026,
    kExpectedWhileUntil = 1028,
    kInvalidCharacter = 1032,
    kUnterminatedString = 1033,
    kInvalidNumber = 1031,
    kLoopWithoutDo = 1038,
    kInvalidExit = 1039,
    kInvalidForVariable = 1040,
    kNameRedefined = 1041,
    kMustBeFirstStatement = 1042,
    kParenthesesOnSubCall = 1044,
    kExpectedLiteralConstant = 1045,
    kExpectedIn = 1046,
    kUnexpectedNext = 1055,
};

const char *errorText(int32_t number);

struct VbsError
{
    int32_t number = 0;
    std::string description;
    int32_t line = 0;   // 0 until the statement that failed is known
    std::string text;   // that statement's source line
    std::string source; // Err.Source when the script raised it itself
    bool fatal = false; // time-out: On Error Resume Next must not swallow it
};

// Throws the error with its standard text; a name is added as VBScript
// does: "Type mismatch: 'Foo'".
[[noreturn]] void raise(int32_t number, const std::string &name = {});

} // namespace platform::vbs
