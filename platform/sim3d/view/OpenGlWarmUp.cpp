#include "OpenGlWarmUp.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

// After Qt: Xlib defines macros that clash with Qt's names.
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace sim3d {

namespace {

// [ms] the view's first context waits for the warm-up at most; past it the
// two simply run side by side, each on its own display connection.
constexpr int kAwaitLimit = 5000;
// [ms] the application's end waits for the warm-up to close its connection;
// past it (an X server that stopped answering) the program ends regardless.
constexpr int kFinishLimit = 3000;

enum class Phase {
    Idle,    // never started
    Loading, // opening the display and loading its driver
    Holding, // driver loaded; the connection keeps it in memory
    Done,    // connection closed, thread about to end
};

struct WarmUp
{
    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::Idle;
    bool released = false; // Qt holds the driver itself, or the program ends
};

// Never destroyed: the thread is detached and may outlast static objects.
WarmUp &State()
{
    static WarmUp *const state = new WarmUp;
    return *state;
}

void Enter(WarmUp &w, Phase phase)
{
    {
        std::lock_guard lock(w.mutex);
        w.phase = phase;
    }
    w.changed.notify_all();
}

// Xlib ends the process after a lost connection has been reported; losing
// this connection is for the application's own one to report, not for a
// helper thread to act on.
void IgnoreLostServer(Display *, void *) {}

// Loading a library holds the loader's lock throughout, and the driver's load
// is long: a plugin the GUI thread loads meanwhile would wait for all of it.
// The image format plugins (the style's icons ask for them while the frame is
// built) are loaded first, by asking them what a few bytes are.
void LoadImagePluginsFirst()
{
    QByteArray bytes("\0\0\0\0\0\0\0\0", 8);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    (void)reader.format();
}

// What the GUI thread does first while the frame is built and that takes the
// loader's lock as well: its first regular expression sets up a stack for
// the matcher that is freed at the thread's end. Done before the driver's
// load begins, it does not wait for it.
void PrepareGuiThread()
{
    QString text(QStringLiteral("&x"));
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

void Run(std::string displayName)
{
    WarmUp &w = State();
    LoadImagePluginsFirst();
    Display *display = XOpenDisplay(displayName.c_str());
    if (display) {
        XSetIOErrorExitHandler(display, &IgnoreLostServer, nullptr);
        // Asking for a frame buffer configuration makes the GL vendor library
        // load the driver for this screen, whichever one the display needs.
        static const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE,
                                         GLX_WINDOW_BIT, None};
        int count = 0;
        if (GLXFBConfig *configs =
                glXChooseFBConfig(display, DefaultScreen(display), attributes, &count))
            XFree(configs);
    }
    Enter(w, Phase::Holding);
    {
        std::unique_lock lock(w.mutex);
        w.changed.wait(lock, [&] { return w.released; });
    }
    // Qt's own connection holds the driver by now (or nobody needs it).
    if (display)
        XCloseDisplay(display);
    Enter(w, Phase::Done);
}

// At the application's end, before static objects and libraries go: the
// thread touches nothing but its state after it closed its connection.
void Finish()
{
    WarmUp &w = State();
    std::unique_lock lock(w.mutex);
    w.released = true;
    w.changed.notify_all();
    w.changed.wait_for(lock, std::chrono::milliseconds(kFinishLimit),
                       [&] { return w.phase == Phase::Done; });
}

// Whether the warm-up has the driver loaded (or gave up on it).
bool DriverLoaded()
{
    WarmUp &w = State();
    std::lock_guard lock(w.mutex);
    return w.phase == Phase::Holding || w.phase == Phase::Done;
}

} // namespace

bool WarmUpOpenGl()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *own = x11 ? x11->display() : nullptr;
    if (!own)
        return false;
    WarmUp &w = State();
    {
        std::lock_guard lock(w.mutex);
        if (w.phase != Phase::Idle)
            return false;
        w.phase = Phase::Loading;
    }
    PrepareGuiThread();
    try {
        // The display Qt uses, which may come from its command line, not DISPLAY.
        std::thread(&Run, std::string(DisplayString(own))).detach();
    } catch (const std::system_error &) {
        Enter(w, Phase::Done); // no thread: the view loads the driver itself
        return false;
    }
    qAddPostRoutine(&Finish);
    // The programs of the first frame, once the driver is in: asked from the
    // event loop, unless the start asked already at a checkpoint of its own.
    auto *poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (!DriverLoaded())
            return;
        poll->deleteLater();
        poll->stop();
        StartSceneProgramsWarmUp();
    });
    poll->start(5);
    return true;
}

void AwaitOpenGlWarmUp()
{
    WarmUp &w = State();
    std::unique_lock lock(w.mutex);
    w.changed.wait_for(lock, std::chrono::milliseconds(kAwaitLimit),
                       [&] { return w.phase != Phase::Loading; });
}

void OpenGlWarmUpCheckpoint()
{
    if (DriverLoaded())
        StartSceneProgramsWarmUp();
}

void EndOpenGlWarmUp()
{
    WarmUp &w = State();
    {
        std::lock_guard lock(w.mutex);
        w.released = true;
    }
    w.changed.notify_all();
}

} // namespace sim3d
