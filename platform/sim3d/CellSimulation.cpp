// The cell's simulation: peripheral axes, parts riding on conveyors and
// tables, feeders handing out parts, the sensors' light barriers, gripping
// and dropping, impacts, and the inputs they drive. The control's calls and
// its text lines (Lx3DSimControl.cpp) set it going.
#include "Lx3DSimControl.h"

#include "CellSimulation.h"
#include "TextFormat.h"

#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim3d {

namespace {

constexpr double kGraspReach = 0.03;   // [m] beyond a part's half size
constexpr double kFeederReach = 0.05;  // [m] around a feeder's pick point
constexpr double kBeamLength = 0.4;    // [m] sensor light barrier
constexpr double kFeederPart = 0.04;   // [m] edge of a part taken from a feeder
constexpr double kConveyorSpeed = 100; // [mm/s] of an output-driven conveyor
constexpr size_t kMaxPathPoints = 20000;

// Robot coordinates (Z up) to scene coordinates (y up).
Mat4 RobotToScene()
{
    Mat4 m;
    m.at(0, 0) = 1, m.at(0, 1) = 0, m.at(0, 2) = 0;
    m.at(1, 0) = 0, m.at(1, 1) = 0, m.at(1, 2) = 1;
    m.at(2, 0) = 0, m.at(2, 1) = -1, m.at(2, 2) = 0;
    return m;
}

// Where a robot stands: its object's frame, and the rail its carriage runs on.
struct RobotMount
{
    Mat4 frame;
    double rail = 0; // [m] length, 0 for none
    double lift = 0; // [m] of a carriage on a stand
};

RobotMount MountOf(const SceneObject &robot)
{
    const double rail = robot.record.length;
    const double lift = robot.record.stand ? std::max(0.0f, robot.record.size2) : 0.0;
    return {robot.transform(), rail, lift};
}

// The robot's base in the scene, its carriage `along` [mm] its rail.
Mat4 BaseOnRail(const RobotMount &mount, double along)
{
    Mat4 m = mount.frame;
    if (mount.rail > 0.01) {
        // The carriage runs along the rail's x from one end to the other.
        const double x = std::clamp(along / 1000.0, 0.0, mount.rail) - mount.rail / 2;
        m = m * Mat4::translate({x, mount.lift + 0.05, 0});
    }
    return m * RobotToScene();
}

bool EndsWith(const std::string &s, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

} // namespace

double RayBox(const Vec3 &o, const Vec3 &d, const Vec3 &c, const Vec3 &h)
{
    double tmin = -1e30, tmax = 1e30;
    const double oo[3] = {o.x - c.x, o.y - c.y, o.z - c.z};
    const double dd[3] = {d.x, d.y, d.z};
    const double hh[3] = {h.x, h.y, h.z};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(dd[i]) < 1e-12) {
            if (std::abs(oo[i]) > hh[i])
                return -1;
            continue;
        }
        double t1 = (-hh[i] - oo[i]) / dd[i], t2 = (hh[i] - oo[i]) / dd[i];
        if (t1 > t2)
            std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax)
            return -1;
    }
    if (tmax < 0)
        return -1;
    return tmin >= 0 ? tmin : 0;
}

std::string JointsField(double v) { return FormatInt(static_cast<long long>(std::llround(v))); }

SceneObject *Lx3DSimControl::objectForAxis(int axisNumber, int *slot)
{
    auto it = m_axisObjects.find(axisNumber);
    if (it == m_axisObjects.end() || it->second.empty())
        return nullptr;
    std::string name = it->second;
    *slot = 0;
    if (name == "ROBOT1_LSB")
        name = "ROBOT1";
    else if (EndsWith(name, "_X"))
        name.resize(name.size() - 2);
    else if (EndsWith(name, "_Y")) {
        name.resize(name.size() - 2);
        *slot = 1;
    }
    return find(name);
}

void Lx3DSimControl::applyPeripheralAxes()
{
    for (int axisNumber = 7; axisNumber <= 8; ++axisNumber) {
        int slot = 0;
        if (SceneObject *o = objectForAxis(axisNumber, &slot))
            o->axis[slot] = m_periph[axisNumber - 7];
    }
}

