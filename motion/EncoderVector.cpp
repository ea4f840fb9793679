/*
 * Does slot-by-slot arithmetic, comparison and masking on the encoder counts of all axes, and
 * converts them to joint angles. The current layout decides how many slots take part and where the
 * robot, peripheral and independent axes begin, so results depend on that shared state. Conversion
 * also reads the scales and gearing, and undoes the mechanical coupling between axes. Problems are
 * recorded as deferred errors while the calculation carries on.
 */
#include "motion/EncoderVector.h"

#include "motion/AxisValue.h"
#include "motion/JointVector.h"
#include "motion/KinematicsLayout.h"
#include "motion/MotionErrors.h"
#include "motion/PeriphVector.h"
#include "motion/RealVector.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

static int used() { return Layout().noOfAxis; }

void EncoderVector::Fill(int32_t value)
{
    for (int i = 0; i < used(); ++i)
        values[i] = value;
}

// An axis above 7 records an error and the value then goes into slot 0, so the result must not be
// used without checking the error.
EncoderVector EncoderVector::Single(uint8_t axis, int32_t value)
{
    EncoderVector r;
    if (axis > 7) {
        SetDeferredError(errors::kKinematicsConfiguration);
        axis = 0;
    }
    r.values[axis] = value;
    return r;
}

// The source needs noOfAxis entries; slots beyond that keep their old contents.
void EncoderVector::CopyFrom(const int32_t *src)
{
    for (int i = 0; i < used(); ++i)
        values[i] = src[i];
}

void EncoderVector::CopyTo(int32_t *dst) const
{
    for (int i = 0; i < used(); ++i)
        dst[i] = values[i];
}

EncoderVector &EncoderVector::operator=(const int32_t (&src)[8])
{
    CopyFrom(src);
    return *this;
}

int32_t EncoderVector::Max() const
{
    // With no axis in use this start value is also the result; Min likewise gives INT_MAX.
    int32_t m = INT_MIN;
    for (int i = 0; i < used(); ++i)
        if (values[i] > m)
            m = values[i];
    return m;
}

int32_t EncoderVector::Min() const
{
    int32_t m = INT_MAX;
    for (int i = 0; i < used(); ++i)
        if (values[i] < m)
            m = values[i];
    return m;
}

// Changes this object and returns a copy of it, as RobotPart and PeripheralPart do too. A
// gripperAxis of 0 means there is none, so slot 0 is never cleared here.
EncoderVector EncoderVector::WithoutGripper()
{
    const KinematicsLayout &l = Layout();
    if (l.gripperAxis != 0 && l.gripperAxis < l.noOfAxis)
        values[l.gripperAxis] = 0;
    return *this;
}

// Clears the slots from firstPeriphAxis on, while PeripheralPart clears those before it. Calling
// both on one object leaves only zeros, so take a copy first when both parts are needed.
EncoderVector EncoderVector::RobotPart()
{
    for (int i = Layout().firstPeriphAxis; i < used(); ++i)
        values[i] = 0;
    return *this;
}

EncoderVector EncoderVector::PeripheralPart()
{
    for (int i = 0; i < Layout().firstPeriphAxis && i < 8; ++i)
        values[i] = 0;
    return *this;
}

EncoderVector EncoderVector::operator+(const EncoderVector &o) const
{
    EncoderVector r;
    // Added as unsigned so that extreme counts wrap around; signed overflow would be undefined.
    for (int i = 0; i < used(); ++i)
        r.values[i] = int32_t(uint32_t(values[i]) + uint32_t(o.values[i]));
    return r;
}

EncoderVector EncoderVector::operator-(const EncoderVector &o) const
{
    EncoderVector r;
    for (int i = 0; i < used(); ++i)
        r.values[i] = int32_t(uint32_t(values[i]) - uint32_t(o.values[i]));
    return r;
}

