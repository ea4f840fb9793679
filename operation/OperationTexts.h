#pragma once
// Language texts, message boxes and the small decoders that the positions,
// teach and jog windows share.
#include "driver/ZR700.h"

#include <cstdint>
#include <string>

class OperationDriver;

namespace operation {

// The language text of a key; the key itself when the text is missing.
std::string Text(const char *section, const char *key);
// A language text used as a printf format with integer arguments. Each
// conversion must match an argument: a text file is data, not code.
std::string FormatInts(const char *section, const char *key, long first, long second = 0);

enum class Icon { None, Error, Warning, Question };
enum Buttons { kOk = 0, kOkCancel = 1, kYesNo = 4 };
enum Answer { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };
// A box with the application's caption.
int Box(const std::string &text, Icon icon = Icon::None, int buttons = kOk);

std::string ApplicationCaption();
int16_t SystemType(); // of the settings service; 100 without one

// The kind text of a position's kind code ([ListPosit]).
std::string KindText(int32_t kind);
// Kinds whose values are defined in joint space.
bool IsJointKind(int32_t kind);

// The six joints as the operator reads them, from the driver's joints
// [1/1000 degree].
void MapJointsForDisplay(int16_t systemType, const int32_t (&joints)[8], int32_t (&out)[6]);

// Axis 1..8 is a peripheral axis of the configuration whose device is not
// "NOC"; false when the configuration cannot be read.
bool IsPeripheralAxisConnected(OperationDriver &driver, int axis);

// A device name field as text (at most 16 bytes, not always terminated).
std::string DeviceName(const char (&name)[16]);

// Deletes and defines "LDRXA" and "LDRXB" again, empty, with the configured
// sizes (1000 each when the configuration cannot be read).
void DefineVectors(OperationDriver &driver);

// The position number of a text, as the decimal reading of the system does:
// leading blanks and a sign, then digits; 0 when there are none.
long ReadNumber(const std::string &text);

} // namespace operation
