#pragma once
// Keeps the display awake while the main window lives. The desktop's own
// inhibition is asked for, never its settings: when the program ends, by
// whatever path, the user's screen saver works as before.
#include <QString>
#include <QStringList>

#include <functional>

class ScreenSaverInhibitor
{
public:
    // Starts a helper program detached; false when it could not start.
    using Runner = std::function<bool(const QString &program, const QStringList &arguments)>;

    // window: the native id of the main window; 0 inhibits nothing (no
    // windowing system, as in tests).
    explicit ScreenSaverInhibitor(unsigned long long window, Runner runner = {});
    ~ScreenSaverInhibitor();

    bool IsActive() const { return m_active; }

private:
    Runner m_runner;
    QString m_window;
    bool m_active = false;
};
