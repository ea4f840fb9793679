/*
 * Holds a platform::ModalScope for each popup and each window marked with kCountsAsModal while it
 * is open. An event filter on the application creates the scope when the window is shown and drops
 * it when it is hidden or destroyed. CountsAsModalShown asks that filter, or looks through the
 * top-level windows when there is none.
 */
#include "platform/ui/ModalWatch.h"

#include "platform/core/MessageTarget.h"
#include "platform/core/Pump.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

namespace platform::ui {

namespace {

class ModalWatchFilter final : public QObject
{
public:
    using QObject::QObject;

    bool keepsProjectOpen() const
    {
        // Popups have scopes here too, so the property is asked again: a dropped-down list alone
        // gives false.
        for (const auto &[window, scope] : m_scopes)
            if (window->property(kCountsAsModal).toBool())
                return true;
        return false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        TakeOverPostedEvent(event);
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide)
            return QObject::eventFilter(watched, event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !widget->isWindow())
            return QObject::eventFilter(watched, event);
        const bool popup = widget->windowType() == Qt::Popup;
        if (!popup && !widget->property(kCountsAsModal).toBool())
            return QObject::eventFilter(watched, event);
        // A window restored after a minimise is shown again while its scope still exists; it must
        // not get a second one.
        if (type == QEvent::Show && !m_scopes.count(widget)) {
            m_scopes.emplace(widget, std::make_unique<ModalScope>());
            // A window deleted while shown sends no hide on every path.
            connect(widget, &QObject::destroyed, this,
                    [this](QObject *gone) { m_scopes.erase(gone); });
        } else if (type == QEvent::Hide && (popup || !event->spontaneous())) {
            // The window manager hides a minimised program's windows: that
            // closes a dropped-down list, but a window stays open until the
            // program hides or closes it.
            m_scopes.erase(widget);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::map<QObject *, std::unique_ptr<ModalScope>> m_scopes;
};

// Becomes null when the application deletes the filter, its child, so that CountsAsModalShown
// never follows a dead pointer.
QPointer<ModalWatchFilter> g_watch;

} // namespace

void InstallModalWatch()
{
    static QPointer<QCoreApplication> installedOn;
    QCoreApplication *app = QCoreApplication::instance();
    // Compares with the application, so a new one in the same process gets a filter of its own.
    if (!app || installedOn == app)
        return;
    installedOn = app;
    g_watch = new ModalWatchFilter(app);
    app->installEventFilter(g_watch);
}

bool CountsAsModalShown()
{
    if (g_watch)
        return g_watch->keepsProjectOpen();
    for (QWidget *window : QApplication::topLevelWidgets())
        if (!window->isHidden() && window->property(kCountsAsModal).toBool())
            return true;
    return false;
}

} // namespace platform::ui
