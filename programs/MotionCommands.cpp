// The motion, gripper and axis commands: homing, the gripper and its jaw,
// joint, linear and circular moves to stored positions, conveyor axes,
// control on and off, zeroing a peripheral axis and the tool offset. A move
// never blocks: the line books a motion wait for each group it moves, starts
// the move and waits; the driver's motion-end notice continues the run.
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramCallbacks.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/TaskManager.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace {

// Carries out the commands that move or switch the robot. A move runs through StartMove, which
// sets the pace of each group, books a motion wait for each and only then starts the driver; any
// wait booked for a move that fails to start is released again. Such a line returns 1 without
// PostContinue, and the motion's end carries the run on. Commands that are finished when the
// driver call returns, such as homing, zeroing an axis or the tool offset, post the continuation
// themselves. Each handler returns 0 to fail its line.
constexpr int16_t kSearchHome = 1;
constexpr int16_t kOpenGripper = 2;
constexpr int16_t kCloseGripper = 3;
constexpr int16_t kGoToPositionFast = 4;
constexpr int16_t kGoToPositionSpeed = 5;
constexpr int16_t kGoToPositionTime = 6;
constexpr int16_t kGoLinearFast = 7;
constexpr int16_t kGoLinearSpeed = 8;
constexpr int16_t kGoLinearTime = 9;
constexpr int16_t kGoLinearSpeedMetric = 98;
constexpr int16_t kGoCircularFast = 10;
constexpr int16_t kGoCircularSpeed = 11;
constexpr int16_t kGoCircularTime = 12;
constexpr int16_t kGoCircularSpeedMetric = 103;
constexpr int16_t kJaw = 16;
constexpr int16_t kSetAxisToZero = 19;
constexpr int16_t kControlOn = 24;
constexpr int16_t kControlOff = 25;
constexpr int16_t kStartConveyor = 26;
constexpr int16_t kStopConveyor = 27;
constexpr int16_t kTool = 102;

constexpr char kGroupA = 'A';
constexpr char kGroupB = 'B';
constexpr char kGripper = 'G';
constexpr uint8_t kAllAxes = '&';
constexpr int32_t kFastSpeed = 100; // [%]
constexpr int16_t kPneumaticGripper = 1;
constexpr size_t kMinusTextLength = 64; // [characters]

// A duration of the program [1/10 s] as the driver takes it [ms]. A value
// beyond 32 bits keeps its sign, so that the driver still refuses a negative
// one instead of a wrapped product reaching it as some other duration.
int32_t TenthsToMilliseconds(int32_t tenths)
{
    // The product is formed in 64 bits before it is compared: 25 tenths give 2500 ms, while
    // 30000000 tenths would give 3000000000 ms and come out as 2147483647.
    const int64_t ms = int64_t(tenths) * 100;
    if (ms > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (ms < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(ms);
}

// What a refused motion wait does besides failing the line: the whole cell
// stops and the user learns why.
class ViewMotionConflict final : public MotionConflictActions
{
public:
    // Keeps a reference to the services, so the object must not outlive them. The window call
    // comes in as a function because it belongs to the view, which this class does not know.
    ViewMotionConflict(ProgramServices &services, std::function<void()> bringForward)
        : m_services(services)
        , m_bringForward(std::move(bringForward))
    {}
    void StopAllMotion() override { m_services.Driver().Stop(kAllAxes, false); }
    void StopAllPrograms() override { m_services.Host().stopAllPrograms(); }
    void ForwardError(const std::string &text, int16_t runMode, int code) override
    {
        m_services.Host().forwardErrorToCellManager(text, runMode, code);
    }
    void BringMainWindowForward() override { m_bringForward(); }
    void ShowErrorBox(const std::string &text) override
    {
        AppMessageBox(text, m_services.Settings().GetApplicationName(), BoxIcon::Stop);
    }

private:
    ProgramServices &m_services;
    std::function<void()> m_bringForward;
};

} // namespace

// The gripper and control pairs are reduced to a 1 or 0 here. The move and conveyor handlers get
// the whole line instead and read its code again, for the pace or to tell start from stop.
int CProgramView::ExecuteMotion(ProgramLine &line)
{
    switch (line.code) {
    case kSearchHome:
        return SearchHome(line);
    case kOpenGripper:
    case kCloseGripper:
        return OperateGripperLine(line, line.code == kOpenGripper ? 1 : 0);
    case kGoToPositionFast:
    case kGoToPositionSpeed:
    case kGoToPositionTime:
        return GoToPosition(line);
    case kGoLinearFast:
    case kGoLinearSpeed:
    case kGoLinearTime:
    case kGoLinearSpeedMetric:
        return GoLinearToPosition(line);
    case kGoCircularFast:
    case kGoCircularSpeed:
    case kGoCircularTime:
    case kGoCircularSpeedMetric:
        return GoCircularToPosition(line);
    case kJaw:
        return Jaw(line);
    case kSetAxisToZero:
        return SetAxisToZero(line);
    case kControlOn:
    case kControlOff:
        return ControlLine(line, line.code == kControlOn ? 1 : 0);
    case kStartConveyor:
    case kStopConveyor:
        return ConveyorLine(line);
    case kTool:
        return ToolLine(line);
    default:
        break;
    }
    return 0;
}

// --- Motion waits ------------------------------------------------------------

int CProgramView::BookMotionWait(char key)
{
    // A refused booking has already been reported and has stopped the cell when 0 comes back, so
    // callers only give up their line. The key is a group letter, the gripper's letter or, for a
    // conveyor, the axis index.
    ViewMotionConflict actions(m_services, [this] { BringMainWindowForward(); });
    INIFileService &settings = m_services.Settings();
    return BookMotionWaitOrReport(m_services.TaskManager(), this, key, actions,
                                  [&settings](const char *section, const char *name) {
                                      return settings.GetText(section, name);
                                  });
}

// Books the key for no view, which clears the entry. It is needed on each path where a motion
// fails to start after its wait was booked; otherwise the entry would stay behind for a motion
// that never ran.
void CProgramView::ReleaseMotionWait(char key)
{
    m_services.TaskManager().BookMotionWait(nullptr, key, -1);
}

// Only a duration is converted, from tenths of a second to milliseconds; the linear speed and the
// percentage go to the driver as evaluated. The result is the driver's, and 0 means the pace was
// refused.
int CProgramView::SetMovePace(char group, const MovePace &pace)
{
    ProgramDriver &driver = m_services.Driver();
    switch (pace.kind) {
    case MovePace::Duration:
        return driver.Time(uint8_t(group), TenthsToMilliseconds(pace.value));
    case MovePace::Linear:
        return driver.SpeedLin(uint8_t(group), pace.value);
    case MovePace::Percent:
        break;
    }
    return driver.Speed(uint8_t(group), pace.value);
}

// The groups are read letter by letter, so AB stands for A and B. The waits are booked before the
// move starts, so that an end notice finds them however early it comes. On success the caller
// returns 1 and must not post a continuation.
int CProgramView::StartMove(const std::string &groups, const MovePace &pace,
                            const std::function<int()> &move)
{
    // A pace the driver refuses would leave the previous one in force, maybe
    // full speed: the line fails instead (the driver has said why).
    for (char group : groups)
        if (!SetMovePace(group, pace))
            return 0;
    // Records the waits taken so far, so that a failure gives back just these. If A is booked and
    // B is refused, A is released and B, which this line does not own, is left alone.
    std::string booked;
    for (char group : groups) {
        if (!BookMotionWait(group)) {
            for (char key : booked)
                ReleaseMotionWait(key);
            return 0;
        }
        booked += group;
    }
    // Without a move under way nothing would end the booked waits, so they all go back before the
    // line fails.
    if (!move()) {
        for (char key : booked)
            ReleaseMotionWait(key);
        return 0;
    }
    return 1;
}

// The code decides the kind of pace, and the parameter index says where its value stands: 1 for
// joint and linear moves, 2 for circular ones, whose parameter 1 is the via point. The fast forms
// read no parameter and take 100 percent.
int CProgramView::EvaluateMovePace(const ProgramLine &line, int parameter, MovePace *pace)
{
    switch (line.code) {
    case kGoToPositionFast:
    case kGoLinearFast:
    case kGoCircularFast:
        *pace = {MovePace::Percent, kFastSpeed};
        return 1;
    case kGoToPositionTime:
    case kGoLinearTime:
    case kGoCircularTime:
        pace->kind = MovePace::Duration;
        break;
    case kGoLinearSpeedMetric:
    case kGoCircularSpeedMetric:
        pace->kind = MovePace::Linear;
        break;
    // The plain speed forms, codes 5, 8 and 11, arrive here.
    default:
        pace->kind = MovePace::Percent;
        break;
    }
    return EvaluateParameter(line.Parameter(parameter), &pace->value, true);
}

// --- Homing and gripper --------------------------------------------------------

int CProgramView::SearchHome(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    ProgramDriver &driver = m_services.Driver();
    driver.WaitVTLKCommunication();
    m_services.Host().setHomingKind(0);
    // Homing runs to its end inside the call; no motion wait follows it.
    if (!driver.Home(kAllAxes, HomingCallback))
        return 0;
    PostContinue();
    return 1;
}

// The gripper waits under its own key, so its wait is separate from those of groups A and B. No
// continuation is posted; the line stays pending until the gripper's motion ends.
int CProgramView::OperateGripperLine(const ProgramLine &line, int open)
{
    ShowCommandInStatus(line);
    if (!BookMotionWait(kGripper))
        return 0;
    if (!m_services.Host().operateGripper(open)) {
        ReleaseMotionWait(kGripper);
        return 0;
    }
    return 1;
}

int CProgramView::Jaw(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t opening = 0; // [mm]
    if (!EvaluateParameter(line.Parameter(0), &opening, true))
        return 0;
    ConfigData config;
    if (!m_services.Driver().GetConfig(config))
        return 0;
    if (config.gripperType == kPneumaticGripper) {
        ShowErrorBox(Text("ApplicationStrings", "IllegCmd"), true);
        return 0;
    }
    // Both ends are allowed: 0 and the configured range itself pass. The check stands before the
    // cast to 16 bits and before the booking, so a refused opening leaves no wait behind.
    if (opening < 0 || opening > config.rangeMM) {
        ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", "InvalidJaw"),
                                        {std::to_string(opening), int32_t(config.rangeMM)}),
                     true);
        return 0;
    }
    if (!BookMotionWait(kGripper))
        return 0;
    if (!m_services.Driver().JawMetric(int16_t(opening))) {
        ReleaseMotionWait(kGripper);
        return 0;
    }
    // Recorded only after the driver has taken the order, so a refused jaw move leaves the host's
    // gripper state as it was.
    m_services.Host().setGripperState(int16_t(opening));
    return 1;
}

