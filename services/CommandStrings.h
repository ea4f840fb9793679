/*
 * Holds the texts of the robot-language commands and works out, for each level letter, which
 * command codes are allowed. The two halves are linked only by the command code, which the text
 * table mentions in comments but does not store; LoadCommandString finds a text by its string id
 * alone. The availability rows are not written out by hand: Build derives them at compile time
 * from kRows, kLevelOne and kRefusedAboveOne, and kCommandLevels keeps the result. The
 * static_assert at the end pins the table's length, so a change to the code ranges must be matched
 * there.
 */
#pragma once
// The program's string table of robot-language commands: each entry holds
// "name, mnemonic, group, template[, FillInList]". Entries without a
// registration step are kept so that their lines are recognised as refused.
// Header-only so that the settings service can read it without linking us.
#include <cstdint>
#include <iterator>

struct CommandStringEntry
{
    // Independent of the command code: id 148 belongs to code 1 and id 156 to code 45.
    uint32_t id;
    // Points to a string literal, so it stays valid for the whole run and must not be freed.
    const char *text;
};

// The language-text section of the command texts.
inline constexpr uint32_t kCommandsSectionStringId = 130;

// The text of id 130 is the section name and has no commas, so code that splits commands into
// fields must start at 131. The marks |1 to |7 show where parameters go. No template contains a
// comma, since one would look like the start of the FillInList field. Long texts are adjacent
// literals that the compiler joins, so a space that opens a continuation belongs to the text.
// Mnemonics repeat, such as II for ids 157 to 160, and do not identify a command.
inline constexpr CommandStringEntry kCommandStrings[] = {
    {130, "CommandsDialog"},
    {131, "OpenGripper, OG, RM, Open Gripper, FillInList"},                            // code 2
    {132, "CloseGripper, CG, RM, Close Gripper, FillInList"},                          // code 3
    {133, "GoToPosition#_Fast, GP, RM, Go to Position  |1  fast"},                     // code 4
    {134, "GoToPosition#_Speed, GP, RM, Go to Position  |1  speed  |2, FillInList"},   // code 5
    {135, "GoToPosition#_Time, GP, RM, Go to Position  |1  duration  |2 (1/10 sec.)"}, // code 6
    {136, "GoLinearToPosition#_Fast, GL, RM, Go Linear to position  |1  fast"},        // code 7
    // code 8
    {137, "GoLinearToPosition#_Speed, GL, RM, Go Linear to position  |1  speed  |2, FillInList"},
    // code 9
    {138, "GoLinearToPosition#_Time, GL, RM, Go Linear to position  |1  duration  |2 (1/10 sec.)"},
    // code 10
    {139, "GoCircularToPosition#_Fast, GC, RM, Go Circular to position  |1  through  |2  fast"},
    // code 11
    {140, "GoCircularToPosition#_Speed, GC, RM, Go Circular to position  |1  through  |2  speed "
          " |3, FillInList"},
    // code 12
    {141, "GoCircularToPosition#_Time, GC, RM, Go Circular to position  |1  through  |2 "
          " duration  |3 (1/10 sec.)"},
    {142, "GoSplineToPosition#_Fast, GS, RM, Go Spline to position  |1  fast"},       // code 13
    {143, "GoSplineToPosition#_Speed, GS, RM, Go Spline to position  |1  speed  |2"}, // code 14
    // code 15
    {144, "GoSplineToPosition#_Time, GS, RM, Go Spline to position  |1  duration  |2 (1/10 sec.)"},
    {145, "Jaw, JA, RM, Jaw  |1 ( mm ), FillInList"},                                // code 16
    {146, "IfLimitSwitch#_, IL, RM, If Limit switch |1 on jump to  |2, FillInList"}, // code 17
    // code 18
    {147, "RecordPosition#_, RP, RM, Record present Position as position  |1 !, FillInList"},
    {148, "SearchHome, SH, RM, Search  Home, FillInList"},               // code 1
    {149, "SetAxis#_ToZero, SA, RM, Set Axis  |1  to zero, FillInList"}, // code 19
    {150, "SetHomePosition, HP, RM, Set Home Position"},                 // code 20
    {151, "ControlOn, CN, RM, Control  on, FillInList"},                 // code 24
    {152, "ControlOff, CF, RM, Control  off, FillInList"},               // code 25
    // code 26
    {153, "StartConveyor, SC, RM, Start Conveyor axis  |1  at speed  |2  in  |3  direction,"
          " FillInList"},
    {154, "StopConveyor, ST, RM, STop conveyor axis  |1, FillInList"},             // code 27
    {155, "SetVariableToSensor, SV, RM, Set Variable  |1  to sensor, FillInList"}, // code 28
    {156, "Write, WR, RM, Write: |1   scale |2, FillInList"},                      // code 45
    {157, "IfInput#_OnJump, II, IO, If Input  |1  on  jump to  |2, FillInList"},   // code 30
    {158, "IfInput#_OffJump, II, IO, If Input  |1  off  jump to  |2"},             // code 31
    {159, "IfInput#_OnSub, II, IO, If Input  |1  on  call sub.  |2"},              // code 32
    {160, "IfInput#_OffSub, II, IO, If Input  |1  off  call sub. |2"},             // code 33
    {161, "OnInputInt#_OnJump, OI, IO, On Input Interrupt  |1  on jump to  |2"},   // code 34
    {162, "OnInputInt#_OffJump, OI, IO, On Input Interrupt  |1  off jump to  |2"}, // code 35
    // code 36
    {163, "OnInputInt#_OnSub, OI, IO, On Input Interrupt  |1  on call sub. |2, FillInList"},
    {164, "OnInputInt#_OffSub, OI, IO, On Input Interrupt  |1 off call sub. |2"},  // code 37
    {165, "DisableInterrupt#_, DI, IO, Disable input Interrupt  |1, FillInList"},  // code 38
    {166, "EnableInterrupt#_, EI, IO, Enable input Interrupt  |1, FillInList"},    // code 39
    {167, "TurnOnOutput#_, ON, IO, Turn on output  |1, FillInList"},               // code 40
    {168, "TurnOffOutput#_, OF, IO, Turn off output  |1, FillInList"},             // code 41
    {169, "SetAnalogOutput#_, AO, IO, set Analog Output  |1  to  |2, FillInList"}, // code 64
    // code 65
    {170, "SetVariableToAnalogInput#_, AI, IO, set variable  |1  to Analog Input  |2, FillInList"},
    {171, "Wait, WT, PF, Wait  |1  ( 10 ths of seconds ), FillInList"},              // code 42
    {172, "JumpTo, JU, PF, Jump to  |1, FillInList"},                                // code 43
    {173, "Remark, RE, PF, Remark:  |1, FillInList"},                                // code 44
    {174, "PrintToScreen, PR, PF, Print to screen:  |1"},                            // code 66
    {175, "PrintToLog, PL, PF, Print to log file:  |1"},                             // code 67
    {176, "PrintToScreenLog, PS, PF, Print to screen & log:  |1, FillInList"},       // code 68
    {177, "RingBell, RB, PF, Ring  Bell, FillInList"},                               // code 46
    {178, "ResetTimer, RT, PF, Reset  Timer, FillInList"},                           // code 47
    {179, "SetVariableToComputation, SV, PF, Set Variable  |1  =  |2, FillInList"},  // code 48
    {180, "SetVariableToTimer, SV, PF, Set Variable  |1  to timer, FillInList"},     // code 49
    {181, "IfJump, IF, PF, IF  |1  jump to  |2, FillInList"},                        // code 50
    {182, "SetSubroutine, SS, PF, Set Subroutine  |1, FillInList"},                  // code 51
    {183, "ReturnSubroutine, RS, PF, Return from Subroutine, FillInList"},           // code 52
    {184, "CallSubroutine, CS, PF, Call Subroutine  |1, FillInList"},                // code 53
    {185, "SetLocalVariable, SL, PF, Set Local Variable  |1"},                       // code 54
    {186, "Label, LA, PF, |1:, FillInList"},                                         // code 62
    {187, "RunProgram, RU, PF, Run Program |1, FillInList"},                         // code 63
    {188, "UseParameterSet, UP, AC, Use Parameter set |1, FillInList"},              // code 69
    {189, "SetParameterValue, PV, AC, Set Parameter  |1 [ |2 ]  =  |3, FillInList"}, // code 70
    {190, "Snap, SN, GM, Snap by Camera |1, FillInList"},                            // code 71
    {191, "FindObject, FO, GM, Find Object |1 |2, FillInList"},                      // code 72
    {192, "FindBlobs, FB, GM, Find Blobs |1, FillInList"},                           // code 73
    {193, "SetPosition, SP, GM, Set Position |1, FillInList"},                       // code 74
    {194, "RunFunction, RF, GM, Run Function |1, FillInList"},                       // code 75
    {195, "GetValue, GV, GM, Get Value |1, FillInList"},                             // code 76
    {196, "ChangeTable, CT, GM, Change Table |1, FillInList"},                       // code 77
    // code 81
    {197, "TeachPositJoints, TJ, RM, Teach Position |1 by Joints. Coordinates: |2 |3 |4 |5 |6,"
          " FillInList"},
    // code 82
    {198, "TeachPositJointsRel, RJ, RM, Teach Position |1 by Joints. Relative to: |2."
          " Coordinates: |3 |4 |5 |6 |7, FillInList"},
    // code 83
    {199, "TeachPositXYZ, TX, RM, Teach Position |1 by XYZ. Coordinates: |2 |3 |4 |5 |6,"
          " FillInList"},
    // code 84
    {200, "TeachPositXYZRel, RX, RM, Teach Position |1 by XYZ. Relative to: |2.  Coordinates: |3"
          " |4 |5 |6 |7, FillInList"},
    // code 85
    {201, "SetVariableToJointPosition, SV, RM, Set Variable |1 to the Axis |2 Joint Value at"
          " Position |3, FillInList"},
    // code 86
    {202, "SetVariableToCartesianPosition, SV, RM, Set Variable |1 to the Cartesian |2"
          " Coordinate at Position |3, FillInList"},
    {203, "SendMessage, SM, PF, Send Message |1 to |2 Task ID: |3, FillInList"},     // code 87
    {204, "UsingVBScript, VB, PF, Using VBScript"},                                  // code 88
    {205, "UsingJScript, JS, PF, Using JScript"},                                    // code 89
    {206, "DisableScripting, DS, PF, Disable Scripting"},                            // code 90
    {207, "AddScript, AS, PF, Add scripting code file: |1, FillInList"},             // code 91
    {208, "ResetScript, RS, PF, Reset Script"},                                      // code 92
    {209, "OnInputInt#_OnRunSub, OI, IO, On Input Interrupt  |1  on run sub. |2"},   // code 93
    {210, "OnInputInt#_OffRunSub, OI, IO, On Input Interrupt  |1  off run sub. |2"}, // code 94
    {211, "EndProgram, RB, PF, End, FillInList"},                                    // code 95
    {212, "SendCommand, MC, PF, Send Command  |1 to |2  ID |3, FillInList"},         // code 96
    {213, "SendQCMessage, SM, PF, Send QC Message |1 to |2 Task ID: |3 Result: |4"}, // code 97
    // code 98
    {214, "GoLinearToPosition#_SpeedMetric, GL, RM, Go Linear to position  |1  speed  |2"
          " (mm/sec), FillInList"},
    // code 99
    {215, "WaitForDigitalInput#_On, WN, IO, Waits Until Digital Input  |1 is ON, FillInList"},
    // code 100
    {216, "WaitForDigitalInput#_Off, WF, IO, Waits Until Digital Input  |1 is OFF, FillInList"},
    {217, "WaitForCondition, WC, PF, Waits Until  |1 is True, FillInList"},  // code 101
    {218, "Tool, TO, RM, Tool Length: |1 Offset: |2 Angle: |3, FillInList"}, // code 102
    {219, "NXC100StartJob, AJ, NX, NXC100 Start Job |1, FillInList"},        // code 200
    {220, "NXC100JobWait, JW, NX, NXC100 Job Wait |1"},                      // code 201
    // code 202
    {221, "NXC100CopyPosition, CP, NX, Copy NXC100  Position |1 to Position |2, FillInList"},
    // code 203
    {222, "SetNXC100Variable, EX, NX, Set NXC100 Variable |1 Type |2 to value of Kestrane"
          " variable |3, FillInList"},
    // code 204
    {223, "SetKestraneVariableToNXC100Variable, EV, NX, Set Kestrane Variable |1 to value of "
          " NXC100 variable |2 Type |3, FillInList"},
    // code 300
    {224, "KRCPickOrPlace, KP, KR, KRC Pick or Place. Task ID: |1 Part ID: |2 Device ID: |3"
          " SubprogramType: |4 Position No 1: |5 Position No 2: |6 Position No 3: |7, FillInList"},
    // code 301
    {225, "KRCWaitNotification, KN, KR, KRC Wait Notification. Wait for:  |1 Max. Waiting Time:"
          " |2, FillInList"},
    // code 302
    {226, "KRCRunSubprogram, KS, KR, KRC Run Subprogram. Task ID: |1 Subprogram: |2 Parameters1:"
          " |3 Parameters2: |4 Parameters3: |5, FillInList"},
    // code 310
    {227, "FanucPickOrPlace, FP, FR, Fanuc Pick or Place. Task ID: |1 Part ID: |2 Device ID: |3"
          " SubprogramType: |4 Position No 1: |5 Position No 2: |6 Position No 3: |7, FillInList"},
    // code 311
    {228, "FanucWaitNotification, FN, FR, Fanuc Wait Notification. Wait for:  |1 Max. Waiting"
          " Time: |2, FillInList"},
    // code 312
    {229, "FanucRunSubprogram, FS, FR, Fanuc Run Subprogram. Task ID: |1 Subprogram: |2"
          " Parameters1: |3 Parameters2: |4 Parameters3: |5, FillInList"},
    // code 250
    {230, "XtraDriveRunProgram, XR, XT, XtraDrive Run Program |1  Axis |2, FillInList"},
    // code 251
    {231, "XtraDriveProgramWait, XW, XT, XtraDrive Program Wait Duration |1 Axis |2, FillInList"},
    // code 252
    {232, "SetXtraDriveVariable, XV, XT, Set XtraDrive Variable Number |1 Axis |2 to Value of"
          " Kestrane Variable |3, FillInList"},
    // code 253
    {233, "SetXtraDriveArrayElement, XA, XT, Set XtraDrive Array Element |1  Axis |2 to Value of"
          " Kestrane Variable |3, FillInList"},
    // code 254
    {234, "SetKestraneVariableToXtraDriveVariable, VV, XT, Set Kestrane Variable |1 to Value of"
          " XtraDrive Variable Number |2  Axis |3, FillInList"},
    // code 255
    {235, "SetKestraneVariableToXtraDriveArrayElement, VA, XT, Set Kestrane Variable |1 to Value"
          " of XtraDrive Array Element |2  Axis |3, FillInList"},
    // code 103
    {236, "GoCircularToPosition#_SpeedMetric, GC, RM, Go Circular to position  |1  through  |2 "
          " speed  |3 (mm/sec), FillInList"},
};

