/*
 * Connects the charts window with the rest of the program: texts, settings and box titles come
 * from the ini service, machine state and measured values from the driver calls, and the rest from
 * the hooks passed in at creation. The watch methods give the charts' feed functions to the
 * driver, and the feed can hand the values on to the frame's own hooks. CreateChartsWindow builds
 * host and window together and leaves them hidden; ToggleChartsWindow then shows or hides them. A
 * missing service or hook is answered with a default, not an error.
 */
#include "operation/ChartsFrame.h"
#include "operation/ChartsHost.h"
#include "operation/GridFit.h"

#include "platform/core/Cp1252.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/FileDialogSettings.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"
#include "services/SmallHelpers.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <chrono>

DriverChartsHost::DriverChartsHost(ChartsFrameHooks hooks)
    : m_hooks(std::move(hooks))
{}

std::string DriverChartsHost::text(const char *section, const char *key) const
{
    // Without the service the key itself comes back, so the caller still has a text to show.
    return g_iniService ? g_iniService->GetText(section, key) : std::string(key);
}

std::string DriverChartsHost::applicationCaption() const
{
    return g_iniService ? g_iniService->GetCaption() : std::string();
}

int DriverChartsHost::chartsDrawPeriod() const
{
    return g_iniService ? g_iniService->Settings().chartsDrawPeriod : 200;
}

int DriverChartsHost::historyFileLines() const
{
    return g_iniService ? g_iniService->Settings().historyFileLines : 6000;
}

std::string DriverChartsHost::axisParameterFile(int axis) const
{
    // No service, a failed lookup and an empty name all end in an empty path, which callers must
    // expect.
    if (!g_iniService)
        return {};
    char name[300] = {};
    if (!g_iniService->GetRobotIniFileName(axis, name, sizeof name) || !name[0])
        return {};
    // The set the driver works with lies in the user's parameter folder.
    const std::string folder = m_hooks.parameterFolder.empty()
                                   ? g_iniService->GetRobotParameterFolder()
                                   : m_hooks.parameterFolder;
    // With the folder "Param" and the name "axis1.ini" the path looked for is
    // "Param/$CURRENT/axis1.ini"; AddSlash supplies the separator after the folder.
    return paths::FindExisting(paths::AddSlash(folder) + "$CURRENT/" + name);
}

bool DriverChartsHost::isSimulationMode() const { return IsSimulationMode() != 0; }
bool DriverChartsHost::isOnLineMode() const { return IsOnLineMode() != 0; }
bool DriverChartsHost::isRobotHomed() const
{
    // Without the hook the robot counts as homed.
    return m_hooks.robotHomed ? m_hooks.robotHomed() : true;
}

void DriverChartsHost::setPrinting(bool printing)
{
    if (m_hooks.setPrinting)
        m_hooks.setPrinting(printing);
}

void DriverChartsHost::watchEncoders()
{
    // The forwarding is set before the driver gets the feed function, so the receivers are in
    // place when the first values arrive.
    charts::SetFeedForwarding(m_hooks.frameEncoders, m_hooks.framePositionErrors,
                              m_hooks.frameTorque);
    ShowEnco(charts::FeedEncoders);
}

void DriverChartsHost::watchPositionErrors()
{
    charts::SetFeedForwarding(m_hooks.frameEncoders, m_hooks.framePositionErrors,
                              m_hooks.frameTorque);
    ShowPositErr(charts::FeedPositionErrors);
}

void DriverChartsHost::watchTorque(int axisIndex)
{
    ShowTorque(uint8_t(axisIndex), charts::FeedTorque);
}

void DriverChartsHost::releasePositionErrorWatch()
{
    // Movement Information still shows them: the feed hands them on.
    if (m_hooks.motionInfoWatches && m_hooks.motionInfoWatches())
        return;
    // Also reached when the hook is not set: then nobody else is taken to be watching.
    ClosePositErr();
}

void DriverChartsHost::releaseTorqueWatch()
{
    if (m_hooks.motionInfoWatches && m_hooks.motionInfoWatches())
        return;
    CloseTorque();
}

void DriverChartsHost::lockTorqueAxis(int lock, int axisIndex)
{
    if (m_hooks.lockTorqueAxis)
        m_hooks.lockTorqueAxis(lock, axisIndex);
}

