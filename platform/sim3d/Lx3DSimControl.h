#pragma once
// The 3D simulation control without a screen: it holds the cell's scene (the
// robot, its gripper and slide base, peripheral axes, catalogue objects,
// sensors and outputs), answers every operation that its hosts call, takes
// the host's text lines and reports what happens in the simulated cell with
// text lines and window notices of its own. The renderer draws this model;
// tests drive it directly.
//
// Scene coordinates are metres with y up; an object's placement is the centre
// of its base and its turn about the vertical in degrees. Records, panes and
// buffers that the hosts hand over are typed pointers and handles here, never
// addresses squeezed into 32-bit fields; a null pointer is refused.
//
// The control's calls are in Lx3DSimControl.cpp, the cell file in
// CellScene.cpp, the cell's simulation in CellSimulation.cpp.
#include "Lx3DSimDefs.h"
#include "RobotModel.h"
#include "SceneMath.h"
#include "lxObjectData.h"

#include "platform/files/SaveGuard.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ini {
class Snapshot;
}

namespace sim3d {

// What the control sends to the view that hosts it.
class Lx3DSimHost
{
public:
    virtual ~Lx3DSimHost() = default;
    // A text line (copy-data to the hosting view); no terminator.
    virtual void ControlTextLine(const std::string &line) = 0;
    // A window notice: kNoticeObjectPlaced, kNoticeObjectClicked (index in
    // lParam), kNoticeObjectRemoved (the name in text), kNoticeSceneChanged.
    virtual int32_t ControlNotice(uint32_t message, int32_t lParam, const std::string &text) = 0;
};

// A drawing pane: an opaque handle that the host gives; 0 is the control's
// own surface (the "null" pane of the calls).
using PaneHandle = uint64_t;

struct OrbitCamera
{
    Vec3 target{0, 0.6, 0}; // [m]
    double distance = 4.0;  // [m]
    double azimuth = 35;    // [deg] around the vertical, 0 looks along -z
    double elevation = 30;  // [deg] above the horizon

    Vec3 eye() const;
    Mat4 view() const;
    Mat4 projection(double aspect) const;
};

// The environment surfaces of [General]: backdrop, floor, building, ground.
struct EnvironmentSurface
{
    int32_t show = 0;
    int32_t isPicture = 0;
    int32_t color = 12632256; // COLORREF
    std::string texture;
};

enum class Shape {
    Box,
    Cylinder,
    HCylinder,
    Ball,
    Table,
    Sensor,
    Feeder,
    GravityFeeder,
    Conveyor,
    RotaryTable,
    XYTable,
    Robot,
    Machine,
    Welder,
    WeldGun
};

// One object of the scene.
struct SceneObject
{
    lxObjectData record;
    Vec3 position;        // [m] base centre, y up
    double angle = 0;     // [deg] about the vertical
    bool dynamic = false; // a part taken from a feeder: not saved, not listed
    // What a reset restores.
    Vec3 homePosition;
    double homeAngle = 0;
    int32_t homeParts = 0;
    // Peripheral axis values that move the object [mm] or [deg].
    double axis[2] = {0, 0};
    std::string carrier; // name of the object it rides on; empty = none
    Vec3 carrierOffset;  // [m] in the carrier's moving frame
    double carrierAngle = 0;
    // Keys of its section in the cell file that this program does not know
    // (a newer program's, or added by hand), as written: a save writes them
    // back where they stood, after the known key they followed (-1: first).
    struct KeptKey
    {
        int after = -1;
        std::string key, value;
    };
    std::vector<KeptKey> keptKeys;
    // Keys of the section of its settings (a machine's) that the host does
    // not write, as written: a save writes them after the host's, under the
    // name the object has then.
    std::vector<std::pair<std::string, std::string>> keptSettings;

