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
    // Ends a Read or Write in progress and makes every later one fail at
    // once with ECANCELED, for the rest of this object's life. Any thread may
    // call it: the link cancels its device before it waits for its thread.
    virtual void Cancel() = 0;
};

// The character device of the real controller. A read waits at most
// readLimitMs for the reply and a write at most writeLimitMs for the device
// to take the packet (then it fails with ETIMEDOUT), so neither a silent nor
// a stuck controller ever blocks the link.
std::unique_ptr<UsbDevice> MakeCharacterDevice(int readLimitMs = 100, int writeLimitMs = 1000);

using UsbDeviceFactory = std::function<std::unique_ptr<UsbDevice>()>;

} // namespace driver::usb
