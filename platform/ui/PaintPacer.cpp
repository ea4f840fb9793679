#include "platform/ui/PaintPacer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace platform::ui {

PaintPacer::PaintPacer(QWidget *window, std::function<int64_t()> nowMs)
    : QObject(window)
    , m_window(window)
    , m_now(std::move(nowMs))
{
    if (!m_now) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        m_now = [clock] { return clock->elapsed(); };
    }
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { release(); });
    window->installEventFilter(this);
}

int PaintPacer::interval() const
{
    const QScreen *screen = m_window->screen();
    const qreal hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    return std::max(1, int(1000.0 / hz));
}

bool PaintPacer::eventFilter(QObject *watched, QEvent *event)
{
    // The window's widgets ask their top-level window for the repaint of
    // all that changed; held back, the request stays pending, so the
    // changes that follow add to it instead of asking again.
    if (watched != m_window || event->type() != QEvent::UpdateRequest || m_sending)
        return QObject::eventFilter(watched, event);
    const int64_t now = m_now();
    const int64_t wait = m_last + interval() - now;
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
    if (wait > 0) {
        m_timer.start(int(wait));
        return;
    }
    m_last = now;
    m_sending = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_sending = false;
}

} // namespace platform::ui
