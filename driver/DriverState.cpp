/*
 * Turns a numeric error code into a safety action, a stored record, a trace line and a notice to
 * the pendant or the host. ReportError drives this: it looks the code up in a constant table, runs
 * the entry's action, fills the shared record under the error mutex, then works from a private
 * copy once the lock is released. Callback slots are atomics, so registering and calling them
 * needs no lock. The one state object is reached through STATE() and is built on first use.
 */
#include "driver/DriverState.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/TraceLog.h"
#include "motion/MotionErrors.h"

#include <cstring>

namespace driver {
namespace {

// What ReportError does to the machine before it records an error. StopOnLine stops only while
// IsOnLineOk() holds; Cancel calls UsbCancelAll instead of Stop; ForgetHomed moves nothing and
// only clears homedMask.
enum class Action { None, Stop, StopOnLine, Cancel, ForgetHomed };

// One row of the error table. Its action and clearAxis take effect only when the caller gave no
// text of its own.
struct ErrorEntry
{
    uint32_t code;
    const char *text;
    Action action;
    // True drops the caller's axis number from the record, for errors where naming one axis would
    // tell the user nothing.
    bool clearAxis;
};

// Shared by four codes, so the user reads the same sentence while the record still carries the
// distinct code.
const char kCartesianWorkspace[] = "Position is not in the Cartesian workspace";

// A code without a row is still reported, but with an empty text, no safety action and its axis
// kept. A new code that must stop the robot therefore needs a row here.
const ErrorEntry kErrors[] = {
    {errors::kNoCircularPath, "Cannot execute movement along a circular path", Action::Stop, true},
    {errors::kKinematicsConfiguration, "Kinematics: invalid configuration parameters", Action::Stop,
     true},
    {errors::kControllerNotResponding, "Controller is not responding", Action::ForgetHomed, true},
    {errors::kNotRemoteMode, "Teach Pendant is not in REMOTE mode!", Action::None, false},
    {errors::kNoControllerResponse,
     "No response from ZR700 controller. Check Tavmoren configuration, communication "
     "cabel, ZR700 controller settings.",
     Action::None, false},
    {errors::kControllerAlarm, "Alarm from ZR700 controller!", Action::None, false},
    {errors::kImpact, "Position error during the motion is too great or impact has occurred",
     Action::None, false},
    {errors::kThermalOverload, "Thermic overload !", Action::None, false},
    {errors::kEmergencyOn, "Emergency is on", Action::Cancel, true},
    {errors::kEmergencyOff, "Emergency is off", Action::Cancel, true},
    {errors::kFileNotFound, "File path is not found.", Action::None, false},
    {errors::kInvalidParameter, "Invalid parameter", Action::None, false},
    {errors::kHomingTimeout, "Time of homing elapsed", Action::Cancel, false},
    {errors::kHomingAborted, "Homing aborted by user", Action::Cancel, false},
    {errors::kInvalidAcceleration, "Invalid acceleration parameter", Action::Stop, true},
    {errors::kInvalidJerk, "Invalid parameter for increase of acceleration", Action::Stop, true},
    {errors::kInvalidVelocity, "Invalid velocity", Action::Stop, true},
    {errors::kInvalidMoveDuration, "Invalid movement duration", Action::Stop, true},
    {errors::kInitialization, "Initialization error", Action::None, true},
    {errors::kMotionBufferEmpty, "Motion buffer is empty", Action::None, false},
    {errors::kGripperOutputAssigned, "Error of using digital output assigned to pneumatic gripper",
     Action::None, false},
    {errors::kWarningLightOutputAssigned, "Error of using digital output assigned to warning light",
     Action::None, false},
    {errors::kInvalidTargetPosition, "The robot tried to move to the invalid position.",
     Action::None, false},
    {errors::kControlOff, "Control is Off", Action::Cancel, false},
    {errors::kOutsideEncoderWorkspace, "Position is not in the Encoders workspace",
     Action::StopOnLine, false},
    {errors::kOutsideJointWorkspace, "Position is not in the Joint workspace", Action::StopOnLine,
     false},
    {errors::kOutsideCartesianWorkspace, kCartesianWorkspace, Action::StopOnLine, true},
    {errors::kOutsideCartesianWorkspace1, kCartesianWorkspace, Action::StopOnLine, true},
    {errors::kPoseOutOfReach, kCartesianWorkspace, Action::StopOnLine, true},
    {errors::kNoInverseSolution, kCartesianWorkspace, Action::StopOnLine, true},
    {errors::kInvalidTimeDuration, "Invalid time duration for motion", Action::Stop, true},
    {errors::kInvalidAxisType, "Invalid axis type", Action::Stop, false},
    {errors::kMotionInProgress, "Motion in progress", Action::Stop, false},
    // A path refused for one axis keeps it: the user is told which.
    {errors::kArmAngleAtAxis3, "Robot cannot execute movement due to angle of robot arm at axis 3",
     Action::Stop, false},
    {errors::kExcessiveSpeed, "Excessive speed required", Action::Stop, false},
    {errors::kExcessiveAcceleration, "Excessive acceleration required", Action::Stop, true},
    {errors::kRelativeChainTooLong, "Relative chain loops or exceeds 255 positions", Action::None,
     false},
    {errors::kInvalidGroup, "Invalid axes group", Action::Stop, true},
    {errors::kUndefinedPosition, "Undefined position", Action::None, false},
    {errors::kOutsidePeripheralWorkspace, "Position is not in the peripheral workspace",
     Action::Stop, false},
    {errors::kRobotNotHomed, "Robot has not been homed", Action::None, true},
    {errors::kPeripheralsNotHomed, "Peripheral device has not been homed", Action::None, false},
    {errors::kRobotPositionUndefined, "The robot position is undefined", Action::Stop, false},
    {errors::kPeripheralPositionUndefined, "The peripherals position is undefined", Action::Stop,
     false},
    // The literal "/n" is the text the host and its users know.
    {errors::kCharacterTemplateLibrary,
     "Error in character template library./nContact your product dealer.", Action::None, false},
    {errors::kPendantTeachMode, "TP  in teach mode", Action::None, true},
    {errors::kPendantAutoMode, "TP  in auto mode", Action::None, true},
    {errors::kPeripheralConfiguration,
     "Peripherals positions are not suitable for peripherals configuration", Action::None, false},
    {errors::kNoLinearMoveForPeripherals, "Linear movement cannot be executed for peripherals.",
     Action::None, false},
    {errors::kNoCircularMoveForPeripherals, "Circular movement cannot be executed for peripherals.",
     Action::None, false},
    // Every other code the driver raises has a text too: a report never
    // reaches the user as a bare number.
    {errors::kInvalidSimulationMode, "Invalid simulation mode", Action::None, false},
    {errors::kInvalidStatus, "Invalid motion status", Action::None, false},
    {errors::kInvalidCoupling, "Invalid gearing code of the axes", Action::None, false},
    {errors::kAxisOutOfRange, "Axis number is out of range", Action::None, false},
    {errors::kControllerError, "Error from ZR700 controller", Action::None, false},
    {errors::kCollision, "Collision in the simulated cell", Action::None, false},
    {errors::kHomeSwitchNotFound, "Home switch not found", Action::None, false},
    {errors::kIndexPulseNotFound, "Index pulse not found", Action::None, false},
    {errors::kInvalidManualCode, "Invalid axis or direction for manual motion", Action::None,
     false},
    {errors::kInvalidSpeedFraction, "Invalid speed fraction", Action::None, false},
    {errors::kInvalidMoveKind, "Invalid kind of movement", Action::None, false},
    {errors::kPointNotPlannable, "The position cannot be used for this movement", Action::None,
     false},
    {errors::kNoMoveForGroupC, "No movement for this axes group", Action::None, false},
    {errors::kConversionFailure, "The velocity cannot be converted to encoder counts",
     Action::None, false},
    {errors::kInvalidFraction, "Invalid fraction", Action::None, false},
    {errors::kOutsideIndependentLimits, "Position is outside the limits of the independent axis",
     Action::None, false},
    {errors::kPathNearBase, "The straight line passes too near the robot base", Action::None,
     false},
};

// Linear search in which the first matching row wins. The pointer leads into the constant table,
// so it stays valid for the whole run; a null result means the code has no row.
const ErrorEntry *FindError(uint32_t code)
{
    for (const auto &entry : kErrors) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

// Codes that still reach the host while the pendant shows the errors.
bool PassesPendant(uint32_t code)
{
    switch (code) {
    case errors::kControllerNotResponding:
    case errors::kEmergencyOn:
    case errors::kEmergencyOff:
    case errors::kHomingTimeout:
    case errors::kHomingAborted:
    case errors::kPendantTeachMode:
        return true;
    // A code added elsewhere lands here, so it stays on the pendant while that is active unless it
    // is listed above.
    default:
        return false;
    }
}

// The text must not be null. The field always ends up terminated: a text of 400 characters is cut
// to 383, leaving the last byte zero.
void CopyText(char (&field)[384], const char *text)
{
    const size_t n = std::min(std::strlen(text), sizeof(field) - 1);
    std::memcpy(field, text, n);
    // The record is reused from report to report, so the rest of the field is cleared; otherwise
    // the tail of a longer earlier text would stay behind the new one.
    std::memset(field + n, 0, sizeof(field) - n);
}

} // namespace

// A pure lookup that runs no safety action and records nothing. The caller must not free the
// returned text.
const char *BuiltInErrorText(uint32_t code)
{
    const ErrorEntry *entry = FindError(code);
    return entry ? entry->text : nullptr;
}

DriverState &STATE()
{
    // A function-local static is initialised once even when two threads make the first call
    // together.
    static DriverState state;
    return state;
}

DriverState::DriverState()
{
    // The slots have no initialiser in the class, and Call relies on null to mean that nobody is
    // registered.
    for (auto &slot : m_callbacks)
        slot.store(nullptr);
    // Code -1 with axis 255 is what LastError returns until the first report.
    m_error.code = -1;
    m_error.axis = 255;
}

// The slot indexes the table unchecked, so it must be below Count. Passing null unregisters the
// callback.
void DriverState::SetCallback(CallbackSlot slot, DriverCallback callback)
{
    m_callbacks[int(slot)].store(callback);
}

DriverCallback DriverState::GetCallback(CallbackSlot slot) const
{
    return m_callbacks[int(slot)].load();
}

void DriverState::Call(CallbackSlot slot, void *record) const
{
    // The slot is loaded once into a local, so another thread clearing it between the test and the
    // call cannot cause a call through null. The callback runs on the calling thread and gets the
    // caller's own record.
    if (DriverCallback callback = GetCallback(slot))
        callback(record);
}

ErrorRecord DriverState::LastError() const
{
    // The copy is made before the lock is released, so the caller never sees a half-filled record.
    std::lock_guard lock(m_errorMutex);
    return m_error;
}

int DriverState::HomeFromPendant(int choice)
{
    // Any choice other than 0 starts nothing.
    if (choice != 0)
        return 0;
    if (homingActive == 1)
        return 1;
    const uint8_t group = CONFIG().HasConnectedPeripheralAxis() ? '&' : 'A';
    return Home(group, GetCallback(CallbackSlot::Homing));
}

void DriverState::ReportError(uint32_t code, uint8_t axis, const char *text, int32_t value,
                              int32_t value2)
{
    // Null and an empty string both count as no text. With a text of its own the entry stays null,
    // so a caller's wording also switches off the table's action and axis clearing.
    const bool ownText = text && *text;
    const ErrorEntry *entry = ownText ? nullptr : FindError(code);
    // The safety action runs before the record is filled and outside the
    // lock, since a stop may itself report.
    if (entry) {
        switch (entry->action) {
        case Action::Stop:
            // If this stop reports an error itself, that inner report is recorded first and the
            // outer one then overwrites it as the last error.
            Stop('&', false);
            break;
        case Action::StopOnLine:
            if (IsOnLineOk())
                Stop('&', false);
            break;
        case Action::Cancel:
            bridge::UsbCancelAll();
            break;
        case Action::ForgetHomed:
            homedMask = 0;
            break;
        case Action::None:
            break;
        }
    }

    ErrorRecord record;
    {
        // Held for the whole fill and the copy, but released before the trace and the callback.
        // The mutex is not recursive, so a host callback that asks for LastError would otherwise
        // deadlock.
        std::lock_guard lock(m_errorMutex);
        m_error.code = int32_t(code);
        m_error.axis = axis;
        m_error.value = value;
        m_error.value2 = value2;
        if (ownText) {
            CopyText(m_error.text, text);
        } else if (entry) {
            CopyText(m_error.text, entry->text);
            if (entry->clearAxis)
                m_error.axis = 0;
        } else {
            // No text of its own: an empty text, never the previous report's.
            CopyText(m_error.text, "");
        }
        record = m_error;
    }

    // A homing timeout on axis 2 is traced with "Axis 2", while an invalid velocity on axis 2 has
    // had its axis cleared and is traced without one.
    if (axis != 0 && record.axis != 0)
        Trace(1, "***  Error Message (%d)  Axis %d   %s", record.code, record.axis, record.text);
    else
        Trace(1, "***  Error Message (%d)  %s", record.code, record.text);

    // Asked once, so the pendant and the host are served from the same answer even if the
    // pendant's state changes meanwhile.
    const bool pendant = bridge::PendantActive();
    if (pendant)
        bridge::PendantShowError(code);
    // With the pendant active, an invalid velocity shows there alone while a homing timeout goes
    // to both. The record and the trace line are written either way.
    if (!pendant || PassesPendant(code)) {
        // Each callback gets its own copy: a report of the other thread cannot
        // change it while the host reads it.
        Call(CallbackSlot::Error, &record);
    }
}

} // namespace driver
