/*
 * Derives from an object's record how it is drawn, how large it is, what can rest on it and
 * whether it can be gripped, and computes the matrices of the orbiting camera. Size, support and
 * grip answers all start from the shape, which is worked out from name and type and cached.
 * Lengths are metres with y up, angles degrees.
 */
#include "Lx3DSimControl.h"

#include <algorithm>
#include <cstring>

namespace sim3d {

namespace {

bool StartsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// Zero, negative and tiny sizes count as not given and take the fallback.
double Or(double v, double fallback) { return v > 1e-6 ? v : fallback; }

} // namespace

bool SceneObject::isRobot() const { return StartsWith(name(), "ROBOT"); }

// The cache checks itself: the key is compared on each call, so a changed name or type takes
// effect at the next query without a reset.
Shape SceneObject::shape() const
{
    if (!m_shapeKnown || std::memcmp(m_shapeKey, record.name, 64) != 0) {
        std::memcpy(m_shapeKey, record.name, 64); // name and type, back to back
        m_shape = computeShape();
        m_shapeKnown = true;
    }
    return m_shape;
}

// The robot test reads the name and comes first, so it overrides the type. Type comparison is
// case-sensitive; the two prefix tests also accept longer types, and an unknown type is drawn as a
// box.
Shape SceneObject::computeShape() const
{
    if (isRobot())
        return Shape::Robot;
    const std::string t = type();
    if (t == "BOX" || t == "WELDBOX" || t == "WPLATE1" || t == "PART")
        return Shape::Box;
    if (t == "CYLINDER")
        return Shape::Cylinder;
    if (t == "HCYLINDER")
        return Shape::HCylinder;
    if (t == "BALL")
        return Shape::Ball;
    if (t == "TABLE" || t == "WTABLE" || t == "EXTABLE")
        return Shape::Table;
    if (t == "SENSOR")
        return Shape::Sensor;
    if (t == "FEEDER")
        return Shape::Feeder;
    if (t == "GRVFDR")
        return Shape::GravityFeeder;
    if (StartsWith(t, "BELTCV"))
        return Shape::Conveyor;
    if (StartsWith(t, "RTABLE"))
        return Shape::RotaryTable;
    if (t == "LXXY" || t == "LX_X")
        return Shape::XYTable;
    if (t == "WELDING")
        return Shape::Welder;
    if (t == "WELDGUN")
        return Shape::WeldGun;
    static const char *const machines[] = {"VKRM",      "VKRL",    "7700QZM",    "8800QZT",
                                           "DWM",       "DWT",     "MORDAVINEX", "KVRD",
                                           "QUARVENTA", "TESSARO", "QUARVENTO",  "TESSARI"};
    for (const char *m : machines)
        if (t == m)
            return Shape::Machine;
    return Shape::Box;
}

Vec3 SceneObject::halfExtents() const
{
    const double s1 = record.size1, s2 = record.size2, s3 = record.size3;
    switch (shape()) {
    case Shape::Box:
        return {Or(s1, 0.1) / 2, Or(s2, 0.1) / 2, Or(s3, 0.1) / 2};
    case Shape::Cylinder:
        return {Or(s1, 0.1) / 2, Or(s2, 0.1) / 2, Or(s1, 0.1) / 2};
    // Lying on its side: size2 is the length along x and size1 the diameter.
    case Shape::HCylinder:
        return {Or(s2, 0.1) / 2, Or(s1, 0.1) / 2, Or(s1, 0.1) / 2};
    case Shape::Ball:
        return {Or(s1, 0.1) / 2, Or(s1, 0.1) / 2, Or(s1, 0.1) / 2};
    case Shape::Table:
        return {Or(s1, 1.5) / 2, 0.4, Or(s2, 0.8) / 2};
    case Shape::Sensor:
        return {0.02, Or(s1, 0.1) / 2, 0.02};
    case Shape::Feeder:
        return {0.08, 0.15, 0.08};
    case Shape::GravityFeeder:
        // Each size gets its own fallback before the larger one is taken, so with neither given
        // the half height is 0.14.
        return {Or(record.length, 0.4) / 2, std::max(Or(s1, 0.2), Or(s2, 0.28)) / 2, 0.06};
    case Shape::Conveyor:
        return {Or(record.length, 1.0) / 2, 0.375, 0.15};
    case Shape::RotaryTable:
        return {Or(record.length, 0.5) / 2, 0.375, Or(record.length, 0.5) / 2};
    case Shape::XYTable:
        return {0.2, 0.39, 0.2};
    case Shape::Machine:
        return {0.6, 0.8, 0.5};
    case Shape::Welder:
        return {0.25, 0.4, 0.3};
    case Shape::WeldGun:
        return {0.05, 0.05, 0.15};
    case Shape::Robot:
        return {0.12, 0.12, 0.12};
    }
    return {0.05, 0.05, 0.05};
}

// The fixed heights are twice the vertical half extents above, such as 0.4 and 0.8 for a table, so
// both places must change together. -1 means that the object offers no support.
double SceneObject::supportHeight() const
{
    switch (shape()) {
    case Shape::Table:
        return 0.8;
    case Shape::Conveyor:
    case Shape::RotaryTable:
        return 0.75;
    case Shape::XYTable:
        return 0.78;
    case Shape::Box:
        // Large boxes are benches and pedestals; small ones are parts.
        return grippable() ? -1 : halfExtents().y * 2;
    case Shape::Machine:
    case Shape::Welder:
        return halfExtents().y * 2;
    default:
        return -1;
    }
}

// The dynamic flag wins over shape and size. Otherwise only simple solids up to 0.2 across their
// longest side qualify: a 0.18 box does, a 0.3 box does not. A grippable box in turn gives no
// support height.
bool SceneObject::grippable() const
{
    if (dynamic)
        return true;
    switch (shape()) {
    case Shape::Box:
    case Shape::Cylinder:
    case Shape::HCylinder:
    case Shape::Ball: {
        const Vec3 h = halfExtents();
        return std::max({h.x, h.y, h.z}) <= 0.1;
    }
    default:
        return false;
    }
}

// The turn about the vertical acts first, then the move. In the other order the object would swing
// around the scene origin.
Mat4 SceneObject::transform() const
{
    return Mat4::translate(position) * Mat4::rotateY(Radians(angle));
}

// Azimuth 0 and elevation 0 put the eye on the +z side of the target; azimuth 90 moves it to +x,
// and elevation 90 straight above.
Vec3 OrbitCamera::eye() const
{
    const double az = Radians(azimuth), el = Radians(elevation);
    const Vec3 dir{std::sin(az) * std::cos(el), std::sin(el), std::cos(az) * std::cos(el)};
    return target + dir * distance;
}

Mat4 OrbitCamera::view() const
{
    // The replacement up vector is the horizontal direction in which the camera faces, so the
    // picture keeps its heading as it tips over the top. At azimuth 0 the upper edge points to -z.
    const double az = Radians(azimuth);
    // Straight down the up vector is undefined; use the azimuth's forward.
    const Vec3 up = elevation > 89.0 ? Vec3{-std::sin(az), 0, -std::cos(az)} : Vec3{0, 1, 0};
    return Mat4::lookAt(eye(), target, up);
}

Mat4 OrbitCamera::projection(double aspect) const
{
    // Both planes follow the distance, which keeps depth precision usable when zooming: at 5 m
    // they lie at 0.05 and 150. The floor of 0.01 keeps the near plane above zero.
    const double zNear = std::max(0.01, distance * 0.01);
    return Mat4::perspective(Radians(40), aspect, zNear, distance * 20 + 50);
}

} // namespace sim3d
