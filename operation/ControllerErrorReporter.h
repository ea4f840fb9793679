#pragma once
// The single place where the main program reacts to the driver's errors: it
// stops what runs, turns the code into a language text, takes the main
// window's action for the codes that have one, forwards the text to the cell
// manager and shows it.
//
// Reports may come from any thread. Each one is copied whole when it
// arrives and handled on the GUI thread, one at a time: a report that comes
// while another one's box is open waits for that box to close, and only its
// stop runs at once. Texts handed on are owned copies, so a later report can
// never change the text of an earlier one.
#include "driver/ZR700.h"
#include "platform/core/MessageTarget.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

// What the reporter needs of the main window. The shell implements it over
// CMainFrame; tests give a fake. Every call is made on the GUI thread.
class ErrorReporterHost
{
public:
    virtual ~ErrorReporterHost() = default;

    // Without a main window a report only clears the start-up flags.
    virtual bool hasMainWindow() const = 0;
    // The open-and-run, home-at-start and run-program flags of the start-up.
    // goesOnInSimulation: the error switches to simulation and the start goes
    // on there, so a project it asks for is still to be opened.
    virtual void clearStartUpFlags(bool goesOnInSimulation) = 0;
    // The current program view's run mode; 1 (stopped) without one.
    virtual int16_t runMode() const = 0;
    virtual int16_t driverMode() const = 0; // 1 on-line, 2 simulation, 3 off-line
    virtual bool isTeachMode() const = 0;   // the teach pendant
    virtual int16_t homingKind() const = 0; // -1 none, 0 all, 1 robot, 2 peripherals
    virtual bool isDownloadingPositions() const = 0;

    // First actions.
    virtual void stopCommand() = 0;           // the Stop command, at once
    virtual void postSimulationCommand() = 0; // the Simulation command, posted
    virtual void stopAll() = 0;               // WM_APP+11

    // The actions of single codes.
    virtual void setNotHomed() = 0;                      // WM_APP+8 with 0
    virtual void emergency(bool on) = 0;                 // WM_APP+2 and +3
    virtual void pendantMode(bool teach) = 0;            // WM_APP+6 and +7
    virtual void clearFullHomingDone() = 0;              // codes 20 and 605
    virtual void setCellConfigMismatch() = 0;            // code 64
    virtual void controlOn() = 0;                        // command 32825
    virtual void postImpact(int axis, const std::string &text) = 0;        // WM_APP+17
    virtual void postNotResponding(int axis, const std::string &text) = 0; // WM_APP+19
    virtual void forwardToCellManager(const std::string &text, int16_t runMode, int code) = 0;
    virtual void bringToTop() = 0;

    // A language text; a missing key gives the key itself.
    virtual std::string text(const char *section, const char *key) const = 0;
};

// No signals or slots of its own: the message target's queue is all it uses.
class ControllerErrorReporter final : public platform::MessageTarget
{
public:
    // Lives on the thread that makes it, the GUI thread.
    explicit ControllerErrorReporter(ErrorReporterHost &host, QObject *parent = nullptr);
    ~ControllerErrorReporter() override;

    // Any thread. The record is copied before this returns.
    void Report(const ErrorRecord &error);
    // GUI thread: the same error again while its box was open. It stops what
    // runs as the first one did, and shows nothing.
    void ReportRepeat(const ErrorRecord &error);

    // The message of a report as the reporter forms it (empty for codes that
    // show nothing of their own). Exposed for the texts' tests.
    std::string MessageText(const ErrorRecord &error) const;

    bool IsPromptOpen() const { return m_promptOpen; }
    // Reports waiting for the one on screen.
    size_t PendingReports() const;

protected:
    intptr_t onMessage(const platform::Message &message) override;

private:
    void Drain();
    void FirstAction(const ErrorRecord &error);
    void Handle(const ErrorRecord &error, int16_t runMode);
    void CommonDisplay(const std::string &message, int16_t runMode, int code);
    void EndOfHoming();
    int ErrorBox(const std::string &message, bool okCancel = false, bool topmost = false);
    std::string Text(const char *section, const char *key) const { return m_host.text(section, key); }

    struct Pending
    {
        ErrorRecord error;
        int16_t runMode;
    };

    ErrorReporterHost &m_host;
    mutable std::mutex m_mutex;
    std::deque<Pending> m_pending; // guarded by m_mutex
    bool m_reporting = false;      // GUI thread only
    bool m_promptOpen = false;     // GUI thread only: the empty-motion-buffer prompt
};
