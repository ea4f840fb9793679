#pragma once
// Every command code of the robot language in one table: the entry of its
// name in the command texts and the family of handlers that runs its lines.
#include "programs/LineExecutor.h"

#include <cstdint>

namespace lineexec {

struct CommandCode
{
    uint16_t code;
    uint32_t stringId; // its entry in the command texts
    Family family;
};

// The code's row, or null for a code the language does not have.
const CommandCode *FindCommandCode(int code);

} // namespace lineexec