    std::string name() const { return RecordName(record); }
    std::string type() const { return RecordType(record); }
    Shape shape() const;
    bool isRobot() const;
    bool grippable() const;
    // Half extents of the bounding box in the object's frame [m] and the
    // height of its centre above its base.
    Vec3 halfExtents() const;
    // Height [m] above the base of the surface that carries parts (tables,
    // conveyors, rotary and XY tables, boxes); negative = none.
    double supportHeight() const;
    Mat4 transform() const; // object frame to scene

private:
    // The shape is asked for all the time; it depends on the name and type
    // bytes only, so it is kept until they change.
    mutable char m_shapeKey[64] = {};
    mutable Shape m_shape = Shape::Box;
    mutable bool m_shapeKnown = false;
    Shape computeShape() const;
};

class Lx3DSimControl
{
public:
    Lx3DSimControl();
    virtual ~Lx3DSimControl();

    void SetHost(Lx3DSimHost *host) { m_host = host; }
    // Folder of the robot configuration file and of the control's own files.
    void SetProgramFolder(const std::string &folder);

    // --- operations, by dispatch number ---------------------------------
    int16_t LoadScene(const std::string &path);                        // 1
    int16_t ResetModel();                                              // 2
    virtual int16_t BindPanes(const PaneHandle *panes, int16_t count); // 3
    int16_t MouseMessage(PaneHandle pane, int16_t message, int16_t keys, int32_t x,
                         int32_t y);                                 // 4
    void SetMouseModeOfPane(PaneHandle pane, int16_t mode);          // 5
    int16_t ClearMouseMode(PaneHandle pane);                         // 6
    void SetMouseMode(int16_t mode);                                 // 7
    int16_t Scroll(PaneHandle pane, int16_t code, int16_t position); // 8
    int16_t GetLabelMode(PaneHandle pane) const;                     // 9
    int16_t IsEnvelopeShown(int16_t index) const;                    // 10
    int16_t SetLabelMode(PaneHandle pane, int16_t mode);             // 11
    int16_t ShowEnvelope(int16_t index, int16_t on);                 // 12
    int16_t ShowOrigin(int16_t on);                                  // 13
    int16_t IsOriginShown() const;                                   // 14
    int16_t PlaceRobot(const lxObjectData &record, float x, float y, float z,
                       int16_t flag);                 // 15
    int16_t StartPlacing(const lxObjectData &record); // 16
    int16_t TopView(PaneHandle pane);                 // 17
    int16_t GetPlacement(int16_t index, float *x, float *y, float *z,
                         float *angle) const;                                    // 19
    // Doubles, so that a place typed far out keeps its digits [m].
    int16_t SetPlacement(int16_t index, double x, double y, double z, float angle); // 20
    int16_t ReadObject(int16_t index, lxObjectData *record) const;               // 21
    int16_t RenameObject(int16_t index, const std::string &name);                // 22
    int16_t SetCapacity(int16_t index, int16_t capacity);                        // 24
    int16_t ShowObjectName(int16_t index, int16_t on);                           // 27
    int16_t NewObjectIndex() const;                                              // 28
    std::string UniqueName(const std::string &baseName) const;                   // 29
    int16_t SaveScene(const std::string &path);                                  // 30
    // The whole cell file: the scene goes into a new file beside path, then
    // addKeys writes the host's sections into that file, and only when every
    // write succeeded does it replace path; otherwise path is untouched and 0
    // is returned. A symbolic link at path stays: the file it names is
    // replaced; anything else that is not a file is left as it is and the
    // save fails. The main program's [CAMERAPOS] of the cell's own file (of
    // the file being replaced, for a cell without one) is carried over: the
    // cell-setup program never edits it. The save's
    // journal goes into journalFolder (empty: the cell's own folder), where
    // a later start finds what a save killed half way left; a save killed
    // half way that it finds there is finished first (recovered, when
    // given, tells what that left; when it failed, 0 is returned).
    int16_t SaveCell(const std::string &path,
                     const std::function<bool(const std::string &file)> &addKeys,
                     const std::string &journalFolder = {},
                     files::Recovery *recovered = nullptr);
    // Why the last SaveCell failed when errno alone would mislead: what
    // stands at the cell's name in place of a file, or the save journal that
    // could not be written; empty otherwise.
    const std::string &SaveProblem() const { return m_saveProblem; }
    virtual int16_t Repaint(PaneHandle pane);                                    // 31
    // 32: mode 4 opens the cell file, mode 2 only gives the window; returns
    // the text-line window (0 = failure).
    uint32_t OpenCell(int16_t mode, const std::string &path, int16_t flag);
    int16_t GetMouseMode(PaneHandle pane) const;                             // 39
    void SetFloorSize(float x, float y);                                     // 40
    void GetFloorSize(float *x, float *y) const;                             // 42
    int16_t PrepareCameraSave();                                             // 46
    int16_t MoveCamera(const CameraRecord *record);                          // 47
    int16_t ReadCamera(CameraRecord *record) const;                          // 50
    int16_t ShowPath(int16_t robot, int16_t on);                             // 52
    int16_t IsPathShown(int16_t robot) const;                                // 53
    int16_t ClearPath(int16_t robot);                                        // 55
    int16_t FindObject(const std::string &name, lxObjectData *record) const; // 62
    virtual int16_t Print(void *context);                                    // 63
    int16_t SendOptions(int16_t robot, const SendOptionsRecord *record);     // 65
    int16_t WeldingMachine(int16_t *voltageTap, int16_t *wireDiameter, int16_t *wireSpeed,
                           int16_t *shieldingGas, int16_t *fifth, int16_t read); // 66
    int16_t WeldSegment(WeldSegmentRecord *record, int16_t read);                // 67
    void BaseFolder(char *buffer, size_t size) const;                            // 69
    void SetEnvironment(const EnvironmentSurface surfaces[4]);                   // 76

