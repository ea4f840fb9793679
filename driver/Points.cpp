/*
 * Builds point records and keeps them in one process-wide table of three groups. A record's kind,
 * reference and values depend on each other, so the setters change them together. A vector must
 * exist through DefineVector, with a large enough dimension, before StorePoint accepts a point for
 * it. Lookups compare names without letter case and take the groups in the order 'A', 'B', 'C'.
 * Pointers to vectors and records go stale once their container grows or shrinks.
 */
#include "driver/Points.h"

#include "motion/KinematicsLayout.h"
#include "platform/core/Cp1252.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace driver {
namespace {

bool IsLetterOrDigit1252(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    // From 0xC0 up Windows-1252 holds letters, except for the multiplication and division signs.
    if (c >= 0xC0)
        return c != 0xD7 && c != 0xF7;
    // Below 0xC0 the letters lie scattered among punctuation and symbols, so they are listed one
    // by one.
    switch (c) {
    case 0x83:
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0x9F:
    case 0xAA:
    case 0xB5:
    case 0xBA:
        return true;
    default:
        return false;
    }
}

// Gives the index into LIST::groups, or -1 for any other character, lower-case letters included.
int GroupIndex(char letter)
{
    switch (letter) {
    case 'A':
        return 0;
    case 'B':
        return 1;
    case 'C':
        return 2;
    default:
        return -1;
    }
}

// Slot of the group's first axis, which a header's values mark.
int FirstSlot(char group)
{
    switch (group) {
    case 'B':
        return Layout().firstPeriphAxis;
    case 'C':
        return Layout().firstIndependentAxis;
    default:
        return 0;
    }
}

uint8_t HeaderKind(char group)
{
    switch (group) {
    case 'B':
        return PeriphEncoders;
    case 'C':
        return IndependentAxis;
    default:
        return RobotEncoders;
    }
}

} // namespace

bool IsValidVectorName(const char *name)
{
    // Null and empty names are invalid. The header name of peripheral points in a points file
    // fails the test as well, so DefineVector cannot create a vector that looks like such a
    // header.
    if (!name || !*name)
        return false;
    for (const char *p = name; *p; ++p)
        if (!IsLetterOrDigit1252(uint8_t(*p)))
            return false;
    return true;
}

bool SameVectorName(const char *a, const char *b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (platform::FoldCase1252(uint8_t(*a)) != platform::FoldCase1252(uint8_t(*b)))
            return false;
    // True only if both names ended together: "P1" and "P10" agree for two characters, then differ
    // as the end meets '0'.
    return *a == *b;
}

// ------------------------------------------------------------- PointRecord

PointRecord::PointRecord() { values.config.bits &= uint16_t(~ArmConfiguration::kMask); }

PointRecord PointRecord::Header(char group, int16_t number, int16_t dimension)
{
    PointRecord r;
    r.group = group;
    r.number = number;
    r.dimension = dimension;
    return r;
}

PointRecord PointRecord::UndefinedPoint(char group, const std::string &name, int16_t number,
                                        int16_t reference)
{
    // The kind stays at its default, Undefined; the loop only makes the values agree with it.
    PointRecord r;
    r.group = group;
    r.vectorName = name;
    r.number = number;
    r.reference = reference;
    for (int i = 0; i < Layout().noOfAxis && i < 8; ++i)
        r.values.values[i] = kUndefinedPosition;
    return r;
}

PointRecord::PointRecord(const EncoderVector &enc, const std::string &name, int16_t number,
                         int16_t reference)
    : PointRecord()
{
    vectorName = name;
    this->number = number;
    // The group must be set before SetEncoders, which chooses the kind and the slot to test by it.
    group = 'A';
    SetEncoders(enc);
    this->reference = reference;
}

PointRecord::PointRecord(const PeriphVector &per, const std::string &name, int16_t number,
                         int16_t reference)
    : PointRecord()
{
    vectorName = name;
    this->number = number;
    group = 'B';
    kind = PeriphEncoders;
    values = per.ToRealVector();
    // The first value alone decides whether the whole point counts as undefined.
    if (per.values[0] == kUndefinedPosition)
        kind = Undefined;
    this->reference = reference;
}