EncoderVector EncoderVector::operator/(const EncoderVector &o) const
{
    EncoderVector r;
    for (int i = 0; i < used(); ++i) {
        // A zero divisor or INT_MIN / -1 would trap; such a slot gives 0.
        if (o.values[i] == 0 || (values[i] == INT_MIN && o.values[i] == -1))
            continue;
        r.values[i] = values[i] / o.values[i];
    }
    return r;
}

EncoderVector EncoderVector::Scale(double x) const
{
    EncoderVector r;
    // The added half rounds positive products to the nearest count: 7 * 0.5 + 0.5 gives 4. Divide
    // adds no half.
    for (int i = 0; i < used(); ++i)
        r.values[i] = TruncToInt32(values[i] * x + 0.5);
    return r;
}

EncoderVector EncoderVector::Divide(double x) const
{
    EncoderVector r;
    for (int i = 0; i < used(); ++i)
        r.values[i] = TruncToInt32(values[i] / x);
    return r;
}

int32_t EncoderVector::Norm() const
{
    double s = 0;
    // Squared as doubles, since a count above 46340 already has a square too large for 32 bits.
    for (int i = 0; i < used(); ++i)
        s += double(values[i]) * double(values[i]);
    return TruncToInt32(std::sqrt(s));
}

bool EncoderVector::operator==(const EncoderVector &o) const
{
    for (int i = 0; i < used(); ++i)
        if (values[i] != o.values[i])
            return false;
    return true;
}

// Gives the slot counted from 1, so that 0 can mean none: if slot 2 is the first one below, the
// result is 3. FirstAbove counts the same way.
int EncoderVector::FirstBelow(const EncoderVector &o) const
{
    for (int i = 0; i < used(); ++i)
        if (values[i] < o.values[i])
            return i + 1;
    return 0;
}

int EncoderVector::FirstAbove(const EncoderVector &o) const
{
    for (int i = 0; i < used(); ++i)
        if (values[i] > o.values[i])
            return i + 1;
    return 0;
}

void EncoderVector::MakeAbs()
{
    for (int i = 0; i < used(); ++i)
        values[i] = values[i] == INT_MIN ? INT_MAX : std::abs(values[i]);
}

EncoderVector EncoderVector::Abs() const
{
    EncoderVector r = *this;
    r.MakeAbs();
    return r;
}