Mat4 Lx3DSimControl::RobotBase() const
{
    const SceneObject *r = Robot();
    return r ? BaseOnRail(MountOf(*r), r->axis[0]) : RobotToScene();
}

RobotFrames Lx3DSimControl::RobotFramesInScene() const
{
    RobotFrames f = ForwardKinematics(m_geometry, m_joints);
    const Mat4 base = RobotBase();
    for (Mat4 &m : f.frames)
        m = base * m;
    return f;
}

Mat4 Lx3DSimControl::carrierFrame(const SceneObject &c) const
{
    switch (c.shape()) {
    case Shape::Conveyor:
        return c.transform() * Mat4::translate({c.axis[0] / 1000.0, 0, 0});
    case Shape::RotaryTable:
        return c.transform() * Mat4::rotateY(Radians(c.axis[0]));
    case Shape::XYTable:
        return c.transform() * Mat4::translate({c.axis[0] / 1000.0, 0, c.axis[1] / 1000.0});
    default:
        return c.transform();
    }
}

void Lx3DSimControl::updateCarried()
{
    for (auto &o : m_objects) {
        if (o->carrier.empty() || o->name() == m_held)
            continue;
        const SceneObject *c = find(o->carrier);
        if (!c) {
            o->carrier.clear();
            continue;
        }
        if (c->shape() == Shape::Conveyor) {
            // Parts stop at the end of the belt instead of leaving it.
            const double half = c->halfExtents().x - o->halfExtents().x;
            const double along = o->carrierOffset.x + c->axis[0] / 1000.0;
            if (along > half)
                o->carrierOffset.x = half - c->axis[0] / 1000.0;
            else if (along < -half)
                o->carrierOffset.x = -half - c->axis[0] / 1000.0;
        }
        const Mat4 f = carrierFrame(*c);
        o->position = f.transformPoint(o->carrierOffset);
        o->angle = o->carrierAngle + c->angle + (c->shape() == Shape::RotaryTable ? c->axis[0] : 0);
    }
}

void Lx3DSimControl::updateHeld()
{
    SceneObject *h = m_held.empty() ? nullptr : find(m_held);
    if (!h) {
        for (auto &o : m_objects)
            if (o->dynamic && o->name() == m_held)
                h = o.get();
    }
    if (!h)
        return;
    const RobotFrames f = RobotFramesInScene();
    const Mat4 &tool = f.frames[7];
    h->position = tool.transformPoint(m_heldOffset.translation());
    const Vec3 x = tool.column(0);
    h->angle = Degrees(std::atan2(-x.z, x.x)) + m_heldYaw;
}

void Lx3DSimControl::setJoints(const std::array<int32_t, 8> &values)
{
    RobotJoints j;
    for (int i = 0; i < 6; ++i)
        j[i] = values[i] / 1000.0;
    const double periph[2] = {values[6] / 1000.0, values[7] / 1000.0};
    setJoints(j, periph);
}

void Lx3DSimControl::PlaceRobot(const std::array<int32_t, 8> &joints)
{
    m_inImpact = false;
    m_placingRobot = true;
    setJoints(joints);
    m_placingRobot = false;
}

void Lx3DSimControl::setJoints(const RobotJoints &j, const double periph[2])
{
    m_joints = j;
    m_periph[0] = periph[0];
    m_periph[1] = periph[1];
    applyPeripheralAxes();
    updateCarried();
    updateHeld();
    const RobotFrames f = RobotFramesInScene();
    if (m_pathShown) {
        const Vec3 tp = f.toolPoint();
        if (m_path.empty() || (m_path.back() - tp).length() > 0.001) {
            if (m_path.size() >= kMaxPathPoints)
                m_path.erase(m_path.begin(), m_path.begin() + kMaxPathPoints / 10);
            m_path.push_back(tp);
        }
    }
    if (m_mouseMode == MouseFollowMe) {
        Camera(0).target = f.toolPoint();
    }
    checkImpact();
    updateInputs(false);
    Touch();
}

