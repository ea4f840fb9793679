/*
 * Keeps the scene of a robot cell and changes it on behalf of host calls, mouse messages and text
 * lines. Objects live in m_objects and are looked up by name or index; carriers, the held part,
 * axes and wiring refer to them by name, so renaming has to carry these references along. A mouse
 * message becomes a ray through PixelRay, Pick finds what it meets, and MouseMessage acts on the
 * hit according to the mouse mode. TextLine splits a line into words and drives joints, gripper,
 * outputs and device axes. Objects carry home values next to their current ones, which ResetModel
 * restores. Touch follows changes to the scene or view, and the host hears back through notice and
 * emitLine.
 */
#include "Lx3DSimControl.h"

#include "CellFileKeys.h"
#include "CellSimulation.h"
#include "TextFormat.h"

#include "platform/core/ShellFolder.h"
#include "platform/files/BoundedCopy.h"
#include "platform/files/PathHelper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <unordered_map>

namespace sim3d {

namespace {

// Each control instance gets its own non-zero text-line window number.
uint32_t g_nextWindow = 0x3D00;

// Backdrop, floor, building and ground as the cell file's defaults give them.
void DefaultEnvironment(EnvironmentSurface (&surfaces)[4])
{
    surfaces[0] = {0, 0, 12632256, "BackDefault.bmp"};
    surfaces[1] = {1, 0, 12632256, "FloorDefault.bmp"};
    surfaces[2] = {0, 1, 12632256, "WallDefault.bmp"};
    surfaces[3] = {1, 0, 8421504, "LandDefault.bmp"};
}

// Values that hosts hand over by address or read from files; a NaN or an
// infinity would spread through every transform and blank the view.
bool AllFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

// Geometry and surroundings start from defaults, so both hold usable values before
// SetProgramFolder or a cell file replaces them.
Lx3DSimControl::Lx3DSimControl()
{
    m_geometry = DefaultRobotGeometry();
    DefaultEnvironment(m_environment);
}

Lx3DSimControl::~Lx3DSimControl() = default;

void Lx3DSimControl::SetProgramFolder(const std::string &folder)
{
    m_programFolder = paths::AddSlash(folder);
    // The program folder first, then where the driver keeps its data: the
    // user's copy and the installation's template.
    const std::string userData = platform::ShellFolder(platform::ShellFolderKind::UserAppData);
    const std::string common = platform::ShellFolder(platform::ShellFolderKind::CommonFiles);
    // A shell folder that comes back empty is passed on as an empty entry. With the suffix
    // appended it would turn into a path relative to the current directory.
    m_geometry = FindRobotGeometry(
        {m_programFolder, userData.empty() ? "" : userData + "Halvornex/Tavmoren V10/",
         common.empty() ? "" : common + "Halvornex/Tavmoren V10/AppData/"});
}

// ---------------------------------------------------------------------------
// Lookups

SceneObject *Lx3DSimControl::find(const std::string &name)
{
    // Dynamic objects, the parts taken from feeders, are skipped, so calls by name reach the
    // cell's own objects only. The comparison is case-sensitive, and the first match in list order
    // wins.
    for (auto &o : m_objects)
        if (!o->dynamic && o->name() == name)
            return o.get();
    return nullptr;
}

SceneObject *Lx3DSimControl::findIndex(int32_t index)
{
    // Skips dynamic objects just as find() does, so a part whose record carries the same index
    // cannot be returned in place of a cell object.
    for (auto &o : m_objects)
        if (!o->dynamic && o->record.index == index)
            return o.get();
    return nullptr;
}

const SceneObject *Lx3DSimControl::ObjectByName(const std::string &name) const
{
    // The cast lets the const and non-const lookups share one loop; find() itself changes nothing.
    return const_cast<Lx3DSimControl *>(this)->find(name);
}

const SceneObject *Lx3DSimControl::ObjectByIndex(int32_t index) const
{
    return const_cast<Lx3DSimControl *>(this)->findIndex(index);
}

const SceneObject *Lx3DSimControl::Robot() const
{
    for (auto &o : m_objects)
        if (o->isRobot())
            return o.get();
    return nullptr;
}

const SceneObject *Lx3DSimControl::HeldObject() const
{
    // Dynamic objects are included here, unlike in find(), because the gripper may hold a part
    // that came from a feeder. The test on m_held keeps an empty name from matching an unnamed
    // object.
    for (auto &o : m_objects)
        if (!m_held.empty() && o->name() == m_held)
            return o.get();
    return nullptr;
}

double Lx3DSimControl::PeripheralAxis(int axisNumber) const
{
    // Axis 7 is m_periph[0] and axis 8 is m_periph[1]; other numbers read as 0.
    return axisNumber == 7 ? m_periph[0] : axisNumber == 8 ? m_periph[1] : 0;
}

// ---------------------------------------------------------------------------
// Scene content

SceneObject *Lx3DSimControl::addObject(const lxObjectData &record, const Vec3 &position,
                                       double angle)
{
    auto o = std::make_unique<SceneObject>();
    o->record = record;
    // Current and home values start equal, so ResetModel brings the object back to where it was
    // added.
    o->position = o->homePosition = position;
    o->angle = o->homeAngle = angle;
    o->homeParts = record.parts;
    m_objects.push_back(std::move(o));
    Touch();
    // The list owns objects through unique_ptr, so this pointer survives later growth of the
    // vector and ends with the object's removal.
    return m_objects.back().get();
}

void Lx3DSimControl::removeObject(SceneObject *object)
{
    // A copy is needed: the comparisons below use the name, and the erase destroys the object. The
    // caller's pointer is dangling once this method returns.
    const std::string name = object->name();
    if (name == m_held)
        m_held.clear();
    // Parts that rode on the removed object stay where they are and lose their link, so a later
    // object of the same name does not pick them up.
    for (auto &o : m_objects)
        if (o->carrier == name)
            o->carrier.clear();
    m_objects.erase(std::remove_if(m_objects.begin(), m_objects.end(),
                                   [object](const auto &p) { return p.get() == object; }),
                    m_objects.end());
    Touch();
}

std::string Lx3DSimControl::NameInFile(const std::string &name) const
{
    const auto it = m_namesInFile.find(name);
    // Names without an entry in the map are the same in the file as in the scene.
    return it == m_namesInFile.end() ? name : it->second;
}

void Lx3DSimControl::clearScene()
{
    // Cameras, panes, mouse mode and label mode are not reset here, so the view stays as the user
    // set it when another cell is loaded.
    m_objects.clear();
    m_leftOutSections.clear();
    m_loadFindings.clear();
    m_namesInFile.clear();
    m_keptSceneKeys.clear();
    m_keptSections.clear();
    m_placing.reset();
    m_axisObjects.clear();
    m_inputWiring.clear();
    m_outputWiring.clear();
    m_held.clear();
    m_gripperClosed = false;
    m_inImpact = false;
    publishContact();
    m_path.clear();
    m_partCounter = 0;
    m_periph[0] = m_periph[1] = 0;
    m_joints = {0, 0, 0, 0, 0, 0};
    // A new scene, or a cell that does not say, starts with the default floor,
    // surroundings and no origin, not with those of the cell shown before.
    m_floor[0] = m_floor[1] = 4.0f;
    m_originShown = false;
    DefaultEnvironment(m_environment);
    Touch();
}

// ---------------------------------------------------------------------------
// Operations

int16_t Lx3DSimControl::ResetModel()
{
    // Back to the cell as loaded: parts taken from feeders vanish, moved
    // objects return, the robot stands at its zero joints.
    m_placing.reset();
    // Dynamic parts go first, so the loop below and the support search deal with the cell's own
    // objects alone.
    m_objects.erase(std::remove_if(m_objects.begin(), m_objects.end(),
                                   [](const auto &o) { return o->dynamic; }),
                    m_objects.end());
    // Home values follow SetPlacement, SetCapacity and dragging with the mouse. Those edits
    // therefore survive a reset, while motion from the simulation is undone.
    for (auto &o : m_objects) {
        o->position = o->homePosition;
        o->angle = o->homeAngle;
        o->record.parts = o->homeParts;
        o->axis[0] = o->axis[1] = 0;
        o->carrier.clear();
    }
    m_held.clear();
    m_gripperClosed = false;
    m_jaw = 60;
    m_inImpact = false;
    publishContact();
    m_robotMoving = false;
    m_outputs = 0;
    m_path.clear();
    m_drag = Drag{};
    m_joints = {0, 0, 0, 0, 0, 0};
    m_periph[0] = m_periph[1] = 0;
    // Parts standing on carriers ride with them again. All parts are looked
    // up at once, and carriers by name once, so that a large cell loads in
    // linear time.
    std::vector<SceneObject *> parts;
    std::vector<Vec3> points;
    for (auto &o : m_objects)
        if (o->grippable()) {
            parts.push_back(o.get());
            // The query point is 1 mm above the part's origin, so a surface at exactly that height
            // lies clearly beneath it despite rounding. The two vectors grow together, which lets
            // below[i] answer for parts[i].
            points.push_back(o->position + Vec3{0, 0.001, 0});
        }
    // This has to follow the loop that restores positions and axes; otherwise parts would be tied
    // to carriers at the poses they had before the reset.
    const std::vector<Support> below = supportsBelow(points, nullptr);
    std::unordered_map<std::string, const SceneObject *> byName; // first one, as find() has it
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string carrier = CarrierName(below[i].object);
        if (carrier.empty())
            continue;
        // Built once, when the first part with a carrier turns up. Walking backwards makes the
        // earliest object win: of two objects with one name, the later is stored first and then
        // overwritten by the earlier, which is the one find() would return.
        if (byName.empty())
            for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it)
                if (!(*it)->dynamic)
                    byName[(*it)->name()] = it->get();
        const auto found = byName.find(carrier);
        if (found == byName.end())
            continue;
        SceneObject *o = parts[i];
        const SceneObject *c = found->second;
        o->carrier = carrier;
        // The part's place is stored in the carrier's own frame and its angle as a difference: a
        // part at 90 on a carrier at 30 keeps 60. Both stay valid when the carrier moves or turns.
        o->carrierOffset = carrierFrame(*c).rigidInverse().transformPoint(o->position);
        o->carrierAngle = o->angle - c->angle;
    }
    updateInputs(false);
    Touch();
    return 1;
}