    // --- text lines ------------------------------------------------------
    // Copy-data from the host to the text-line window; 1 when taken.
    int32_t SendCopyData(uint32_t window, uint32_t code, const std::string &text);
    void TextLine(const std::string &line);

    // Advances time-driven devices (output-driven conveyors) [s].
    void Advance(double seconds);
    // The robot where it already stands, as JOINT gives it [1/1000 degree]:
    // the six joints, then axes 7 and 8. Not a move: an object it stands in
    // is no new impact, though a move further in will be.
    void PlaceRobot(const std::array<int32_t, 8> &joints);
    // Whether the robot at these joints (as JOINT gives them) would be deeper
    // in the object it touches than it may be; false while it touches none.
    // Safe on any thread: the driver asks before each step of a move.
    bool GoesDeeper(const std::array<int32_t, 8> &joints) const;

    // --- for the renderer and for tests ----------------------------------
    const std::vector<std::unique_ptr<SceneObject>> &Objects() const { return m_objects; }
    const SceneObject *ObjectByName(const std::string &name) const;
    const SceneObject *ObjectByIndex(int32_t index) const;
    const SceneObject *Robot() const;
    const RobotGeometry &Geometry() const { return m_geometry; }
    const RobotJoints &Joints() const { return m_joints; }
    double PeripheralAxis(int axisNumber) const; // axes 7 and 8
    // Robot base frame in the scene (robot coordinates -> scene).
    Mat4 RobotBase() const;
    RobotFrames RobotFramesInScene() const;
    const SceneObject *HeldObject() const;
    bool GripperClosed() const { return m_gripperClosed; }
    double JawOpening() const { return m_jaw; } // [mm]
    int32_t Mode() const { return m_mode; }
    bool RobotMoving() const { return m_robotMoving; }
    // The value of the last "STARTMOTIONA": the move's speed from the driver's
    // start record, times 1000.
    double MotionDuration() const { return m_motionDuration; }
    uint32_t Outputs() const { return m_outputs; }
    uint32_t Inputs() const { return m_inputs; }
    const std::vector<Vec3> &Path() const { return m_path; }
    bool PathShown() const { return m_pathShown; }
    const EnvironmentSurface &Environment(int i) const { return m_environment[i]; }
    const SceneObject *PlacingObject() const { return m_placing.get(); }
    uint32_t TextLineWindow() const { return m_window; }
    std::string CellPath() const { return m_cellPath; }
    // The object sections of the cell loaded last that the scene left out:
    // without a name, or with the name of an object read before them.
    const std::vector<std::string> &LeftOutSections() const { return m_leftOutSections; }
    // What the cell loaded last holds other than its file says, each said in
    // a few words that name the section and key: a name too long for an
    // object's record and the name the object has instead, a key written
    // twice in an object section (only the first is read). A save writes
    // the cell as it is, so the host says these when the cell opens.
    const std::vector<std::string> &LoadFindings() const { return m_loadFindings; }
    // The name the cell file loaded last gives the object of this name: the
    // long name it was loaded under (see LoadFindings), else the name itself.
    std::string NameInFile(const std::string &name) const;
    const SendOptionsRecord &SendOptionsValues() const { return m_sendOptions; }
    // A sensor whose light barrier is broken by a part it looks for.
    bool SensorDetects(const SceneObject &sensor) const;
    // Name label text of an object for the current label mode.
    std::string LabelText(const SceneObject &o, int16_t mode) const;