namespace {

// A surface that parts can stand on, with what the test of a point needs.
struct SupportSurface
{
    const SceneObject *object;
    double top;   // [m] scene height of the surface
    size_t order; // place in the scene: of two surfaces at one height the later one counts
    Mat4 inverse; // scene to object frame
    Vec3 half;    // [m] half extents in the object frame
};

// Buckets of the floor over the points asked about, so that a point is tested
// only against the surfaces whose footprint may reach it: in a large cell the
// parts of one table must not be tested against every other table.
class FloorGrid
{
public:
    explicit FloorGrid(const std::vector<Vec3> &points)
    {
        for (const Vec3 &p : points) {
            if (!Finite(p))
                continue;
            m_lo = {std::min(m_lo.x, p.x), 0, std::min(m_lo.z, p.z)};
            m_hi = {std::max(m_hi.x, p.x), 0, std::max(m_hi.z, p.z)};
            ++m_count;
        }
        m_n = std::clamp(int(std::ceil(std::sqrt(double(m_count)))), 1, kMaxSide);
        m_step = {(m_hi.x - m_lo.x) / m_n, 0, (m_hi.z - m_lo.z) / m_n};
    }

    static bool Finite(const Vec3 &p)
    {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }
    int side() const { return m_n; }
    bool empty() const { return m_count == 0; }
    int column(double x) const { return slot(x, m_lo.x, m_step.x); }
    int row(double z) const { return slot(z, m_lo.z, m_step.z); }
    // Whether a footprint's bounds [m] reach any point asked about.
    bool reaches(double x0, double x1, double z0, double z1) const
    {
        return !(x1 < m_lo.x || x0 > m_hi.x || z1 < m_lo.z || z0 > m_hi.z);
    }

private:
    static constexpr int kMaxSide = 256; // buckets along each side
    int slot(double v, double lo, double step) const
    {
        const double f = step > 0 ? std::floor((v - lo) / step) : 0;
        return f <= 0 ? 0 : f >= m_n - 1 ? m_n - 1 : int(f);
    }

    Vec3 m_lo{1e300, 0, 1e300}, m_hi{-1e300, 0, -1e300}; // [m]
    Vec3 m_step;                                         // [m]
    int m_n = 1;
    size_t m_count = 0;
};

} // namespace

std::vector<Lx3DSimControl::Support> Lx3DSimControl::supportsBelow(const std::vector<Vec3> &points,
                                                                   const SceneObject *except) const
{
    std::vector<Support> out(points.size());
    const FloorGrid grid(points);
    if (grid.empty())
        return out;
    // A part rests on the highest surface under it that it is not more than
    // 2 cm below, or on the floor; of two surfaces at one height, on the one
    // later in the scene. Sorted that way, the first surface found is it.
    std::vector<SupportSurface> surfaces;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        const SceneObject &o = *m_objects[i];
        if (&o == except || o.grippable() || o.isRobot())
            continue;
        const double top = o.supportHeight();
        if (top < 0)
            continue;
        const double y = o.position.y + top;
        if (y >= 0) // the floor is higher than anything below it
            surfaces.push_back({&o, y, i, o.transform().rigidInverse(), o.halfExtents()});
    }
    std::sort(surfaces.begin(), surfaces.end(), [](const auto &a, const auto &b) {
        return a.top != b.top ? a.top > b.top : a.order > b.order;
    });
    // Each bucket lists its surfaces in that order, by their place in it;
    // surfaces that span many buckets go to one list that every point reads.
    const int n = grid.side();
    std::vector<std::vector<uint32_t>> buckets(size_t(n) * size_t(n));
    std::vector<uint32_t> wide;
    for (size_t i = 0; i < surfaces.size(); ++i) {
        const SupportSurface &s = surfaces[i];
        const Mat4 t = s.object->transform();
        double x0 = 1e300, x1 = -1e300, z0 = 1e300, z1 = -1e300;
        for (const Vec3 &c : {Vec3{-s.half.x, 0, -s.half.z}, Vec3{s.half.x, 0, -s.half.z},
                              Vec3{-s.half.x, 0, s.half.z}, Vec3{s.half.x, 0, s.half.z}}) {
            const Vec3 w = t.transformPoint(c);
            x0 = std::min(x0, w.x), x1 = std::max(x1, w.x);
            z0 = std::min(z0, w.z), z1 = std::max(z1, w.z);
        }
        // A margin for the rounding between these corners and the test of a
        // point in the object's frame.
        const double margin =
            1e-6 + 1e-9 * std::max({std::abs(x0), std::abs(x1), std::abs(z0), std::abs(z1)});
        const bool finite = std::isfinite(x0 + x1 + z0 + z1 + margin);
        if (finite && !grid.reaches(x0 - margin, x1 + margin, z0 - margin, z1 + margin))
            continue;
        const int c0 = finite ? grid.column(x0 - margin) : 0;
        const int c1 = finite ? grid.column(x1 + margin) : n - 1;
        const int r0 = finite ? grid.row(z0 - margin) : 0;
        const int r1 = finite ? grid.row(z1 + margin) : n - 1;
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > 64) {
            wide.push_back(uint32_t(i));
            continue;
        }
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                buckets[size_t(r) * size_t(n) + size_t(c)].push_back(uint32_t(i));
    }
    for (size_t k = 0; k < points.size(); ++k) {
        const Vec3 &p = points[k];
        if (!FloorGrid::Finite(p))
            continue;
        const double limit = p.y + 0.02;
        const auto above = [&](uint32_t i) { return surfaces[i].top > limit; };
        const std::vector<uint32_t> &bucket =
            buckets[size_t(grid.row(p.z)) * size_t(n) + size_t(grid.column(p.x))];
        auto a = std::partition_point(bucket.begin(), bucket.end(), above);
        auto b = std::partition_point(wide.begin(), wide.end(), above);
        while (a != bucket.end() || b != wide.end()) {
            const uint32_t i = b == wide.end() || (a != bucket.end() && *a < *b) ? *a++ : *b++;
            const SupportSurface &s = surfaces[i];
            ++m_supportTests;
            const Vec3 local = s.inverse.transformPoint(p);
            if (std::abs(local.x) <= s.half.x && std::abs(local.z) <= s.half.z) {
                out[k] = {s.top, s.object};
                break;
            }
        }
    }
    return out;
}

