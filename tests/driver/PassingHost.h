#pragma once
// A host whose every pump runs one monitor pass, so that the blocking
// exports see the simulated robot move without wall time.
#include "DriverTestSupport.h"

#include "driver/MonitorThread.h"

#include <functional>

class PassingHost final : public driver::DriverHost
{
public:
    explicit PassingHost(FakeHost &inner)
        : inner(inner)
    {}
    bool HasMainWindow() override { return true; }
    void PumpMessages() override
    {
        ++pumps;
        driver::RunMonitorPass();
        if (onPump)
            onPump(pumps);
    }
    int64_t TickMs() override { return inner.TickMs(); }
    void SleepMs(int) override {}
    int StartTimer(int, std::function<void()>) override { return 0; }
    void StopTimer(int) override {}
    bool AskYesNo(const std::string &, const std::string &) override { return false; }
    void PostMessageBox(const std::string &t, const std::string &x) override
    {
        inner.PostMessageBox(t, x);
    }
    std::string ModuleFolder() override { return inner.ModuleFolder(); }
    std::string ProgramFolder() override { return inner.ProgramFolder(); }
    std::string ProgramBaseName() override { return inner.ProgramBaseName(); }
    std::string AppDataFolder(bool a) override { return inner.AppDataFolder(a); }

    FakeHost &inner;
    int pumps = 0;
    std::function<void(int)> onPump; // after each pass, with the count of pumps
};
