#pragma once
// Transport base shared by the serial line and the Ethernet-server transport.
#include <cstdint>

namespace tandrix {

class CMotomanPacket
{
public:
    CMotomanPacket() = default;
    CMotomanPacket(const CMotomanPacket &) = delete;
    CMotomanPacket &operator=(const CMotomanPacket &) = delete;
    virtual ~CMotomanPacket() = default;

    // The next received byte 0-255, or -1 on time-out or abort.
    virtual int ReadByte();
    virtual int Open() { return 1; }
    virtual int Reopen() { return 1; }
    virtual int CloseChecked() { return 1; }
    virtual int Close() { return 1; }
    virtual int HasInput() { return 0; }
    virtual int OutputEmpty() { return 1; }
    virtual int WaitOutputEmpty();
    virtual int Write(const uint8_t *bytes, int count) { return 1; }
    virtual int Read(uint8_t *buffer, int count, int *got)
    {
        *got = 0;
        return 0;
    }
    virtual int SetDefaults()
    {
        abort = 0;
        return 1;
    }
    virtual void Release() {}

    // The byte-read limit, shortened only through the test seam. [ms]
    int byteTimeout() const;

    int isOpen = 0;
    // Set by the link's disconnect, possibly from inside a pumped wait of a
    // running transaction; the waits check it to give up early.
    int abort = 0;
    int timeoutMs = 10000;  // [ms]
};

} // namespace tandrix
