#include "link/MotomanComLink.h"
#include "link/MotomanComX.h"
#include "link/MotomanEServer.h"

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
}

int CMotomanComLink::Reset()
{
    return transport ? transport->SetDefaults() : 1;
}

int CMotomanComLink::CreateTransport(int openType)
{
    if (openType == 1) {
        transport = std::make_unique<CMotomanComX>();
        return 1;
    }
    if (openType == 256) {
        auto server = std::make_unique<CMotomanEServer>();
        server->abortiveClose = 1;
        transport = std::move(server);
        serverMode = 1;
        return 1;
    }
    return 0;
}

int CMotomanComLink::Disconnect()
{
    if (!transport || !transport->isOpen)
        return 0;
    transport->abort = 1;
    std::this_thread::yield();
    const int result = transport->Close();
    transport->abort = 0;
    return result;
}

int CMotomanComLink::EnterTransaction()
{
    if (busy)
        return -16;
    if (!busyLock.try_lock_for(kLockLimit))
        return 1;
    busy = 1;
    busyLock.unlock();
    return 0;
}

void CMotomanComLink::LeaveTransaction()
{
    const bool locked = busyLock.try_lock_for(kLockLimit);
    busy = 0;
    if (locked)
        busyLock.unlock();
}

} // namespace tandrix