PointRecord::PointRecord(const AxisValue &av, const std::string &name, int16_t number,
                         int16_t reference)
    : PointRecord()
{
    vectorName = name;
    this->number = number;
    group = 'C';
    kind = IndependentAxis;
    values = av.ToRealVector();
    if (av.value == kUndefinedPosition)
        kind = Undefined;
    this->reference = reference;
}

PointRecord::PointRecord(const XYZVector &pose, const std::string &name, int16_t number,
                         int32_t type)
    : PointRecord()
{
    vectorName = name;
    this->number = number;
    group = 'A';
    kind = Cartesian;
    XYZVector p = pose;
    // The configuration that came with the pose is discarded. It is replaced by a fixed one for
    // the system type, from which the elbow-clear type code then removes the elbow bit.
    if (Layout().systemType == 141)
        p.config = kElbowDownSide;
    else
        p.config = kElbowUpWristUp;
    if (type == kTypeCartesianElbowClear)
        p.config.SetBit(ArmConfiguration::kElbow, false);
    p.SetSideFromY();
    values = p.ToRealVector();
    // The absolute and elbow codes mean no reference, and the Cartesian from-current code turns
    // kind 1 into 11. Other values are taken as the number of the point referred to: type 7 gives
    // reference 7.
    if (type == kTypeAbsolute || type == kTypeCartesianElbowSet || type == kTypeCartesianElbowClear)
        reference = 0;
    else if (type == kTypeCartesianFromCurrent)
        MakeRelativeToCurrent();
    else
        SetReference(int16_t(type));
}

int32_t PointRecord::GetType() const
{
    // A reference takes precedence over the kind, so the elbow state of a relative Cartesian point
    // is not reported.
    if (reference != 0)
        return reference;
    switch (kind) {
    case Cartesian: {
        // System type 141 is told apart by the side bit, where others use the elbow bit, yet both
        // return the elbow type codes.
        const uint16_t bit =
            Layout().systemType == 141 ? ArmConfiguration::kSide : ArmConfiguration::kElbow;
        return (values.config.bits & bit) ? kTypeCartesianElbowSet : kTypeCartesianElbowClear;
    }
    case JointFromCurrent:
    case RobotEncodersFromCurrent:
    case PeriphEncodersFromCurrent:
        return kTypeFromCurrent;
    case CartesianFromCurrent:
        return kTypeCartesianFromCurrent;
    default:
        return kTypeAbsolute;
    }
}

void PointRecord::MakeRelativeToCurrent()
{
    // Adds 10 to an absolute kind, for example RobotEncoders 2 to 12. Undefined and kinds that are
    // already relative stay as they are, so a second call changes nothing.
    if (kind <= IndependentAxis)
        kind = uint8_t(kind + 10);
    reference = 0;
}

void PointRecord::SetReference(int16_t n)
{
    reference = n;
    // Reference 0 makes the point absolute again, 12 back to 2. The upper bound leaves out
    // Undefined (255), which would otherwise become 245.
    if (n == 0 && kind >= 10 && kind <= 254)
        kind = uint8_t(kind - 10);
}

void PointRecord::SetEncoders(const EncoderVector &enc)
{
    int32_t first = 0;
    switch (group) {
    case 'A':
        kind = RobotEncoders;
        values = enc.ToRealVector();
        first = enc.values[0];
        break;
    case 'B':
        kind = PeriphEncoders;
        values = enc.ToRealVector();
        // The test looks at the group's own first slot, held to 7 so that the index stays inside
        // the array.
        first = enc.values[std::min<int>(Layout().firstPeriphAxis, 7)];
        break;
    case 'C': {
        kind = IndependentAxis;
        // The axis number comes from the values already in the record, so they must be read before
        // the next line replaces them.
        const AxisValue av = AxisValue::FromEncoders(values.axis, enc);
        values = av.ToRealVector();
        first = av.value;
        break;
    }
    default:
        return;
    }
    // Comes after the switch because it overrides the kind set there.
    if (first == kUndefinedPosition)
        kind = Undefined;
}

