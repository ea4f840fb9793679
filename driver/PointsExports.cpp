// The exports of the points database: vectors, teaching and reading points.
// Each runs under the driver's motion lock, since teaching reads the motion
// object; error reports are made after the lock is released.
#include "driver/ZR700.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/Points.h"
#include "driver/TeachPendant.h"
#include "driver/TraceLog.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"
#include "platform/files/BoundedCopy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <strings.h>

using namespace driver;

namespace {

// A null name is traced as an empty string, because handing a null pointer to %s is undefined.
const char *Text(const char *name) { return name ? name : ""; }

// The vector the teach pendant teaches into, per group ('A', 'B').
std::string g_attached[2];

using Lock = std::lock_guard<std::recursive_mutex>;

// The three output rows of GetPointInfo are optional, and a null row is skipped. Otherwise all
// eight slots are overwritten, so an axis that was never set comes out as the zero the local row
// started with.
void CopyLongs(int32_t (*out)[8], const int32_t (&values)[8])
{
    if (out)
        std::copy(std::begin(values), std::end(values), *out);
}

// A point set from values is stored in the group that its vector belongs to;
// fill gives it its values under the motion lock.
template <typename Fill>
int StoreInVectorGroup(const char *vector, int16_t point, Fill fill)
{
    // One lock spans the lookup and the store, so no other thread holding this lock can remove or
    // rename the vector between them.
    Lock lock(bridge::MotionMutex());
    LIST &list = POINTS();
    char letter = 0;
    if (!list.FindVectorGroup(vector, point, letter))
        return 0;
    PointRecord record;
    record.vectorName = vector;
    record.number = point;
    record.group = letter;
    // fill runs after the name, number and group are set, so that its conversions find a record
    // that already knows where it belongs.
    fill(record);
    return list.StorePoint(vector, point, record);
}

} // namespace

namespace driver {

// A letter other than 'A' and 'B' gives an empty string, the same answer as a group to which
// nothing is attached yet.
std::string AttachedVector(char group)
{
    return group == 'A' ? g_attached[0] : group == 'B' ? g_attached[1] : std::string();
}

} // namespace driver

int DefineVector(uint8_t group, const char *vector, int16_t dimension)
{
    Trace(3, "Define Vector. Group: %c  Vector Name: %s  Dimension: %d", group, Text(vector),
          dimension);
    Lock lock(bridge::MotionMutex());
    return POINTS().DefineVector(char(group), vector, dimension);
}

int AttachPosit(uint8_t group, const char *vector)
{
    // The group has to be one of the two letters here, since the index below would put any other
    // letter into slot 1.
    if (!IsValidVectorName(vector) || (group != 'A' && group != 'B'))
        return 0;
    Lock lock(bridge::MotionMutex());
    g_attached[group == 'A' ? 0 : 1] = vector;
    TP().AttachVector(char(group), vector);
    return 1;
}

int DeletePoint(const char *vector, int16_t point)
{
    Trace(3, "Delete Point(Vector). Vector Name: %s  PointNumber: %d", Text(vector), point);
    Lock lock(bridge::MotionMutex());
    return POINTS().DeletePoint(vector, point);
}

int IsPointExist(const char *vector, int16_t point)
{
    Trace(3, "IsPointExist. Vector Name: %s  PointNumber: %d", Text(vector), point);
    Lock lock(bridge::MotionMutex());
    return POINTS().IsPointDefined(vector, point);
}

// The return value says only whether the point exists; the answer itself is in isBase. refPoint is
// written only when isBase becomes 1, and neither output is touched when 0 is returned.
int IsTheBasePosition(const char *vector, int16_t point, int32_t &isBase, int16_t &refPoint)
{
    Trace(3, "IsTheBasePosition. Vector Name: %s  PointNumber: %d", Text(vector), point);
    Lock lock(bridge::MotionMutex());
    LIST &list = POINTS();
    const PointVector *v = list.FindVector(vector);
    if (!list.IsPointDefined(vector, point) || !v)
        return 0;
    isBase = 0;
    // Record 0 is the vector's header, so the points start at index 1.
    for (size_t i = 1; i < v->records.size(); ++i) {
        const PointRecord &r = v->records[i];
        // A reference can be stored with either sign, so its magnitude is compared: for point 4, a
        // record with reference 4 or -4 makes it a base. The point's own record does not count.
        if (r.number != point && std::abs(int(r.reference)) == point) {
            isBase = 1;
            refPoint = r.number;
            break;
        }
    }
    return 1;
}

