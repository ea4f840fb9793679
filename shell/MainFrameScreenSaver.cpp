#include "shell/MainFrameScreenSaver.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

const char kTool[] = "xdg-screensaver";

bool StartDetached(const QString &program, const QStringList &arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(unsigned long long window, Runner runner)
    : m_runner(runner ? std::move(runner) : Runner(StartDetached))
{
    if (window == 0)
        return;
    m_window = QString::number(window);
    // The desktop tool ends the suspension by itself once the window is gone,
    // so even a crash does not leave the screen saver off.
    m_active = m_runner(QString::fromLatin1(kTool), {QStringLiteral("suspend"), m_window});
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    if (m_active)
        m_runner(QString::fromLatin1(kTool), {QStringLiteral("resume"), m_window});
}