int16_t Lx3DSimControl::BindPanes(const PaneHandle *panes, int16_t count)
{
    m_panes.clear();
    // A null array or a count of zero or less leaves the list empty, which unbinds the former
    // panes.
    for (int i = 0; panes && i < count; ++i)
        m_panes.push_back(panes[i]);
    Touch();
    return 1;
}

// The mode belongs to the whole control; the pane is ignored, so setting it for one pane sets it
// for the others too.
void Lx3DSimControl::SetMouseModeOfPane(PaneHandle, int16_t mode) { SetMouseMode(mode); }

int16_t Lx3DSimControl::ClearMouseMode(PaneHandle)
{
    m_mouseMode = MouseNone;
    m_drag = Drag{};
    Touch();
    return 1;
}

void Lx3DSimControl::SetMouseMode(int16_t mode)
{
    m_mouseMode = mode;
    // A drag begun under the old mode must not go on under the new one, where the same movement
    // would mean something else.
    m_drag = Drag{};
    Touch();
}

int16_t Lx3DSimControl::GetMouseMode(PaneHandle) const { return m_mouseMode; }

int16_t Lx3DSimControl::Scroll(PaneHandle pane, int16_t code, int16_t)
{
    OrbitCamera &cam = Camera(pane);
    // Forward (and line up) brings the camera closer.
    if (code == kScrollForward || code == 0)
        cam.distance = std::max(0.2, cam.distance * 0.9);
    else if (code == kScrollBackward || code == 1)
        cam.distance = std::min(100.0, cam.distance / 0.9);
    else
        return 0;
    Touch();
    return 1;
}