// --- Moves -------------------------------------------------------------------

int CProgramView::GoToPosition(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t n = 0;
    if (!EvaluatePositionNumber(line.Parameter(0), &n))
        return 0;
    ProgramDriver &driver = m_services.Driver();
    // The same number is looked up in two vectors, one for group A and one for group B. Where the
    // point exists decides which groups move.
    const std::string &vectorA = VectorName(0);
    const std::string &vectorB = VectorName(1);
    const bool inA = driver.IsPointExist(vectorA.c_str(), int16_t(n)) != 0;
    const bool inB = driver.IsPointExist(vectorB.c_str(), int16_t(n)) != 0;
    // The mismatch stops the line only if the point exists for group B; a point of group A alone
    // is not held up by it.
    if (inB && m_services.Host().isVirtualCellMismatch()) {
        BringMainWindowForward();
        AppMessageBox(Text("ApplicationErrors", "VirtualCellConfigMismatch"),
                      m_services.Settings().GetApplicationName(), BoxIcon::Warning);
        return 0;
    }
    if (!inA && !inB) {
        ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", "InvalPosNum1"), {n}), false);
        return 0;
    }
    MovePace pace;
    if (!EvaluateMovePace(line, 1, &pace))
        return 0;
    const int16_t point = int16_t(n);
    // Both groups go into one driver call and share the pace. The lambda borrows the locals by
    // reference, which works because StartMove runs it before it returns.
    if (inA && inB)
        return StartMove("AB", pace, [&] {
            return driver.MoveJoint(vectorA.c_str(), point, vectorB.c_str(), point);
        });
    // A single group fills the first vector and point whichever group it is, and the second pair
    // stays empty. The letter given to StartMove must match that vector, or the wait would be
    // booked for a group that does not move.
    const std::string &vector = inA ? vectorA : vectorB;
    return StartMove(inA ? "A" : "B", pace,
                     [&] { return driver.MoveJoint(vector.c_str(), point, nullptr, 0); });
}

