#pragma once
// The station-driver window as the robot programs reach it: the program
// commands SendMessage, SendCommand and SendQCMessage hand their texts to it.
// The shell installs the implementation while the program runs as a station
// driver; without one there is no station-driver window.
#include <cstdint>
#include <string>

class CellManagerLink
{
public:
    virtual ~CellManagerLink() = default;
    // 0 on-line, 1 and 2 simulation, 3 standalone, 4 standalone only.
    virtual int StationMode() const = 0;
    // The window lets reports go to the manager (standalone: its Enable
    // TCP/IP switch).
    virtual bool CanReportToManager() const = 0;
    // The station runs that task for the manager and awaits its END: the
    // END goes to the window in every mode (the operator may have chosen
    // Simulation while the task ran; the manager still waits for it).
    virtual bool AwaitsEndOf(int32_t task) const
    {
        (void)task;
        return false;
    }
    // One of the station messages (2527 to 2532, 2655) with its text,
    // handled before the call returns.
    virtual void Send(int message, const std::string &text) = 0;
};

// The installed link, or null when there is no station-driver window.
CellManagerLink *TheCellManagerLink();
// Not owned; null removes it.
void SetCellManagerLink(CellManagerLink *link);