int16_t Lx3DSimControl::GetLabelMode(PaneHandle) const { return m_labelMode; }

int16_t Lx3DSimControl::SetLabelMode(PaneHandle, int16_t mode)
{
    m_labelMode = mode;
    Touch();
    return 1;
}

int16_t Lx3DSimControl::IsEnvelopeShown(int16_t index) const
{
    const SceneObject *o = ObjectByIndex(index);
    return o && o->record.showEnvironment ? 1 : 0;
}

int16_t Lx3DSimControl::ShowEnvelope(int16_t index, int16_t on)
{
    SceneObject *o = findIndex(index);
    if (!o)
        return 0;
    o->record.showEnvironment = on ? 1 : 0;
    Touch();
    return 1;
}

int16_t Lx3DSimControl::ShowOrigin(int16_t on)
{
    m_originShown = on != 0;
    Touch();
    return 1;
}

int16_t Lx3DSimControl::IsOriginShown() const { return m_originShown ? 1 : 0; }

int16_t Lx3DSimControl::PlaceRobot(const lxObjectData &record, float x, float y, float z, int16_t)
{
    const std::string name = RecordName(record);
    // Indexes name objects in every call, so a second object must not share one.
    if (name.empty() || find(name) || record.index <= 0 || findIndex(record.index)
        || !AllFinite({x, y, z, record.size1}))
        return 0;
    // The angle comes from the record's size1, the same field into which SetPlacement writes a
    // robot's angle.
    SceneObject *o = addObject(record, Vec3{x, y, z}, record.size1);
    // Sent after the object is in the list, so a host that asks for this index from within the
    // notice finds it.
    notice(kNoticeObjectPlaced, o->record.index);
    return 1;
}

// Holds the new object in m_placing, outside m_objects, so lookups and Pick do not see it. Mouse
// moves shift it, and the next left press in MouseMessage adds it to the scene. A second call
// fails while one is waiting, as does a name or index already in use.
int16_t Lx3DSimControl::StartPlacing(const lxObjectData &record)
{
    const std::string name = RecordName(record);
    if (name.empty() || find(name) || record.index <= 0 || findIndex(record.index) || m_placing)
        return 0;
    m_placing = std::make_unique<SceneObject>();
    m_placing->record = record;
    m_placing->homeParts = record.parts;
    Touch();
    return 1;
}

int16_t Lx3DSimControl::TopView(PaneHandle pane)
{
    OrbitCamera &cam = Camera(pane);
    // Target and distance stay, so the view tips over the same point. 90 is also the upper limit
    // that orbiting and MoveCamera use.
    cam.elevation = 90;
    cam.azimuth = 0;
    Touch();
    return 1;
}

int16_t Lx3DSimControl::GetPlacement(int16_t index, float *x, float *y, float *z,
                                     float *angle) const
{
    const SceneObject *o = ObjectByIndex(index);
    if (!o)
        return 0;
    if (x)
        *x = float(o->position.x);
    if (y)
        *y = float(o->position.y);
    if (z)
        *z = float(o->position.z);
    if (angle)
        *angle = float(o->angle);
    return 1;
}

int16_t Lx3DSimControl::SetPlacement(int16_t index, double x, double y, double z, float angle)
{
    SceneObject *o = findIndex(index);
    if (!o || !AllFinite({x, y, z, angle}))
        return 0;
    // Home moves along with the position, so ResetModel returns the object here and not to its
    // earlier place.
    o->position = o->homePosition = Vec3{x, y, z};
    o->angle = o->homeAngle = angle;
    if (o->isRobot())
        o->record.size1 = angle; // the robot's record carries its angle
    // The stored offset belongs to the old position, so the link to the carrier is dropped;
    // ResetModel looks for a support again.
    o->carrier.clear();
    updateHeld();
    Touch();
    return 1;
}

int16_t Lx3DSimControl::ReadObject(int16_t index, lxObjectData *record) const
{
    const SceneObject *o = ObjectByIndex(index);
    if (!record)
        return 0;
    // An unknown index still fills the record, with an empty one, so the host does not go on with
    // data from an earlier call.
    if (!o) {
        *record = EmptyObjectRecord();
        return 0;
    }
    *record = o->record;
    return 1;
}

