#pragma once
// A KRC robot controller for tests: it frames the XML requests it receives,
// keeps them in order and answers every task request (pick or place, run
// subprogram) with the notices the test scripted, as the controller's own
// program would. Faults of the transport come from ScriptedTcpPeer.
#include "ScriptedTcpPeer.h"

#include <string>
#include <vector>

namespace peers {

class KrcSimulator : public ScriptedTcpPeer
{
public:
    KrcSimulator();
    ~KrcSimulator() override;

    // Notice codes sent for every task request, in order (none by default).
    void setNoticeCodes(const std::vector<int> &codes);
    // The notices name this task instead of the request's (0: the request's).
    void setNoticeTask(int task);
    // Every complete request received so far.
    std::vector<std::string> requests() const;

    // The controller's messages, as it writes them.
    static std::string Notice(const std::string &type, int task, int code);
    static std::string RunSubroutine(int task, const std::string &name);
    static std::string Message(int task, const std::string &text, int action);

private:
    std::vector<std::string> Answer(const std::string &chunk);

    mutable std::mutex m_lock;
    std::string m_pending;
    std::vector<std::string> m_requests;
    std::vector<int> m_codes;
    int m_task = 0;
};

} // namespace peers
