/*
 * Owns the transport of a link and lets one transaction at a time run on it. CreateTransport sets
 * the transport together with its operation table, and ReleaseTransport clears both. The lock is
 * held only while `busy` is changed, not for the length of a transaction.
 */
#include "link/MotomanComLink.h"
#include "link/LinkResults.h"

#include <chrono>
#include <thread>

namespace tandrix {

namespace {
constexpr auto kLockLimit = std::chrono::milliseconds(3000);
}

CMotomanComLink::~CMotomanComLink()
{
    if (transport)
        transport->Release();
}

void CMotomanComLink::ReleaseTransport()
{
    if (!transport)
        return;
    transport->Release();
    transport.reset();
    ops = nullptr;
}

int CMotomanComLink::Reset() { return transport ? transport->SetDefaults() : kTransportDone; }

int CMotomanComLink::CreateTransport(int openType)
{
    const TransportOps *made = transportForOpenType(openType);
    if (!made)
        return kSetUpNotDone;
    transport = made->create();
    ops = made;
    return kSetUpDone;
}

int CMotomanComLink::Disconnect()
{
    if (!transport || !transport->isOpen)
        return kSetUpNotDone;
    // Raised before the close so that a wait under way ends, and lowered again afterwards.
    transport->abort = 1;
    std::this_thread::yield();
    const int result = transport->Close();
    transport->abort = 0;
    return result;
}

int CMotomanComLink::EnterTransaction()
{
    if (!busyLock.try_lock_for(kLockLimit))
        return kGuardTimeout;
    // Looked at and taken under the lock: two callers that both find the
    // link free must not both go on.
    const bool taken = busy != 0;
    if (!taken)
        busy = 1;
    busyLock.unlock();
    return taken ? kBusy : kEntered;
}

void CMotomanComLink::LeaveTransaction()
{
    const bool locked = busyLock.try_lock_for(kLockLimit);
    // Cleared even when the lock was not obtained; otherwise every later transaction would be
    // answered kBusy.
    busy = 0;
    if (locked)
        busyLock.unlock();
}

} // namespace tandrix