int16_t Lx3DSimControl::RenameObject(int16_t index, const std::string &name)
{
    SceneObject *o = findIndex(index);
    if (!o || name.empty() || name.size() > 31)
        return 0;
    // Has to come before the search below, which would find the object itself and report its own
    // name as taken.
    if (o->name() == name)
        return 1;
    if (find(name))
        return 0; // names are unique in the scene
    // The old name is copied before the record changes, since the references below are matched
    // against it. A reference left with the old name would no longer resolve through find().
    const std::string old = o->name();
    SetRecordName(o->record, name);
    for (auto &other : m_objects)
        if (other->carrier == old)
            other->carrier = name;
    if (m_held == old)
        m_held = name;
    for (auto &[k, n] : m_axisObjects)
        if (n == old)
            n = name;
    for (auto *wiring : {&m_inputWiring, &m_outputWiring})
        for (auto &[k, v] : *wiring)
            if (v.first == old)
                v.first = name;
    Touch();
    return 1;
}

int16_t Lx3DSimControl::SetCapacity(int16_t index, int16_t capacity)
{
    SceneObject *o = findIndex(index);
    if (!o || capacity < 0)
        return 0;
    // Both counts are set: parts is what the simulation uses up, homeParts is what ResetModel puts
    // back.
    o->record.parts = o->homeParts = capacity;
    updateInputs(false);
    Touch();
    return 1;
}

int16_t Lx3DSimControl::ShowObjectName(int16_t index, int16_t on)
{
    SceneObject *o = findIndex(index);
    if (!o)
        return 0;
    o->record.showName = on ? 1 : 0;
    Touch();
    return 1;
}

// Returns one more than the highest index in use and does not fill gaps: 1, 2 and 7 give 8, an
// empty scene gives 1. The object being placed counts too, or its index would be handed out twice.
// 0 means the 16-bit range is used up; PlaceRobot and StartPlacing refuse it as an index.
int16_t Lx3DSimControl::NewObjectIndex() const
{
    int32_t top = 0;
    for (auto &o : m_objects)
        if (!o->dynamic)
            top = std::max(top, o->record.index);
    if (m_placing)
        top = std::max(top, m_placing->record.index);
    return top >= 32767 ? 0 : int16_t(top + 1);
}

std::string Lx3DSimControl::UniqueName(const std::string &baseName) const
{
    if (baseName.empty())
        return {};
    // Tries 1, 2, 3 and so on, so with "Box1" taken "Box" yields "Box2". Once a name passes 31
    // characters, the limit RenameObject also applies, higher numbers cannot be shorter and the
    // search ends with an empty result.
    for (int n = 1; n < 100000; ++n) {
        const std::string name = baseName + FormatInt(n);
        if (name.size() > 31)
            return {};
        // Taken in any letter case: the cell file keeps a machine's settings
        // in a section of its name, and sections ignore case.
        bool taken = m_placing && SameCellName(m_placing->name(), name);
        for (const auto &o : m_objects)
            taken = taken || (!o->dynamic && SameCellName(o->name(), name));
        if (!taken)
            return name;
    }
    return {};
}

int16_t Lx3DSimControl::Repaint(PaneHandle)
{
    Touch();
    return 1;
}

uint32_t Lx3DSimControl::OpenCell(int16_t mode, const std::string &path, int16_t)
{
    // Only mode 4 reads the file; other modes just return the window number. A failed load returns
    // 0 without assigning a number, though one from an earlier call remains valid.
    if (mode == 4 && !loadFile(path, false))
        return 0;
    // The number is assigned once and kept for later calls. SendCopyData accepts lines for this
    // number alone.
    if (m_window == 0)
        m_window = ++g_nextWindow;
    return m_window;
}

void Lx3DSimControl::SetFloorSize(float x, float y)
{
    // Checked before clamping, because std::clamp hands a NaN through unchanged.
    if (!AllFinite({x, y}))
        return;
    m_floor[0] = std::clamp(x, 0.1f, 200.0f);
    m_floor[1] = std::clamp(y, 0.1f, 200.0f);
    Touch();
}

void Lx3DSimControl::GetFloorSize(float *x, float *y) const
{
    if (x)
        *x = m_floor[0];
    if (y)
        *y = m_floor[1];
}

int16_t Lx3DSimControl::PrepareCameraSave()
{
    // A drag in progress ends here, so the camera read next is the one shown.
    m_drag = Drag{};
    return 1;
}

int16_t Lx3DSimControl::MoveCamera(const CameraRecord *record)
{
    if (!record)
        return 0;
    const float *const v = record->values;
    // All six values are checked before the first is stored, so a bad record leaves the camera as
    // it was.
    if (!AllFinite({v[0], v[1], v[2], v[3], v[4], v[5]}))
        return 0;
    OrbitCamera &cam = Camera(0);
    cam.target = {record->values[0], record->values[1], record->values[2]};
    // Distance and elevation are limited, the azimuth is not. Elevation may go down to -89 here,
    // while dragging with the mouse stops at -5, so the next orbit drag lifts a lower camera to
    // that limit.
    cam.distance = std::clamp<double>(record->values[3], 0.2, 100.0);
    cam.azimuth = record->values[4];
    cam.elevation = std::clamp<double>(record->values[5], -89.0, 90.0);
    Touch();
    return 1;
}

int16_t Lx3DSimControl::ReadCamera(CameraRecord *record) const
{
    if (!record)
        return 0;
    // The order of values matches MoveCamera: target, distance, azimuth, elevation. If the
    // control's own pane has no camera yet, the default one is reported.
    const OrbitCamera &cam = Camera(0);
    record->values[0] = float(cam.target.x);
    record->values[1] = float(cam.target.y);
    record->values[2] = float(cam.target.z);
    record->values[3] = float(cam.distance);
    record->values[4] = float(cam.azimuth);
    record->values[5] = float(cam.elevation);
    return 1;
}

