#pragma once
// A Fanuc robot controller for tests: it takes the ";"-ended commands (with
// or without CR LF behind), echoes every task command as its acknowledgement
// and then sends the reports the test scripted, as the controller's own
// program would. Faults of the transport come from ScriptedTcpPeer.
#include "ScriptedTcpPeer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace peers {

class FanucSimulator : public ScriptedTcpPeer
{
public:
    FanucSimulator();
    ~FanucSimulator() override;

    // Report words sent after the echo of every task command ("START",
    // "FINISH", "END", or a whole report such as "QC_RESULT,%d,PASS;").
    void setReports(const std::vector<std::string> &reports);
    // No echo of task commands (an acknowledgement that never comes).
    void setEcho(bool echo);
    // Echo and reports in one write, back to back, with CR LF behind each.
    void setTogether(bool together);
    std::vector<std::string> commands() const;
    // A slow controller: the answers are kept back until released, then
    // written as they would have been.
    void holdAnswers(bool hold);
    size_t heldAnswers() const;
    // The first count of them (all by default), in order.
    bool releaseAnswers(size_t count = SIZE_MAX);

private:
    std::vector<std::string> Answer(const std::string &chunk);

    mutable std::mutex m_lock;
    std::string m_pending;
    std::vector<std::string> m_commands;
    std::vector<std::string> m_reports;
    bool m_echo = true;
    bool m_together = false;
    bool m_hold = false;
    std::vector<std::string> m_held;
};

} // namespace peers
