#pragma once
// Numbers and small records of the 3D simulation control: dispatch numbers of
// its operations, the window messages it sends to its host, the copy-data code
// of its text lines, mouse and label modes, and the fixed-width records that
// hosts hand to it by address.
#include <cstdint>

namespace sim3d {

// Dispatch numbers of the control's operations. The wrapper keeps one method
// per number; hosts that log or route calls by number use these.
enum Dispid : int16_t {
    DispLoadScene = 1, // path; empty = new scene
    DispResetModel = 2,
    DispBindPanes = 3,
    DispMouseMessage = 4,
    DispSetMouseModePane = 5,
    DispClearMouseMode = 6,
    DispSetMouseMode = 7,
    DispScroll = 8,
    DispGetLabelMode = 9,
    DispIsEnvelopeShown = 10,
    DispSetLabelMode = 11,
    DispShowEnvelope = 12,
    DispShowOrigin = 13,
    DispIsOriginShown = 14,
    DispPlaceRobot = 15,
    DispStartPlacing = 16,
    DispTopView = 17,
    DispGetPlacement = 19,
    DispSetPlacement = 20,
    DispReadObject = 21,
    DispRenameObject = 22,
    DispSetCapacity = 24,
    DispShowObjectName = 27,
    DispNewObjectIndex = 28,
    DispUniqueName = 29,
    DispSaveScene = 30,
    DispRepaint = 31,
    DispOpenCell = 32,
    DispGetMouseMode = 39,
    DispSetFloorSize = 40,
    DispGetFloorSize = 42,
    DispPrepareCameraSave = 46,
    DispMoveCamera = 47,
    DispReadCamera = 50,
    DispShowPath = 52,
    DispIsPathShown = 53,
    DispClearPath = 55,
    DispFindObject = 62,
    DispPrint = 63,
    DispSendOptions = 65,
    DispWeldingSettings = 66,
    DispWeldSegment = 67,
    DispBaseFolder = 69,
    DispSetEnvironment = 76,
};

// Copy-data code of a text line from the host to the control.
constexpr uint32_t kCopyDataTextLine = 32868; // 0x8064

// Window messages that the control sends to its hosting view.
constexpr uint32_t kWmApp = 0x8000;
constexpr uint32_t kNoticeObjectPlaced = kWmApp;      // lParam low word: object index
constexpr uint32_t kNoticeObjectRemoved = kWmApp + 1; // the removed object's name
constexpr uint32_t kNoticeObjectClicked = kWmApp + 3; // lParam low word: index, -1 weld segment
constexpr uint32_t kNoticeSceneChanged = kWmApp + 4;

// Mouse messages a pane forwards (dispid 4).
constexpr int16_t kMouseMove = 512;
constexpr int16_t kLeftDown = 513;
constexpr int16_t kLeftUp = 514;
constexpr int16_t kLeftDoubleClick = 515;
constexpr int16_t kRightDown = 516;
constexpr int16_t kRightUp = 517;
constexpr int16_t kRightDoubleClick = 518;

// Key flags of a mouse message.
constexpr int16_t kKeyLeftButton = 0x0001;
constexpr int16_t kKeyRightButton = 0x0002;
constexpr int16_t kKeyShift = 0x0004;
constexpr int16_t kKeyControl = 0x0008;
constexpr int16_t kKeyMiddleButton = 0x0010;

// Scroll codes of dispid 8: the wheel turned forward or backward.
constexpr int16_t kScrollForward = 2;
constexpr int16_t kScrollBackward = 3;

enum MouseMode : int16_t {
    MouseNone = 0,
    MouseDeleteObject = 3,
    MouseRedirectCamera = 4,
    MouseFollowMe = 5,
    MouseSendToPoint = 6,
    MouseSendToObject = 7,
    MouseSendAbovePoint = 8,
    MouseDragObject = 9,
    MouseDragImage = 10,
};

enum LabelMode : int16_t {
    LabelNone = 0,
    LabelNames = 3,
    LabelPositions = 4,
    LabelRobotPositions = 8,
    LabelFeederParts = 9,
    LabelIndexes = 10,
};

// Controller mode of the "INIT" line.
enum ControllerMode : int32_t {
    ModeOther = 0,
    ModeOnLine = 1,
    ModeSimulation = 2,
};

#pragma pack(push, 1)

// Camera record: the caller sets `reserved` to 0; the six values are the
// control's own: target x, y, z [m], distance [m], azimuth, elevation [deg].
struct CameraRecord
{
    int32_t reserved = 0;
    float values[6] = {0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(CameraRecord) == 28);

// Options of the Send Robot commands.
struct SendOptionsRecord
{
    int32_t pitchCurrent = 0;  // 1: keep the current pitch
    int32_t rollCurrent = 0;   // 1: keep the current roll
    int32_t pitch = -90;       // [deg]
    int32_t roll = 0;          // [deg]
    int32_t zOffset = 20;      // [mm]
    int32_t aboveOffset = 100; // [mm]
};
static_assert(sizeof(SendOptionsRecord) == 24);

// One weld segment: [0] unused, [1] segment number, [2] weld status,
// [3] shielding gas, [4] wire speed, [5] wire diameter, [6] voltage switch,
// [7] gun speed, [8] unused.
struct WeldSegmentRecord
{
    int32_t values[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(WeldSegmentRecord) == 36);

#pragma pack(pop)

// Welding machine settings of dispid 66.
struct WeldingSettings
{
    int16_t voltageTap = 0;   // 0 to 4
    int16_t wireDiameter = 0; // 0 to 2
    int16_t wireSpeed = 0;
    int16_t shieldingGas = 0; // 0 to 3
    int16_t fifth = 0;        // carried unchanged
};

} // namespace sim3d