// Returns the entry's text, or null for an id the table does not hold.
inline const char *LoadCommandString(uint32_t id)
{
    // A scan from the front, so the table need not be sorted; if an id occurred twice, the first
    // entry would win.
    for (const CommandStringEntry &entry : kCommandStrings)
        if (entry.id == id)
            return entry.text;
    // The table covers 130 to 236 without a gap, so ids outside that span end here. Callers have
    // to test for null before using the text.
    return nullptr;
}

// One row of the availability table: level letter ('A' user level 1, 'E'
// levels 2 and 3), command code, allowed.
struct CommandLevelEntry
{
    // Zero in the unused rows at the end, so a reader can stop there.
    char level;
    int32_t code;
    // Either 1 or 0. A 0 means the code is listed but refused, which differs from a code that has
    // no row.
    int32_t allowed;
};

namespace command_levels {

// A run of codes with both ends included, so {39, 39} stands for the single code 39.
struct Range
{
    int32_t first, last;
};
// The codes that get a row for each level letter; the widths 20, 5, 8, 1, 1, 10, 3, 12, 23, 5, 6,
// 3 and 3 add up to 100. Ranges must not overlap, or a code would get two rows per letter. A code
// outside them, such as 38 or 53, gets no row, whatever the two lists below say.
inline constexpr Range kRows[] = {{1, 20},    {24, 28},   {30, 37},  {39, 39},  {40, 40},
                                  {42, 51},   {62, 64},   {66, 77},  {81, 103}, {200, 204},
                                  {250, 255}, {300, 302}, {310, 312}};
// These ten codes are the only ones allowed at 'A'; its other 90 rows are refused. An entry here
// has an effect only if a range in kRows contains it.
inline constexpr int32_t kLevelOne[] = {2, 3, 4, 5, 30, 31, 40, 42, 43, 62};
// Write (45) is offered from level 2 on: the robot this edition ships writes
// with its character programs.
inline constexpr int32_t kRefusedAboveOne[] = {1, 19, 20, 26, 27, 28, 200};
// Capacity, not the number of rows in use: 200 are filled and 100 stay zero. Each code takes two
// rows and at least one zero row must remain as the end mark, so there is room for 149 codes (298
// rows).
inline constexpr int kTableRows = 300;

// Searches the half-open stretch from first up to but not including last, so std::end fits as last
// and an empty stretch gives false. It has to be constexpr because Build calls it during
// compilation.
constexpr bool Contains(const int32_t *first, const int32_t *last, int32_t code)
{
    for (; first != last; ++first)
        if (*first == code)
            return true;
    return false;
}

// Wraps the array so that Build can return it, since a C++ function cannot return a bare array.
struct Table
{
    CommandLevelEntry rows[kTableRows];
};

// Writes the 100 codes for 'A' and then the same 100 for 'E', both in the order of kRows. Code 30,
// for example, comes after 20 + 5 others, so its rows are 25 and 125.
constexpr Table Build()
{
    // The braces set every row to zero. The end mark relies on this, as the loops do not touch
    // rows past the last one they fill.
    Table table{};
    // Counts on across both letters; starting again at 0 for 'E' would overwrite the rows of 'A'.
    int n = 0;
    for (char level : {'A', 'E'}) {
        for (const Range &range : kRows) {
            for (int32_t code = range.first; code <= range.last; ++code) {
                // The two letters have opposite defaults: 'A' allows only what its list names, 'E'
                // allows whatever its list does not name. A code newly added to kRows is thus
                // refused at 'A' and allowed at 'E' until a list says otherwise. Code 200 is
                // absent from kLevelOne and present in kRefusedAboveOne, so both its rows hold 0.
                const bool allowed =
                    level == 'A'
                        ? Contains(std::begin(kLevelOne), std::end(kLevelOne), code)
                        : !Contains(std::begin(kRefusedAboveOne), std::end(kRefusedAboveOne), code);
                // Should the ranges outgrow kTableRows, this write would leave the array, which
                // the compiler rejects while evaluating the constexpr table.
                table.rows[n++] = {level, code, allowed ? 1 : 0};
            }
        }
    }
    // The remaining rows stay {0, 0, 0}: the first of them ends the table.
    return table;
}

} // namespace command_levels

// Computed during compilation; inline makes it one object shared by all sources that include the
// header.
inline constexpr command_levels::Table kCommandLevels = command_levels::Build();
// Row 199 is the last one filled, code 312 for 'E', and row 200 is the end mark. Each added code
// moves both indexes by two: if {81, 103} became {81, 104}, code 312 would end at row 201 and the
// first zero row would be 202.
static_assert(kCommandLevels.rows[199].code == 312 && kCommandLevels.rows[200].code == 0);
