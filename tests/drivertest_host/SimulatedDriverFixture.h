#pragma once
// A driver started in simulation in a throw-away data folder, its monitor
// passes driven by the test (no wall time), and every callback recorded.
// For the tests that link the driver's code directly.
#include "CallbackRecorder.h"

#include "../driver/DriverTestSupport.h"
#include "../motion/PlannedJointMove.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/MonitorThread.h"
#include "driver/TraceLog.h"
#include "motion/Motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

class SimulatedDriver : public ::testing::Test
{
protected:
    // yaskawaSupport: KSTR.INI [YaskawaController] YaskawaControllerSupport.
    void Start(int yaskawaSupport = 0)
    {
        // The old folders go first: their end restores the default host.
        folders.reset();
        folders = std::make_unique<DriverFolders>(100, yaskawaSupport);
        driver::SetMonitorManualPacing(true);
        // Reopened in the new data folder by the start-up.
        driver::TraceLog::global().Close();
        CallbackRecorder::closeEverything();
        ResetImages();
        driver::DriverState &state = driver::STATE();
        state.homingActive = 0;
        state.pendingEndChecks = 0;
        state.stopInProgress = 0;
        state.gripperStartTick = 0;
        ASSERT_EQ(Initialization(2, 100, &CallbackRecorder::OnInitEnd, &CallbackRecorder::OnError),
                  1);
        {
            std::lock_guard lock(driver::bridge::MotionMutex());
            motion.m_wHomedMask = 0xFF;
        }
        // No leftovers of an earlier test in the same process.
        driver::RunMonitorPass();
        CallbackRecorder::instance().clear();
    }

    void SetUp() override { Start(); }

    void TearDown() override
    {
        CallbackRecorder::closeEverything();
        {
            // As a reading of the configuration would: the monitor still runs.
            driver::DriverConfig &config = driver::CONFIG();
            std::unique_lock lock(config.readLock);
            config.WarningLightDigOutputNumber = 0;
            std::memset(config.outputDrivenDevices, 0, sizeof(config.outputDrivenDevices));
        }
        // Stopped as a host stops it: no monitor thread outlives the test
        // into the next one's folders or into the process's exit.
        CloseControllerConnection();
        driver::SetMonitorManualPacing(false);
        folders.reset();
    }

    static void ResetImages()
    {
        driver::DriverState &state = driver::STATE();
        std::lock_guard lock(state.imageMutex);
        state.inputs = state.forcedInputs = state.interruptInputs = {};
        state.stopOverInputs = state.outputs = state.forcedAnalogInputs = {};
        state.analogInputs = state.analogOutputs = {};
    }

    static void Passes(int count)
    {
        for (int i = 0; i < count; ++i)
            driver::RunMonitorPass();
    }

    static JointVector PlanJointMove(double duration, double baseDelta)
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        return ::PlanJointMove(motion, duration, baseDelta);
    }

    static uint8_t StatusA()
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        return motion.GetStatusA();
    }

    static bool LogHas(const std::string &text)
    {
        const auto lines = ReadLines(driver::TraceLog::global().GetPath());
        return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.size() >= text.size()
                   && line.compare(line.size() - text.size(), text.size(), text) == 0;
        });
    }

    static CallbackRecorder::Data Recorded() { return CallbackRecorder::instance().snapshot(); }

    std::unique_ptr<DriverFolders> folders;
};