// Group A has to know the point. Group B comes along when it knows the point too, except at a
// metric speed, where A moves alone and only A gets a wait.
int CProgramView::GoLinearToPosition(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t n = 0;
    if (!EvaluatePositionNumber(line.Parameter(0), &n))
        return 0;
    ProgramDriver &driver = m_services.Driver();
    const std::string &vectorA = VectorName(0);
    const std::string &vectorB = VectorName(1);
    const bool inA = driver.IsPointExist(vectorA.c_str(), int16_t(n)) != 0;
    bool inB = driver.IsPointExist(vectorB.c_str(), int16_t(n)) != 0;
    if (!inA && !inB) {
        ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", "InvalPosNum1"), {n}), false);
        return 0;
    }
    if (!inA) {
        // Peripheral axes alone have no straight line to follow.
        ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", "CannotExecMot"), {n}), false);
        return 0;
    }
    MovePace pace;
    if (!EvaluateMovePace(line, 1, &pace))
        return 0;
    // A speed in mm/s means nothing to the peripheral axes.
    if (pace.kind == MovePace::Linear)
        inB = false;
    const int16_t point = int16_t(n);
    if (inB)
        return StartMove("AB", pace, [&] {
            return driver.MoveLinear(vectorA.c_str(), point, vectorB.c_str(), point);
        });
    return StartMove("A", pace,
                     [&] { return driver.MoveLinear(vectorA.c_str(), point, nullptr, 0); });
}

