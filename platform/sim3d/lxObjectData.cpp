/*
 * Converts object records between the struct in memory and a 144-byte little-endian form, and
 * moves names and types in and out of their fixed 32-byte fields. WriteObjectRecord and
 * ReadObjectRecord mirror each other offset by offset, so a change to one needs the same change in
 * the other. Numbers pass through the Put and Get helpers, which work by shifts and so do not
 * depend on the host's byte order.
 */
#include "lxObjectData.h"

#include <algorithm>
#include <cstring>

namespace sim3d {

namespace {

// Lowest byte first: 633 is 0x0279 and is stored as 79 02 00 00.
void PutInt(uint8_t *p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

int32_t GetInt(const uint8_t *p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                                | uint32_t(p[3]) << 24);
}

// Moves the float's bit pattern, not its value, so nothing is rounded and a negative zero keeps
// its sign.
void PutFloat(uint8_t *p, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutInt(p, static_cast<int32_t>(u));
}

float GetFloat(const uint8_t *p)
{
    const uint32_t u = static_cast<uint32_t>(GetInt(p));
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

void SetText(char (&field)[32], const std::string &text)
{
    // Clearing first removes what a longer earlier text left behind, and since at most 31 bytes
    // are copied, the last byte stays zero.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), sizeof field - 1));
}

std::string GetText(const char (&field)[32])
{
    // The length is bounded because a record read from bytes may fill all 32 without a zero.
    return std::string(field, strnlen(field, sizeof field));
}

} // namespace

lxObjectData EmptyObjectRecord()
{
    lxObjectData r;
    std::memset(&r, 0, sizeof r);
    return r;
}

void SetRecordName(lxObjectData &record, const std::string &name) { SetText(record.name, name); }
void SetRecordType(lxObjectData &record, const std::string &type) { SetText(record.type, type); }
std::string RecordName(const lxObjectData &record) { return GetText(record.name); }
std::string RecordType(const lxObjectData &record) { return GetText(record.type); }

void WriteObjectRecord(const lxObjectData &r, uint8_t out[kObjectRecordSize])
{
    // The whole field is copied, including bytes after the terminator, so a record that was read
    // writes back identically.
    std::memcpy(out, r.name, 32);
    std::memcpy(out + 32, r.type, 32);
    PutInt(out + 64, r.index);
    PutInt(out + 68, r.index2);
    PutFloat(out + 72, r.size1);
    PutFloat(out + 76, r.size2);
    PutFloat(out + 80, r.size3);
    std::memcpy(out + 84, r.carried84, 4);
    PutFloat(out + 88, r.length);
    PutInt(out + 92, r.parts);
    PutInt(out + 96, r.stand);
    PutInt(out + 100, r.io);
    PutInt(out + 104, r.showName);
    PutInt(out + 108, r.showEnvironment);
    std::memcpy(out + 112, r.carried112, 4);
    PutInt(out + 116, r.material);
    std::memcpy(out + 120, r.carried120, 20);
    PutInt(out + 140, r.color);
}

lxObjectData ReadObjectRecord(const uint8_t in[kObjectRecordSize])
{
    // Starts uninitialised; the assignments below cover all 144 bytes.
    lxObjectData r;
    std::memcpy(r.name, in, 32);
    std::memcpy(r.type, in + 32, 32);
    r.index = GetInt(in + 64);
    r.index2 = GetInt(in + 68);
    r.size1 = GetFloat(in + 72);
    r.size2 = GetFloat(in + 76);
    r.size3 = GetFloat(in + 80);
    std::memcpy(r.carried84, in + 84, 4);
    r.length = GetFloat(in + 88);
    r.parts = GetInt(in + 92);
    r.stand = GetInt(in + 96);
    r.io = GetInt(in + 100);
    r.showName = GetInt(in + 104);
    r.showEnvironment = GetInt(in + 108);
    std::memcpy(r.carried112, in + 112, 4);
    r.material = GetInt(in + 116);
    std::memcpy(r.carried120, in + 120, 20);
    r.color = GetInt(in + 140);
    return r;
}

} // namespace sim3d
