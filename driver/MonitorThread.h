#pragma once
// The monitor thread's pass, the end-of-motion notices and a test mode in
// which the test, not the wall clock, decides when a pass runs.
#include <cstdint>

namespace driver {

// True on the monitor thread, and inside a pass that a test runs.
bool OnMonitorThread();

// Test mode: the thread stops running passes on its own; RunMonitorPass
// then runs one due pass (simulation ticks, reports, notices, errors). While
// the process-wide TickClock is manual, each such pass advances it by the
// monitoring period: the motion and the program's waits keep one clock.
void SetMonitorManualPacing(bool on);
void RunMonitorPass();

// Ticks that one periodic pass runs: the monitoring period divided by the
// tick period in whole milliseconds; 0 when the tick period is below 1 ms.
int TicksPerPass();

// The high-resolution counter [us] and whole milliseconds of a difference of
// its readings; the USB link paces its packets with PreciseSleep, which
// sleeps the coarse part and yields until ms milliseconds have passed.
int64_t HighResCounter();
int64_t CounterToMilliseconds(int64_t counts);
void PreciseSleep(unsigned ms);

// Reports the ends of motion that the motion object has seen since the last
// call to the motion-end callback (or the pendant).
void NotifyEndOfMotion();

} // namespace driver
