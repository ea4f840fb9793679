#pragma once
// Shared set-up: the process-wide kinematics state configured for one robot
// model, restored before every test.
#include "motion/KinematicsLayout.h"
#include "motion/MotionConfig.h"

#include <gtest/gtest.h>

// A six-axis arm (type 100) with one peripheral and one independent axis.
inline MotionConfig Arm100Config()
{
    MotionConfig c;
    c.systemType = 100;
    c.noOfAxis = 8;
    c.noDoF = 6;
    c.gripper = 0;
    c.firstB = 7;
    c.firstC = 8;
    c.shoulderLength = 275;
    c.elbowLength = 80;
    c.rollLength = 190;
    c.pitchLength = 63;
    c.toolLength = 0;
    for (int i = 0; i < 8; ++i) {
        c.axes[i].encLimit1 = -1000000;
        c.axes[i].encLimit2 = 1000000;
    }
    return c;
}

class KinematicsTest : public ::testing::Test
{
protected:
    void SetUp() override { Configure(Arm100Config()); }

    // Quarter turn = 90000 counts, joint zero at count 1000 on every axis.
    void Configure(const MotionConfig &c, int32_t noEnc90 = 90000, int32_t horizPos = 1000)
    {
        Kinematics() = KinematicsState();
        ComputeKinematicsConstants(c);
        for (int i = 0; i < 8; ++i) {
            EncoderScaleRow &row = Kinematics().scale[i];
            row.countsPerUnit =
                (Kinematics().axisType[i] & 1) ? noEnc90 / 90.0 : noEnc90 / (kPi / 2);
            row.unitsPerCount = 1 / row.countsPerUnit;
            row.horizPos = horizPos;
            row.zeroOffset = -horizPos;
        }
        DeferredError = 0;
    }
};

#include "FakeMotionHost.h"
#include "motion/Motion.h"

#include <memory>

// A motion object over the fake host and link, configured like the driver
// does it: configuration, kinematic constants, axis parameters, scales.
class MotionTest : public KinematicsTest
{
protected:
    void SetUp() override { Build(Arm100Config()); }

    void Build(const MotionConfig &c, int32_t noEnc90 = 90000, int32_t horizPos = 1000)
    {
        Configure(c, noEnc90, horizPos);
        motion = std::make_unique<Motion>(&host, &link);
        motion->SetConfiguration(c);
        motion->LoadAxisParameters();
        for (uint8_t i = 0; i < 8; ++i)
            motion->SetEncoderScale(i, noEnc90, horizPos);
        DeferredError = 0;
    }

    FakeMotionHost host;
    FakeControllerLink link;
    std::unique_ptr<Motion> motion;
};
