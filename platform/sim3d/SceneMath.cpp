/*
 * Builds and combines 4x4 transforms for the scene and the arm. Points are column vectors, so in a
 * product A * B the right-hand matrix acts first. A new matrix starts as identity, and the
 * builders write just the entries that may differ from it. Angles are in radians.
 */
#include "SceneMath.h"

namespace sim3d {

Mat4 Mat4::operator*(const Mat4 &o) const
{
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += at(row, k) * o.at(k, c);
            r.at(row, c) = s;
        }
    }
    return r;
}

Vec3 Mat4::transformPoint(const Vec3 &p) const
{
    const double w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
    // Rigid transforms give w = 1, so the division matters only for projections. A w near zero
    // skips it to avoid infinite results.
    const double iw = std::abs(w) > 1e-15 ? 1.0 / w : 1.0;
    return {(at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3)) * iw,
            (at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3)) * iw,
            (at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)) * iw};
}

Vec3 Mat4::transformVector(const Vec3 &v) const
{
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

// The transpose undoes the rotation, and the old translation turned by it and negated undoes the
// shift. This fails for scaled matrices: a scale of 2 would come out as 2 instead of 0.5.
Mat4 Mat4::rigidInverse() const
{
    Mat4 r;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r.at(row, c) = at(c, row);
    const Vec3 t = r.transformVector(translation());
    r.at(0, 3) = -t.x;
    r.at(1, 3) = -t.y;
    r.at(2, 3) = -t.z;
    return r;
}

Mat4 Mat4::inverse() const
{
    // Gauss-Jordan on a copy; matrices here are small and well conditioned.
    double a[4][8];
    // The left half holds the matrix and the right half identity. Row steps that reduce the left
    // to identity turn the right into the inverse.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = at(r, c);
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        // Without a usable pivot the matrix is singular. The caller cannot tell this identity from
        // a real result.
        if (std::abs(a[pivot][c]) < 1e-15)
            return Mat4{};
        if (pivot != c)
            for (int k = 0; k < 8; ++k)
                std::swap(a[c][k], a[pivot][k]);
        const double inv = 1.0 / a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            // Saved first, because the loop overwrites a[r][c] when k reaches c.
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    Mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.at(r, c) = a[r][c + 4];
    return out;
}

Mat4 Mat4::translate(const Vec3 &t)
{
    Mat4 r;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
}

Mat4 Mat4::scale(const Vec3 &s)
{
    Mat4 r;
    r.at(0, 0) = s.x;
    r.at(1, 1) = s.y;
    r.at(2, 2) = s.z;
    return r;
}

Mat4 Mat4::rotateX(double a)
{
    Mat4 r;
    r.at(1, 1) = std::cos(a);
    r.at(1, 2) = -std::sin(a);
    r.at(2, 1) = std::sin(a);
    r.at(2, 2) = std::cos(a);
    return r;
}

// The signs are mirrored against X and Z so that the turn stays right-handed: a quarter turn takes
// z to x.
Mat4 Mat4::rotateY(double a)
{
    Mat4 r;
    r.at(0, 0) = std::cos(a);
    r.at(0, 2) = std::sin(a);
    r.at(2, 0) = -std::sin(a);
    r.at(2, 2) = std::cos(a);
    return r;
}

Mat4 Mat4::rotateZ(double a)
{
    Mat4 r;
    r.at(0, 0) = std::cos(a);
    r.at(0, 1) = -std::sin(a);
    r.at(1, 0) = std::sin(a);
    r.at(1, 1) = std::cos(a);
    return r;
}

// The rows are right, up and backward, so the camera looks along its own -z. The last column moves
// the eye to the origin.
Mat4 Mat4::lookAt(const Vec3 &eye, const Vec3 &target, const Vec3 &up)
{
    const Vec3 f = (target - eye).normalized();
    Vec3 s = f.cross(up).normalized();
    // Looking along `up` makes the cross product vanish. For a view straight down with y up, the
    // substitute -z gives +x as the right side.
    if (s.length() < 1e-9)
        s = f.cross(Vec3{0, 0, -1}).normalized();
    const Vec3 u = s.cross(f);
    Mat4 r;
    r.at(0, 0) = s.x;
    r.at(0, 1) = s.y;
    r.at(0, 2) = s.z;
    r.at(1, 0) = u.x;
    r.at(1, 1) = u.y;
    r.at(1, 2) = u.z;
    r.at(2, 0) = -f.x;
    r.at(2, 1) = -f.y;
    r.at(2, 2) = -f.z;
    r.at(0, 3) = -s.dot(eye);
    r.at(1, 3) = -u.dot(eye);
    r.at(2, 3) = f.dot(eye);
    return r;
}

// The bottom row makes w equal to -z, so the later division shrinks distant points. Depth runs
// from -1 at zNear to +1 at zFar.
Mat4 Mat4::perspective(double fovy, double aspect, double zNear, double zFar)
{
    Mat4 r;
    const double f = 1.0 / std::tan(fovy / 2);
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    r.at(2, 2) = (zFar + zNear) / (zNear - zFar);
    r.at(2, 3) = 2 * zFar * zNear / (zNear - zFar);
    r.at(3, 2) = -1;
    r.at(3, 3) = 0;
    return r;
}

Mat4 Mat4::frameAlong(const Vec3 &origin, const Vec3 &axis)
{
    const Vec3 z = axis.normalized();
    // The helper must not be nearly parallel to the axis, or the cross product would lose its
    // direction. Within about 26 degrees of y, x takes over. The axis (0, 0, 1) gives the identity
    // rotation.
    const Vec3 helper = std::abs(z.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    const Vec3 x = helper.cross(z).normalized();
    const Vec3 y = z.cross(x);
    Mat4 r;
    for (int i = 0; i < 3; ++i) {
        r.at(i, 0) = i == 0 ? x.x : i == 1 ? x.y : x.z;
        r.at(i, 1) = i == 0 ? y.x : i == 1 ? y.y : y.z;
        r.at(i, 2) = i == 0 ? z.x : i == 1 ? z.y : z.z;
    }
    r.at(0, 3) = origin.x;
    r.at(1, 3) = origin.y;
    r.at(2, 3) = origin.z;
    return r;
}

} // namespace sim3d