    // The window the control's own surface fills: hosts name it as a pane
    // (their active view, their wheel) and mean that surface.
    void SetOwnSurfaceHandle(PaneHandle handle) { m_ownHandle = handle; }
    OrbitCamera &Camera(PaneHandle pane);
    const OrbitCamera &Camera(PaneHandle pane) const;
    void SetPaneSize(PaneHandle pane, int width, int height);
    std::pair<int, int> PaneSize(PaneHandle pane) const;
    const std::vector<PaneHandle> &Panes() const { return m_panes; }
    // Scene ray through a pane pixel.
    void PixelRay(PaneHandle pane, int x, int y, Vec3 &origin, Vec3 &direction) const;
    // The nearest object hit by the ray (none: nullptr); hit point in `at`.
    const SceneObject *Pick(const Vec3 &origin, const Vec3 &direction, Vec3 *at) const;
    // Counts repaint requests, so that a view knows it must redraw.
    uint64_t ChangeCount() const { return m_changes; }
    // Surfaces tested so far for what parts stand on: a load tests each
    // part against the surfaces near it, not against the whole cell.
    uint64_t SupportTests() const { return m_supportTests; }

protected:
    void Touch() { ++m_changes; }

private:
    void journalFailed(const files::SaveGuard &guard, const std::string &target);
    SceneObject *find(const std::string &name);
    SceneObject *findIndex(int32_t index);
    void clearScene();
    bool loadFile(const std::string &path, bool announce);
    void readCellKeys(const ini::Snapshot &cell);
    SceneObject *addObject(const lxObjectData &record, const Vec3 &position, double angle);
    void removeObject(SceneObject *object);
    void emitLine(const std::string &line);
    int32_t notice(uint32_t message, int32_t lParam, const std::string &text = {});
    void setJoints(const RobotJoints &j, const double periph[2]);
    void setJoints(const std::array<int32_t, 8> &values); // [1/1000 degree]
    void applyPeripheralAxes();
    void updateCarried();
    void updateHeld();
    void checkImpact();
    void judgeImpact();
    void publishContact();
    void updateInputs(bool force);
    void gripper(bool close);
    void dropHeld();
    // What a part at each point stands on: the height [m] of the surface (0:
    // the floor) and its object (none: the floor).
    struct Support
    {
        double height = 0;
        const SceneObject *object = nullptr;
    };
    std::vector<Support> supportsBelow(const std::vector<Vec3> &points,
                                       const SceneObject *except) const;
    // The name a part keeps of what it stands on: only surfaces that move
    // parts (conveyors, rotary and XY tables) carry them.
    static std::string CarrierName(const SceneObject *support);
    void sendRobotTo(const Vec3 &point, bool aboveOffset);
    Vec3 floorHit(const Vec3 &origin, const Vec3 &direction) const;
    SceneObject *objectForAxis(int axisNumber, int *slot);
    Mat4 carrierFrame(const SceneObject &carrier) const;
    std::string jointsText() const { return jointsText(m_joints, m_periph); }
    static std::string jointsText(const RobotJoints &joints, const double periph[2]);

