// Kinematic vectors: arithmetic, conversions, exported and file forms.
#include "MotionFixture.h"

#include "motion/AxisValue.h"
#include "motion/EncoderVector.h"
#include "motion/JointVector.h"
#include "motion/MotionErrors.h"
#include "motion/PeriphVector.h"
#include "motion/RealVector.h"
#include "motion/XYZVector.h"

#include <climits>
#include <string>

using VectorTest = KinematicsTest;

TEST_F(VectorTest, EncoderJointRoundTripWithPlainScaling)
{
    EncoderVector e;
    e.Fill(1000); // HorizPos of every axis
    const JointVector zero = e.ToJoints();
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(zero.values[i], 0.0) << i;

    const int32_t counts[6] = {91000, -44000, 1000, 181000, -89000, 46000};
    for (int i = 0; i < 6; ++i)
        e.values[i] = counts[i];
    // ToEncoders cuts toward zero, so a product that lands a hair below a whole count comes back
    // one short; hence the tolerance of 1.
    const EncoderVector back = e.ToJoints().ToEncoders();
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(back.values[i], counts[i], 1) << i;
    // Type 100 keeps R in slot 3 and B in slot 4 crosswise in the joints.
    const JointVector j = e.ToJoints();
    EXPECT_NEAR(j.values[4], 180000 / 90000.0 * kPi / 2, 1e-9); // R from slot 3
    EXPECT_NEAR(j.values[3], -90000 / 90000.0 * kPi / 2, 1e-9); // B from slot 4
    EXPECT_EQ(DeferredError.load(), 0);
}

TEST_F(VectorTest, TruncationAndRounding)
{
    MotionConfig c = Arm100Config();
    Configure(c, 90, 0); // degree axes would need AxisType; use 1 count per 1/1000 rad below
    for (auto &row : Kinematics().scale) {
        row.countsPerUnit = 1000;
        row.unitsPerCount = 0.001;
    }
    JointVector j;
    // At 1000 counts per unit these are 12.9 and -12.9 counts, both cut toward zero, not down.
    j.values[0] = 0.0129;
    j.values[1] = -0.0129;
    const EncoderVector e = j.ToEncoders();
    EXPECT_EQ(e.values[0], 12);
    EXPECT_EQ(e.values[1], -12);

    struct Case
    {
        double x;
        int32_t expected;
    };
    // Scale does not simply cut as ToEncoders does: the results fit adding 0.5 and then cutting
    // toward zero, so 2.5 goes to 3.0 and gives 3, while -2.7 goes to -2.2 and gives -2.
    for (const Case &k : {Case{2.4, 2}, Case{2.5, 3}, Case{-2.7, -2}}) {
        EncoderVector one;
        one.values[0] = 1;
        EXPECT_EQ(one.Scale(k.x).values[0], k.expected) << k.x;
    }
    EncoderVector big;
    big.values[0] = INT_MAX;
    EXPECT_EQ(big.Scale(4.0).values[0], INT_MAX); // saturates, never undefined

    // Coupled slots add two saturated counts: the sum saturates too.
    c.systemType = 41;
    c.gearing[0] = -1;
    c.gearing[2] = -1;
    c.gearing[3] = 1;
    Configure(c);
    JointVector far;
    // The joints are far beyond the int32 range in counts but all equal, so a difference of two
    // joints cancels to 0 while sums of counts saturate.
    for (double &v : far.values)
        v = 1e12;
    const EncoderVector sat = far.ToEncoders();
    EXPECT_EQ(sat.values[2], INT_MAX);
    EXPECT_EQ(sat.values[3], INT_MAX);
    EXPECT_EQ(sat.values[4], INT_MAX - 1000); // pitch - shoulder is 0: r = HorizPos
}