std::string Lx3DSimControl::CarrierName(const SceneObject *support)
{
    const Shape s = support ? support->shape() : Shape::Box;
    return s == Shape::Conveyor || s == Shape::RotaryTable || s == Shape::XYTable ? support->name()
                                                                                  : std::string();
}

void Lx3DSimControl::gripper(bool close)
{
    if (!close) {
        m_gripperClosed = false;
        m_jaw = 60;
        dropHeld();
        Touch();
        return;
    }
    if (m_gripperClosed) {
        Touch();
        return;
    }
    m_gripperClosed = true;
    m_jaw = 0;
    if (!Robot()) {
        Touch();
        return; // no arm, nothing to grip with
    }
    const RobotFrames f = RobotFramesInScene();
    const Vec3 tp = f.toolPoint();
    SceneObject *best = nullptr;
    double bestD = 1e30;
    for (auto &o : m_objects) {
        if (!o->grippable())
            continue;
        const Vec3 h = o->halfExtents();
        const Vec3 c = o->position + Vec3{0, h.y, 0};
        const double d = (c - tp).length();
        if (d <= std::max({h.x, h.y, h.z}) + kGraspReach && d < bestD) {
            bestD = d;
            best = o.get();
        }
    }
    if (!best) {
        // A feeder hands out its next part at its pick point.
        for (auto &o : m_objects) {
            const Shape s = o->shape();
            if ((s != Shape::Feeder && s != Shape::GravityFeeder) || o->record.parts <= 0)
                continue;
            const Vec3 h = o->halfExtents();
            const Vec3 local = s == Shape::Feeder
                                   ? Vec3{0, 2 * h.y + kFeederPart / 2, 0}
                                   : Vec3{h.x - kFeederPart,
                                          std::max(0.02f, o->record.size1) + kFeederPart / 2, 0};
            const Vec3 pick = o->transform().transformPoint(local);
            if ((pick - tp).length() > kFeederReach)
                continue;
            lxObjectData r = EmptyObjectRecord();
            SetRecordName(r, "PART#" + FormatInt(++m_partCounter));
            SetRecordType(r, "PART");
            r.size1 = r.size2 = r.size3 = float(kFeederPart);
            r.material = o->record.material;
            r.color = o->record.color;
            --o->record.parts;
            auto part = std::make_unique<SceneObject>();
            part->record = r;
            part->dynamic = true;
            part->position = pick - Vec3{0, kFeederPart / 2, 0};
            part->angle = o->angle;
            m_objects.push_back(std::move(part));
            best = m_objects.back().get();
            break;
        }
    }
    if (best) {
        m_held = best->name();
        best->carrier.clear();
        const Mat4 &tool = f.frames[7];
        m_heldOffset = Mat4::translate(tool.rigidInverse().transformPoint(best->position));
        const Vec3 x = tool.column(0);
        m_heldYaw = best->angle - Degrees(std::atan2(-x.z, x.x));
        const Vec3 h = best->halfExtents();
        m_jaw = 2 * std::min(h.x, h.z) * 1000;
        if (m_mode == ModeSimulation)
            emitLine("SETGRIPPER 1 " + FormatFixed(m_jaw, 1) + " 0");
    }
    updateInputs(false);
    Touch();
}