void PointRecord::SetJoints(const JointVector &joints)
{
    // Sets no reference and makes no test for the undefined marker; an existing reference stays in
    // force.
    kind = Joint;
    group = 'A';
    values = joints.ToRealVector();
}

void PointRecord::SetCartesian(const XYZVector &pose)
{
    kind = Cartesian;
    group = 'A';
    values = pose.ToRealVector();
}

void PointRecord::SetHeaderValues(int16_t dimension)
{
    // The axis number survives the clearing. For group 'B' with its first slot at 5, dimension 10
    // leaves 11 in values[5]; a dimension of 0 or less sets no slot.
    const uint8_t axis = values.axis;
    values = RealVector();
    values.axis = axis;
    const int slot = FirstSlot(group);
    if (dimension > 0 && slot < 8)
        values.values[slot] = dimension + 1;
}

// ------------------------------------------------------ vectors and groups

const PointRecord *PointVector::Find(int number) const
{
    // The search starts after the header, so records must hold at least that one entry. It is a
    // binary search and relies on the ascending order that StorePoint keeps.
    auto it = std::lower_bound(records.begin() + 1, records.end(), number,
                               [](const PointRecord &r, int n) { return r.number < n; });
    return it != records.end() && it->number == number ? &*it : nullptr;
}

PointVector *PointGroup::Find(const char *name)
{
    for (PointVector &v : vectors)
        if (SameVectorName(v.Name().c_str(), name))
            return &v;
    return nullptr;
}

const PointVector *PointGroup::Find(const char *name) const
{
    // Borrows the other overload, which changes nothing in the group.
    return const_cast<PointGroup *>(this)->Find(name);
}

// -------------------------------------------------------------------- LIST

LIST &POINTS()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static LIST list;
    return list;
}

LIST::LIST()
{
    // The order must match GroupIndex, which turns a letter into an index of this array.
    groups[0].letter = 'A';
    groups[1].letter = 'B';
    groups[2].letter = 'C';
    Reset();
}

void LIST::Reset()
{
    // Clears only what belongs to the points file. The vectors in the groups and formatError stay.
    pointsFilePath.clear();
    peripheralDevices[0][0] = 0;
    peripheralDeviceCount = 0;
    pointLinesNotLoaded.clear();
    refusedLine = 0;
    refusedReason.clear();
}

PointGroup *LIST::GetGroup(char letter)
{
    const int i = GroupIndex(letter);
    return i < 0 ? nullptr : &groups[i];
}

PointVector *LIST::FindVector(const char *name, char *letter)
{
    // DefineVector checks for a name within one group only, so two groups can hold the same name;
    // the earlier group wins. The letter is written only on success.
    for (PointGroup &g : groups)
        if (PointVector *v = g.Find(name)) {
            if (letter)
                *letter = g.letter;
            return v;
        }
    return nullptr;
}

const PointVector *LIST::FindVector(const char *name, char *letter) const
{
    return const_cast<LIST *>(this)->FindVector(name, letter);
}

int LIST::FindPoint(const char *name, int number, PointRecord &out) const
{
    if (number <= 0)
        return 0;
    for (const PointGroup &g : groups) {
        const PointVector *v = g.Find(name);
        // A vector that is too small does not end the search. With one name in 'A' at dimension 5
        // and in 'B' at 20, number 12 is looked for in 'B'.
        if (!v || v->Dimension() < number)
            continue;
        if (const PointRecord *r = v->Find(number)) {
            out = *r;
            return 1;
        }
    }
    return 0;
}

int LIST::StorePoint(const char *name, int number, PointRecord record)
{
    // The upper limit is the largest int16_t, so the cast below cannot change the number.
    if (number <= 0 || number > 32767)
        return 0;
    record.number = int16_t(number);
    for (PointGroup &g : groups) {
        PointVector *v = g.Find(name);
        if (!v || v->Dimension() < number)
            continue;
        // Name, group and number come from the place of storage and overwrite what the caller's
        // record said; the record is passed by value for this.
        record.vectorName = name;
        record.group = v->records.front().group;
        // Finds the first number not below the new one, which is either the record to replace or
        // the place to insert. Storing 3 between 1 and 4 puts it before 4 and keeps the order that
        // Find needs.
        auto it = std::lower_bound(v->records.begin() + 1, v->records.end(), number,
                                   [](const PointRecord &r, int n) { return r.number < n; });
        if (it != v->records.end() && it->number == number)
            *it = record;
        else
            v->records.insert(it, record);
        return 1;
    }
    return 0;
}

