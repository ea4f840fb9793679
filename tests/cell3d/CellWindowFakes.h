/*
 * Both fakes answer from public fields and append what they receive to public vectors and
 * counters, so a test sets the fields, drives the window, then reads the records. Nothing here
 * empties a record: a test that reuses a fake clears what it compares, or counts from the earlier
 * size. The two share no state, so driver mode and host busy flag are set separately.
 */
#pragma once
// A driver and a main frame for the 3D cell window's tests: every call is
// recorded, every answer is set by the test.
#include "cell3d/CellDriver.h"
#include "cell3d/CellWindowHost.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

class FakeCellDriver final : public CellDriver
{
public:
    FakeCellDriver()
    {
        config.systemType = 100;
        config.noOfAxis = 6;
        config.digitalInputs = 16;
        config.digitalOutputs = 16;
        config.gripperType = 1;
        config.gripperOutput = 1;
    }

    // With configOk false, out stays untouched and only the 0 return tells the caller.
    int GetConfig(ConfigData &out) override
    {
        if (!configOk)
            return 0;
        out = config;
        return 1;
    }
    int16_t GetMode() override { return mode; }
    // Only records: joints keeps its value, so GetJoints goes on answering with what the test set,
    // whatever was sent here or to Impact.
    int SetJoint(const std::array<int32_t, 8> &joints) override
    {
        setJoints.push_back(joints);
        return 1;
    }
    int Impact(const std::array<int32_t, 8> &joints) override
    {
        impacts.push_back(joints);
        return 1;
    }
    void SetCellGuard(SetPointGuard) override {}
    int SetJawMetric(int16_t millimetres) override
    {
        jaws.push_back(millimetres);
        return 1;
    }
    int GetForceStatusDigitalInput(uint32_t *mask) override
    {
        *mask = forcedMask;
        return 1;
    }
    int ForceStatusDigitalInput(int16_t input, int32_t forced) override
    {
        // Four methods write to this one list, so it also proves order across them: a Reset Model
        // leaves "clear 1 1" before "home &".
        calls.push_back("status " + std::to_string(input) + " " + std::to_string(forced));
        return 1;
    }
    int ForceDigitalInput(int16_t input, int32_t on) override
    {
        calls.push_back("force " + std::to_string(input) + " " + std::to_string(on));
        return 1;
    }
    int SimulClearDigIO(int32_t inputs, int32_t outputs) override
    {
        calls.push_back("clear " + std::to_string(inputs) + " " + std::to_string(outputs));
        return 1;
    }
    int SetHome(uint8_t group) override
    {
        // The group byte is appended as a character, so 38 gives "home &".
        calls.push_back(std::string("home ") + char(group));
        return 1;
    }
    int GetJoints(std::array<int32_t, 8> &out) override
    {
        // The joints are filled in even when the answer is 0, which exposes a caller that ignores
        // the return value.
        out = joints;
        return jointsOk ? 1 : 0;
    }

    ConfigData config;
    bool configOk = true;
    std::array<int32_t, 8> joints{}; // [1/1000 degree] the driver's robot
    bool jointsOk = true;
    int16_t mode = 2;
    uint32_t forcedMask = 0;
    std::vector<std::array<int32_t, 8>> setJoints;
    std::vector<std::array<int32_t, 8>> impacts;
    std::vector<int16_t> jaws;
    std::vector<std::string> calls;
};

class FakeCellHost final : public CellWindowHost
{
public:
    bool hasMainWindow() const override { return mainWindowExists; }
    // Stays null even while hasMainWindow answers true.
    QWidget *mainWindow() const override { return nullptr; }
    bool isBusy() const override { return busy; }
    DigitalIORecord inputMasks() const override { return inputs; }
    bool hardwareSetupFrom(const ConfigData &config, HardwareSetupData &out) const override
    {
        // Starting from a fresh record keeps old contents of out from surviving in fields not
        // copied below.
        out = HardwareSetupData();
        out.SystemType = config.systemType;
        out.GripperType = config.gripperType;
        out.DigOutputNumber = config.gripperOutput;
        std::memcpy(out.peripheralNames, config.peripheralNames, sizeof out.peripheralNames);
        std::memcpy(out.outputDrivenDevices, config.outputDrivenDevices,
                    sizeof out.outputDrivenDevices);
        return true;
    }
    void initializeFromHardwareSetup(int16_t mode, const HardwareSetupData &setup) override
    {
        // Pushed in step with handed, so equal indexes belong to one call.
        handedModes.push_back(mode);
        handed.push_back(setup);
    }
    void registerWatchCallbacks() override { ++watchRegistrations; }
    bool cellFollowsJoints() const override { return followsJoints; }
    void stopJogs() override { ++jogStops; }
    void clearDashboardForced(int input) override { dashboardCleared.push_back(input); }
    void cellWindowMoved() override { ++moves; }
    void messageBox(const std::string &text, BoxIcon icon) override
    {
        // Texts and icons pair by index; clearing only one list breaks that.
        boxes.push_back(text);
        icons.push_back(icon);
    }

    bool mainWindowExists = true;
    bool busy = false;
    bool followsJoints = true;
    DigitalIORecord inputs{};
    std::vector<int16_t> handedModes;
    std::vector<HardwareSetupData> handed;
    int watchRegistrations = 0;
    int jogStops = 0;
    std::vector<int> dashboardCleared;
    int moves = 0;
    std::vector<std::string> boxes;
    std::vector<BoxIcon> icons;
};
