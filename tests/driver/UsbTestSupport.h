/*
 * Saves the process-wide driver configuration in the constructor, sets the values the tests want
 * and writes the saved ones back in the destructor, so a test or fixture just holds one object.
 * Only the fields kept in saved come back, so a further field that tests change has to be saved
 * and restored here as well. With two objects alive, the later one must go first, or test values
 * would stay in the configuration.
 */
#pragma once
// The driver's settings as the USB controller needs them, restored after
// each test: controller type 41, on-line (mode 1) by the test switch, six
// axes in group A, two in group B.
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/UsbLink.h"

#include <gtest/gtest.h>

class UsbSettings
{
public:
    UsbSettings()
    {
        driver::DriverConfig &c = driver::CONFIG();
        saved.mode = c.mode;
        saved.type = c.controllerType;
        saved.noOfAxis = c.NoOfAxis;
        saved.firstB = c.First_B;
        saved.firstC = c.First_C;
        saved.linkUp = c.linkUp;
        saved.initialised = c.initialised;
        saved.buffers = c.Buffers;
        saved.gripper = c.Gripper;
        saved.gripperType = c.GripperType;
        // Not changed here, but saved because a test may cause changes to them.
        for (int i = 0; i < 8; ++i)
            saved.axes[i] = c.axes[i];
        c.mode = 1;
        c.controllerType = 41;
        c.NoOfAxis = 8;
        c.First_B = 7;
        c.First_C = -1;
        c.linkUp = 1;
        c.initialised = 0;
        c.Buffers = 20;
        c.Gripper = 0;
        c.GripperType = 0;
        driver::usb::SetOnLineOverride(true);
    }
    ~UsbSettings()
    {
        driver::DriverConfig &c = driver::CONFIG();
        driver::usb::SetOnLineOverride(false);
        c.mode = saved.mode;
        c.controllerType = saved.type;
        c.NoOfAxis = saved.noOfAxis;
        c.First_B = saved.firstB;
        c.First_C = saved.firstC;
        c.linkUp = saved.linkUp;
        c.initialised = saved.initialised;
        c.Buffers = saved.buffers;
        c.Gripper = saved.gripper;
        c.GripperType = saved.gripperType;
        for (int i = 0; i < 8; ++i)
            c.axes[i] = saved.axes[i];
    }

private:
    struct
    {
        int16_t mode, type, noOfAxis, firstB, firstC;
        int32_t linkUp, initialised, buffers;
        int16_t gripper, gripperType;
        driver::AxisParameters axes[8];
    } saved{};
};