TEST_F(VectorTest, DeferredErrorCodes)
{
    MotionConfig c = Arm100Config();
    c.gearing[0] = 2;
    c.systemType = 41;
    Configure(c);
    EncoderVector e;
    e.values[2] = 5000;
    // A failed conversion still returns a vector and leaves its code in DeferredError; a caller
    // that ignores the code would take the unset 0 for a real elbow angle.
    const JointVector j = e.ToJoints();
    EXPECT_EQ(DeferredError.load(), errors::kInvalidCoupling);
    EXPECT_DOUBLE_EQ(j.values[2], 0.0); // the coupled elbow stays unset

    Configure(Arm100Config());
    const EncoderVector single = EncoderVector::Single(8, 77);
    EXPECT_EQ(single.values[0], 77);
    EXPECT_EQ(DeferredError.load(), errors::kKinematicsConfiguration);

    // Cleared before the call, so that the code read next can only come from that call.
    DeferredError = 0;
    EncoderVector target;
    target.SetAxisValue(AxisValue(1, 5)); // slot 7 + 1 = 8
    EXPECT_EQ(DeferredError.load(), errors::kAxisOutOfRange);
    for (int32_t v : target.values)
        EXPECT_EQ(v, 0);
    DeferredError = 0;
    EXPECT_EQ(AxisValue(1, 5).AboveEncoder(target), -1);
    EXPECT_EQ(DeferredError.load(), errors::kAxisOutOfRange);

    DeferredError = 0;
    XYZVector a, b;
    a.x = 1;
    // Poses with different arm configurations cannot be added: the sum comes back empty and the
    // error is recorded.
    b.config.Set(1, 0, 0);
    const XYZVector sum = a + b;
    EXPECT_EQ(DeferredError.load(), errors::kKinematicsConfiguration);
    EXPECT_EQ(sum.x, 0);
    EXPECT_EQ(sum.config.bits, 0);
}

TEST_F(VectorTest, PeriphOverflowIsPassedOn)
{
    MotionConfig c = Arm100Config();
    c.firstB = 5;
    c.firstC = 8; // three peripheral axes
    Configure(c);
    PeriphVector a, b;
    a.values[0] = 5;
    a.values[1] = INT_MAX;
    a.values[2] = 9;
    b.values[1] = 1;
    b.values[2] = 1;
    // INT_MAX + 1 overflows in slot 1 and the addition stops there: slot 0 keeps its 5, but slot 2
    // stays 0 although 9 + 1 would fit.
    const PeriphVector sum = a + b;
    EXPECT_EQ(sum.overflow, 1);
    EXPECT_EQ(sum.overflowAxis, 1);
    EXPECT_EQ(sum.values[0], 5);
    EXPECT_EQ(sum.values[1], 0);
    EXPECT_EQ(sum.values[2], 0);
    const PeriphVector scaled = sum.Scale(2);
    EXPECT_EQ(scaled.overflow, 1);
    EXPECT_EQ(scaled.overflowAxis, 1);
    // No slot overflows in this addition itself, so the mark must have come from the right
    // operand.
    EXPECT_EQ((b + sum).overflowAxis, 1);
}

TEST_F(VectorTest, ExportedThousandths)
{
    JointVector j;
    j.values[0] = 0.1; // S
    j.values[4] = 0.2; // R, roll slot
    j.values[3] = 0.3; // B, pitch slot
    int32_t out[8];
    // No expected value is -1, so the zeros required in the last places show that ToLongs writes
    // all eight.
    for (int32_t &v : out)
        v = -1;
    j.ToLongs(out);
    // Thousandths of a degree, cut toward zero: 0.1 rad is 5.72958 degrees and gives 5729. Roll
    // and pitch change places on the way out, joint slot 4 to place 3 and slot 3 to place 4.
    const int32_t expected[8] = {5729, 0, 0, 11459, 17188, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;

    XYZVector p;
    p.x = 0.001;
    p.yaw = -0.3;
    p.ToLongs(out);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[5], -17188);
}

TEST_F(VectorTest, PointsFileTexts)
{
    struct Case
    {
        int32_t systemType;
        int16_t controllerType;
        int32_t noDoF;
        std::string encoderText;
        std::string poseText;
    };
    const Case cases[] = {
        {100, 100, 6, "2147483647 0 0 0 0 0 ", "1500 -2000 0 57295 0 -28647 "},
        {41, 10, 5, "2147483647 0 0 0 0 ", "1500 -2000 0 57295 0 "},
        {36, 20, 5, "32767 0 0 0 0 ", "15 -20 0 0 "},
    };
    for (const Case &k : cases) {
        MotionConfig c = Arm100Config();
        c.systemType = k.systemType;
        c.controllerType = k.controllerType;
        c.noDoF = k.noDoF;
        Configure(c);
        EncoderVector e;
        // This count in slot 0 marks the whole vector as undefined: the 5 in slot 1 is then
        // written as 0. With controller type 20 the mark itself is written as 32767.
        e.values[0] = 0x7fffffff;
        e.values[1] = 5;
        char text[200];
        e.Format(text);
        EXPECT_EQ(std::string(text), k.encoderText) << k.systemType;
        XYZVector p;
        // Types 100 and 41 write micrometres, so this gives 1500; type 36 writes tenths of a
        // millimetre and gives 15.
        p.x = 0.0015; // exact in micrometres
        p.y = -0.002;
        p.pitch = 1.0;
        p.yaw = -0.5;
        p.Format(text);
        EXPECT_EQ(std::string(text), k.poseText) << k.systemType;
    }
    Configure(Arm100Config());
    char text[40];
    AxisValue(0, -42).Format(text);
    EXPECT_EQ(std::string(text), "-42 8");
    EncoderVector defined;
    defined.values[0] = -3;
    defined.values[5] = 2000000000;
    defined.Format(text);
    EXPECT_EQ(std::string(text), "-3 0 0 0 0 2000000000 ");
}

