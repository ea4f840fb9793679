#include "link/MotomanPacket.h"
#include "link/LinkSettings.h"

#include <algorithm>

namespace tandrix {

int CMotomanPacket::byteTimeout() const
{
    return timeoutMs == kDefaultByteTimeoutMs ? byteTimeoutMs() : timeoutMs;
}

void CMotomanPacket::requestStarted()
{
    requestStartMs = nowMs();
    failure.clear();
    foreignAnswer = 0;
}

int CMotomanPacket::secondsWaited() const
{
    const int64_t waited = nowMs() - requestStartMs;
    return int(std::max<int64_t>(1, (waited + 500) / 1000));
}

int CMotomanPacket::ReadByte()
{
    const int64_t start = nowMs();
    const int limit = byteTimeout();
    for (;;) {
        if (abort || !isOpen)
            return kNoByte;
        // The input is looked at before the limit, also after a pump: a byte
        // that came while the host's pump ran long came in time.
        if (HasInput()) {
            uint8_t byte = 0;
            int got = 0;
            if (Read(&byte, 1, &got) && got == 1)
                return byte;
        }
        // Checked on every pass so that a port that claims input but yields
        // none cannot hold the caller forever.
        if (nowMs() - start > limit)
            return kNoByte;
        if (!HasInput())
            waitPumping(1);
    }
}

int CMotomanPacket::WaitOutputEmpty()
{
    if (OutputEmpty())
        return kTransportDone;
    for (int i = 0; i < 1001; ++i) {
        waitPumping(1);
        if (OutputEmpty())
            return kTransportDone;
    }
    return kTransportFailed;
}

} // namespace tandrix