void Lx3DSimControl::dropHeld()
{
    SceneObject *h = nullptr;
    for (auto &o : m_objects)
        if (!m_held.empty() && o->name() == m_held)
            h = o.get();
    m_held.clear();
    if (!h)
        return;
    const Support below = supportsBelow({h->position + Vec3{0, 0.001, 0}}, h).front();
    h->position.y = below.height;
    h->carrier = CarrierName(below.object);
    if (const SceneObject *c = h->carrier.empty() ? nullptr : find(h->carrier)) {
        h->carrierOffset = carrierFrame(*c).rigidInverse().transformPoint(h->position);
        h->carrierAngle = h->angle - c->angle - (c->shape() == Shape::RotaryTable ? c->axis[0] : 0);
    }
    updateInputs(false);
}

namespace {

// An object the arm may not enter: the box of its extents, upright from its
// base, in its own frame.
struct Obstacle
{
    Mat4 inverse; // scene to object frame
    Vec3 half;    // [m]
};

// How deep the arm is in the floor and the obstacles [m]: points along it
// from the elbow to the tool point, each point's depth summed. Only the base
// sits on the robot's stand: for these points it is an obstacle like any
// other. The sum tells a move that goes on into an object from one that
// backs out of it. hit: whether any point is in.
double ArmDepth(const RobotFrames &f, const std::vector<Obstacle> &obstacles, bool &hit)
{
    double depth = 0; // [m]
    hit = false;
    for (int i = 3; i < 8; ++i) {
        const Vec3 a = f.frames[i - 1].translation(), b = f.frames[i].translation();
        for (int k = 1; k <= 4; ++k) {
            const Vec3 p = a + (b - a) * (k / 4.0);
            if (p.y < -0.001) {
                hit = true;
                depth += -p.y;
            }
            for (const Obstacle &o : obstacles) {
                const Vec3 l = o.inverse.transformPoint(p);
                if (std::abs(l.x) <= o.half.x && l.y >= 0 && l.y <= 2 * o.half.y
                    && std::abs(l.z) <= o.half.z) {
                    hit = true;
                    depth += std::min({o.half.x - std::abs(l.x), l.y, 2 * o.half.y - l.y,
                                       o.half.z - std::abs(l.z)});
                }
            }
        }
    }
    return depth;
}

// A step may add this much to the summed depth [m]: the rounding of joints
// to thousandths of a degree, not a move.
constexpr double kRoundingDepth = 0.00001;

} // namespace

struct Lx3DSimControl::Contact
{
    RobotGeometry geometry;
    RobotMount mount;
    int railAxis = -1;  // 0 or 1: axis 7 or 8 drives the carriage
    double along = 0;   // [mm] the carriage, when no axis drives it
    std::vector<Obstacle> obstacles;
    double allowedDepth = 0; // [m]
};

void Lx3DSimControl::checkImpact()
{
    judgeImpact();
    publishContact();
}

