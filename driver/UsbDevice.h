#pragma once
// The USB controller as the link sees it: a device that is opened by path,
// takes one packet per write and gives one 60-byte reply, or nothing, per
// read. The real controller is a character device; tests put a simulated
// controller behind the same interface.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace driver::usb {

class UsbDevice
{
public:
    virtual ~UsbDevice() = default;
    // Opens the device at path for exclusive reading and writing, only when
    // it exists. false with error set to the system's error number.
    virtual bool Open(const std::string &path, int &error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Bytes written, or -1 with error set.
    virtual long Write(const uint8_t *data, size_t size, int &error) = 0;
    // Bytes read: 0 when nothing came within the device's read time, -1 with
    // error set on failure.
    virtual long Read(uint8_t *data, size_t size, int &error) = 0;
};

// The character device of the real controller. A read waits at most
// readLimitMs for the reply, so a silent controller never blocks the link.
std::unique_ptr<UsbDevice> MakeCharacterDevice(int readLimitMs = 100);

using UsbDeviceFactory = std::function<std::unique_ptr<UsbDevice>()>;

} // namespace driver::usb
