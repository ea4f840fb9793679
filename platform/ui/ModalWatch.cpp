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
        const bool modal = widget->isModal() || widget->property(kCountsAsModal).toBool();
        if (type == QEvent::Show && modal && !m_scopes.count(widget)) {
            m_scopes.emplace(widget, std::make_unique<ModalScope>());
            // A window deleted while shown sends no hide on every path.
            connect(widget, &QObject::destroyed, this,
                    [this](QObject *gone) { m_scopes.erase(gone); });
        } else if (type == QEvent::Hide) {
            m_scopes.erase(widget);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::map<QObject *, std::unique_ptr<ModalScope>> m_scopes;
};

} // namespace

void InstallModalWatch()
{
    static QPointer<QCoreApplication> installedOn;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || installedOn == app)
        return;
    installedOn = app;
    app->installEventFilter(new ModalWatchFilter(app));
}

bool CountsAsModalShown()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->property(kCountsAsModal).toBool())
            return true;
    return false;
}

} // namespace platform::ui
