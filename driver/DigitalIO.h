#pragma once
// Bit and slot operations on the I/O images. Callers hold the state's
// image lock around every read-modify-write.
#include "driver/ZR700.h"

namespace driver::io {

// 0 for a bit outside 0..31, else 1.
int SetBit(DigitalIORecord &r, int n, bool on, bool changed);
int SetValue(AnalogIORecord &r, int n, int32_t value);
bool Bit(uint32_t word, int n);

// 1-based number of the output that drives a named device: its name is
// not empty.
bool DrivesDevice(int output);

} // namespace driver::io
