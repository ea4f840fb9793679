#pragma once
// The one place where a blocking call keeps the GUI thread alive. While it
// pumps, F9 becomes a Stop request that runs after the current call returns
// to the event loop, never inside it.
#include <functional>

class QEvent;

namespace platform {

// Processes the events pending for the calling thread once.
void PumpMessages();

// Pumps until done() is true or timeoutMs [ms] have passed; returns done().
// done is checked before the first pump, so a ready condition costs nothing.
bool PumpUntil(int timeoutMs, const std::function<bool()> &done);

// Tells the key code (a Qt::Key value, 0 for none) of a key-press event. The
// widgets layer supplies it; without one no key is recognised while pumping.
using KeyDecoder = std::function<int(const QEvent &)>;
void SetPumpKeyDecoder(KeyDecoder decoder);

// The Stop that F9 requests while pumping; empty to remove it.
void SetPumpStopHandler(std::function<void()> onStop);

// For a modal loop that does not pump through here (a message box): F9
// asks for the same Stop while one of these lives on the GUI thread.
class PumpStopKeyScope
{
public:
    PumpStopKeyScope();
    ~PumpStopKeyScope();
    PumpStopKeyScope(const PumpStopKeyScope &) = delete;
    PumpStopKeyScope &operator=(const PumpStopKeyScope &) = delete;

private:
    bool m_active = false;
};

} // namespace platform