int16_t Lx3DSimControl::ShowPath(int16_t, int16_t on)
{
    m_pathShown = on != 0;
    Touch();
    return 1;
}

int16_t Lx3DSimControl::IsPathShown(int16_t) const { return m_pathShown ? 1 : 0; }

int16_t Lx3DSimControl::ClearPath(int16_t)
{
    m_path.clear();
    Touch();
    return 1;
}

int16_t Lx3DSimControl::FindObject(const std::string &name, lxObjectData *record) const
{
    const SceneObject *o = ObjectByName(name);
    if (!o)
        return 0;
    // A null record is allowed and turns the call into a plain test for existence. Unlike in
    // ReadObject, the record is left untouched when the name is unknown.
    if (record)
        *record = o->record;
    return 1;
}

int16_t Lx3DSimControl::Print(void *) { return 0; }

int16_t Lx3DSimControl::SendOptions(int16_t, const SendOptionsRecord *record)
{
    if (!record)
        return 0;
    m_sendOptions = *record;
    return 1;
}

int16_t Lx3DSimControl::WeldingMachine(int16_t *voltageTap, int16_t *wireDiameter,
                                       int16_t *wireSpeed, int16_t *shieldingGas, int16_t *fifth,
                                       int16_t read)
{
    int16_t *fields[5] = {voltageTap, wireDiameter, wireSpeed, shieldingGas, fifth};
    int16_t *store[5] = {&m_welding.voltageTap, &m_welding.wireDiameter, &m_welding.wireSpeed,
                         &m_welding.shieldingGas, &m_welding.fifth};
    // All pointers are checked before the first copy, so the call transfers the five values
    // together or none of them.
    for (int i = 0; i < 5; ++i) {
        if (!fields[i])
            return 0;
    }
    for (int i = 0; i < 5; ++i) {
        if (read)
            *fields[i] = *store[i];
        else
            *store[i] = *fields[i];
    }
    return 1;
}

int16_t Lx3DSimControl::WeldSegment(WeldSegmentRecord *record, int16_t read)
{
    if (!record)
        return 0;
    // A nonzero read copies the stored segment out to the caller; zero stores the caller's
    // segment.
    if (read)
        *record = m_weldSegment;
    else
        m_weldSegment = *record;
    return 1;
}

void Lx3DSimControl::BaseFolder(char *buffer, size_t size) const
{
    if (!buffer || size == 0)
        return;
    // Without its closing separator: hosts append their own, as in "\Textures\".
    std::string folder = m_programFolder;
    // The size test keeps a lone "/" whole, which would otherwise become an empty path.
    // "C:/Cells/" becomes "C:/Cells".
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    bounded::Copy(buffer, size, folder);
}

void Lx3DSimControl::SetEnvironment(const EnvironmentSurface surfaces[4])
{
    // The array parameter is really a pointer, so the size is not checked: callers must pass four
    // surfaces.
    for (int i = 0; i < 4; ++i)
        m_environment[i] = surfaces[i];
    Touch();
}

// ---------------------------------------------------------------------------
// Cameras and panes

OrbitCamera &Lx3DSimControl::Camera(PaneHandle pane)
{
    // The control's own handle and 0 share one key and so one camera. A pane asked for the first
    // time gets its own default camera here.
    return m_cameras[pane == m_ownHandle ? 0 : pane];
}

const OrbitCamera &Lx3DSimControl::Camera(PaneHandle pane) const
{
    // A const lookup cannot add an entry, so panes without a camera share this fixed default.
    static const OrbitCamera kDefault;
    auto it = m_cameras.find(pane == m_ownHandle ? 0 : pane);
    return it == m_cameras.end() ? kDefault : it->second;
}

void Lx3DSimControl::SetPaneSize(PaneHandle pane, int width, int height)
{
    // At least one pixel each way, because PixelRay divides by both width and height.
    m_paneSizes[pane == m_ownHandle ? 0 : pane] = {std::max(1, width), std::max(1, height)};
}

std::pair<int, int> Lx3DSimControl::PaneSize(PaneHandle pane) const
{
    auto it = m_paneSizes.find(pane == m_ownHandle ? 0 : pane);
    return it == m_paneSizes.end() ? std::pair<int, int>{800, 600} : it->second;
}

void Lx3DSimControl::PixelRay(PaneHandle pane, int x, int y, Vec3 &origin, Vec3 &direction) const
{
    const auto [w, h] = PaneSize(pane);
    const OrbitCamera &cam = Camera(pane);
    const Mat4 inv = (cam.projection(double(w) / h) * cam.view()).inverse();
    // Pixel centres are mapped to the range -1 to 1, with y flipped because pixel rows count
    // downwards. In a pane 800 wide, x = 0 gives 2 * 0.5 / 800 - 1 = -0.99875.
    const double nx = 2.0 * (x + 0.5) / w - 1, ny = 1 - 2.0 * (y + 0.5) / h;
    // The same point is taken back into the scene on the near and the far plane; the line through
    // both is the ray. Its direction has unit length, so ray parameters are distances.
    const Vec3 nearP = inv.transformPoint({nx, ny, -1});
    const Vec3 farP = inv.transformPoint({nx, ny, 1});
    origin = nearP;
    direction = (farP - nearP).normalized();
}

