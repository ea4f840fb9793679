#include "platform/ui/QtMessageBoxBackend.h"

#include "platform/core/Cp1252.h"
#include "platform/core/Pump.h"

#include <QApplication>
#include <QGridLayout>
#include <QScreen>
#include <QSpacerItem>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <vector>

namespace platform::ui {

namespace {

struct ButtonSpec
{
    QMessageBox::StandardButton button;
    int answer;
};

std::vector<ButtonSpec> buttonsOf(BoxButtons buttons)
{
    switch (buttons) {
    case BoxButtons::Ok:
        return {{QMessageBox::Ok, IDOK}};
    case BoxButtons::OkCancel:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case BoxButtons::AbortRetryIgnore:
        return {{QMessageBox::Abort, IDABORT},
                {QMessageBox::Retry, IDRETRY},
                {QMessageBox::Ignore, IDIGNORE}};
    case BoxButtons::YesNoCancel:
        return {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case BoxButtons::YesNo:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case BoxButtons::RetryCancel:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    }
    return {{QMessageBox::Ok, IDOK}};
}

QMessageBox::Icon iconOf(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Stop:
        return QMessageBox::Critical;
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

bool IsNotice(const QWidget *window)
{
    for (const QWidget *w = window; w; w = w->parentWidget())
        if (w->property(kTransientNotice).toBool())
            return true;
    return false;
}

// A window of ours kept above the others (Properties, the main window's
// "always on top").
bool OwnWindowOnTop()
{
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return true;
    return false;
}

} // namespace

QWidget *BoxParent()
{
    for (QWidget *candidate : {QApplication::activeModalWidget(), QApplication::activeWindow()})
        if (candidate && !IsNotice(candidate))
            return candidate;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(window) && window->isVisible())
            return window;
    return nullptr;
}

int ShowQtMessageBox(const BoxRequest &request, QWidget *parent)
{
    QMessageBox box(parent);
    // A box under a window of ours that is kept on top would have its text
    // covered, and that window could not be closed while the box waits: the
    // box is kept on top as well, and so comes above it.
    if (OwnWindowOnTop())
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowTitle(FromMessageText(request.title));
    box.setText(FromMessageText(request.text));
    box.setTextFormat(Qt::PlainText); // outside texts must not become markup
    box.setIcon(iconOf(request.icon));
    const std::vector<ButtonSpec> specs = buttonsOf(request.buttons);
    bool hasCancel = false;
    for (const ButtonSpec &s : specs) {
        box.addButton(s.button);
        hasCancel = hasCancel || s.answer == IDCANCEL;
    }
    const size_t def = request.defaultButton >= 0 && size_t(request.defaultButton) < specs.size()
                           ? size_t(request.defaultButton)
                           : 0;
    box.setDefaultButton(specs[def].button);
    if (hasCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    else if (specs.size() == 1)
        box.setEscapeButton(specs[0].button);
    // The window manager cuts a caption wider than the box ("Save ... Set
    // As"): the box is made wide enough for it and the caption's buttons,
    // within reason.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        const QFontMetrics metrics(QApplication::font());
        const QScreen *screen = box.screen();
        const int limit = screen ? screen->availableGeometry().width() * 2 / 3 : 800;
        const int wanted = std::min(metrics.horizontalAdvance(box.windowTitle()) + 130, limit);
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    for (const ButtonSpec &s : specs) {
        if (clicked && box.standardButton(clicked) == s.button)
            return s.answer;
    }
    // Closed without a button (title-bar close on a box without Cancel).
    return hasCancel ? int(IDCANCEL)
                     : MessageBoxService::defaultAnswer(request.buttons, request.defaultButton);
}

int DecodeKeyPress(const QEvent &event)
{
    if (event.type() != QEvent::KeyPress)
        return 0;
    return static_cast<const QKeyEvent &>(event).key();
}

void InstallQtMessageBoxBackend()
{
    MessageBoxService::instance().setBackend([](const BoxRequest &request) {
        // Widgets live on the GUI thread only; a box from elsewhere answers
        // its default instead of crashing the program.
        if (!qApp || QThread::currentThread() != qApp->thread())
            return MessageBoxService::defaultAnswer(request.buttons, request.defaultButton);
        return ShowQtMessageBox(request, BoxParent());
    });
    SetPumpKeyDecoder([](const QEvent &event) { return DecodeKeyPress(event); });
}

} // namespace platform::ui
