#pragma once
// A joint move of the robot's base from where it stands, planned the way the
// planner does it: profile, start, delta and target in all three forms.
#include "motion/Motion.h"

#include <gtest/gtest.h>

inline JointVector PlanJointMove(Motion &m, double duration, double baseDelta)
{
    EXPECT_EQ(m.m_pProfileA->Init(duration, 0.3, 0.3), 0);
    JointVector target = m.m_jntSetPoint;
    target.values[0] += baseDelta;
    m.m_jntStartA = m.m_jntSetPoint;
    m.m_jntDeltaA = target - m.m_jntStartA;
    m.m_jntTargetA = target;
    m.m_encTargetA = target.ToEncoders();
    m.m_xyzTargetA = XYZVector::FromJoints(target);
    m.m_dDurationA = duration;
    m.m_dTimeA = 0;
    m.m_iPendingEndA = 1;
    m.SetStatusA(MOVE_JOINT);
    return target;
}