int LIST::IsPointDefined(const char *name, int number) const
{
    if (number <= 0)
        return 0;
    for (const PointGroup &g : groups) {
        const PointVector *v = g.Find(name);
        if (!v || v->Dimension() < number)
            continue;
        const PointRecord *r = v->Find(number);
        // An undefined point does not end the search, since a later group may hold a defined one
        // under the same name.
        if (r && r->kind != Undefined)
            return 1;
    }
    return 0;
}

int LIST::FindVectorGroup(const char *name, int number, char &letter) const
{
    if (number <= 0)
        return 0;
    for (const PointGroup &g : groups) {
        const PointVector *v = g.Find(name);
        // Only the dimension counts here; the point itself need not be stored.
        if (v && v->Dimension() >= number) {
            letter = g.letter;
            return 1;
        }
    }
    return 0;
}

int LIST::DefineVector(char letter, const char *name, int16_t dimension)
{
    PointGroup *g = GetGroup(letter);
    if (!g || !IsValidVectorName(name))
        return 0;
    if (PointVector *v = g->Find(name)) {
        // An existing vector can grow but not shrink this way: asking for 10 on a vector of 20
        // leaves 20 and still returns 1.
        if (dimension > v->Dimension())
            SetVectorDimension(letter, name, dimension);
        return 1;
    }
    PointRecord header;
    header.vectorName = name;
    header.group = letter;
    header.kind = HeaderKind(letter);
    header.number = 0;
    header.dimension = dimension;
    // Needs the group set above, which decides the slot that is marked.
    header.SetHeaderValues(dimension);
    PointVector v;
    v.records.push_back(header);
    g->vectors.push_back(std::move(v));
    return 1;
}

int LIST::GetVectorDimension(char letter, const char *name, int16_t &dimension) const
{
    const int i = GroupIndex(letter);
    if (i < 0)
        return 0;
    const PointVector *v = groups[i].Find(name);
    if (!v)
        return 0;
    dimension = v->Dimension();
    return 1;
}

int LIST::SetVectorDimension(char letter, const char *name, int16_t dimension)
{
    PointGroup *g = GetGroup(letter);
    // Only an unknown group gives 0; a name that is not found changes nothing and still gives 1.
    if (!g)
        return 0;
    if (PointVector *v = g->Find(name)) {
        PointRecord &header = v->records.front();
        // Points above a smaller dimension stay stored but FindPoint no longer sees them; raising
        // the dimension brings them back.
        header.dimension = dimension;
        header.SetHeaderValues(dimension);
    }
    return 1;
}

int LIST::DeletePoint(const char *name, int16_t point)
{
    for (PointGroup &g : groups) {
        PointVector *v = g.Find(name);
        if (!v)
            continue;
        // A negative number deletes the whole vector, header included, while 0 is refused because
        // it is the header's own number. Only the first vector of that name is considered.
        if (point < 0) {
            g.vectors.erase(g.vectors.begin() + (v - g.vectors.data()));
            return 1;
        }
        if (point == 0)
            return 0;
        auto it = std::find_if(v->records.begin() + 1, v->records.end(),
                               [point](const PointRecord &r) { return r.number == point; });
        if (it == v->records.end())
            return 0;
        v->records.erase(it);
        return 1;
    }
    return 0;
}

int LIST::RenameVector(const char *oldName, const char *newName)
{
    // Names that differ only in letter case count as the same, so a change of case alone is
    // refused.
    if (!oldName || !newName || SameVectorName(oldName, newName))
        return 0;
    PointVector *v = FindVector(oldName);
    // The new name must be free in all three groups, not just in the vector's own.
    if (!v || FindVector(newName))
        return 0;
    // The points carry the name too: the resolution of a relative point looks
    // up its reference by it and the points file writes it on every line.
    for (PointRecord &r : v->records)
        r.vectorName = newName;
    return 1;
}

} // namespace driver
