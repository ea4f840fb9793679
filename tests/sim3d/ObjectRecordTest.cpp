/*
 * Pins the byte layout of an object record as WriteObjectRecord produces it and ReadObjectRecord
 * takes it back. Two tests fill a record, write it to a buffer and check raw bytes by offset; the
 * one on names stays in memory and checks the setters. IntAt and FloatAt assemble values byte by
 * byte, so the expected layout does not lean on the host's byte order.
 */
#include "platform/sim3d/lxObjectData.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sim3d;

namespace {

int32_t IntAt(const uint8_t *b, int offset)
{
    // Each byte is widened to unsigned before its shift, so a high top byte cannot overflow a
    // signed int: FD FF FF FF gives -3.
    return int32_t(uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8
                   | uint32_t(b[offset + 2]) << 16 | uint32_t(b[offset + 3]) << 24);
}

float FloatAt(const uint8_t *b, int offset)
{
    const int32_t i = IntAt(b, offset);
    float f;
    // Copies the bits unchanged; a cast would convert the number instead, and 0x3FC00000 must come
    // out as 1.5.
    std::memcpy(&f, &i, 4);
    return f;
}

} // namespace

TEST(ObjectRecord, EveryFieldSitsAtItsOffsetInLittleEndian)
{
    lxObjectData r = EmptyObjectRecord();
    SetRecordName(r, "ROBOT1");
    SetRecordType(r, "MHJF");
    r.index = 7;
    r.index2 = 7;
    r.size1 = 1.5f;
    r.size2 = 0.8f;
    r.size3 = 1.0f;
    r.length = 0.25f;
    r.parts = 633;
    r.stand = 1;
    r.io = -3;
    r.showName = 1;
    r.showEnvironment = 1;
    r.material = 2;
    r.color = 0x00BEBEBE;
    // Each block starts at its own value and counts up, so a swapped or shifted block shows:
    // offset 115 is 0x90 + 3, offset 139 is 0xA0 + 19.
    for (int i = 0; i < 4; ++i) {
        r.carried84[i] = uint8_t(0x80 + i);
        r.carried112[i] = uint8_t(0x90 + i);
    }
    for (int i = 0; i < 20; ++i)
        r.carried120[i] = uint8_t(0xA0 + i);

    uint8_t b[kObjectRecordSize];
    WriteObjectRecord(r, b);
    EXPECT_STREQ(reinterpret_cast<const char *>(b), "ROBOT1");
    EXPECT_STREQ(reinterpret_cast<const char *>(b + 32), "MHJF");
    struct
    {
        int offset;
        int32_t value;
    } ints[] = {
        {64, 7},  {68, 7},  {92, 633}, {96, 1},           {100, -3},
        {104, 1}, {108, 1}, {116, 2},  {140, 0x00BEBEBE},
    };
    for (auto c : ints)
        EXPECT_EQ(IntAt(b, c.offset), c.value) << "offset " << c.offset;
    struct
    {
        int offset;
        float value;
    } floats[] = {{72, 1.5f}, {76, 0.8f}, {80, 1.0f}, {88, 0.25f}};
    for (auto c : floats)
        EXPECT_EQ(FloatAt(b, c.offset), c.value) << "offset " << c.offset;
    EXPECT_EQ(b[64], 7); // low byte first
    EXPECT_EQ(b[84], 0x80);
    EXPECT_EQ(b[115], 0x93);
    EXPECT_EQ(b[120], 0xA0);
    EXPECT_EQ(b[139], 0xB3);

    // The in-memory record is the same 144 bytes on this little-endian host.
    EXPECT_EQ(std::memcmp(&r, b, kObjectRecordSize), 0);
    // Comparing bytes, not fields, also catches a carried block lost in reading.
    uint8_t again[kObjectRecordSize];
    WriteObjectRecord(ReadObjectRecord(b), again);
    EXPECT_EQ(std::memcmp(b, again, kObjectRecordSize), 0);
}

TEST(ObjectRecord, NamesAndTypesAreCutToThirtyOneCharactersAndTerminated)
{
    lxObjectData r = EmptyObjectRecord();
    // Leaves no zero in the field, so the terminator found later must come from SetRecordName.
    std::memset(r.name, 'x', sizeof r.name);
    const std::string n31(31, 'N'), n40(40, 'T');
    SetRecordName(r, n31);
    SetRecordType(r, n40);
    EXPECT_EQ(RecordName(r), n31);
    EXPECT_EQ(r.name[31], 0);
    EXPECT_EQ(RecordType(r), std::string(31, 'T'));
    EXPECT_EQ(r.type[31], 0);
    SetRecordName(r, "AB");
    EXPECT_EQ(r.name[2], 0);
    EXPECT_EQ(r.name[30], 0); // no rest of the longer name behind the terminator
}

TEST(ObjectRecord, SensorForAnyColourAndMaterialCarriesMinusOne)
{
    lxObjectData r = EmptyObjectRecord();
    SetRecordType(r, "SENSOR");
    r.color = -1;
    r.material = -1;
    uint8_t b[kObjectRecordSize];
    WriteObjectRecord(r, b);
    for (int offset : {116, 140})
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(b[offset + i], 0xFF);
    // A robot without slide base: 0 at offset 88.
    EXPECT_EQ(IntAt(b, 88), 0);
}