// The line gives the target first, then the via point, then the pace. Both numbers are
// range-checked before the driver is asked about either point.
int CProgramView::GoCircularToPosition(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t target = 0;
    int32_t via = 0;
    if (!EvaluatePositionNumber(line.Parameter(0), &target))
        return 0;
    // An empty via would read as position 0, a number the user never gave.
    if (line.Parameter(1).find_first_not_of(' ') == std::string::npos) {
        ShowErrorBox(Text("ApplicationStrings", "UndefVia"), false);
        return 0;
    }
    if (!EvaluatePositionNumber(line.Parameter(1), &via))
        return 0;
    ProgramDriver &driver = m_services.Driver();
    const std::string &vectorA = VectorName(0);
    const std::string &vectorB = VectorName(1);
    // Both points must exist for group A, which follows the arc. The first one missing is named in
    // the message.
    for (const int32_t n : {target, via}) {
        if (!driver.IsPointExist(vectorA.c_str(), int16_t(n))) {
            ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", "InvalPosNum1"), {n}),
                         false);
            return 0;
        }
    }
    MovePace pace;
    if (!EvaluateMovePace(line, 2, &pace))
        return 0;
    // Only the fast and the timed forms take the peripheral axes along.
    const bool withB = (line.code == kGoCircularFast || line.code == kGoCircularTime)
                       && driver.IsPointExist(vectorB.c_str(), int16_t(target)) != 0;
    const int16_t t = int16_t(target);
    const int16_t v = int16_t(via);
    if (withB)
        return StartMove("AB", pace, [&] {
            // The driver takes the via point before the target, the reverse of the order in the
            // line. Group B receives the target alone, which is why only the target was looked up
            // in its vector.
            return driver.MoveCircularVect(vectorA.c_str(), v, t, vectorB.c_str(), t);
        });
    return StartMove("A", pace,
                     [&] { return driver.MoveCircularVect(vectorA.c_str(), v, t, nullptr, 0); });
}

// --- Peripheral axes -----------------------------------------------------------

int CProgramView::EvaluatePeripheralAxis(const ProgramLine &line, const ConfigData &config,
                                         int32_t *axis)
{
    // Checks that the first parameter names a peripheral axis and leaves its number, counted from
    // 1, in axis. After a 0 the number must not be used.
    if (!EvaluateParameter(line.Parameter(0), axis, true))
        return 0;
    int16_t first = 0;
    if (!ConfigData::GetAxisLayout(m_services.Settings().GetSystemType(), config.gripperType,
                                   nullptr, nullptr, &first))
        // A robot type without a known layout: the peripheral axes follow
        // the arm and gripper axes the configuration counts.
        first = int16_t(config.robotAxes + 1);
    // With first = 7 and two group B axes, last is 8 and axes 7 and 8 pass. With three, last is 9,
    // yet axis 9 is refused by the limit of eight. Without group B axes last falls below first and
    // no number passes.
    const int32_t last = first + config.groupBAxes - 1;
    // The driver addresses at most eight axes (index 0 to 7).
    if (*axis >= first && *axis <= last && *axis <= 8)
        return 1;
    ShowErrorBox(
        FormatLanguageText(Text("ApplicationStrings", "ImpropAx"), {*axis, int32_t(first), last}),
        true);
    return 0;
}

