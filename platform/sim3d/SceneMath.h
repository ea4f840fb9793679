#pragma once
// Small vector and matrix types for the scene. Scene coordinates are metres
// with y up; robot coordinates are metres with Z up (see RobotModel).
#include <cmath>

namespace sim3d {

struct Vec3
{
    double x = 0, y = 0, z = 0;

    Vec3 operator+(const Vec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    double dot(const Vec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3 &o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double length() const { return std::sqrt(dot(*this)); }
    Vec3 normalized() const
    {
        const double l = length();
        return l > 1e-12 ? *this * (1.0 / l) : Vec3{};
    }
};

// Column-major 4x4 matrix (m[col * 4 + row]), the layout OpenGL takes.
struct Mat4
{
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    double &at(int row, int col) { return m[col * 4 + row]; }
    double at(int row, int col) const { return m[col * 4 + row]; }

    Mat4 operator*(const Mat4 &o) const;
    Vec3 transformPoint(const Vec3 &p) const;
    Vec3 transformVector(const Vec3 &v) const;
    Vec3 translation() const { return {at(0, 3), at(1, 3), at(2, 3)}; }
    Vec3 column(int c) const { return {at(0, c), at(1, c), at(2, c)}; }
    // Inverse of a rigid transform (rotation and translation only).
    Mat4 rigidInverse() const;
    // General inverse; identity when the matrix is singular.
    Mat4 inverse() const;

    static Mat4 translate(const Vec3 &t);
    static Mat4 scale(const Vec3 &s);
    static Mat4 rotateX(double radians);
    static Mat4 rotateY(double radians);
    static Mat4 rotateZ(double radians);
    static Mat4 lookAt(const Vec3 &eye, const Vec3 &target, const Vec3 &up);
    static Mat4 perspective(double fovyRadians, double aspect, double zNear, double zFar);
    // Orthonormal frame whose z axis is `axis` and whose origin is `origin`.
    static Mat4 frameAlong(const Vec3 &origin, const Vec3 &axis);
};

constexpr double kPi = 3.14159265358979323846;
inline double Radians(double degrees) { return degrees * kPi / 180.0; }
inline double Degrees(double radians) { return radians * 180.0 / kPi; }

} // namespace sim3d
