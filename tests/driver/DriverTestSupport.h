#pragma once
// Fixtures of the driver tests: a throw-away folder tree, a host that records
// what the driver asks of it, and a data folder filled from the installed
// template.
#include "driver/DriverHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline void WriteText(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "kdriver.XXXXXX").string();
        if (char *made = ::mkdtemp(pattern.data()))
            m_path = made;
        EXPECT_FALSE(m_path.empty());
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // With a final '/'.
    std::string path() const { return m_path + "/"; }

private:
    std::string m_path;
};

class FakeHost final : public driver::DriverHost
{
public:
    bool HasMainWindow() override { return mainWindow; }
    void PumpMessages() override { ++pumps; }
    int64_t TickMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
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
        WriteText(data + "KSTR.INI",
                  "[GENERAL]\r\nSystemType=" + std::to_string(systemType)
                      + "\r\n\r\n[YaskawaController]\r\nYaskawaControllerSupport="
                      + std::to_string(yaskawaSupport) + "\r\n");
        driver::SetHost(&host);
    }
    ~DriverFolders() { driver::SetHost(nullptr); }

    // The current parameter set the driver starts with.
    std::string parameterSet() const { return data + "Par/MHJF/$DEFAULT/"; }

    TempFolder temp;
    FakeHost host;
    std::string data;
};
