/*
 * Adds, subtracts, scales and compares joint values, and turns them into encoder counts or
 * exported thousandths. Both public count conversions run through toEncoders and differ only in
 * rounding: each joint is scaled with the shared Kinematics() state, then the counts of coupled
 * axes are mixed as the gearing constants say. An invalid coupling stores a deferred error but
 * still returns a vector, so callers must check that error before using the counts.
 */
#include "motion/JointVector.h"

#include "motion/EncoderVector.h"
#include "motion/KinematicsLayout.h"
#include "motion/MotionErrors.h"
#include "motion/RealVector.h"

#include <climits>
#include <cmath>

JointVector JointVector::operator+(const JointVector &o) const
{
    JointVector r;
    for (int i = 0; i < 7; ++i)
        r.values[i] = values[i] + o.values[i];
    return r;
}

JointVector JointVector::operator-(const JointVector &o) const
{
    JointVector r;
    for (int i = 0; i < 7; ++i)
        r.values[i] = values[i] - o.values[i];
    return r;
}

JointVector JointVector::Scale(double x) const
{
    JointVector r;
    for (int i = 0; i < 7; ++i)
        r.values[i] = values[i] * x;
    return r;
}

// The comparison is strict, so a value equal to its limit passes.
int JointVector::FirstAbove(const JointVector &o) const
{
    for (int i = 0; i < 6; ++i)
        if (values[i] > o.values[i])
            return i + 1;
    return 0;
}

// Couplings add two counts; a saturated count must not overflow into
// undefined behaviour, so the sum saturates like the conversion itself.
static int32_t addCounts(double a, double b) { return TruncToInt32(a + b); }

EncoderVector JointVector::ToEncoders() const { return toEncoders(false); }

EncoderVector JointVector::ToNearestEncoders() const { return toEncoders(true); }

EncoderVector JointVector::toEncoders(bool nearest) const
{
    const KinematicsState &k = Kinematics();
    const uint8_t type = k.layout.systemType;
    const int16_t *g = k.constants.gearing;
    // horizPos is added before rounding: horizPos 10, 2 counts per unit and v = -5.3 give -0.6,
    // which is cut to 0 but rounds to -1.
    auto enc = [&k, nearest](int slot, double v) {
        const double counts = k.scale[slot].horizPos + k.scale[slot].countsPerUnit * v;
        return TruncToInt32(nearest ? std::round(counts) : counts);
    };
    const double base = values[0], shoulder = values[1], elbow = values[2];
    const double pitch = values[3], roll = values[4];
    EncoderVector e;
    e.values[0] = enc(0, base);
    e.values[1] = enc(1, shoulder);
    e.values[2] = enc(2, elbow);
    // Roll goes to slot 3 and pitch to slot 4, the reverse of their order in values, and no
    // coupling applies.
    if (type == 100) {
        e.values[3] = enc(3, roll);
        e.values[4] = enc(4, pitch);
        e.values[5] = enc(5, values[5]);
        return e;
    }
    double q = pitch;
    switch (g[0]) {
    case -1:
        q = pitch - shoulder;
        // Needs slot 1 already filled. Whole counts are added, the shoulder's horizPos included:
        // shoulder 1000 and elbow 500 give 1500.
        e.values[2] = addCounts(e.values[2], e.values[1]);
        break;
    case 0:
        break;
    case 1:
        q = pitch + shoulder;
        e.values[2] = addCounts(e.values[2], -double(e.values[1]));
        break;
    default:
        SetDeferredError(errors::kInvalidCoupling);
        break;
    }
    if (g[1] == -1)
        q += elbow;
    else if (g[1] == 1)
        q -= elbow;
    // For these types roll drives slot 3 and s stays 0, so pitch never reaches the counts.
    const bool wristRoll = type == 36 || type == 236 || type == 141;
    int32_t r = 0, s = 0;
    if (type != 36 && type != 236)
        r = enc(3, q);
    if (wristRoll)
        r = enc(3, roll);
    else
        s = enc(4, roll);
    switch (g[2]) {
    case -1:
        e.values[3] = addCounts(r, s);
        break;
    case 0:
        e.values[3] = r;
        break;
    case 1:
        e.values[3] = addCounts(r, -double(s));
        break;
    default:
        SetDeferredError(errors::kInvalidCoupling);
        break;
    }
    // Mixes the separate r and s, not the slot 3 just written: r = 300, s = 100, g[2] = -1 and
    // g[3] = 1 give 400 and -200.
    switch (g[3]) {
    case -1:
        e.values[4] = addCounts(s, r);
        break;
    case 0:
        e.values[4] = s;
        break;
    case 1:
        e.values[4] = addCounts(s, -double(r));
        break;
    default:
        SetDeferredError(errors::kInvalidCoupling);
        break;
    }
    return e;
}

RealVector JointVector::ToRealVector() const
{
    RealVector r;
    for (int i = 0; i < 6; ++i)
        r.values[i] = values[i];
    return r;
}

void JointVector::ToLongs(int32_t out[8]) const
{
    const KinematicsState &k = Kinematics();
    // With bit 0 set the value is already in degrees or millimetres, so 1.5 becomes 1500;
    // otherwise it is in radians.
    auto thousandths = [&k](int slot, double x) {
        return TruncToInt32(x * ((k.axisType[slot] & 1) ? 1000.0 : kRadToMilliDeg));
    };
    out[0] = thousandths(0, values[0]);
    out[1] = thousandths(1, values[1]);
    out[2] = thousandths(2, values[2]);
    switch (k.layout.systemType) {
    case 141:
        out[3] = thousandths(3, values[4]);
        out[4] = 0;
        break;
    case 100:
        out[3] = thousandths(3, values[4]);
        out[4] = thousandths(4, values[3]);
        out[5] = thousandths(5, values[5]);
        break;
    default:
        out[3] = thousandths(3, values[3]);
        out[4] = thousandths(4, values[4]);
        // Joint 7 is converted from radians whatever the slot's axisType.
        out[5] = TruncToInt32(values[6] * kRadToMilliDeg);
        break;
    }
    out[6] = out[7] = 0;
}
