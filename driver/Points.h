#pragma once
// The points database: three point groups ('A' robot, 'B' peripheral axes,
// 'C' independent axes) of named vectors of numbered points. Records are held
// by value; every lookup hands out a copy. Not safe for concurrent callers:
// the exports and homing use it on the caller's thread only.
#include "motion/AxisValue.h"
#include "motion/EncoderVector.h"
#include "motion/JointVector.h"
#include "motion/MotionProfile.h"
#include "motion/PeriphVector.h"
#include "motion/RealVector.h"
#include "motion/XYZVector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace driver {

enum PointKind : uint8_t {
    Joint = 0,
    Cartesian = 1,
    RobotEncoders = 2,
    PeriphEncoders = 3,
    IndependentAxis = 4,
    JointFromCurrent = 10,
    CartesianFromCurrent = 11,
    RobotEncodersFromCurrent = 12,
    PeriphEncodersFromCurrent = 13,
    Undefined = 255
};

// Type codes of a point (PointRecord::GetType, and the type argument of the
// teaching exports).
constexpr int32_t kTypeAbsolute = 0;
constexpr int32_t kTypeFromCurrent = 32767;
constexpr int32_t kTypeCartesianFromCurrent = -32767;
constexpr int32_t kTypeCartesianElbowSet = -32766;
constexpr int32_t kTypeCartesianElbowClear = -32765;

// First value of a group that marks a position as undefined.
constexpr int32_t kUndefinedPosition = 2147483647;

// Header name of peripheral points in a points file.
constexpr const char kPointsFileHeaderName[] = "$%^&$";

class PointRecord
{
public:
    PointRecord();
    // A vector header of the points-file reader: kind 255, empty name.
    static PointRecord Header(char group, int16_t number, int16_t dimension);
    // A point whose used values are all the undefined marker.
    static PointRecord UndefinedPoint(char group, const std::string &name, int16_t number,
                                      int16_t reference);
    PointRecord(const EncoderVector &enc, const std::string &name, int16_t number,
                int16_t reference);
    PointRecord(const PeriphVector &per, const std::string &name, int16_t number,
                int16_t reference);
    PointRecord(const AxisValue &av, const std::string &name, int16_t number, int16_t reference);
    // A Cartesian point of group 'A'; type is a type code of the table above.
    PointRecord(const XYZVector &pose, const std::string &name, int16_t number, int32_t type);

    int32_t GetType() const;
    void MakeRelativeToCurrent();
    void SetReference(int16_t reference);
    void SetEncoders(const EncoderVector &enc);
    void SetJoints(const JointVector &joints);
    void SetCartesian(const XYZVector &pose);
    // Header values for a dimension: dimension + 1 in the group's first slot.
    void SetHeaderValues(int16_t dimension);

    // Workspace check and resolution (PointResolution.cpp). Check reports its
    // reason; Resolve* leave theirs in lastError and return false.
    int Check();
    struct CheckFailure
    {
        uint32_t code = 0;
        uint8_t axis = 0;
    };
    // The check without the report: the reason goes to failure.
    int CheckQuiet(CheckFailure &failure);
    bool ResolveEncoders(EncoderVector &out);
    bool ResolveJoints(JointVector &out);
    bool ResolveCartesian(XYZVector &out);
    bool ResolvePeriph(PeriphVector &out);
    EncoderVector ToEncoders() const;
    JointVector ToJoints() const;
    XYZVector ToCartesian() const;
    PeriphVector ToPeriph();
    AxisValue ToAxisValue() const;
    // The points-file line of this record at an index of its group's lines.
    void FormatLine(const std::string &name, int index, std::string &text);
    // Hand-off to the planners; 0 planned, else an error code. The duration
    // estimate is in [ms] (602 for group 'C').
    int32_t EstimateMoveTime(const MoveParameters &params);
    int16_t PlanMove(const MoveParameters &params);
    int16_t PlanCircularMove(PointRecord &via, const MoveParameters &params);

    std::string vectorName;
    uint8_t kind = Undefined;
    int16_t dimension = 1;
    RealVector values;
    int32_t lastError = 0;
    int16_t number = 0;
    char group = 'A';
    int16_t reference = 0;

private:
    bool resolveGroupA(PointRecord &acc);
};

// Points of one vector; records[0] is the header, the points follow in
// strictly ascending order of their numbers.
struct PointVector
{
    std::vector<PointRecord> records;

    const std::string &Name() const { return records.front().vectorName; }
    int16_t Dimension() const { return records.front().dimension; }
    const PointRecord *Find(int number) const;
};

struct PointGroup
{
    char letter = 'A';
    std::vector<PointVector> vectors;

    PointVector *Find(const char *name);
    const PointVector *Find(const char *name) const;
};

class LIST
{
public:
    LIST();
    LIST(const LIST &) = delete;
    LIST &operator=(const LIST &) = delete;

    void Reset();
    PointGroup *GetGroup(char letter);
    // Copy of the record; 0 when number <= 0 or no vector of that name with
    // dimension >= number holds it.
    int FindPoint(const char *name, int number, PointRecord &out) const;
    int StorePoint(const char *name, int number, PointRecord record);
    int IsPointDefined(const char *name, int number) const;
    int FindVectorGroup(const char *name, int number, char &letter) const;
    int DefineVector(char letter, const char *name, int16_t dimension);
    int GetVectorDimension(char letter, const char *name, int16_t &dimension) const;
    int SetVectorDimension(char letter, const char *name, int16_t dimension);
    // The first vector of that name, groups 'A', 'B', 'C' in order.
    PointVector *FindVector(const char *name, char *letter = nullptr);
    const PointVector *FindVector(const char *name, char *letter = nullptr) const;
    int DeletePoint(const char *name, int16_t point);
    int RenameVector(const char *oldName, const char *newName);

    // Points file (PointsFile.cpp). Save replaces the file only when it is
    // complete; Load adds the file's vectors, or changes nothing and gives 0.
    int Save(const char *path);
    int Load(const char *path);
    // The device line of a file; names has room for nine.
    int ReadPeripheralDevices(const char *path, char (*names)[16], int32_t &count);
    void GetPeripheralDevices(char (*names)[16], int32_t &count) const;

    PointGroup groups[3];
    std::string pointsFilePath;
    char peripheralDevices[9][16] = {};
    int32_t peripheralDeviceCount = 0;
    int32_t formatError = 0;
    // The file lines (from 1) of the points that the last Load read but could
    // not store; empty after a refused file.
    std::vector<int32_t> pointLinesNotLoaded;
    // Where the last Load refused its file: the line (from 1) and why, in
    // words for the user's box; 0 and empty after a file that loaded, or one
    // refused as a whole (not there, no file).
    int32_t refusedLine = 0;
    std::string refusedReason;
};

// The driver's one points database.
LIST &POINTS();

// The vector that AttachPosit gave the teach pendant for group 'A' or 'B'.
std::string AttachedVector(char group);

// Vector names: letters and digits of Windows-1252 only.
bool IsValidVectorName(const char *name);
// Windows-1252 comparison without regard to letter case.
bool SameVectorName(const char *a, const char *b);

} // namespace driver
