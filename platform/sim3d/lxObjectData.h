#pragma once
// One object of the 3D scene as both programs and the 3D control exchange it:
// 144 bytes, little-endian. The control fills it when an object is read and
// reads it when an object is placed. Bytes that the programs do not interpret
// (84, 112, 120 to 139) are carried unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct lxObjectData
{
    char name[32];  // zero-terminated, at most 31 characters
    char type[32];  // catalogue item type, at most 31 characters
    int32_t index;  // object index given by the control
    int32_t index2; // the same index, written together
    float size1;    // [m]; robot: angle [deg]; gravity feeder: front height [m]
    float size2;    // [m]; robot: slide-base height [m]; gravity feeder: back height [m]
    float size3;    // [m]
    uint8_t carried84[4];
    float length;            // [m]; robot: slide-base length, 0 = none
    int32_t parts;           // feeder: parts held; robot: gripper kind 633 or 613
    int32_t stand;           // robot: slide-base stand flag
    int32_t io;              // catalogue IO value
    int32_t showName;        // name label shown
    int32_t showEnvironment; // robot: environment shown
    uint8_t carried112[4];
    int32_t material; // 0 glass, 1 metal, 2 plastic, 3 wood, -1 any
    uint8_t carried120[20];
    int32_t color; // COLORREF 0x00BBGGRR, -1 any
};
#pragma pack(pop)

static_assert(sizeof(lxObjectData) == 144);
static_assert(offsetof(lxObjectData, index) == 64);
static_assert(offsetof(lxObjectData, size1) == 72);
static_assert(offsetof(lxObjectData, length) == 88);
static_assert(offsetof(lxObjectData, material) == 116);
static_assert(offsetof(lxObjectData, color) == 140);

namespace sim3d {

constexpr size_t kObjectRecordSize = 144;
// The longest name and type a record holds.
constexpr size_t kLongestObjectName = sizeof(lxObjectData::name) - 1;

// A record with every byte 0.
lxObjectData EmptyObjectRecord();

// Copies at most 31 bytes and always terminates.
void SetRecordName(lxObjectData &record, const std::string &name);
void SetRecordType(lxObjectData &record, const std::string &type);
// The text up to the first zero (or all 32 bytes of a record that has none).
std::string RecordName(const lxObjectData &record);
std::string RecordType(const lxObjectData &record);

// Explicit little-endian forms, for files and for anything that must not
// depend on the host's byte order.
void WriteObjectRecord(const lxObjectData &record, uint8_t out[kObjectRecordSize]);
lxObjectData ReadObjectRecord(const uint8_t in[kObjectRecordSize]);

} // namespace sim3d
