#pragma once
// Little-endian 32-bit fields of frames and records, whatever the host's order.
#include <QByteArray>

#include <cstdint>

namespace platform {

inline void PutU32(QByteArray &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller makes sure that offset + 4 bytes are there.
inline uint32_t GetU32(const QByteArray &in, int offset)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(static_cast<unsigned char>(in[offset + i])) << (8 * i);
    return value;
}

} // namespace platform