const SceneObject *Lx3DSimControl::Pick(const Vec3 &origin, const Vec3 &direction, Vec3 *at) const
{
    const SceneObject *best = nullptr;
    double bestT = 1e30;
    for (auto &o : m_objects) {
        // The ray is moved into the object's frame, where the box is aligned with the axes. The
        // transform is rigid and keeps lengths, so t can be compared between objects. The box
        // centre lies at h.y because the origin is at the object's base.
        const Mat4 inv = o->transform().rigidInverse();
        const Vec3 lo = inv.transformPoint(origin), ld = inv.transformVector(direction);
        const Vec3 h = o->halfExtents();
        double t = RayBox(lo, ld, {0, h.y, 0}, h);
        if (o->isRobot()) {
            // The arm is picked by its links' boxes as well as by its base.
            const RobotFrames f = RobotFramesInScene();
            // One box around the line between neighbouring frames, in scene coordinates, hence the
            // untransformed ray. The 0.05 margin gives thin links some volume: frames 0.4 apart
            // along y give half extents of 0.05, 0.25 and 0.05.
            for (int i = 1; i < 8; ++i) {
                const Vec3 a = f.frames[i - 1].translation(), b = f.frames[i].translation();
                const Vec3 c = (a + b) * 0.5, e = (b - a) * 0.5;
                const Vec3 he{std::abs(e.x) + 0.05, std::abs(e.y) + 0.05, std::abs(e.z) + 0.05};
                const double tl = RayBox(origin, direction, c, he);
                // A negative t means the base was missed, so the first link hit replaces it; after
                // that the nearer one wins.
                if (tl >= 0 && (t < 0 || tl < t))
                    t = tl;
            }
        }
        if (t >= 0 && t < bestT) {
            bestT = t;
            best = o.get();
        }
    }
    // The point is written only on a hit; callers must not read it when null comes back.
    if (best && at)
        *at = origin + direction * bestT;
    return best;
}

Vec3 Lx3DSimControl::floorHit(const Vec3 &origin, const Vec3 &direction) const
{
    // A ray nearly parallel to the floor has no usable intersection, so the point below its start
    // is taken instead of dividing by almost zero.
    if (std::abs(direction.y) < 1e-9)
        return {origin.x, 0, origin.z};
    // From a height of 2 with a direction y of -0.5, t is 4. A negative t means the floor lies
    // behind the ray, and the ray's start is returned.
    double t = -origin.y / direction.y;
    if (t < 0)
        t = 0;
    return origin + direction * t;
}

// ---------------------------------------------------------------------------
// Mouse

