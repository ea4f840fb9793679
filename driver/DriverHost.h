#pragma once
// What the driver needs of the program that loaded it: event pumping (with F9
// turned into a queued Stop by the host), timers for the controller link, a
// yes/no prompt, message boxes that never run on a worker thread, and the
// folders. The driver uses QtCore at most; the host supplies the rest.
#include <cstdint>
#include <functional>
#include <string>

namespace driver {

class DriverHost
{
public:
    virtual ~DriverHost() = default;

    // False when the host has no main window (no application object).
    virtual bool HasMainWindow() = 0;
    // Processes the pending events once. F9 among them becomes the host's
    // queued Stop command, which runs after the driver call returns.
    virtual void PumpMessages() = 0;
    // [ms] monotonic.
    virtual int64_t TickMs() = 0;
    virtual void SleepMs(int ms) = 0;

    // Repeating timer on the host's event loop; returns 0 when none can be
    // made. The callback runs on the host's GUI thread.
    virtual int StartTimer(int periodMs, std::function<void()> onTimeout) = 0;
    virtual void StopTimer(int timerId) = 0;

    // Blocking question on the GUI thread: true for yes.
    virtual bool AskYesNo(const std::string &title, const std::string &text) = 0;
    // Shown later on the GUI thread; safe from any thread.
    virtual void PostMessageBox(const std::string &title, const std::string &text) = 0;

    // Folders, each ending with '/'; empty when unknown.
    virtual std::string ModuleFolder() = 0;    // where the driver library lies
    virtual std::string ProgramFolder() = 0;   // where the host program lies
    virtual std::string ProgramBaseName() = 0; // host program file name without extension
    virtual std::string AppDataFolder(bool allUsers) = 0; // the per-user or common data root
};

// The host the driver uses: the QtCore one unless a test set another.
DriverHost &Host();
// Null restores the default host. The caller keeps ownership.
void SetHost(DriverHost *host);

} // namespace driver