// The axis counts from 1 in the program and at the 3D cell but from 0 at the driver: axis 7 goes
// to SetHome as 6 and to the cell as 7.
int CProgramView::SetAxisToZero(const ProgramLine &line)
{
    ConfigData config;
    if (!m_services.Driver().GetConfig(config))
        return 0;
    ShowCommandInStatus(line);
    int32_t axis = 0;
    if (!EvaluatePeripheralAxis(line, config, &axis))
        return 0;
    // The 3D cell follows only a zero the driver took.
    if (!m_services.Driver().SetHome(uint8_t(axis - 1)))
        return 0;
    m_services.Host().cellSetAxisToZero(axis);
    PostContinue();
    return 1;
}

// Start and stop end differently. A started conveyor keeps running, so the line posts its
// continuation at once; a stop books a wait and stays pending until the axis has come to rest.
int CProgramView::ConveyorLine(const ProgramLine &line)
{
    ConfigData config;
    ProgramDriver &driver = m_services.Driver();
    if (!driver.GetConfig(config))
        return 0;
    ShowCommandInStatus(line);
    int32_t axis = 0;
    if (!EvaluatePeripheralAxis(line, config, &axis))
        return 0;
    // The index also serves as the key of the motion wait. It is at most 7, far below the letter
    // codes of A, B and G, so it cannot collide with a group's key.
    const uint8_t index = uint8_t(axis - 1);
    if (line.code == kStopConveyor) {
        if (!BookMotionWait(char(index)))
            return 0;
        // A refused stop leaves the conveyor running: waiting for its end
        // would hang the program.
        if (!driver.Velocity(index, 0)) {
            ReleaseMotionWait(char(index));
            return 0;
        }
        return 1;
    }
    int32_t speed = 0; // [%]
    if (!EvaluateParameter(line.Parameter(1), &speed, true))
        return 0;
    // The sign is not part of the number: -40 is refused here, and so is 0, since standing still
    // is the stop command's work.
    if (speed < 1 || speed > 100) {
        ShowErrorBox(Text("ApplicationStrings", "ImpropSpeed10"), true);
        return 0;
    }
    // The third parameter gives the direction. If it matches the language's word for minus, 40
    // becomes -40; any other text leaves the speed positive.
    if (line.Parameter(2) == Text("ApplicationStrings", "Minus").substr(0, kMinusTextLength))
        speed = -speed;
    if (!driver.Velocity(index, int16_t(speed)))
        return 0;
    PostContinue();
    return 1;
}

// --- Control and tool ----------------------------------------------------------

int CProgramView::ControlLine(const ProgramLine &line, int on)
{
    ShowCommandInStatus(line);
    std::string error;
    // The outside devices are told before the robot's own servos. A refusal is kept in outsideOk
    // instead of ending the line at once, because on and off treat it differently.
    const bool outsideOk = m_services.Host().sendOutsideControlState(on, error);
    // Switching on stops at the first refusal. Switching off is a safety
    // command: the robot's own servos go off even when an outside device
    // refused.
    if (!outsideOk && on) {
        ShowErrorBox(error, false);
        return 0;
    }
    ProgramDriver &driver = m_services.Driver();
    const int switched = driver.Control(kAllAxes, on);
    driver.WaitVTLKCommunication();
    // Reached with a refusal only when switching off. The order to the servos has gone out by now,
    // but the line still fails, so that the program does not run on as if everything were off.
    if (!outsideOk) {
        ShowErrorBox(error, false);
        return 0;
    }
    if (!switched)
        return 0;
    PostContinue();
    return 1;
}

// The evaluation stops at the first parameter that fails, so the driver gets either all three
// values or no call at all. The positions are refreshed only after the driver has taken the new
// offset.
int CProgramView::ToolLine(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t length = 0;
    int32_t offset = 0;
    int32_t angle = 0;
    if (!EvaluateParameter(line.Parameter(0), &length, true)
        || !EvaluateParameter(line.Parameter(1), &offset, true)
        || !EvaluateParameter(line.Parameter(2), &angle, true))
        return 0;
    if (!m_services.Driver().SetToolOffset(length, offset, angle)) {
        ShowErrorBox("Tool Offset improper arguments!", false);
        return 0;
    }
    // The stored points' Cartesian values depend on the tool.
    RefreshPositionsAfterChange();
    PostContinue();
    return 1;
}