int GetNextPoint(const char *vector, int16_t point, int16_t *next)
{
    Trace(3, "Get Next Point. Vector Name: %s  Position Number: %d", Text(vector), point);
    Lock lock(bridge::MotionMutex());
    const PointVector *v = POINTS().FindVector(vector);
    // Point 0 is allowed and asks for the first point of the vector. A refusal here leaves *next
    // untouched, while a search that finds nothing sets it to 0.
    if (!v || !next || point < 0 || point >= v->Dimension())
        return 0;
    // This relies on the records being in ascending order, so that the first larger number is the
    // nearest. With points 1, 4 and 9, asking after 4 gives 9, and asking after 2, which need not
    // exist, gives 4.
    for (size_t i = 1; i < v->records.size(); ++i)
        if (v->records[i].number > point) {
            *next = v->records[i].number;
            return 1;
        }
    *next = 0;
    return 0;
}

int RenameVector(const char *oldName, const char *newName)
{
    Trace(3, "Rename Vector. Old Name: %s  New Name: %s", Text(oldName), Text(newName));
    Lock lock(bridge::MotionMutex());
    return POINTS().RenameVector(oldName, newName);
}

int SetEncoders(const char *vector, int16_t point, const int32_t *values, int16_t count,
                int32_t type)
{
    Trace(3, "SetEncoders. Vector Name: %s  PointNumber: %d", Text(vector), point);
    // One value per axis slot: a larger count would read past the caller's array.
    const int n = std::clamp<int>(count, 0, 8);
    // Null is accepted only together with a count of zero or less, because then nothing is read
    // from it.
    if (n > 0 && !values)
        return 0;
    EncoderVector enc;
    for (int i = 0; i < n; ++i)
        enc.values[i] = values[i];
    return StoreInVectorGroup(vector, point, [&](PointRecord &record) { record.SetEncoders(enc); });
}

int SetJoints(const char *vector, int16_t point, const int32_t *values, int16_t count, int32_t type)
{
    Trace(3, "SetJoints. Vector Name: %s  PointNumber: %d", Text(vector), point);
    const KinematicsLayout &layout = Layout();
    const int systemType = layout.systemType;
    // Read what the caller gave, up to the robot's joints (five but for the
    // six-axis arm, whose sixth joint is taught too).
    const int wanted = systemType == 100 ? std::max<int>(layout.noDoF, 5) : 5;
    // On a five-joint robot a count of 8 reads five values and a count of 3 reads three; the slots
    // of v that are not read stay zero.
    const int n = std::clamp<int>(count, 0, std::min(wanted, 8));
    if (n > 0 && !values)
        return 0;
    int32_t v[8] = {};
    for (int i = 0; i < n; ++i)
        v[i] = values[i];

    JointVector joints;
    // For these two system types the first three values are lengths, so 12500 becomes 12.5 mm, and
    // slot 3 is held at zero. For the others the first four values are thousandths of a degree.
    if (systemType == 36 || systemType == 236) {
        for (int i = 0; i < 3; ++i)
            joints.values[i] = v[i] / 1000.0; // [1/1000 mm] -> [mm]
        joints.values[3] = 0;
    } else {
        for (int i = 0; i < 4; ++i)
            joints.values[i] = v[i] * kMilliDegToRad;
    }
    joints.values[4] = v[4] * kMilliDegToRad;
    // This has to follow the general assignments, since it overwrites slots 3 and 4. With v[3] =
    // 10000 and v[4] = 20000, slot 3 ends up with 20 degrees and slot 4 with 10 degrees, both in
    // radians.
    if (systemType == 100) {
        // The arm's values come as S L U R B T, the order in which the points
        // are exported: R goes into the roll slot and B into the pitch slot.
        joints.values[3] = v[4] * kMilliDegToRad;
        joints.values[4] = v[3] * kMilliDegToRad;
        joints.values[5] = v[5] * kMilliDegToRad;
    }

    return StoreInVectorGroup(vector, point, [&](PointRecord &record) {
        record.SetJoints(joints);
        // A type that is none of the named constants is taken as the number of the point this one
        // refers to. The absolute type and the two elbow types leave the record as SetJoints made
        // it.
        if (type == kTypeFromCurrent)
            record.MakeRelativeToCurrent();
        else if (type != kTypeAbsolute && type != kTypeCartesianElbowSet
                 && type != kTypeCartesianElbowClear)
            record.SetReference(int16_t(type));
    });
}