int16_t Lx3DSimControl::MouseMessage(PaneHandle pane, int16_t message, int16_t keys, int32_t x,
                                     int32_t y)
{
    Vec3 ro, rd;
    PixelRay(pane, x, y, ro, rd);
    OrbitCamera &cam = Camera(pane);

    // Gives the point where the ray crosses the plane of the hit object's supporting surface, not
    // the point hit, so aiming at the side of a table still yields its top's height. A negative
    // supportHeight marks objects that carry nothing; for these the floor is used.
    auto supportPoint = [&](const SceneObject *except) {
        Vec3 at;
        const SceneObject *hit = Pick(ro, rd, &at);
        if (hit && hit != except && hit->supportHeight() >= 0) {
            const double top = hit->position.y + hit->supportHeight();
            if (std::abs(rd.y) > 1e-9) {
                const double t = (top - ro.y) / rd.y;
                if (t > 0)
                    return ro + rd * t;
            }
        }
        return floorHit(ro, rd);
    };

    switch (message) {
    case kMouseMove: {
        // Comes before the test for buttons: the object being placed follows the pointer with no
        // button held.
        if (m_placing) {
            m_placing->position = supportPoint(nullptr);
            Touch();
            return 1;
        }
        if (!m_drag.buttons)
            return 1;
        const int dx = x - m_drag.lastX, dy = y - m_drag.lastY;
        m_drag.lastX = x;
        m_drag.lastY = y;
        // Measured from where the button went down, as the sum of both directions: 2 and 1 pixels
        // still count as a click, 2 and 2 as a drag. Once set, the flag stays even if the pointer
        // returns; kRightUp relies on it.
        if (std::abs(x - m_drag.startX) + std::abs(y - m_drag.startY) > 3)
            m_drag.moved = true;
        const bool pan = (m_drag.buttons & kKeyRightButton) || m_mouseMode == MouseDragImage
                         || (keys & kKeyShift);
        if (!m_drag.object.empty() && (m_drag.buttons & kKeyLeftButton)) {
            // Looked up by name on each move, since the host may have removed the object since the
            // button went down. A stored pointer would then dangle.
            SceneObject *o = find(m_drag.object);
            if (o && std::abs(rd.y) > 1e-9) {
                const double t = (o->position.y - ro.y) / rd.y;
                if (t > 0) {
                    // The pointer is followed on the horizontal plane at the object's height, so y
                    // stays fixed. The offset from the button press keeps the object from jumping
                    // with its origin to the pointer.
                    const Vec3 p = ro + rd * t + m_drag.grabOffset;
                    o->position = o->homePosition = {p.x, o->position.y, p.z};
                    o->carrier.clear();
                }
            }
        } else if (pan) {
            // The rows of the view matrix's rotation are the camera's right and up axes in the
            // scene.
            const Mat4 v = cam.view();
            const Vec3 right{v.at(0, 0), v.at(0, 1), v.at(0, 2)};
            const Vec3 up{v.at(1, 0), v.at(1, 1), v.at(1, 2)};
            // The step grows with the distance so that panning feels the same at any zoom: at
            // distance 4 a pixel moves the target by 0.006.
            const double k = cam.distance * 0.0015;
            cam.target = cam.target - right * (dx * k) + up * (dy * k);
        } else {
            cam.azimuth -= dx * 0.4;
            cam.elevation = std::clamp(cam.elevation + dy * 0.4, -5.0, 90.0);
        }
        Touch();
        return 1;
    }
    case kLeftDown: {
        m_drag = Drag{};
        m_drag.buttons = kKeyLeftButton;
        m_drag.startX = m_drag.lastX = x;
        m_drag.startY = m_drag.lastY = y;
        if (m_placing) {
            // Moved out first, so m_placing is already empty when the notice goes out and the host
            // can start placing the next object from there.
            std::unique_ptr<SceneObject> placed = std::move(m_placing);
            const Vec3 p = supportPoint(nullptr);
            SceneObject *o = addObject(placed->record, p, placed->angle);
            m_drag = Drag{};
            notice(kNoticeObjectPlaced, o->record.index);
            return 1;
        }
        Vec3 at;
        const SceneObject *hit = Pick(ro, rd, &at);
        switch (m_mouseMode) {
        case MouseDeleteObject:
            if (hit) {
                // Name and kind are read before removal, which destroys the object that hit points
                // to.
                const std::string name = hit->name();
                const bool dynamic = hit->dynamic;
                removeObject(const_cast<SceneObject *>(hit));
                // The host is told about the cell's own objects, not about parts that came from a
                // feeder during the simulation.
                if (!dynamic)
                    notice(kNoticeObjectRemoved, 0, name);
            }
            m_drag = Drag{};
            break;
        case MouseRedirectCamera:
            cam.target = hit ? at : floorHit(ro, rd);
            m_drag = Drag{};
            break;
        case MouseSendToPoint:
        case MouseSendAbovePoint:
            // A click on the robot itself is taken as a click on the floor behind it, so the robot
            // is not sent to a point on its own arm.
            sendRobotTo(hit && !hit->isRobot() ? at : floorHit(ro, rd),
                        m_mouseMode == MouseSendAbovePoint);
            m_drag = Drag{};
            break;
        case MouseSendToObject:
            if (hit && !hit->isRobot()) {
                // The middle of the box's top face: with the origin at the base, a half height of
                // 0.15 puts it at 0.3.
                const Vec3 top = hit->transform().transformPoint({0, hit->halfExtents().y * 2, 0});
                sendRobotTo(top, false);
            }
            m_drag = Drag{};
            break;
        case MouseDragObject:
            // Dynamic parts are left out because the move handler looks the object up through
            // find(), which skips them.
            if (hit && !hit->dynamic) {
                m_drag.object = hit->name();
                if (std::abs(rd.y) > 1e-9) {
                    const double t = (hit->position.y - ro.y) / rd.y;
                    const Vec3 p = ro + rd * t;
                    m_drag.grabOffset = {hit->position.x - p.x, 0, hit->position.z - p.z};
                }
            }
            break;
        // Other modes keep the drag begun above, which kMouseMove turns into orbiting or panning.
        default:
            break;
        }
        Touch();
        return 1;
    }
    case kLeftUp: {
        // Read before the drag is cleared. Inputs and the notice wait for the release, so a long
        // drag costs one update and not one per mouse move.
        const bool changed = !m_drag.object.empty() && m_drag.moved;
        m_drag = Drag{};
        if (changed) {
            updateInputs(false);
            notice(kNoticeSceneChanged, 0);
        }
        return 1;
    }
    case kRightDown:
        m_drag = Drag{};
        m_drag.buttons = kKeyRightButton;
        m_drag.startX = m_drag.lastX = x;
        m_drag.startY = m_drag.lastY = y;
        return 1;
    case kRightUp: {
        const bool click = m_drag.buttons == kKeyRightButton && !m_drag.moved;
        m_drag = Drag{};
        if (click) {
            // The hit is sought at the release point, and feeder parts are not reported. Just the
            // low 16 bits of the index are sent.
            if (const SceneObject *hit = Pick(ro, rd, nullptr); hit && !hit->dynamic)
                notice(kNoticeObjectClicked, hit->record.index & 0xFFFF);
        }
        return 1;
    }
    case kLeftDoubleClick:
    case kRightDoubleClick:
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Text lines

int32_t Lx3DSimControl::SendCopyData(uint32_t window, uint32_t code, const std::string &text)
{
    // Zero is refused separately because m_window is itself zero until OpenCell assigns a number.
    if (window == 0 || window != m_window || code != kCopyDataTextLine)
        return 0;
    TextLine(text);
    return 1;
}

void Lx3DSimControl::emitLine(const std::string &line)
{
    if (m_host)
        m_host->ControlTextLine(line);
}

int32_t Lx3DSimControl::notice(uint32_t message, int32_t lParam, const std::string &text)
{
    // Without a host the answer is 0, the same as from a host that returns 0.
    return m_host ? m_host->ControlNotice(message, lParam, text) : 0;
}

std::string Lx3DSimControl::jointsText(const RobotJoints &joints, const double periph[2])
{
    std::string s;
    // Values go out in thousandths: 0.5 becomes " 500". The result starts with a blank, ready to
    // be appended to a line's opening words.
    for (double j : joints)
        s += " " + JointsField(j * 1000);
    s += " " + JointsField(periph[0] * 1000) + " " + JointsField(periph[1] * 1000);
    return s;
}

void Lx3DSimControl::TextLine(const std::string &line)
{
    // Word 0 is the command and values start at word 2; word 1 is not used here. Unknown commands
    // are ignored.
    const std::vector<std::string> w = SplitWords(line);
    if (w.empty())
        return;
    // A missing or unreadable number counts as def, so short lines do not read past the end of the
    // words.
    auto intAt = [&](size_t i, long long def = 0) {
        long long v;
        return i < w.size() && ParseInt(w[i], v) ? v : def;
    };
    const std::string &word = w[0];
    if (word == "LOADFILE") {
        // The path is the rest of the line: folders may hold blanks.
        const size_t at = line.find("LOADFILE") + 8;
        // Skips one separator after the word. When the line ends with the word itself, the path is
        // empty; otherwise at + 1 is at most the line's length, which substr accepts.
        std::string path = at < line.size() ? line.substr(at + 1) : std::string();
        while (!path.empty() && (path.back() == '\r' || path.back() == '\n'))
            path.pop_back();
        if (!loadFile(path, false))
            emitLine("LINEMSG Cannot load the cell file " + path);
    } else if (word == "INIT") {
        m_mode = int32_t(intAt(2));
        m_inImpact = false;
        publishContact();
        updateInputs(true);
    } else if (word == "JOINT") {
        // The command, word 1 and eight values make ten words. A shorter line is dropped whole,
        // because missing values would otherwise send those joints to 0.
        if (w.size() < 10)
            return;
        std::array<int32_t, 8> values{};
        for (int i = 0; i < 8; ++i)
            values[i] = int32_t(intAt(2 + i));
        setJoints(values);
    } else if (word == "GRIPPER") {
        if (w.size() >= 3)
            gripper(intAt(2) != 0);
    } else if (word == "OUTPUT_DIGITAL") {
        uint32_t bits = 0;
        // Word 2 is bit 0, so values 1 0 1 give 5. Outputs the line does not mention are switched
        // off, as the word is built from zero and replaces the old one.
        for (int i = 0; i < 32 && size_t(2 + i) < w.size(); ++i)
            if (intAt(2 + i) != 0)
                bits |= 1u << i;
        m_outputs = bits;
        Touch();
    } else if (word == "NEWIO") {
        // Endless motion of an output-driven device: speed, kind, number.
        const long long speed = intAt(2), kind = intAt(3), number = intAt(4);
        // Devices are found by fixed names: kind 2 with number 3 is "BELTCVG3", kind 1 is
        // "RTABLE3". Other kinds have no effect.
        const std::string name = (kind == 2   ? "BELTCVG"
                                  : kind == 1 ? "RTABLE"
                                              : "")
                                 + FormatInt(number);
        SceneObject *o = kind == 1 || kind == 2 ? find(name) : nullptr;
        if (!o)
            return;
        // Conveyors [1/1000 mm per report], rotary tables [1/1000 deg per report].
        o->axis[0] += speed / 1000.0;
        // A speed of 250 has just added 0.25 to the axis. Carried parts are moved before the
        // inputs are updated, so that sensors are judged by the new positions.
        updateCarried();
        updateInputs(false);
        Touch();
    } else if (word == "STARTMOTIONA") {
        double ms = 0;
        if (w.size() > 2)
            ParseDouble(w[2], ms);
        m_robotMoving = true;
        m_motionDuration = ms;
        Touch();
    } else if (word == "ENDMOTIONA") {
        m_robotMoving = false;
        Touch();
    } else if (word == "SETAXISTOZERO") {
        const int axisNumber = int(intAt(2));
        int slot = 0;
        if (SceneObject *o = objectForAxis(axisNumber, &slot)) {
            o->axis[slot] = 0;
            updateCarried();
        }
        // Axes 7 and 8 are also kept in m_periph, whether or not an object is assigned to them.
        // Without this PeripheralAxis would go on returning the old value.
        if (axisNumber == 7 || axisNumber == 8)
            m_periph[axisNumber - 7] = 0;
        Touch();
    }
}

std::string Lx3DSimControl::LabelText(const SceneObject &o, int16_t mode) const
{
    // Scene lengths are in metres, labels in whole millimetres.
    auto mm = [](double v) { return FormatFixed(v * 1000, 0); };
    switch (mode) {
    case LabelNames:
        return o.name();
    // The scene has y up, so its z changes sign and becomes the cell's Y: a scene position of 0.5,
    // 0.2, -0.3 reads 500, 300, 200.
    case LabelPositions:
        // The cell's own axes: X, Y on the floor, Z up.
        return o.name() + " (" + mm(o.position.x) + ", " + mm(-o.position.z) + ", "
               + mm(o.position.y) + ")";
    case LabelRobotPositions: {
        // The inverse of the base transform turns the scene position into one seen from the
        // robot's base.
        const Vec3 p = RobotBase().inverse().transformPoint(o.position);
        return o.name() + " (" + mm(p.x) + ", " + mm(p.y) + ", " + mm(p.z) + ")";
    }
    case LabelFeederParts:
        if (o.shape() == Shape::Feeder || o.shape() == Shape::GravityFeeder)
            return o.name() + ": " + FormatInt(o.record.parts);
        return {};
    case LabelIndexes:
        return o.name() + " #" + FormatInt(o.record.index);
    // Here alone the object's own showName flag decides; the modes above label objects regardless
    // of it.
    default:
        return o.record.showName ? o.name() : std::string();
    }
}

} // namespace sim3d
