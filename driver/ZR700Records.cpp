// Constructors and helpers of the records that cross the library boundary.
#include "driver/ZR700.h"

#include <cstring>

// The zero fill covers every byte of the record, so it must stay plain data: a std::string member
// or a virtual method would be overwritten.
ConfigData::ConfigData() { std::memset(this, 0, sizeof(*this)); }

HardwareSetupData::HardwareSetupData() { std::memset(this, 0, sizeof(*this)); }

int ConfigData::GetAxisLayout(int16_t systemType, int16_t gripperType, int16_t *armAxes,
                              int16_t *gripperAxis, int16_t *firstPeriphAxis)
{
    int16_t arm = 0;
    switch (systemType) {
    case 71:
    case 92:
        arm = 5;
        break;
    case 100:
        arm = 6;
        break;
    case 141:
        arm = 4;
        break;
    default:
        return 0;
    }
    int16_t gripper = 0;
    if (gripperType == 2)
        gripper = arm + 1;
    else if (gripperType != 0 && gripperType != 1)
        return 0;
    // The outputs are written only once both types are accepted, and each pointer may be null.
    if (armAxes)
        *armAxes = arm;
    if (gripperAxis)
        *gripperAxis = gripper;
    // System type 100 with gripper type 2 gives 6, 7 and 8; with gripper type 0 it gives 6, 0 and
    // 7.
    if (firstPeriphAxis)
        *firstPeriphAxis = gripper ? gripper + 1 : arm + 1;
    return 1;
}