int Teach(const char *vector, int16_t point, const int32_t *xyz, int16_t count, int32_t type)
{
    Trace(3, "Teach. Vector Name: %s  PointNumber: %d", Text(vector), point);
    if (!xyz || !vector)
        return 0;
    XYZVector pose;
    // The lengths come in millionths of a metre and the angles in thousandths of a degree: 250000
    // becomes 0.25 m, and 90000 becomes a quarter turn in radians.
    pose.x = xyz[0] / 1e6; // [um] -> [m]
    pose.y = xyz[1] / 1e6;
    pose.z = xyz[2] / 1e6;
    pose.pitch = xyz[3] * kMilliDegToRad;
    pose.roll = xyz[4] * kMilliDegToRad;
    pose.yaw = xyz[5] * kMilliDegToRad;

    // Declared outside the locked block, so that the reason for a refusal outlives the lock and
    // can be reported without it.
    PointRecord::CheckFailure failure;
    int stored = 0;
    {
        Lock lock(bridge::MotionMutex());
        PointRecord record(pose, vector, point, type);
        // A deferred error that is already pending also keeps the point from being stored; Teach
        // then returns 0 even if the check itself found nothing wrong.
        if (record.CheckQuiet(failure) && DeferredError.load() == 0)
            stored = POINTS().StorePoint(vector, point, record);
    }
    if (failure.code != 0)
        STATE().ReportError(failure.code, failure.axis, "");
    if (!stored)
        return 0;

    // The controller's copy is written only once the driver holds the point,
    // so that a refused pose never reaches the controller.
    if (STATE().yaskawaControllerSupport == 1 && bridge::YaskawaConnected()) {
        // The pose starts at entry 2, after two entries fixed at 1. One divisor serves lengths and
        // angles alike: 250000 um gives 250 mm, and 90000 thousandths of a degree give 90 degrees.
        double values[15] = {1, 1};
        const int n = std::clamp<int>(count, 0, 6);
        for (int i = 0; i < n; ++i)
            values[2 + i] = xyz[i] / 1000.0; // [mm], [deg]
        bridge::YaskawaQueueVariableWrite(YASKAWA_ROBOT_POSITION_VARIABLE, point, values);
    }
    return 1;
}

// Records the actual encoder position as a point, in stages: find the group, refuse on a motion
// error or a running motion, let the queue settle, then read and store. The lock is released
// between the stages so that neither the error report nor the wait is made while holding it.
int Here(const char *vector, int16_t point, int32_t type)
{
    Trace(3, "Here. Vector Name: %s  Position Number: %d  Type: %d", Text(vector), point, type);
    LIST &list = POINTS();
    char letter = 0;
    {
        Lock lock(bridge::MotionMutex());
        if (!list.FindVectorGroup(vector, point, letter))
            return 0;
        if (motion.m_sMotionError != 0)
            return 0;
    }
    bool moving = false;
    {
        Lock lock(bridge::MotionMutex());
        // Homing records the home positions through here while it runs.
        moving = motion.IsMoving() && STATE().homingActive == 0;
    }
    if (moving) {
        STATE().ReportError(errors::kMotionInProgress, 0);
        return 0;
    }
    if (IsOnLineOk()) {
        bool settling = false;
        {
            Lock lock(bridge::MotionMutex());
            // Neither moving nor standing still is a state of its own, and only in that state is
            // the queue's acknowledgement waited for.
            settling = !motion.IsMoving() && !motion.IsStandingStill();
        }
        if (settling)
            bridge::UsbWaitQueueAcknowledged();
    }

    Lock lock(bridge::MotionMutex());
    // The encoders are read once, so the stored counts, the difference to a base point and the
    // values queued for the controller all come from the same reading.
    const EncoderVector e = motion.m_encActual;
    EncoderVector stored = e;
    if (letter == 'A')
        stored = stored.WithoutGripper().RobotPart();
    else if (letter == 'B')
        stored = stored.PeripheralPart();

    PointRecord record;
    record.vectorName = vector;
    record.number = point;
    record.group = letter;
    // A type from 1 to 32766 names a base point in the same vector, and only the difference to it
    // is kept: with the base at 5000 counts and the axis at 5200, the record holds 200. Without a
    // base that resolves to counts nothing is stored.
    if (type >= 1 && type <= 32766) {
        PointRecord base;
        EncoderVector resolved;
        if (!list.FindPoint(vector, type, base) || !base.ResolveEncoders(resolved))
            return 0;
        record.SetEncoders(e - resolved);
        record.reference = int16_t(type);
    } else {
        record.SetEncoders(stored);
    }
    if (!list.StorePoint(vector, point, record))
        return 0;

    // Queued after the store for the same reason as in Teach.
    if (STATE().yaskawaControllerSupport == 1 && bridge::YaskawaConnected() && letter != 'C') {
        const int first = Layout().firstPeriphAxis;
        double values[15] = {};
        // These are raw encoder counts starting at entry 1, not the millimetres and degrees that
        // Teach sends from entry 2. Group B sends a single count, that of the first peripheral
        // axis, to a variable of its own.
        if (letter == 'A') {
            for (int i = 0; i < first && i < 8; ++i)
                values[1 + i] = e.values[i];
            bridge::YaskawaQueueVariableWrite(YASKAWA_ROBOT_POSITION_VARIABLE, point, values);
        } else if (first < 8) {
            values[1] = e.values[first];
            bridge::YaskawaQueueVariableWrite(YASKAWA_BASE_POSITION_VARIABLE, point, values);
        }
    }
    return 1;
}

