#pragma once
// Fixtures of the driver tests: a throw-away folder tree, a host that records
// what the driver asks of it, and a data folder filled from the installed
// template.
#include "../common/TestDir.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverHost.h"
#include "motion/Motion.h"
#include "platform/core/TickClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline std::vector<std::string> ReadLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The robot at encoder zero, not homed, whatever ran before in this process.
inline void PutRobotAtEncoderZero()
{
    std::lock_guard lock(driver::bridge::MotionMutex());
    motion.m_encActual = motion.m_encSetPoint = EncoderVector();
    // The groups take their set-points from these copies when they are reset:
    // an earlier test's table position must not come back through them.
    motion.m_perActual = PeriphVector();
    motion.m_wHomedMask = 0;
    motion.ResetGroupA();
    motion.ResetGroupB();
}

class TempFolder : public TempDir
{
public:
    TempFolder()
        : TempDir("kdriver")
    {}
};

class FakeHost final : public driver::DriverHost
{
public:
    bool HasMainWindow() override { return mainWindow; }
    void PumpMessages() override
    {
        ++pumps;
        if (onPump)
            onPump();
    }
    // The shipped host's clock: wall time, or a paced run's simulated time.
    int64_t TickMs() override { return platform::TickClock::global().nowMs(); }
    void SleepMs(int ms) override { sleptMs += ms; }
    int StartTimer(int, std::function<void()>) override { return 0; }
    void StopTimer(int) override {}
    bool AskYesNo(const std::string &, const std::string &) override { return false; }
    void PostMessageBox(const std::string &, const std::string &text) override
    {
        boxes.push_back(text);
    }
    std::string ModuleFolder() override { return programFolder; }
    std::string ProgramFolder() override { return programFolder; }
    std::string ProgramBaseName() override { return "kestrane"; }
    std::string AppDataFolder(bool) override { return appDataFolder; }

    bool mainWindow = true;
    int pumps = 0;
    // What happens while the driver pumps (a click, a key).
    std::function<void()> onPump;
    int sleptMs = 0;
    std::vector<std::string> boxes;
    std::string programFolder;
    std::string appDataFolder;
};

// A program folder and a per-user data root with the driver's data folder
// "Halvornex/Tavmoren V10/" copied from the installed template, and the host
// installed for the driver.
class DriverFolders
{
public:
    explicit DriverFolders(int systemType = 100, int yaskawaSupport = 0)
    {
        host.programFolder = temp.path() + "program/";
        host.appDataFolder = temp.path() + "appdata/";
        fs::create_directories(host.programFolder);
        data = host.appDataFolder + "Halvornex/Tavmoren V10/";
        fs::create_directories(data);
        fs::copy(DRIVER_TEMPLATE_DIR, data, fs::copy_options::recursive);
        WriteFile(data + "KSTR.INI",
                  "[GENERAL]\r\nSystemType=" + std::to_string(systemType)
                      + "\r\n\r\n[YaskawaController]\r\nYaskawaControllerSupport="
                      + std::to_string(yaskawaSupport) + "\r\n");
        driver::SetHost(&host);
    }
    // The monitor thread calls the host and writes into these folders: it
    // ends before either goes. The next start-up starts it again.
    ~DriverFolders()
    {
        driver::CONFIG().StopMonitorThread();
        driver::SetHost(nullptr);
    }

    // The current parameter set the driver starts with.
    std::string parameterSet() const { return data + "Par/MHJF/$DEFAULT/"; }

    TempFolder temp;
    FakeHost host;
    std::string data;
};