TEST_F(VectorTest, ArmConfigurationOfType100)
{
    struct Case
    {
        double base, shoulder, elbow, pitch;
        int elbowBit, wrist, side;
    };
    // Pitch above 0 clears the wrist bit and below 0 sets it; at exactly 0 the wrist takes the
    // elbow's bit. Side is 1 for a base above 0, so a base of 0.0 gives 0.
    const Case cases[] = {
        {0.1, 0.2, -0.3, 0.0, 0, 0, 1}, // elbow < 0, pitch exactly 0: wrist 0
        {-0.1, 0.2, 0.3, 0.0, 1, 1, 0}, // elbow >= 0, pitch exactly 0: wrist 1
        {0.0, -0.2, 0.3, 0.5, 1, 0, 0},
        {0.0, -0.2, -0.3, -0.5, 0, 1, 0},
    };
    for (const Case &k : cases) {
        JointVector j;
        j.values[0] = k.base;
        j.values[1] = k.shoulder;
        j.values[2] = k.elbow;
        j.values[3] = k.pitch;
        ArmConfiguration c;
        c.bits = 0x80; // a bit outside the three is left alone
        c.FromJoints(j);
        EXPECT_EQ(c.Elbow(), k.elbowBit) << k.shoulder << " " << k.elbow;
        EXPECT_EQ(c.Wrist(), k.wrist) << k.shoulder << " " << k.elbow;
        EXPECT_EQ(c.Side(), k.side) << k.base;
        EXPECT_EQ(c.bits & 0x80, 0x80);
    }
}

TEST_F(VectorTest, SideFollowsYAcrossZero)
{
    XYZVector start, pose;
    start.y = 0.1;
    start.config.Set(0, 0, 1);
    pose.y = -0.1;
    // The sign of y changes between start and pose, so the start's side 1 turns into 0. In the
    // second call both are positive, and pose takes the 1 from start, not the 0 it holds by then.
    XYZVector::PropagateSide(start, pose);
    EXPECT_EQ(pose.config.Side(), 0);
    pose.y = 0.2;
    XYZVector::PropagateSide(start, pose);
    EXPECT_EQ(pose.config.Side(), 1);
    pose.SetSideFromY();
    EXPECT_EQ(pose.config.Side(), 1);
}

TEST_F(VectorTest, RealVectorCarriesEveryForm)
{
    MotionConfig c = Arm100Config();
    c.systemType = 41;
    Configure(c);
    RealVector r;
    // Each value is its index plus a half, so the 5.5 found in a joint can only have come from
    // slot 5.
    for (int i = 0; i < 8; ++i)
        r.values[i] = i + 0.5;
    const JointVector j = r.ToJoints();
    EXPECT_DOUBLE_EQ(j.values[6], 5.5); // value 6 into joint 7 for other types
    EXPECT_DOUBLE_EQ(j.values[5], 0.0);
    const PeriphVector p = r.ToPeriphVector();
    EXPECT_EQ(p.values[0], 6);
    r.axis = 0;
    EXPECT_EQ(int32_t(r.ToAxisValue().value), 7); // packed: compare a copy
    // Axis 1 is out of range in this configuration: the value reads 0 and the error is recorded.
    r.axis = 1;
    EXPECT_EQ(int32_t(r.ToAxisValue().value), 0);
    EXPECT_EQ(DeferredError.load(), errors::kAxisOutOfRange);
}
