// The command codes of the robot language with their texts and families.
#include "programs/CommandCodes.h"

namespace lineexec {
namespace {

// A new command is added here, with its text in the command texts and its
// registration in the command table. Codes without a handler of their own
// are kept so that their lines are recognised and refused.
constexpr CommandCode kCommandCodes[] = {
    {1, 148, Family::Motion},          // SearchHome
    {2, 131, Family::Motion},          // OpenGripper
    {3, 132, Family::Motion},          // CloseGripper
    {4, 133, Family::Motion},          // GoToPosition#_Fast
    {5, 134, Family::Motion},          // GoToPosition#_Speed
    {6, 135, Family::Motion},          // GoToPosition#_Time
    {7, 136, Family::Motion},          // GoLinearToPosition#_Fast
    {8, 137, Family::Motion},          // GoLinearToPosition#_Speed
    {9, 138, Family::Motion},          // GoLinearToPosition#_Time
    {10, 139, Family::Motion},         // GoCircularToPosition#_Fast
    {11, 140, Family::Motion},         // GoCircularToPosition#_Speed
    {12, 141, Family::Motion},         // GoCircularToPosition#_Time
    {13, 142, Family::Unhandled},      // GoSplineToPosition#_Fast
    {14, 143, Family::Unhandled},      // GoSplineToPosition#_Speed
    {15, 144, Family::Unhandled},      // GoSplineToPosition#_Time
    {16, 145, Family::Motion},         // Jaw
    {17, 146, Family::InputsOutputs},  // IfLimitSwitch#_
    {18, 147, Family::Positions},      // RecordPosition#_
    {19, 149, Family::Motion},         // SetAxis#_ToZero
    {20, 150, Family::Unhandled},      // SetHomePosition
    {24, 151, Family::Motion},         // ControlOn
    {25, 152, Family::Motion},         // ControlOff
    {26, 153, Family::Motion},         // StartConveyor
    {27, 154, Family::Motion},         // StopConveyor
    {28, 155, Family::InputsOutputs},  // SetVariableToSensor
    {30, 157, Family::InputsOutputs},  // IfInput#_OnJump
    {31, 158, Family::InputsOutputs},  // IfInput#_OffJump
    {32, 159, Family::InputsOutputs},  // IfInput#_OnSub
    {33, 160, Family::InputsOutputs},  // IfInput#_OffSub
    {34, 161, Family::Unhandled},      // OnInputInt#_OnJump
    {35, 162, Family::Unhandled},      // OnInputInt#_OffJump
    {36, 163, Family::InputsOutputs},  // OnInputInt#_OnSub
    {37, 164, Family::InputsOutputs},  // OnInputInt#_OffSub
    {38, 165, Family::InputsOutputs},  // DisableInterrupt#_
    {39, 166, Family::InputsOutputs},  // EnableInterrupt#_
    {40, 167, Family::InputsOutputs},  // TurnOnOutput#_
    {41, 168, Family::InputsOutputs},  // TurnOffOutput#_
    {42, 171, Family::InputsOutputs},  // Wait
    {43, 172, Family::ProgramFlow},    // JumpTo
    {44, 173, Family::ProgramFlow},    // Remark
    {45, 156, Family::ProgramFlow},    // Write
    {46, 177, Family::InputsOutputs},  // RingBell
    {47, 178, Family::Variables},      // ResetTimer
    {48, 179, Family::Variables},      // SetVariableToComputation
    {49, 180, Family::Variables},      // SetVariableToTimer
    {50, 181, Family::ProgramFlow},    // IfJump
    {51, 182, Family::ProgramFlow},    // SetSubroutine
    {52, 183, Family::ProgramFlow},    // ReturnSubroutine
    {53, 184, Family::ProgramFlow},    // CallSubroutine
    {54, 185, Family::Unhandled},      // SetLocalVariable
    {62, 186, Family::ProgramFlow},    // Label
    {63, 187, Family::ProgramFlow},    // RunProgram
    {64, 169, Family::InputsOutputs},  // SetAnalogOutput#_
    {65, 170, Family::InputsOutputs},  // SetVariableToAnalogInput#_
    {66, 174, Family::Variables},      // PrintToScreen
    {67, 175, Family::Variables},      // PrintToLog
    {68, 176, Family::Variables},      // PrintToScreenLog
    {69, 188, Family::Variables},      // UseParameterSet
    {70, 189, Family::Variables},      // SetParameterValue
    {71, 190, Family::Vision},         // Snap
    {72, 191, Family::Vision},         // FindObject
    {73, 192, Family::Vision},         // FindBlobs
    {74, 193, Family::Vision},         // SetPosition
    {75, 194, Family::Vision},         // RunFunction
    {76, 195, Family::Vision},         // GetValue
    {77, 196, Family::Vision},         // ChangeTable
    {81, 197, Family::Positions},      // TeachPositJoints
    {82, 198, Family::Positions},      // TeachPositJointsRel
    {83, 199, Family::Positions},      // TeachPositXYZ
    {84, 200, Family::Positions},      // TeachPositXYZRel
    {85, 201, Family::Positions},      // SetVariableToJointPosition
    {86, 202, Family::Positions},      // SetVariableToCartesianPosition
    {87, 203, Family::CellManager},    // SendMessage
    {88, 204, Family::Scripting},      // UsingVBScript
    {89, 205, Family::Scripting},      // UsingJScript
    {90, 206, Family::Scripting},      // DisableScripting
    {91, 207, Family::Scripting},      // AddScript
    {92, 208, Family::Scripting},      // ResetScript
    {93, 209, Family::InputsOutputs},  // OnInputInt#_OnRunSub
    {94, 210, Family::InputsOutputs},  // OnInputInt#_OffRunSub
    {95, 211, Family::ProgramFlow},    // EndProgram
    {96, 212, Family::CellManager},    // SendCommand
    {97, 213, Family::CellManager},    // SendQCMessage
    {98, 214, Family::Motion},         // GoLinearToPosition#_SpeedMetric
    {99, 215, Family::InputsOutputs},  // WaitForDigitalInput#_On
    {100, 216, Family::InputsOutputs}, // WaitForDigitalInput#_Off
    {101, 217, Family::InputsOutputs}, // WaitForCondition
    {102, 218, Family::Motion},        // Tool
    {103, 236, Family::Motion},        // GoCircularToPosition#_SpeedMetric
    {200, 219, Family::Yaskawa},       // NXC100StartJob
    {201, 220, Family::Yaskawa},       // NXC100JobWait
    {202, 221, Family::Yaskawa},       // NXC100CopyPosition
    {203, 222, Family::Yaskawa},       // SetNXC100Variable
    {204, 223, Family::Yaskawa},       // SetKestraneVariableToNXC100Variable
    {250, 230, Family::XtraDrive},     // XtraDriveRunProgram
    {251, 231, Family::XtraDrive},     // XtraDriveProgramWait
    {252, 232, Family::XtraDrive},     // SetXtraDriveVariable
    {253, 233, Family::XtraDrive},     // SetXtraDriveArrayElement
    {254, 234, Family::XtraDrive},     // SetKestraneVariableToXtraDriveVariable
    {255, 235, Family::XtraDrive},     // SetKestraneVariableToXtraDriveArrayElement
    {300, 224, Family::RobotLinks},    // KRCPickOrPlace
    {301, 225, Family::RobotLinks},    // KRCWaitNotification
    {302, 226, Family::RobotLinks},    // KRCRunSubprogram
    {310, 227, Family::RobotLinks},    // FanucPickOrPlace
    {311, 228, Family::RobotLinks},    // FanucWaitNotification
    {312, 229, Family::RobotLinks},    // FanucRunSubprogram
};

} // namespace

const CommandCode *FindCommandCode(int code)
{
    for (const CommandCode &c : kCommandCodes)
        if (int(c.code) == code)
            return &c;
    return nullptr;
}

} // namespace lineexec
