#pragma once
// Transport base shared by the serial line and the Ethernet-server transport.
#include "link/LinkResults.h"

#include <cstdint>
#include <string>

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

    // The peer in the user's words: "address:port", or the serial device.
    virtual std::string peerName() const { return {}; }
    // Notes why the request under way fails, unless a cause is noted already:
    // the first cause is the one the user can act on.
    void NoteFailure(const std::string &cause)
    {
        if (failure.empty())
            failure = cause;
    }
    // When the request under way began (see requestStarted). [ms]
    int64_t requestStartMs = 0;
    // Why the last open or request failed, in words that name the peer;
    // empty when that is not known.
    std::string failure;
    // The request under way (or the last one) got an answer that is none of
    // the protocol's: a peer that answered, but is no controller.
    int foreignAnswer = 0;
    // Clears what the last request noted; called as each open or request begins.
    void requestStarted();
    // Whole seconds since requestStarted, at least 1. [s]
    int secondsWaited() const;
};

} // namespace tandrix