uint32_t DriverChartsHost::tickCount() const
{
    using namespace std::chrono;
    // The count is cut to 32 bits and starts again at 0 after about 49.7 days, so compare two
    // ticks by unsigned subtraction, not by which is larger. The steady clock does not jump when
    // the system time is changed.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int DriverChartsHost::messageBox(QWidget *, const std::string &text, ChartsIcon icon, int buttons)
{
    BoxIcon boxIcon = BoxIcon::None;
    // The application name is the title unless the icon is Error, which takes the error box title
    // instead. Without the service the title stays empty.
    std::string title = g_iniService ? g_iniService->GetApplicationName() : std::string();
    switch (icon) {
    case ChartsIcon::Error:
        boxIcon = BoxIcon::Stop;
        if (g_iniService)
            title = g_iniService->GetErrorBoxTitle();
        break;
    case ChartsIcon::Information:
        boxIcon = BoxIcon::Information;
        break;
    case ChartsIcon::Question:
        boxIcon = BoxIcon::Question;
        break;
    case ChartsIcon::None:
        break;
    }
    // Any value of buttons other than kChartsYesNo gives a box with OK alone.
    return AppMessageBox(text, title, boxIcon, buttons == kChartsYesNo ? kBoxYesNo : kBoxOk);
}

void DriverChartsHost::beep() { QApplication::beep(); }

std::string DriverChartsHost::chooseFile(QWidget *parent, const std::string &title,
                                         const std::string &filter, const std::string &folder)
{
    platform::FileDialogAsk ask;
    ask.parent = parent;
    ask.caption = platform::FromCp1252(title);
    ask.folder = paths::ToQt(folder);
    ask.filters = platform::FromCp1252(filter);
    ask.defaultSuffix = QStringLiteral("his");
    return platform::AskFileName(g_iniService ? g_iniService->GetApplicationName() : std::string(),
                                 ask);
}

namespace {

// Keeps the program's host alive as long as its window.
class HostHolder final : public QObject
{
public:
    HostHolder(std::unique_ptr<ChartsHost> host, QObject *parent)
        : QObject(parent)
        , m_host(std::move(host))
    {}

private:
    std::unique_ptr<ChartsHost> m_host;
};

} // namespace

QWidget *CreateChartsWindow(QWidget *mainFrame, ChartsFrameHooks hooks)
{
    auto host = std::make_unique<DriverChartsHost>(std::move(hooks));
    // The window is built on a reference to the host, so the host must exist first and outlive it.
    // Moving the unique_ptr into the holder afterwards does not move the host itself, and the
    // reference stays valid.
    auto *frame = new CChartsFrame(*host, mainFrame);
    // The holder is a child of the window, so Qt deletes it, and the host with it, only after the
    // window's own destructor has run.
    new HostHolder(std::move(host), frame);
    // A child window of the main window's client, like the program and the
    // cell windows; without a client it stays a window of its own.
    const auto *main = qobject_cast<QMainWindow *>(mainFrame);
    if (auto *client = main ? qobject_cast<QMdiArea *>(main->centralWidget()) : nullptr) {
        QMdiSubWindow *sub = client->addSubWindow(frame);
        // addSubWindow makes a sub-window that is deleted on closing. That would take the charts
        // window with it and leave the caller's pointer dangling.
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        sub->setWindowIcon(mainFrame->windowIcon());
        sub->installEventFilter(frame);
        sub->hide();
    }
    frame->hide();
    return frame;
}

void ToggleChartsWindow(QWidget *window, QWidget *mainFrame)
{
    if (!window)
        return;
    QWidget *shown = gridfit::HostOf(window);
    // A minimised window counts as not shown, so the toggle restores it instead of hiding it.
    if (window->isVisible() && !shown->isMinimized()) {
        shown->hide();
        return;
    }
    // The first time it is shown it covers the main window's client area
    // (the main window's area when it has no client).
    if (!window->property("placed").toBool()) {
        // Marked once, so later toggles keep the size and place the user has given the window.
        window->setProperty("placed", true);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(shown); sub && sub->mdiArea())
            sub->setGeometry(QRect(QPoint(0, 0), sub->mdiArea()->viewport()->size()));
        else if (mainFrame)
            window->setGeometry(mainFrame->geometry());
    }
    // The window was hidden by itself at creation, so showing only the sub-window would leave an
    // empty frame.
    window->show();
    shown->showNormal();
    shown->raise();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(shown); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    window->activateWindow();
}
