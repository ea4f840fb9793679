/*
 * Checks which axis numbers ConfigData derives from a robot type and a gripper type, and that
 * default construction of two records leaves each of their bytes zero, padding included.
 */
#include "driver/ZR700.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Records, AxisLayoutPerRobotType)
{
    struct Case
    {
        int16_t type;
        int16_t gripperType;
        int result;
        int16_t arm, gripper, first;
    };
    // Gripper type 2 takes the axis right after the arm and moves first up by one: 92 with type 1
    // gives 5, 0, 6, with type 2 it gives 5, 6, 7.
    const Case cases[] = {
        {71, 0, 1, 5, 0, 6},  {92, 1, 1, 5, 0, 6},    {100, 0, 1, 6, 0, 7},
        {141, 1, 1, 4, 0, 5}, {92, 2, 1, 5, 6, 7},    {100, 2, 1, 6, 7, 8},
        {141, 2, 1, 4, 5, 6}, {41, 0, 0, -1, -1, -1}, {100, 3, 0, -1, -1, -1},
    };
    for (const Case &c : cases) {
        int16_t arm = -1, gripper = -1, first = -1;
        EXPECT_EQ(ConfigData::GetAxisLayout(c.type, c.gripperType, &arm, &gripper, &first),
                  c.result)
            << c.type << "/" << c.gripperType;
        EXPECT_EQ(arm, c.arm);
        EXPECT_EQ(gripper, c.gripper);
        EXPECT_EQ(first, c.first);
    }
}

TEST(Records, ConstructedRecordsHoldNoGarbage)
{
    alignas(ConfigData) unsigned char raw[sizeof(ConfigData)];
    std::memset(raw, 0xAB, sizeof(raw));
    // Without parentheses nothing is zeroed beforehand, so a byte the constructor skips still
    // reads 0xAB.
    auto *config = new (raw) ConfigData;
    for (size_t i = 0; i < sizeof(ConfigData); ++i)
        ASSERT_EQ(raw[i], 0) << "byte " << i;
    config->~ConfigData();

    alignas(HardwareSetupData) unsigned char setupRaw[sizeof(HardwareSetupData)];
    std::memset(setupRaw, 0xAB, sizeof(setupRaw));
    new (setupRaw) HardwareSetupData;
    for (size_t i = 0; i < sizeof(HardwareSetupData); ++i)
        ASSERT_EQ(setupRaw[i], 0) << "byte " << i;
}