void Lx3DSimControl::publishContact()
{
    std::shared_ptr<Contact> contact;
    const SceneObject *robot = Robot();
    if (m_inImpact && m_mode == ModeSimulation && robot) {
        contact = std::make_shared<Contact>();
        contact->geometry = m_geometry;
        contact->mount = MountOf(*robot);
        contact->along = robot->axis[0];
        for (int axisNumber = 7; axisNumber <= 8; ++axisNumber) {
            int slot = 0;
            if (objectForAxis(axisNumber, &slot) == robot && slot == 0)
                contact->railAxis = axisNumber - 7;
        }
        for (auto &o : m_objects) {
            if (o->isRobot() || o->grippable() || o->name() == m_held)
                continue;
            contact->obstacles.push_back({o->transform().rigidInverse(), o->halfExtents()});
        }
        contact->allowedDepth = m_impactDepth;
    }
    std::lock_guard lock(m_contactMutex);
    m_contact = std::move(contact);
}

bool Lx3DSimControl::GoesDeeper(const std::array<int32_t, 8> &joints) const
{
    std::shared_ptr<const Contact> contact;
    {
        std::lock_guard lock(m_contactMutex);
        contact = m_contact;
    }
    if (!contact)
        return false;
    RobotJoints j;
    for (int i = 0; i < 6; ++i)
        j[i] = joints[i] / 1000.0;
    const double along = contact->railAxis >= 0 ? joints[6 + contact->railAxis] / 1000.0
                                                : contact->along;
    RobotFrames f = ForwardKinematics(contact->geometry, j);
    const Mat4 base = BaseOnRail(contact->mount, along);
    for (Mat4 &m : f.frames)
        m = base * m;
    bool hit = false;
    return ArmDepth(f, contact->obstacles, hit) > contact->allowedDepth + kRoundingDepth;
}

void Lx3DSimControl::judgeImpact()
{
    // Impacts matter only to a simulated robot that is in the cell.
    const SceneObject *robot = Robot();
    if (m_mode != ModeSimulation || !robot) {
        m_inImpact = false;
        return;
    }
    std::vector<Obstacle> obstacles;
    obstacles.reserve(m_objects.size());
    for (auto &o : m_objects) {
        if (o->isRobot() || o->grippable() || o->name() == m_held)
            continue;
        obstacles.push_back({o->transform().rigidInverse(), o->halfExtents()});
    }
    bool hit = false;
    const double depth = ArmDepth(RobotFramesInScene(), obstacles, hit);
    if (!hit) {
        m_inImpact = false;
        return;
    }
    // A robot in an object moves only out of it. The depth it may keep is
    // that of the first contact, lowered by every move that backs out; a pose
    // deeper than that meets the object again, and the robot goes back to the
    // last pose that was not (else each jog would go one step further in).
    constexpr double kDeeper = 0.0005; // [m]
    if (!m_inImpact) {
        if (!m_placingRobot)
            emitLine("IMPACT 1" + jointsText());
        m_impactDepth = depth;
    } else if (depth > m_impactDepth + kDeeper) {
        emitLine("IMPACT 1" + jointsText(m_impactJoints, m_impactPeriph));
        return;
    } else {
        m_impactDepth = std::min(m_impactDepth, depth);
    }
    m_impactJoints = m_joints;
    std::copy(m_periph, m_periph + 2, m_impactPeriph);
    m_inImpact = true;
}

void Lx3DSimControl::updateInputs(bool force)
{
    uint32_t bits = 0;
    for (const auto &[k, wire] : m_inputWiring) {
        if (k < 1 || k > 32)
            continue;
        const SceneObject *o = ObjectByName(wire.first);
        if (!o || wire.second != 1)
            continue;
        bool on = false;
        const Shape s = o->shape();
        if (s == Shape::Feeder || s == Shape::GravityFeeder) {
            on = o->record.parts > 0;
        } else if (s == Shape::Sensor) {
            on = SensorDetects(*o);
        }
        if (on)
            bits |= 1u << (k - 1);
    }
    const bool changed = bits != m_inputs;
    m_inputs = bits;
    if ((changed || force || !m_inputsSent) && m_mode == ModeSimulation) {
        std::string line = "INPUT_DIGITAL 1";
        for (int i = 0; i < 32; ++i)
            line += (bits >> i) & 1 ? " 1" : " 0";
        emitLine(line);
        m_inputsSent = true;
    }
}

