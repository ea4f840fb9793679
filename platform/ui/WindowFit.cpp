// Fitting windows into the screen's work area and into a client area.
#include "platform/ui/WindowFit.h"

#include <QRect>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace platform::ui {

QRect FittedInto(const QRect &geometry, const QRect &area)
{
    if (area.isEmpty() || area.contains(geometry))
        return geometry;
    // Shrinking comes first: with a size no larger than the area, the upper bound of each clamp
    // below cannot fall under its lower bound.
    QRect fitted(geometry.topLeft(), geometry.size().boundedTo(area.size()));
    // QRect's right() is left + width - 1, hence the + 1: in an area from 0 to 999, a window 300
    // wide may start at 700 at most.
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() - fitted.width() + 1));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() - fitted.height() + 1));
    return fitted;
}

bool FitIntoScreen(QWidget *window)
{
    if (!window || window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen
                                            | Qt::WindowMinimized))
        return false;
    const QScreen *screen = window->screen();
    if (!screen)
        return false;
    // The decoration as the window system last drew it.
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // setGeometry takes the window without its frame, so the frame is taken off the work area
    // instead of being added to the window.
    const QRect work = screen->availableGeometry().marginsRemoved(frame);
    const QRect normal = window->normalGeometry().isValid() ? window->normalGeometry() : inner;
    const QRect fitted = FittedInto(normal, work);
    if (fitted == normal)
        return false;
    window->setGeometry(fitted);
    return true;
}

void KeepFittingIntoScreen(QWidget *window)
{
    if (!window)
        return;
    constexpr int kTries = 30;    // [times], then the window manager has its way
    constexpr int kPeriodMs = 100; // [ms]
    auto *timer = new QTimer(window);
    timer->setInterval(kPeriodMs);
    // Shared because the counter must outlive this function and still change inside the lambda.
    auto tries = std::make_shared<int>(kTries);
    QObject::connect(timer, &QTimer::timeout, window, [timer, tries, window] {
        // The window is the timer's parent and the connection's context, so closing by deletion
        // ends both. Otherwise the 30th tick, after about 3 s, stops it without another fit.
        if (window->isMaximized() || window->isMinimized() || --*tries <= 0) {
            timer->deleteLater();
            return;
        }
        const QRect inner = window->geometry();
        const QRect outer = window->frameGeometry();
        // A caption makes the top margin larger than the left border, say 30 against 4; equal
        // margins mean it is not drawn yet.
        const bool captionKnown = inner.top() - outer.top() > inner.left() - outer.left();
        const QScreen *screen = window->screen();
        // The fit runs on each tick that gets here. If it changed the window, the timer stays for
        // another tick to check the result.
        if (!FitIntoScreen(window) && captionKnown && screen
            && screen->availableGeometry().contains(outer))
            timer->deleteLater();
    });
    timer->start();
}

} // namespace platform::ui