// Shared by ToJoints and DeltaToJoints: a delta has no zero offset.
static JointVector toJoints(const int32_t *e, bool withOffset)
{
    // Works from the base outwards, as elbow needs the shoulder coupling and pitch needs both. An
    // invalid coupling code only records an error; the remaining joints are still computed.
    const KinematicsState &k = Kinematics();
    const uint8_t type = k.layout.systemType;
    const int16_t *g = k.constants.gearing;
    double z[8], u[8];
    for (int i = 0; i < 8; ++i) {
        z[i] = withOffset ? k.scale[i].zeroOffset : 0;
        u[i] = k.scale[i].unitsPerCount;
    }
    JointVector j;
    double &base = j.values[0], &shoulder = j.values[1], &elbow = j.values[2];
    double &pitch = j.values[3], &roll = j.values[4];
    base = (e[0] + z[0]) * u[0];
    shoulder = (e[1] + z[1]) * u[1];
    // Where the shoulder drive also moves the elbow, its counts are taken out before scaling: e[1]
    // = 100 and e[2] = 300 give 200 for -1 and 400 for 1, before the zero offset. The switch to
    // double comes before the sum, so it cannot overflow. Pitch starts with the shoulder's share,
    // and later steps add to it.
    switch (g[0]) {
    case -1:
        pitch = shoulder;
        elbow = (double(e[2]) - e[1] + z[2]) * u[2];
        break;
    case 0:
        pitch = 0;
        elbow = (e[2] + z[2]) * u[2];
        break;
    case 1:
        pitch = -shoulder;
        elbow = (double(e[2]) + e[1] + z[2]) * u[2];
        break;
    default:
        SetDeferredError(errors::kInvalidCoupling);
        break;
    }
    // 64-bit sums so that the halves of extreme counts cannot overflow.
    const int64_t e3 = e[3], e4 = e[4];
    double w = 0;
    // Two motors may share the wrist: with e3 = 1000 and e4 = 400, code -1 gives 300 and code 1
    // gives 700. The halving is done in integers and drops a remainder, so 3 and 0 give 1.
    switch (g[2]) {
    case -1:
        w = double((e3 - e4) / 2);
        break;
    case 0:
        w = double(e3);
        break;
    case 1:
        w = double((e3 + e4) / 2);
        break;
    default:
        SetDeferredError(errors::kInvalidCoupling);
        break;
    }
    // On these types w turns the roll and not the pitch, so the pitch sum must leave it out; roll
    // picks it up further down.
    const bool wristRoll = type == 36 || type == 236 || type == 141 || type == 100;
    if (!wristRoll)
        pitch += (w + z[3]) * u[3];
    // Needs the finished elbow angle. With g[0] and g[1] both -1, pitch ends as shoulder minus
    // elbow plus the wrist's own part.
    switch (g[1]) {
    case -1:
        pitch -= elbow;
        break;
    case 0:
        break;
    case 1:
        pitch += elbow;
        break;
    default:
        SetDeferredError(errors::kInvalidCoupling);
        break;
    }
    double v = 0;
    switch (g[3]) {
    case -1:
        v = double((e3 - e4) / 2);
        break;
    case 0:
        v = double(e4);
        break;
    case 1:
        v = double((e3 + e4) / 2);
        break;
    default:
        SetDeferredError(errors::kInvalidCoupling);
        break;
    }
    roll = wristRoll ? (w + z[3]) * u[3] : (v + z[4]) * u[4];
    // Type 100 takes its pitch from v alone, which replaces the coupled sum built above, and it is
    // the only type with a sixth joint here.
    if (type == 100) {
        pitch = (v + z[4]) * u[4];
        j.values[5] = (e[5] + z[5]) * u[5];
    } else {
        j.values[5] = 0;
    }
    j.values[6] = 0;
    return j;
}

JointVector EncoderVector::ToJoints() const { return toJoints(values, true); }

JointVector EncoderVector::DeltaToJoints() const { return toJoints(values, false); }

void EncoderVector::SetPeripheralPart(const PeriphVector &p)
{
    const KinematicsLayout &l = Layout();
    // Peripheral values count from 0: with the peripheral axes starting at slot 5 and the
    // independent ones at 7, slots 5 and 6 receive p.values[0] and p.values[1].
    for (int i = l.firstPeriphAxis; i < l.firstIndependentAxis && i < 8; ++i)
        values[i] = p.values[i - l.firstPeriphAxis];
}

void EncoderVector::SetAxisValue(const AxisValue &av)
{
    const int slot = Layout().firstIndependentAxis + av.axis;
    if (slot > 7) {
        SetDeferredError(errors::kAxisOutOfRange);
        return;
    }
    values[slot] = av.value;
}

RealVector EncoderVector::ToRealVector() const
{
    RealVector r;
    for (int i = 0; i < used(); ++i)
        r.values[i] = values[i];
    return r;
}

EncoderVector EncoderVector::RelativeToJointZero() const
{
    // Subtracts the counts that a default JointVector converts to.
    return *this - JointVector().ToEncoders();
}

// Writes noDoF numbers, each followed by a space, or an empty string for none. A number takes up
// to 12 characters with its space, so out needs 12 per axis plus the terminator.
void EncoderVector::Format(char *out) const
{
    const int n = Layout().noDoF;
    const int32_t marker = PointMaxValue();
    // Slot 0 alone marks a point as undefined. Such a point prints as the marker followed by
    // zeros, whatever the other slots hold, so both marker forms give the same text.
    const bool undefined = n > 0 && (values[0] == marker || values[0] == 0x7fffffff);
    char *p = out;
    *p = 0;
    for (int i = 0; i < n; ++i) {
        const int32_t v = undefined ? (i == 0 ? marker : 0) : values[i];
        p += std::sprintf(p, "%d ", v);
    }
}