bool Lx3DSimControl::SensorDetects(const SceneObject &o) const
{
    if (o.shape() != Shape::Sensor)
        return false;
    // A light barrier from the sensor's head along its z axis.
    const double hy = o.halfExtents().y * 2;
    const Mat4 t = o.transform();
    const Vec3 a = t.transformPoint({0, hy, 0});
    const Vec3 b = t.transformPoint({0, hy, kBeamLength});
    for (auto &part : m_objects) {
        if (!part->grippable())
            continue;
        if (o.record.color != -1 && part->record.color != o.record.color)
            continue;
        if (o.record.material != -1 && part->record.material != o.record.material)
            continue;
        const Mat4 inv = part->transform().rigidInverse();
        const Vec3 la = inv.transformPoint(a), lb = inv.transformPoint(b);
        const Vec3 d = lb - la;
        const Vec3 h = part->halfExtents();
        const double tHit = RayBox(la, d.normalized(), {0, h.y, 0}, h);
        if (tHit >= 0 && tHit <= d.length())
            return true;
    }
    return false;
}

void Lx3DSimControl::sendRobotTo(const Vec3 &point, bool above)
{
    if (!Robot())
        return;
    const Mat4 toRobot = RobotBase().inverse();
    const double offset = (above ? m_sendOptions.aboveOffset : m_sendOptions.zOffset) / 1000.0;
    Vec3 target = toRobot.transformPoint(point);
    target.z += offset;
    const RobotFrames now = ForwardKinematics(m_geometry, m_joints);
    const Vec3 axisNow = now.toolAxis();
    double pitch = Radians(m_sendOptions.pitch);
    if (m_sendOptions.pitchCurrent)
        pitch = std::asin(std::clamp(axisNow.z, -1.0, 1.0));
    Vec3 out{target.x, target.y, 0};
    out = out.length() > 1e-6 ? out.normalized() : Vec3{1, 0, 0};
    const Vec3 approach = out * std::cos(pitch) + Vec3{0, 0, std::sin(pitch)};
    RobotJoints start = m_joints;
    if (!m_sendOptions.rollCurrent)
        start[5] = m_sendOptions.roll;
    RobotJoints result;
    if (!InverseKinematics(m_geometry, target, approach, start, result)) {
        std::string text = "Target is out of robot's reach";
        // The language file of the control may word it otherwise.
        if (!m_programFolder.empty()) {
            const std::string langIni = paths::FindExisting(m_programFolder + "LANGUAGE.INI");
            const std::string lang =
                ini::ReadString(langIni, "General", "ApplicationLanguage", "ENG");
            const std::string file = paths::FindExisting(m_programFolder + "Lx3DSim." + lang);
            text = ini::ReadString(file, "ApplicationStrings", "TargetIsOutOfRobotsReach", text);
        }
        emitLine("LINEMSG " + text);
        return;
    }
    if (m_mode != ModeSimulation)
        return;
    std::string line = "SETJOINT 1";
    for (double v : result)
        line += " " + JointsField(v * 1000);
    line += " " + JointsField(m_periph[0] * 1000) + " " + JointsField(m_periph[1] * 1000);
    emitLine(line);
}

void Lx3DSimControl::Advance(double seconds)
{
    if (seconds <= 0)
        return;
    bool moved = false;
    for (const auto &[k, wire] : m_outputWiring) {
        if (k < 1 || k > 32 || !((m_outputs >> (k - 1)) & 1))
            continue;
        SceneObject *o = find(wire.first);
        if (!o)
            continue;
        const std::string t = o->type();
        // Output 1 runs a device forward; on two-output devices output 2 backward.
        const double dir = wire.second == 2 ? -1 : 1;
        if (t.rfind("BELTCVO", 0) == 0) {
            o->axis[0] += dir * kConveyorSpeed * seconds;
            moved = true;
        } else if (t.rfind("RTABLE", 0) == 0 && t != "RTABLE") {
            o->axis[0] += dir * 45 * seconds; // [deg/s]
            moved = true;
        }
    }
    if (moved) {
        updateCarried();
        updateInputs(false);
        Touch();
    }
}

} // namespace sim3d
