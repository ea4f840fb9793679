// The gripper's engines on the motion object: jaw moves of a servo gripper,
// the open and close search of the simulated servo gripper, and the opening
// read back in percent. The driver's exports choose between these and the
// pneumatic gripper; the end of every jaw move is the tick's and the
// monitor's (m_iGripperPending), except the search, which its caller ends.
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"
#include "motion/MotionHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

bool HasGripperAxis() { return Layout().gripperAxis != 0; }

int16_t ClampPercent(double p) { return int16_t(std::clamp(TruncToInt32(p), 0, 100)); }

} // namespace

int16_t Motion::MoveJaw(int32_t target)
{
    if (host().Mode() == 3) {
        // Off-line nothing moves; the end is still notified.
        m_iGripperPending = 1;
        SetStatusA(MOVE_IDLE);
        return 0;
    }
    return MoveJawAxis(Layout().gripperAxis, target);
}

int16_t Motion::MoveJawAxis(uint8_t axis, int32_t target)
{
    if (!HasGripperAxis() || axis > 7)
        return errors::kInvalidAxisType;
    const int32_t R = Kinematics().constants.gripperTravel; // [encoder counts]
    if (R == 0)
        return errors::kInvalidAxisType;
    const int sign = R > 0 ? 1 : -1;
    m_sJawPercent = ClampPercent(std::fabs(m_encSetPoint.values[axis] * 100.0 / R));

    bool atOnce = false;
    if (int64_t(target) * R > 0 && std::llabs(target) >= std::llabs(R)) {
        atOnce = m_sJawPercent == 100 && IsRobotHomed();
        m_sJawPercent = 100;
    } else if (sign * int64_t(target) > 0) {
        m_sJawPercent = ClampPercent(std::fabs(target * 100.0 / R + 0.5));
        m_iJawTarget = target;
    } else {
        atOnce = m_sJawPercent == 0 && IsRobotHomed();
        m_sJawPercent = 0;
    }

    if (!atOnce) {
        if (!IsStandingStill())
            link().WaitAcknowledged();
        m_encStartA.values[axis] = m_encSetPoint.values[axis];
        m_iJawTarget = target;
        atOnce = target == m_encStartA.values[axis];
    }
    if (atOnce) {
        if (!IsJogging()) {
            m_iPendingEndA = 1;
            m_iGripperPending = 1;
        }
        ReleaseGripperControl();
        return 0;
    }

    EncoderVector goal = m_encSetPoint;
    goal.values[axis] = target;
    EngageGripperControl();
    m_iGripperMoveA = 1;
    const int16_t r = MoveJointToEncoders(goal, moveParameters.flags, moveParameters.valueA2,
                                          moveParameters.AccelFraction,
                                          moveParameters.JerkFraction);
    m_iGripperMoveA = 0;
    moveParameters.AccelFraction = m_config.accelA;
    moveParameters.JerkFraction = m_config.accelAccelA;
    if (r != 0 || m_byStatusA != MOVE_ENCODER) {
        ReleaseGripperControl();
        if (m_byStatusA != MOVE_CONTROL_OFF)
            SetStatusA(MOVE_IDLE);
        if (r != 0) {
            // Nothing moves, so no end may be announced either.
            m_iPendingEndA = 0;
            return r;
        }
    }
    m_iGripperPending = 1;
    return 0;
}

int16_t Motion::StartJawSearch(int open, int32_t speed)
{
    const uint8_t g = Layout().gripperAxis;
    const int32_t R = Kinematics().constants.gripperTravel; // [encoder counts]
    if (!HasGripperAxis() || R == 0)
        return errors::kInvalidAxisType;
    if (m_byStatusA == MOVE_CONTROL_OFF)
        return errors::kControlOff;
    if (m_byStatusA != MOVE_IDLE)
        return errors::kMotionInProgress;
    EngageGripperControl();
    m_iGripperMoveA = 1;
    m_iGripperPending = 1;
    m_iJawSearch = 1;
    // The simulated jaws stall at the ends of their travel.
    const int32_t target = open ? R : 0;
    m_sJawPercent = int16_t(open ? 100 : 0);
    m_iJawTarget = target;
    m_encStartA = m_encSetPoint;
    EncoderVector goal = m_encSetPoint;
    goal.values[g] = target;
    const int64_t distance = std::llabs(int64_t(target) - m_encSetPoint.values[g]);
    if (distance == 0)
        return 0;
    int16_t r = 0;
    const uint8_t absolute = MoveParameters::kAbsoluteTarget;
    if (speed != 0) {
        const double duration = double(distance) / std::fabs(double(speed)); // [s]
        const double fastest =
            GroupAMoveTime(goal, absolute, 1.0, 0.3, 0.3) / 1000.0; // [s]
        r = MoveJointToEncoders(goal, absolute | MoveParameters::kTimeGiven,
                                std::max(duration, fastest), 0.3, 0.3);
    } else {
        r = MoveJointToEncoders(goal, absolute, 1.0, 0.3, 0.3);
    }
    return r;
}

bool Motion::JawSearchDone() const
{
    return m_byStatusA == MOVE_IDLE || m_byStatusA == MOVE_CONTROL_OFF || !m_iGripperPending;
}

int16_t Motion::FinishJawSearch(int16_t r)
{
    const uint8_t g = Layout().gripperAxis;
    if (r == errors::kImpact) {
        // The jaws met the object or their end: they stop pushing.
        r = 0;
        m_encSetPoint.values[g] = m_encActual.values[g];
    }
    m_iJawSearch = 0;
    m_iGripperPending = 0;
    m_iGripperMoveA = 0;
    // The search's own notice replaces the end of the group-A move.
    m_iPendingEndA = 0;
    ReleaseGripperControl();
    return r;
}

double Motion::GetJawPercent()
{
    const uint8_t g = Layout().gripperAxis;
    if (Layout().systemType == 21 || g == 0)
        return m_sJawPercent;
    const int32_t R = Kinematics().constants.gripperTravel; // [encoder counts]
    if (R == 0)
        return m_sJawPercent;
    const double a = m_encActual.values[g];
    double p = 0;
    if (std::fabs(a - m_iJawTarget) / R >= 0.03 && Kinematics().constants.controllerSimulated == 0)
        p = std::min(m_dGraspKoef * 100 * a / R, 100.0);
    else
        p = a * 100 / R;
    if (p < 0)
        p = 0;
    m_sJawPercent = int16_t(TruncToInt32(p));
    return p;
}
