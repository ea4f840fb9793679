#pragma once
// Link base: the owned transport with its table of operations, the download
// folder and the guard that keeps one transaction at a time on a link.
#include "link/LinkResults.h"
#include "link/LinkTransport.h"
#include "link/MotomanPacket.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace tandrix {

class CMotomanComLink
{
public:
    CMotomanComLink() = default;
    CMotomanComLink(const CMotomanComLink &) = delete;
    CMotomanComLink &operator=(const CMotomanComLink &) = delete;
    virtual ~CMotomanComLink();

    virtual void ReleaseTransport();
    virtual int Reset();

    // Creates the transport for an open type: kSetUpDone, or kSetUpNotDone
    // for a type no transport answers to.
    int CreateTransport(int openType);
    int Disconnect();

    // Transaction guard: kEntered, kBusy, or kGuardTimeout.
    int EnterTransaction();
    void LeaveTransaction();

    std::unique_ptr<CMotomanPacket> transport;
    // Set together with the transport.
    const TransportOps *ops = nullptr;
    std::string workingFolder;
    // Read without the lock by the close path; changed only under it.
    std::atomic<int> busy{0};
    std::timed_mutex busyLock;
    // Set when the link is closed from inside one of its own transactions
    // (through the host's pump); the object is freed once that one returns.
    bool closePending = false;
};

// Enters the guard for one scope.
class TransactionScope
{
public:
    explicit TransactionScope(CMotomanComLink &link)
        : m_link(link)
        , m_state(link.EnterTransaction())
    {}
    ~TransactionScope()
    {
        if (m_state == kEntered)
            m_link.LeaveTransaction();
    }
    int state() const { return m_state; }

private:
    CMotomanComLink &m_link;
    int m_state;
};

} // namespace tandrix