    Lx3DSimHost *m_host = nullptr;
    std::string m_programFolder;
    uint32_t m_window = 0;
    std::string m_cellPath;
    std::string m_saveProblem;
    // What the cell loaded last holds that this program does not know: keys
    // of [Scene], keys of the system's sections that the host does not write
    // and whole sections of other names (a newer program's, or added by
    // hand). A save writes them back.
    std::vector<std::pair<std::string, std::string>> m_keptSceneKeys;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
        m_keptSections;
    std::vector<std::string> m_leftOutSections;
    std::vector<std::string> m_loadFindings;
    std::map<std::string, std::string> m_namesInFile; // object name -> name too long for it
    RobotGeometry m_geometry;
    std::vector<std::unique_ptr<SceneObject>> m_objects;
    std::unique_ptr<SceneObject> m_placing;

    // Cell wiring read from the cell file.
    std::map<int, std::string> m_axisObjects;                  // axis k -> object name
    std::map<int, std::pair<std::string, int>> m_inputWiring;  // input k -> object, signal
    std::map<int, std::pair<std::string, int>> m_outputWiring; // output k -> object, signal

    int32_t m_mode = ModeOther;
    RobotJoints m_joints{0, 0, 0, 0, 0, 0};
    double m_periph[2] = {0, 0};
    bool m_gripperClosed = false;
    double m_jaw = 60;    // [mm]
    std::string m_held;   // name of the gripped object
    Mat4 m_heldOffset;    // held object in the tool frame
    double m_heldYaw = 0; // [deg] held object's yaw against the tool's
    bool m_inImpact = false;
    double m_impactDepth = 0; // [m] how deep the arm may be since its first contact
    RobotJoints m_impactJoints{}; // the last pose in contact that was not deeper
    bool m_placingRobot = false;  // joints that are no move (PlaceRobot)
    double m_impactPeriph[2] = {0, 0};
    // What GoesDeeper needs of a robot in contact, copied on the GUI thread.
    struct Contact;
    mutable std::mutex m_contactMutex;
    std::shared_ptr<const Contact> m_contact;
    bool m_robotMoving = false;
    double m_motionDuration = 0;
    uint32_t m_outputs = 0;
    uint32_t m_inputs = 0;
    bool m_inputsSent = false;
    int m_partCounter = 0;

    std::vector<Vec3> m_path;
    bool m_pathShown = false;
    bool m_originShown = false;
    int16_t m_mouseMode = MouseNone;
    int16_t m_labelMode = LabelNone;
    float m_floor[2] = {4.0f, 4.0f};
    EnvironmentSurface m_environment[4];
    SendOptionsRecord m_sendOptions;
    WeldingSettings m_welding;
    WeldSegmentRecord m_weldSegment;

    std::vector<PaneHandle> m_panes;
    PaneHandle m_ownHandle = 0;
    std::map<PaneHandle, OrbitCamera> m_cameras;
    std::map<PaneHandle, std::pair<int, int>> m_paneSizes;

    // Mouse drag state.
    struct Drag
    {
        int16_t buttons = 0;
        int32_t startX = 0, startY = 0, lastX = 0, lastY = 0;
        bool moved = false;
        std::string object;
        Vec3 grabOffset;
    } m_drag;

    uint64_t m_changes = 0;
    mutable uint64_t m_supportTests = 0;
};

} // namespace sim3d
