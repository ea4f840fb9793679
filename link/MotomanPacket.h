#pragma once
// Transport base shared by the serial line and the Ethernet-server transport.
#include "link/LinkResults.h"

#include <cstdint>

namespace tandrix {

class CMotomanPacket
{
public:
    CMotomanPacket() = default;
    CMotomanPacket(const CMotomanPacket &) = delete;
    CMotomanPacket &operator=(const CMotomanPacket &) = delete;
    virtual ~CMotomanPacket() = default;

    // The next received byte 0-255, or kNoByte on time-out or abort.
    virtual int ReadByte();
    // These answer kTransportDone or kTransportFailed.
    virtual int Open() { return kTransportDone; }
    virtual int Reopen() { return kTransportDone; }
    virtual int CloseChecked() { return kTransportDone; }
    virtual int Close() { return kTransportDone; }
    virtual bool HasInput() { return false; }
    virtual bool OutputEmpty() { return true; }
    virtual int WaitOutputEmpty();
    virtual int Write(const uint8_t *bytes, int count) { return kTransportDone; }
    virtual int Read(uint8_t *buffer, int count, int *got)
    {
        *got = 0;
        return kTransportFailed;
    }
    // kTransportFailed while open: the settings of an open port stay.
    virtual int SetDefaults()
    {
        abort = 0;
        return kTransportDone;
    }
    virtual void Release() {}

    // The byte-read limit, shortened only through the test seam. [ms]
    int byteTimeout() const;

    int isOpen = 0;
    // Set by the link's disconnect, possibly from inside a pumped wait of a
    // running transaction; the waits check it to give up early.
    int abort = 0;
    int timeoutMs = 10000; // [ms]
};

} // namespace tandrix
