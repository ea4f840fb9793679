/*
 * Provides a millisecond clock that follows the steady clock until manual mode freezes it; from
 * then on only advance moves it, calling the listener after each step.
 */
#include "platform/core/TickClock.h"

#include <chrono>

namespace platform {

namespace {
int64_t steadyNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

TickClock::TickClock()
    : m_originNs(steadyNs())
{}

int64_t TickClock::wallMs() const { return (steadyNs() - m_originNs) / 1000000; }

int64_t TickClock::nowMs() const { return m_manual.load() ? m_manualMs.load() : wallMs(); }

void TickClock::setManual(bool manual)
{
    if (manual == m_manual.load())
        return;
    if (manual) {
        // Stored before the flag, so a reader that sees manual mode does not get the time of an
        // earlier freeze.
        m_manualMs.store(wallMs());
        m_manual.store(true);
    } else {
        // Going back to wall time must not make the clock run backwards.
        const int64_t frozen = m_manualMs.load();
        m_manual.store(false);
        const int64_t wall = wallMs();
        // Frozen at 5000 with the wall at 3000, the origin moves back by 2000 ms and the clock
        // goes on from 5000.
        if (frozen > wall)
            m_originNs.fetch_sub((frozen - wall) * 1000000);
    }
}

void TickClock::advance(int64_t ms)
{
    if (!m_manual.load() || ms <= 0)
        return;
    m_manualMs.fetch_add(ms);
    if (const AdvanceListener listener = m_listener.load())
        listener();
}

TickClock &TickClock::global()
{
    static TickClock clock;
    return clock;
}

} // namespace platform
