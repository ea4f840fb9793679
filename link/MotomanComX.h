#pragma once
// Serial-port transport over a POSIX terminal device.
#include "link/MotomanPacket.h"

#include <string>

namespace tandrix {

class CMotomanComX final : public CMotomanPacket
{
public:
    CMotomanComX();
    ~CMotomanComX() override;

    int Open() override;
    int Reopen() override;
    int CloseChecked() override;
    int Close() override;
    bool HasInput() override;
    bool OutputEmpty() override;
    int Write(const uint8_t *bytes, int count) override;
    int Read(uint8_t *buffer, int count, int *got) override;
    int SetDefaults() override;
    void Release() override;

    // The device the port number names (see serialDevicePath).
    std::string devicePath() const;
    std::string peerName() const override { return devicePath(); }

    int fd = -1;
    int portNumber = 1;
    uint8_t byteSize = 8;
    uint8_t parity = 0;      // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stopBits = 0;    // 0 one, 1 one and a half, 2 two
    uint8_t flowControl = 2; // bit 0 DSR/DTR, bit 1 CTS/RTS, bit 2 XON/XOFF
    int baudRate = 9600;     // [bit/s]
};

} // namespace tandrix
