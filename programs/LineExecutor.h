#pragma once
// The line executor's shared pieces: which command codes move the robot, the
// command families the dispatch hands a line to, and the position number
// check every family uses.
#include <cstdint>

namespace lineexec {

// The families of command handlers, by command code.
enum class Family {
    None,          // code 0: no command
    Unhandled,     // codes without a handler: the line fails silently
    Motion,        // moves, gripper, axes, conveyors, control, tool
    Positions,     // recording and teaching positions
    InputsOutputs, // inputs, outputs, interrupts, waits
    ProgramFlow,   // jumps, subroutines, labels, programs
    Variables,     // timers, computations, prints, parameter sets
    Scripting,
    RobotLinks, // KRC and Fanuc
    XtraDrive,
    Yaskawa,
    Vision,
    CellManager,
};

Family FamilyOf(int code);
// The view's handler of a family, as "CProgramView::<name>".
const char *HandlerName(Family family);

// Codes 2 to 16, 18, 98 and 103 need a homed robot.
bool IsMotionCommand(int code);

// Stored points are numbered 1 to 32767: the driver takes 16-bit numbers, and
// a larger value must not silently address another point.
constexpr int32_t kFirstPosition = 1;
constexpr int32_t kLastPosition = 32767;
inline bool IsPositionNumberValid(int32_t n) { return n >= kFirstPosition && n <= kLastPosition; }

} // namespace lineexec
