#include "motion/PeriphVector.h"

#include "motion/EncoderVector.h"
#include "motion/KinematicsLayout.h"
#include "motion/RealVector.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

static int used() { return Layout().periphAxisCount; }

void PeriphVector::Fill(int32_t value)
{
    *this = PeriphVector();
    for (int i = 0; i < used(); ++i)
        values[i] = value;
}

PeriphVector &PeriphVector::operator=(const int32_t (&src)[8])
{
    *this = PeriphVector();
    for (int i = 0; i < used(); ++i)
        values[i] = src[i];
    return *this;
}

PeriphVector PeriphVector::FromEncoders(const EncoderVector &e)
{
    PeriphVector p;
    const KinematicsLayout &l = Layout();
    for (int i = l.firstPeriphAxis; i < l.firstIndependentAxis && i < 8; ++i)
        p.values[i - l.firstPeriphAxis] = e.values[i];
    return p;
}

int32_t PeriphVector::Norm() const
{
    double s = 0;
    for (int i = 0; i < used(); ++i)
        s += double(values[i]) * double(values[i]);
    return TruncToInt32(std::sqrt(s));
}

static int64_t absValue(int32_t v) { return v < 0 ? -int64_t(v) : int64_t(v); }

int32_t PeriphVector::MaxAbs() const
{
    int64_t m = 0;
    for (int i = 0; i < used(); ++i)
        if (absValue(values[i]) > m)
            m = absValue(values[i]);
    return int32_t(m > INT_MAX ? INT_MAX : m);
}

int32_t PeriphVector::MinAbs() const
{
    int64_t m = INT_MAX;
    for (int i = 0; i < used(); ++i)
        if (absValue(values[i]) < m)
            m = absValue(values[i]);
    return int32_t(m > INT_MAX ? INT_MAX : m);
}

// An operand that already overflowed passes its overflow on, left first.
static bool passOverflow(const PeriphVector &a, const PeriphVector &b, PeriphVector &r)
{
    if (a.overflow) {
        r.overflow = a.overflow;
        r.overflowAxis = a.overflowAxis;
        return true;
    }
    if (b.overflow) {
        r.overflow = b.overflow;
        r.overflowAxis = b.overflowAxis;
        return true;
    }
    return false;
}

template <typename Op>
static PeriphVector combine(const PeriphVector &a, const PeriphVector &b, Op op)
{
    PeriphVector r;
    if (passOverflow(a, b, r))
        return r;
    for (int i = 0; i < used(); ++i) {
        const int64_t v = op(int64_t(a.values[i]), int64_t(b.values[i]));
        if (v > INT_MAX || v < -int64_t(INT_MAX)) {
            r.overflow = 1;
            r.overflowAxis = i;
            return r;
        }
        r.values[i] = int32_t(v);
    }
    return r;
}

PeriphVector PeriphVector::operator+(const PeriphVector &o) const
{
    return combine(*this, o, [](int64_t a, int64_t b) { return a + b; });
}

PeriphVector PeriphVector::operator-(const PeriphVector &o) const
{
    return combine(*this, o, [](int64_t a, int64_t b) { return a - b; });
}

PeriphVector PeriphVector::operator/(const PeriphVector &o) const
{
    // A zero divisor would trap; that slot gives 0.
    return combine(*this, o, [](int64_t a, int64_t b) { return b == 0 ? 0 : a / b; });
}

PeriphVector PeriphVector::Scale(double x) const
{
    PeriphVector r;
    if (overflow) {
        r.overflow = overflow;
        r.overflowAxis = overflowAxis;
        return r;
    }
    for (int i = 0; i < used(); ++i) {
        const double v = std::trunc(values[i] * x);
        if (!(std::fabs(v) <= 2147483647.0)) {
            r.overflow = 1;
            r.overflowAxis = i;
            return r;
        }
        r.values[i] = int32_t(v);
    }
    return r;
}

int PeriphVector::FirstAboveEncoders(const EncoderVector &e) const
{
    const int first = Layout().firstPeriphAxis;
    for (int i = 0; i < used() && first + i < 8; ++i)
        if (values[i] > e.values[first + i])
            return first + i + 1;
    return 0;
}

int PeriphVector::FirstBelowEncoders(const EncoderVector &e) const
{
    const int first = Layout().firstPeriphAxis;
    for (int i = 0; i < used() && first + i < 8; ++i)
        if (values[i] < e.values[first + i])
            return first + i + 1;
    return 0;
}

int PeriphVector::AnyAbove(const PeriphVector &o) const
{
    for (int i = 0; i < used(); ++i)
        if (values[i] > o.values[i])
            return Layout().firstPeriphAxis + 1;
    return 0;
}

void PeriphVector::MakeAbs()
{
    for (int i = 0; i < used(); ++i)
        values[i] = values[i] == INT_MIN ? INT_MAX : std::abs(values[i]);
}

PeriphVector PeriphVector::Abs() const
{
    PeriphVector r = *this;
    r.MakeAbs();
    return r;
}

RealVector PeriphVector::ToRealVector() const
{
    RealVector r;
    const int first = Layout().firstPeriphAxis;
    for (int i = 0; i < used() && first + i < 8; ++i)
        r.values[first + i] = values[i];
    return r;
}

void PeriphVector::Format(char *out) const
{
    const int n = used();
    const int32_t marker = PointMaxValue();
    const bool undefined = n > 0 && (values[0] == marker || values[0] == 0x7fffffff);
    char *p = out;
    *p = 0;
    for (int i = 0; i < n; ++i)
        p += std::sprintf(p, "%d ", undefined ? (i == 0 ? marker : 0) : values[i]);
}