int GetPointInfo(const char *vector, int16_t point, int32_t (*encoders)[8], int32_t (*joints)[8],
                 int32_t (*xyz)[8], int32_t *info)
{
    Trace(3, "Get Point Info. Vector Name: %s  Position Number: %d", Text(vector), point);
    Lock lock(bridge::MotionMutex());
    PointRecord r;
    if (!POINTS().FindPoint(vector, point, r))
        return 0;
    // The code and the group together choose the branch: 0 for a plain point, 1 to 32766 for one
    // relative to another point, negative codes for Cartesian points of group A. Whatever fits no
    // branch returns 0 with the outputs untouched.
    const int32_t c = r.GetType();
    int32_t enc[8] = {}, jnt[8] = {}, pose[8] = {};
    const KinematicsLayout &layout = Layout();

    // Peripheral rows: counts and axis values packed from index 0.
    auto packPeripheral = [&]() {
        const EncoderVector e = r.ToEncoders();
        // With firstPeriphAxis 5 and firstIndependentAxis 7, slots 5 and 6 land at indexes 0 and
        // 1. The joints row and the xyz row receive the same axis value.
        for (int slot = layout.firstPeriphAxis, i = 0;
             slot < layout.firstIndependentAxis && slot < 8; ++slot, ++i) {
            enc[i] = e.values[slot];
            jnt[i] = pose[i] = motion.EncoderToAxisValue(uint8_t(slot), e.values[slot]);
        }
        CopyLongs(encoders, enc);
        CopyLongs(joints, jnt);
        CopyLongs(xyz, pose);
    };

    if (c == 0) {
        if (r.group == 'A') {
            // Counts give joints and joints give the pose, so the three rows describe one
            // position.
            const EncoderVector e = r.ToEncoders();
            const JointVector j = e.ToJoints();
            e.CopyTo(enc);
            j.ToLongs(jnt);
            XYZVector::FromJoints(j).ToLongs(pose);
            CopyLongs(encoders, enc);
            CopyLongs(joints, jnt);
            CopyLongs(xyz, pose);
        } else if (r.group == 'B') {
            packPeripheral();
        } else {
            // Only the counts are reported for the remaining group; the joints and xyz rows keep
            // what the caller had in them.
            r.ToEncoders().CopyTo(enc);
            CopyLongs(encoders, enc);
        }
    } else if (c >= 1 && c <= 32766) {
        if (r.group == 'B') {
            packPeripheral();
        } else {
            // The counts of a relative point are differences, hence DeltaToJoints in place of the
            // ToJoints used for plain points. The xyz row is filled with zeros.
            const EncoderVector e = r.ToEncoders();
            e.CopyTo(enc);
            e.DeltaToJoints().ToLongs(jnt);
            CopyLongs(encoders, enc);
            CopyLongs(joints, jnt);
            CopyLongs(xyz, pose);
        }
    } else if (c < 0 && c >= kTypeCartesianFromCurrent && r.group == 'A') {
        // Only the two elbow types are converted on to joints and counts, which can fail. For the
        // other Cartesian codes just the xyz row is written.
        if (c == kTypeCartesianElbowClear || c == kTypeCartesianElbowSet) {
            // Only this conversion decides; a code pending from elsewhere stays.
            const int16_t pending = DeferredError.exchange(0);
            const XYZVector p = r.values.ToXYZ();
            const JointVector j = r.ToJoints();
            // The exchange restores the pending code and, in the same step, hands over what the
            // conversion left, so the earlier code survives whether or not the conversion failed.
            if (DeferredError.exchange(pending) != 0)
                return 0;
            j.ToEncoders().CopyTo(enc);
            j.ToLongs(jnt);
            p.ToLongs(pose);
            CopyLongs(encoders, enc);
            CopyLongs(joints, jnt);
        } else {
            r.values.ToXYZ().ToLongs(pose);
        }
        CopyLongs(xyz, pose);
    } else {
        return 0;
    }
    if (info)
        *info = c;
    return 1;
}

