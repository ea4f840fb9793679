#pragma once
// Link base: the owned transport, the download folder and the guard that keeps
// one transaction at a time on a link.
#include "link/MotomanPacket.h"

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

    // Creates the transport for an open type; 1 done, 0 refused type.
    int CreateTransport(int openType);
    int Disconnect();

    // Transaction guard: 0 entered, -16 busy, 1 the lock was not obtained.
    int EnterTransaction();
    void LeaveTransaction();

    std::unique_ptr<CMotomanPacket> transport;
    std::string workingFolder;
    int busy = 0;
    std::timed_mutex busyLock;
    int serverMode = 0;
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
        if (m_state == 0)
            m_link.LeaveTransaction();
    }
    int state() const { return m_state; }

private:
    CMotomanComLink &m_link;
    int m_state;
};

} // namespace tandrix
