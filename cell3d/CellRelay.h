#pragma once
// The text lines between the main program and its 3D control, both ways.
// Host to control: the driver's notices (joints, gripper, outputs, peripheral
// motion, start and end of robot motion) and the window's own commands (the
// cell to load, the controller mode) become lines for the control. Control to
// host: messages for the user, and in simulation the joints, jaw, impacts and
// inputs set in the simulated cell, which become driver calls.
//
// The control runs in this process, so a line is a whole string from the
// control object this relay was made for: no other sender can reach it and no
// length has to be trusted.
#include <cstdint>
#include <functional>
#include <string>

namespace sim3d {
class Lx3DSimControl;
}
class CellDriver;
class CellWindowHost;

// The line that a command word and its data stand for; empty for a word the
// control does not take, or for a missing record. Data is the command's value
// (INIT, GRIPPER, SETAXISTOZERO) or the address of its record, valid during
// the call.
std::string FormatCellCommand(const std::string &word, intptr_t data);

class CellRelay
{
public:
    CellRelay(sim3d::Lx3DSimControl &control, CellDriver &driver, CellWindowHost &host);
    ~CellRelay();

    // The control's text-line window, from the opening of the cell (0: none).
    void SetTextLineWindow(uint32_t window) { m_window = window; }
    uint32_t TextLineWindow() const { return m_window; }
    // A view-only window relays nothing.
    void SetViewOnly(bool viewOnly) { m_viewOnly = viewOnly; }
    // The control's own wording of "target out of reach" (empty: none).
    void SetOutOfReachText(const std::string &text) { m_outOfReach = text; }
    // Where LINEMSG texts go: the frame's status bar.
    void SetStatusSink(std::function<void(const std::string &)> sink)
    {
        m_status = std::move(sink);
    }

    // A command for the control, by the relay's rules: nothing while another
    // is being sent, in a view-only window, without a text-line window, and
    // off-line anything but LOADFILE. True when a line went to the control.
    bool Send(const char *word, intptr_t data);
    // A line straight to the control (the INIT of an opening cell).
    bool SendLine(const std::string &line);

    // A line from the control.
    void HandleLine(const std::string &line);

    // From now on the driver asks this relay's cell before each step of the
    // simulated robot; until the relay goes or another cell takes it over.
    void GuardSteps();

    // A command is being formatted and sent (one flag for the process).
    static bool Relaying();

private:
    void SimulatedInputs(const std::string &fields);

    sim3d::Lx3DSimControl &m_control;
    CellDriver &m_driver;
    CellWindowHost &m_host;
    uint32_t m_window = 0;
    bool m_viewOnly = false;
    std::string m_outOfReach;
    std::function<void(const std::string &)> m_status;
};

// When the environment names a file in KESTRANE_CELL_JOURNAL, every line
// exchanged with a 3D control is appended to it, "> " host to control and
// "< " control to host, so that a run can be checked from outside.
void JournalCellLine(bool toControl, const std::string &line);