// ------------------------------------------------------------ points file

int SavePoints(const char *file)
{
    Trace(3, "Save Points: %s", Text(file));
    // No motion lock is taken here: Save takes the configuration lock first and the motion lock
    // after it, and holding the motion lock already would reverse that order.
    return POINTS().Save(file);
}

int AddPoints(const char *file)
{
    Trace(3, "Add Points: %s", Text(file));
    const int result = POINTS().Load(file);
    // A refused file changed nothing, so there is nothing to check it against.
    if (!result || CONFIG().mode != 1)
        return result;
    char configured[10][16] = {};
    int count = 0;
    {
        DriverConfig &config = CONFIG();
        // Held only while names and count are copied out; it is released before
        // ReadPeripheralDevices takes the motion lock.
        std::unique_lock lock(config.readLock);
        if (!config.FillPeripheralNames(configured))
            return result;
        count = std::clamp<int>(config.GetGroupBAxisCount(), 0, 9 - config.First_B);
    }
    char names[9][16] = {};
    int32_t found = 0;
    if (!POINTS().ReadPeripheralDevices(file, names, found))
        return result;
    // The names must agree in number and order, ignoring case. A mismatch is reported but does not
    // undo the load: the points stay and the result is unchanged.
    bool same = found == count;
    for (int i = 0; same && i < count; ++i)
        same = strcasecmp(names[i], configured[i]) == 0;
    if (!same)
        STATE().ReportError(errors::kPeripheralConfiguration, 0);
    return result;
}

// Returns the full number of lines whatever size is, so a caller can pass null first to learn how
// much room it needs and then call again.
int32_t GetPointsNotLoaded(int32_t *lines, int32_t size)
{
    Lock lock(bridge::MotionMutex());
    const std::vector<int32_t> &notLoaded = POINTS().pointLinesNotLoaded;
    const int32_t count = int32_t(notLoaded.size());
    for (int32_t i = 0; lines && i < size && i < count; ++i)
        lines[i] = notLoaded[size_t(i)];
    return count;
}

// A line of 0 means either that nothing was refused or that the file ended before its end line;
// the reason text tells the two apart.
int32_t GetPointsRefusal(char *reason, uint32_t size)
{
    Lock lock(bridge::MotionMutex());
    if (reason && size > 0)
        bounded::Copy(reason, size, POINTS().refusedReason);
    return POINTS().refusedLine;
}

// Without a file the names remembered by the database are used, and at least two are required.
// With a file a readable device line is enough. Both outputs are emptied first, so a failed call
// leaves no old names behind.
int GetPointsPeriphID(char *name1, char *name2, const char *file)
{
    if (name1)
        name1[0] = 0;
    if (name2)
        name2[0] = 0;
    char names[9][16] = {};
    int32_t count = 0;
    if (file) {
        if (!POINTS().ReadPeripheralDevices(file, names, count))
            return 0;
    } else {
        POINTS().GetPeripheralDevices(names, count);
        if (count < 2)
            return 0;
    }
    // The caller's names hold 16 characters each.
    if (name1 && count > 0)
        bounded::Copy(name1, 16, names[0]);
    if (name2 && count > 1)
        bounded::Copy(name2, 16, names[1]);
    return 1;
}

// When a file is given, the caller's array must hold nine entries of 16 characters, because
// ReadPeripheralDevices copies all nine however many names the line has.
int GetPointsPeriphID(char (*names)[16], int32_t &count, const char *file)
{
    if (file)
        return POINTS().ReadPeripheralDevices(file, names, count);
    POINTS().GetPeripheralDevices(names, count);
    return count >= 2 ? 1 : 0;
}

void ClearPointsAttributes()
{
    Lock lock(bridge::MotionMutex());
    POINTS().Reset();
}
