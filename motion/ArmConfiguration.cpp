/*
 * Sets the elbow, wrist and side bits from plain flags or derives them from joint angles. The
 * derivation depends on the system type and offsets in the shared kinematics state, which must be
 * loaded first.
 */
#include "motion/ArmConfiguration.h"

#include "motion/JointVector.h"
#include "motion/KinematicsLayout.h"

static ArmConfiguration make(int elbow, int wrist, int side)
{
    ArmConfiguration c;
    c.Set(elbow, wrist, side);
    return c;
}

const ArmConfiguration kElbowUpWristUp = make(1, 1, 0);
const ArmConfiguration kElbowDownSide = make(0, 0, 1);

void ArmConfiguration::Set(int elbow, int wrist, int side)
{
    SetBit(kElbow, elbow != 0);
    SetBit(kWrist, wrist != 0);
    SetBit(kSide, side != 0);
}

void ArmConfiguration::FromJoints(const JointVector &j)
{
    const KinematicsState &k = Kinematics();
    const uint8_t type = k.layout.systemType;
    const double base = j.values[0], shoulder = j.values[1], elbow = j.values[2];
    const double pitch = j.values[3];
    if (type == 141) {
        SetBit(kElbow, false);
        SetBit(kWrist, false);
        SetBit(kSide, shoulder > 0);
        return;
    }
    const double offset2 = k.constants.jointOffset[1];
    if (type == 100 || !k.constants.shoulderOffset)
        SetBit(kSide, base > 0);
    else
        SetBit(kSide, offset2 >= 0);

    // A pitch of exactly 0 sets the wrist bit, except with shoulder at or above 0 and elbow below
    // 0.
    if (shoulder >= 0 && elbow >= 0) {
        SetBit(kElbow, true);
        SetBit(kWrist, pitch <= 0);
    } else if (shoulder >= 0) {
        SetBit(kElbow, false);
        SetBit(kWrist, pitch < 0);
    } else if (type == 100 || elbow >= 0) {
        SetBit(kElbow, elbow >= 0);
        SetBit(kWrist, pitch <= 0);
    } else {
        SetBit(kElbow, false);
        SetBit(kWrist, pitch <= 0);
        // Flips the side chosen above, so it must come after it: with a nonzero offset, shoulder
        // -2 and elbow -0.1 turn side 1 into 0.
        if (offset2 != 0 && shoulder < -kPi / 2)
            SetBit(kSide, !Side());
    }
}
