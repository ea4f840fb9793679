/*
 * Spaces repaints and callbacks by the refresh period of the screen. PaintPacer swallows an
 * UpdateRequest that reaches its window too early, and its timer later sends one in its place.
 * PacedUpdate either runs its callback at once or marks it pending until release or flush runs it
 * or cancel drops it. Both count from the last one let through, on a millisecond clock.
 */
#include "platform/ui/PaintPacer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace platform::ui {

namespace {

std::function<int64_t()> SteadyMs()
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return [clock] { return clock->elapsed(); };
}

} // namespace

int RefreshInterval(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : nullptr;
    // Without a usable rate 60 Hz is assumed. The period is rounded down, so 60 Hz gives 16 ms and
    // 144 Hz gives 6 ms.
    const qreal hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    return std::max(1, int(1000.0 / hz));
}

PaintPacer::PaintPacer(QWidget *window, std::function<int64_t()> nowMs)
    : QObject(window)
    , m_window(window)
    , m_now(std::move(nowMs))
{
    if (!m_now)
        m_now = SteadyMs();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { release(); });
    window->installEventFilter(this);
}

int PaintPacer::interval() const { return RefreshInterval(m_window); }

bool PaintPacer::eventFilter(QObject *watched, QEvent *event)
{
    // The window's widgets ask their top-level window for the repaint of
    // all that changed; held back, the request stays pending, so the
    // changes that follow add to it instead of asking again.
    if (watched != m_window || event->type() != QEvent::UpdateRequest || m_sending)
        return QObject::eventFilter(watched, event);
    const int64_t now = m_now();
    const int64_t wait = m_last + interval() - now;
    // With a period of 16 and the last repaint at 100, a request at 105 waits 11 ms and one at 116
    // passes. m_painted lets the first one through even when the clock starts near 0.
    if (!m_painted || wait <= 0) {
        m_painted = true;
        m_last = now;
        return false;
    }
    ++m_deferred;
    if (!m_timer.isActive())
        m_timer.start(int(wait));
    return true;
}

void PaintPacer::release()
{
    const int64_t now = m_now();
    const int64_t wait = m_last + interval() - now;
    // A request may have passed the filter while the timer was running and moved m_last; the rest
    // of the new period is then waited out.
    if (wait > 0) {
        m_timer.start(int(wait));
        return;
    }
    m_last = now;
    // Lets this event through our own filter, which would otherwise see it as a new request.
    // sendEvent returns after delivery, so the flag covers just that.
    m_sending = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_sending = false;
}

PacedUpdate::PacedUpdate(QWidget *widget, std::function<void()> apply,
                         std::function<int64_t()> nowMs)
    : QObject(widget)
    , m_widget(widget)
    , m_apply(std::move(apply))
    , m_now(std::move(nowMs))
{
    if (!m_now)
        m_now = SteadyMs();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { release(); });
}

void PacedUpdate::request()
{
    if (m_timer.isActive()) {
        m_pending = true;
        return;
    }
    const int64_t now = m_now();
    const int64_t wait = m_last + RefreshInterval(m_widget) - now;
    if (m_applied && wait > 0) {
        m_pending = true;
        m_timer.start(int(wait));
        return;
    }
    // The state is set before the callback runs, so a request made inside it is measured from this
    // run.
    m_applied = true;
    m_last = now;
    m_pending = false;
    m_apply();
}

void PacedUpdate::flush()
{
    m_timer.stop();
    if (!m_pending)
        return;
    m_pending = false;
    m_last = m_now();
    m_apply();
}

void PacedUpdate::cancel()
{
    // m_last stays, so the next request still keeps its distance from the last application.
    m_timer.stop();
    m_pending = false;
}

void PacedUpdate::release()
{
    if (!m_pending)
        return;
    m_pending = false;
    m_last = m_now();
    m_apply();
}

} // namespace platform::ui
