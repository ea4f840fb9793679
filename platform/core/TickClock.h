#pragma once
// Monotonic millisecond clock. In manual mode time stands still until a test
// advances it, so timing logic can be stepped without wall time.
#include <atomic>
#include <cstdint>

namespace platform {

class TickClock
{
public:
    TickClock();

    int64_t nowMs() const; // [ms] since the clock was made

    // Entering manual mode freezes the clock at the current time.
    void setManual(bool manual);
    bool isManual() const { return m_manual.load(); }
    void advance(int64_t ms); // [ms]; only in manual mode

    // Called after each advance of the process-wide clock, on the advancing
    // thread: the window timers follow a manual clock through it.
    using AdvanceListener = void (*)();
    void setAdvanceListener(AdvanceListener listener) { m_listener.store(listener); }

    // The process-wide clock.
    static TickClock &global();

private:
    int64_t wallMs() const;

    std::atomic<bool> m_manual{false};
    std::atomic<int64_t> m_manualMs{0};
    std::atomic<int64_t> m_originNs{0};
    std::atomic<AdvanceListener> m_listener{nullptr};
};

} // namespace platform
