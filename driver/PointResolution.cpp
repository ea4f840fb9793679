// Resolution of stored points: the reference chain is followed to its base,
// the offsets are applied in each record's own form, and the result is
// converted to the form the caller needs and checked against the workspace.
// Callers hold the driver's motion lock: the motion object is read here.
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/Points.h"
#include "motion/Kinematics.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"

#include <cstdlib>
#include <strings.h>

namespace driver {
namespace {

// The chain holds the point and up to 254 references; one slot more is
// filled before a chain that is too long is recognised.
constexpr int kChainSlots = 256;

// The three helpers below build a fresh group 'A' record with no reference, which resolveGroupA
// uses as its running sum. The kind they set tells the To* conversions how to read the values.
PointRecord JointsRecord(const JointVector &joints)
{
    PointRecord r;
    r.SetJoints(joints);
    return r;
}

PointRecord PoseRecord(const XYZVector &pose)
{
    PointRecord r;
    r.SetCartesian(pose);
    return r;
}

PointRecord EncodersRecord(const EncoderVector &enc)
{
    PointRecord r;
    // Group and kind are set directly rather than through SetEncoders, which would turn the record
    // Undefined when the first value equals the undefined marker.
    r.group = 'A';
    r.kind = RobotEncoders;
    r.values = enc.ToRealVector();
    return r;
}

} // namespace

// ---------------------------------------------------------- conversions

EncoderVector PointRecord::ToEncoders() const
{
    // The group decides first, because in groups 'B' and 'C' the values are read in that group's
    // own form whatever the kind says. Only group 'A' goes on to the kind.
    switch (group) {
    case 'B': {
        EncoderVector e;
        e.SetPeripheralPart(values.ToPeriphVector());
        return e;
    }
    case 'C': {
        EncoderVector e;
        // The axes in use are marked undefined before the one axis value is put in. The bound of 8
        // keeps the loop within the value slots when the layout reports more axes.
        for (int i = 0; i < Layout().noOfAxis && i < 8; ++i)
            e.values[i] = kUndefinedPosition;
        e.SetAxisValue(values.ToAxisValue());
        return e;
    }
    default:
        break;
    }
    // A from-current kind is converted like its absolute counterpart, so its stored offsets come
    // out as they are. Adding the current position is the work of resolveGroupA, which passes on
    // only records of absolute kind.
    switch (kind) {
    case Joint:
    case JointFromCurrent:
        return values.ToJoints().ToEncoders();
    case Cartesian:
    case CartesianFromCurrent:
        return InverseKinematicsOf(values.ToXYZ()).ToEncoders();
    default:
        return values.ToEncoders();
    }
}

JointVector PointRecord::ToJoints() const
{
    // Groups 'B' and 'C' have no joint form here; the caller gets a default vector and no error.
    if (group != 'A')
        return JointVector();
    switch (kind) {
    case Joint:
    case JointFromCurrent:
        return values.ToJoints();
    case Cartesian:
    case CartesianFromCurrent:
        return InverseKinematicsOf(values.ToXYZ());
    default:
        return values.ToEncoders().ToJoints();
    }
}

XYZVector PointRecord::ToCartesian() const
{
    if (group != 'A')
        return XYZVector();
    switch (kind) {
    case Cartesian:
    case CartesianFromCurrent:
        return values.ToXYZ();
    // Encoder records take two steps, encoders to joints and then joints to a pose, both through
    // ToJoints.
    default:
        return XYZVector::FromJoints(ToJoints());
    }
}

PeriphVector PointRecord::ToPeriph()
{
    // A peripheral record under the points-file header name has its values rebuilt from its
    // dimension before they are read, so dimension 20 puts 21 in the group's first slot. This is
    // why the method is not const.
    if (group == 'B' && vectorName == kPointsFileHeaderName)
        SetHeaderValues(dimension);
    return values.ToPeriphVector();
}

AxisValue PointRecord::ToAxisValue() const { return values.ToAxisValue(); }

// ----------------------------------------------------------- resolution

bool PointRecord::resolveGroupA(PointRecord &acc)
{
    // Collects the reference chain from this point down to its base, then adds the offsets on the
    // way back up. On failure the reason is in lastError and acc must not be used, as it may hold
    // a partial sum.
    if (kind == Undefined) {
        lastError = errors::kUndefinedPosition;
        return false;
    }
    if (group != 'A') {
        lastError = errors::kInvalidGroup;
        return false;
    }
    // Static storage keeps 256 records off the stack, with one array per thread. Entries from n
    // upward are left over from earlier calls, and a nested call on the same thread would
    // overwrite the chain in use.
    static thread_local PointRecord chain[kChainSlots];
    chain[0] = *this;
    int n = 0;
    // Point 5 referring to point 3, which has reference 0, gives chain[0] = 5, chain[1] = 3 and n
    // = 2. References that form a circle never reach 0, so they fill the array and leave n at 0.
    for (int i = 1; i < kChainSlots; ++i) {
        const int r = chain[i - 1].reference;
        if (r == 0) {
            n = i;
            break;
        }
        // A reference is looked up under the name of the record that holds it. Its sign is
        // dropped, so -3 and 3 lead to the same point.
        if (!POINTS().FindPoint(chain[i - 1].vectorName.c_str(), std::abs(r), chain[i])) {
            lastError = errors::kUndefinedPosition;
            return false;
        }
    }
    if (n == 0) {
        lastError = errors::kRelativeChainTooLong;
        return false;
    }

    // The base is the record without a reference. It alone may be relative to the current
    // position, and it gives the absolute start for the offsets.
    const PointRecord &base = chain[n - 1];
    switch (base.kind) {
    case Joint:
        acc = JointsRecord(base.values.ToJoints());
        break;
    case Cartesian:
        acc = PoseRecord(base.values.ToXYZ());
        break;
    case RobotEncoders:
        acc = EncodersRecord(base.values.ToEncoders());
        break;
    case JointFromCurrent:
        acc = JointsRecord(base.values.ToJoints() + motion.m_jntReported);
        break;
    case CartesianFromCurrent: {
        XYZVector offsets = base.values.ToXYZ();
        // The offsets take over the configuration of m_xyzTargetA before the sum, and the side is
        // then set again because the added Y can change it. The joint and encoder cases start from
        // the reported position instead.
        offsets.config = motion.m_xyzTargetA.config;
        XYZVector pose = offsets + motion.m_xyzTargetA;
        pose.SetSideFromY();
        acc = PoseRecord(pose);
        break;
    }
    case RobotEncodersFromCurrent:
        acc = EncodersRecord(base.values.ToEncoders() + motion.m_encReported);
        break;
    default:
        lastError = errors::kPointNotPlannable;
        return false;
    }

    // Runs from the record next to the base up to chain[0], the point itself; with n = 1 there is
    // nothing to add. Each step first converts the sum to the record's own form, so a Cartesian
    // offset on a joint base goes through the forward kinematics.
    for (int i = n - 2; i >= 0; --i) {
        const PointRecord &c = chain[i];
        switch (c.kind) {
        case Joint:
            acc = JointsRecord(acc.ToJoints() + c.values.ToJoints());
            break;
        case Cartesian: {
            const XYZVector at = acc.ToCartesian();
            XYZVector offsets = c.values.ToXYZ();
            // Stored offsets carry a configuration of their own, which is replaced by that of the
            // pose reached so far.
            offsets.config = at.config;
            XYZVector pose = offsets + at;
            pose.SetSideFromY();
            acc = PoseRecord(pose);
            break;
        }
        case RobotEncoders:
            acc = EncodersRecord(acc.ToEncoders() + c.values.ToEncoders());
            break;
        // From-current kinds end here too: above the base they would bring in the current position
        // a second time. An undefined record in the chain is refused the same way.
        default:
            lastError = errors::kPointNotPlannable;
            return false;
        }
    }
    return true;
}

bool PointRecord::ResolveEncoders(EncoderVector &out)
{
    // A peripheral point fills only the peripheral part; the other axes keep the values of a
    // default EncoderVector.
    if (group == 'B') {
        PeriphVector per;
        if (!ResolvePeriph(per))
            return false;
        out = EncoderVector();
        out.SetPeripheralPart(per);
        return true;
    }
    // Group 'C' succeeds without writing out, so the caller's value stays as it was.
    if (group == 'C')
        return true;
    PointRecord acc;
    if (!resolveGroupA(acc))
        return false;
    out = acc.ToEncoders();
    return true;
}

bool PointRecord::ResolveJoints(JointVector &out)
{
    PointRecord acc;
    if (!resolveGroupA(acc))
        return false;
    out = acc.ToJoints();
    return true;
}

bool PointRecord::ResolveCartesian(XYZVector &out)
{
    PointRecord acc;
    if (!resolveGroupA(acc))
        return false;
    out = acc.ToCartesian();
    return true;
}

// Adds up the chain while walking it, without storing it, since every record is read in the same
// peripheral form and needs no conversion between steps. Only a complete sum reaches out.
bool PointRecord::ResolvePeriph(PeriphVector &out)
{
    if (kind == Undefined) {
        lastError = errors::kUndefinedPosition;
        return false;
    }
    PeriphVector acc;
    if (kind == PeriphEncoders)
        acc = values.ToPeriphVector();
    else if (kind == PeriphEncodersFromCurrent)
        acc = values.ToPeriphVector() + PeriphVector::FromEncoders(motion.m_encReported);
    int r = reference;
    for (int step = 0; r != 0; ++step) {
        // Up to 256 references are followed here, against 254 in resolveGroupA. The limit also
        // ends references that form a circle.
        if (step == 256) {
            lastError = errors::kRelativeChainTooLong;
            return false;
        }
        PointRecord next;
        if (!POINTS().FindPoint(vectorName.c_str(), std::abs(r), next)) {
            lastError = errors::kUndefinedPosition;
            return false;
        }
        acc = acc + next.ToPeriph();
        r = next.reference;
    }
    out = acc;
    return true;
}

// ------------------------------------------------------------ the check

int PointRecord::CheckQuiet(CheckFailure &failure)
{
    // Returns 1 when the point passes or cannot be judged yet, and 0 when it is refused. A point
    // found outside the workspace, or one that does not resolve, also becomes Undefined, so call
    // this on a copy if the kind is still needed.
    failure = CheckFailure();
    // Kinds from 10 up depend on where the robot stands at the time of the move, so they pass here
    // without a limit test.
    if (kind == Undefined || kind >= 10)
        return 1;
    lastError = 0;
    int16_t axis = 0;
    uint32_t code = 0;
    bool resolved = true;
    if (group == 'A') {
        // Without homing no limit is tested and the point passes unchanged.
        if (!motion.IsRobotHomed())
            return 1;
        // The point's own kind picks the form of the test, not that of its base: a joint offset on
        // a Cartesian base is tested against the joint limits.
        switch (kind) {
        case Joint: {
            JointVector joints;
            resolved = ResolveJoints(joints);
            if (resolved && (axis = motion.CheckJointLimits(joints)) != 0)
                code = errors::kOutsideJointWorkspace;
            break;
        }
        case Cartesian: {
            XYZVector pose;
            resolved = ResolveCartesian(pose);
            if (resolved && !motion.IsXYZReachable(pose))
                code = errors::kOutsideCartesianWorkspace;
            break;
        }
        case RobotEncoders: {
            EncoderVector enc;
            resolved = ResolveEncoders(enc);
            if (resolved && (axis = motion.CheckEncoderLimits(enc)) != 0)
                code = errors::kOutsideEncoderWorkspace;
            break;
        }
        default:
            // A refusal with code 0: the kind does not belong to group 'A', the record keeps its
            // kind, and Check reports nothing.
            return 0;
        }
    } else if (group == 'B') {
        if (!motion.ArePeripheralsHomed())
            return 1;
        PeriphVector per;
        resolved = ResolvePeriph(per);
        // The limit test counts within the group; the report names the
        // axis by its number in the cell.
        if (resolved && (axis = motion.CheckPeriphLimits(per)) != 0) {
            code = errors::kOutsideEncoderWorkspace;
            // With firstPeriphAxis 5, the second axis of the group is reported as 5 + 2 = 7.
            axis = int16_t(Layout().firstPeriphAxis + std::abs(axis));
        }
    } else {
        return 1;
    }
    if (resolved && code == 0)
        return 1;

    kind = Undefined;
    if (!resolved) {
        failure.code = uint32_t(lastError);
        failure.axis = 0;
    } else {
        failure.code = code;
        // The reach test for a pose names no axis, so 0 is given. The limit tests may give a
        // signed axis, hence the absolute value.
        failure.axis = code == errors::kOutsideCartesianWorkspace ? 0 : uint8_t(std::abs(axis));
    }
    lastError = 0;
    return 0;
}

int PointRecord::Check()
{
    CheckFailure failure;
    if (CheckQuiet(failure))
        return 1;
    // Code 0 marks a refusal that has no reason to report.
    if (failure.code != 0)
        STATE().ReportError(failure.code, failure.axis, "");
    return 0;
}

// ---------------------------------------------------------- the planners

int32_t PointRecord::EstimateMoveTime(const MoveParameters &p)
{
    // Returns 0 when the point does not resolve, with the reason left in lastError. For group 'C'
    // the result is an error code and not a time, so callers must tell the groups apart first.
    switch (group) {
    case 'A': {
        EncoderVector enc;
        if (kind == Cartesian || kind == CartesianFromCurrent) {
            // The joints the joint move itself will go to.
            XYZVector pose;
            if (!ResolveCartesian(pose))
                return 0;
            enc = InverseKinematicsOf(pose).ToEncoders();
        } else if (!ResolveEncoders(enc)) {
            return 0;
        }
        return motion.GroupAMoveTime(enc, p.flags, p.valueA2, p.AccelFraction, p.JerkFraction);
    }
    case 'B': {
        PeriphVector per;
        if (!ResolvePeriph(per))
            return 0;
        return motion.GroupBMoveTime(per, p.flags, p.valueB, p.AccelFraction, p.JerkFraction);
    }
    default:
        return errors::kNoMoveForGroupC;
    }
}

int16_t PointRecord::PlanMove(const MoveParameters &p)
{
    // Resolves the point in its own form and hands it to the planner entry for that form. A failed
    // resolution returns lastError narrowed to 16 bits.
    const double e = p.AccelFraction, f = p.JerkFraction;
    if (group == 'A') {
        const bool linear = p.moveKind == 2;
        if (p.moveKind != 1 && !linear)
            return errors::kInvalidMoveKind;
        // Linear moves take their speed from valueA, joint moves from valueA2.
        const double v = linear ? p.valueA : p.valueA2;
        switch (kind) {
        case Joint:
        case JointFromCurrent: {
            JointVector joints;
            if (!ResolveJoints(joints))
                return int16_t(lastError);
            return linear ? motion.MoveLinearToJoints(joints, p.flags, v, e, f)
                          : motion.MoveJointToJoints(joints, p.flags, v, e, f);
        }
        case Cartesian:
        case CartesianFromCurrent: {
            XYZVector pose;
            if (!ResolveCartesian(pose))
                return int16_t(lastError);
            return linear ? motion.MoveLinearToXYZ(pose, p.flags, v, e, f)
                          : motion.MoveJointToXYZ(pose, p.flags, v, e, f);
        }
        case RobotEncoders:
        case RobotEncodersFromCurrent: {
            EncoderVector enc;
            if (!ResolveEncoders(enc))
                return int16_t(lastError);
            return linear ? motion.MoveLinearToEncoders(enc, p.flags, v, e, f)
                          : motion.MoveJointToEncoders(enc, p.flags, v, e, f);
        }
        default:
            return errors::kPointNotPlannable;
        }
    }
    if (group == 'B') {
        motion.m_pathRefusedAxis = 0;
        LIST &list = POINTS();
        // With a points file in use, its device list must match the configured peripherals before
        // a group 'B' move is planned. Without a file path this test is skipped.
        if (!list.pointsFilePath.empty()) {
            DriverConfig &config = CONFIG();
            char configured[9][16] = {};
            config.FillPeripheralNames(configured);
            const int count = config.GetGroupBAxisCount();
            int names = 0;
            // The list ends at the first empty name, so LIST::Reset empties it by clearing one
            // character.
            while (names < 9 && list.peripheralDevices[names][0] != 0)
                ++names;
            // Count, order and names must all agree, letter case aside. Two names in the file
            // against a count of 2 are compared pair by pair; a file that lists none is refused.
            bool suitable = names >= 1 && names == count;
            for (int i = 0; suitable && i < names && i < 9; ++i)
                suitable = strncasecmp(list.peripheralDevices[i], configured[i], 16) == 0;
            if (!suitable)
                return errors::kPeripheralConfiguration;
        }
        PeriphVector per;
        if (!ResolvePeriph(per))
            return int16_t(lastError);
        return motion.MoveGroupB(per, p.flags, p.valueB, e, f);
    }
    return errors::kNoMoveForGroupC;
}

int16_t PointRecord::PlanCircularMove(PointRecord &via, const MoveParameters &p)
{
    if (group != 'A')
        return errors::kInvalidGroup;
    XYZVector target, through;
    ResolveCartesian(target);
    via.ResolveCartesian(through);
    // Here the speed is chosen by a flag, not by moveKind as in PlanMove.
    const double v = (p.flags & MoveParameters::kLinearSpeed) ? p.valueA : p.valueA2;
    // A target taught in joints or encoders is where the circle must end.
    EncoderVector encoders;
    JointVector joints;
    bool taught = false;
    // Only joint and encoder kinds yield end encoders; for a Cartesian target the planner gets a
    // null pointer and works from the pose alone.
    if (kind == RobotEncoders || kind == RobotEncodersFromCurrent) {
        taught = ResolveEncoders(encoders);
    } else if ((kind == Joint || kind == JointFromCurrent) && ResolveJoints(joints)) {
        encoders = joints.ToEncoders();
        taught = true;
    }
    return motion.MoveCircular(target, through, p.flags, v, p.AccelFraction, p.JerkFraction,
                               taught ? &encoders : nullptr);
}

} // namespace driver
