#pragma once
// Process-wide settings of the link library: time-outs (with their test
// overrides), the host's pump hook, and where the transports find their peers.
#include <cstdint>
#include <string>

namespace tandrix {

constexpr int kDefaultByteTimeoutMs = 10000;  // [ms]
constexpr int kDefaultSocketWaitMs = 10000;   // [ms]
constexpr int kDefaultDrainTimeoutMs = 30000; // [ms]
constexpr uint16_t kDefaultServerPort = 80;

int byteTimeoutMs();
int socketWaitMs();
int drainTimeoutMs();
void setTestTimeouts(int byteMs, int socketMs, int drainMs);

// The Ethernet server's TCP port: 80, unless TANDRIX_PORT names another one.
uint16_t serverPort();

// Device path of serial port `port` (1-based, as the controller settings count
// them): TANDRIX_COM<port> when set, else /dev/ttyS<port - 1>.
std::string serialDevicePath(int port);

// A system error's text as a clause of a longer message: "connection refused".
std::string errorClause(int error);

// Monotonic time. [ms]
int64_t nowMs();

// Runs the host's pump hook once, when one is registered.
void pump();
// Waits `ms` while pumping; 0 pumps once.
void waitPumping(int ms);

} // namespace tandrix
