#include "OpenGlWarmUp.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QImageReader>
#include <QRegularExpression>
#include <QTimer>
#include <QVariantAnimation>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

// After Qt: Xlib defines macros that clash with Qt's names.
#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>

namespace sim3d {

namespace {

// [ms] the view's first context waits for the warm-up at most; past it Qt
// sets up OpenGL itself, side by side with it.
constexpr int kAwaitLimit = 5000;
// [ms] the application's end waits for the warm-up to be done with Qt's
// connection; past it (an X server that stopped answering) the program ends
// regardless.
constexpr int kFinishLimit = 3000;

enum class Phase {
    Idle,    // never started
    Loading, // loading the display's driver, asking its renderer
    Done,    // driver loaded (or no OpenGL), thread about to end
};

struct WarmUp
{
    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::Idle;
    std::string renderer; // of the context the warm-up made; empty: none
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

// The frame's first widget text makes Qt's accessibility bridge connect to
// the session bus, which starts a thread, and a thread's start waits for a
// library load in progress: the GUI thread waited for the driver's whole load
// there. Connected here before the load, the bridge finds the connection made
// (or the attempt over, where no bus runs).
void ConnectSessionBusFirst()
{
    (void)QDBusConnection::sessionBus().isConnected();
}

// What the GUI thread does first while the frame is built and that takes the
// loader's lock as well: its first regular expression sets up a stack for
// the matcher that is freed at the thread's end. Done before the driver's
// load begins, it does not wait for it.
void PrepareGuiThread()
{
    QString text(QStringLiteral("&x"));
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    // Likewise the thread's animation timer, which the main window's layout
    // starts when the frame is first shown (its destructor is registered
    // with the loader).
    QVariantAnimation animation;
    animation.setDuration(1);
    animation.setStartValue(0);
    animation.setEndValue(1);
    animation.start();
    animation.stop();
}

// Mesa names its renderer without a context (GLX_MESA_query_renderer): a
// context, its buffer and their round trips to an X server that is busy
// showing the frame meanwhile are spared. Empty where the driver cannot.
std::string RendererWithoutContext(Display *display)
{
    const char *extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    const std::string wanted = "GLX_MESA_query_renderer";
    bool offered = false;
    for (const char *at = extensions; at && *at;) {
        const char *end = std::strchr(at, ' ');
        const size_t length = end ? size_t(end - at) : std::strlen(at);
        offered = offered || (length == wanted.size() && wanted.compare(0, length, at, length) == 0);
        at = end ? end + 1 : nullptr;
    }
    if (!offered)
        return {};
    using Query = const char *(*)(Display *, int, int, int);
    const auto query = reinterpret_cast<Query>(
        glXGetProcAddress(reinterpret_cast<const GLubyte *>("glXQueryRendererStringMESA")));
    const char *name =
        query ? query(display, DefaultScreen(display), 0, GLX_RENDERER_DEVICE_ID_MESA) : nullptr;
    return name ? std::string(name) : std::string();
}

// The renderer's name (Mesa's without a context, else from one made current
// on a small pixel buffer), or empty when none can be made. The first frame
// buffer configuration asked for makes the GL vendor library load the driver
// for this screen, whichever one the display needs, and set up its screen
// for this connection.
std::string AskRenderer(Display *display)
{
    static const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE,
                                     GLX_WINDOW_BIT | GLX_PBUFFER_BIT, None};
    int count = 0;
    GLXFBConfig *configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (!configs)
        return {};
    if (count > 0) {
        if (std::string named = RendererWithoutContext(display); !named.empty()) {
            XFree(configs);
            return named;
        }
    }
    std::string renderer;
    using GetString = const GLubyte *(*)(GLenum);
    const auto getString = reinterpret_cast<GetString>(
        glXGetProcAddress(reinterpret_cast<const GLubyte *>("glGetString")));
    GLXContext context =
        count > 0 ? glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True)
                  : nullptr;
    const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
    const GLXPbuffer buffer = context ? glXCreatePbuffer(display, configs[0], size) : 0;
    if (buffer && getString && glXMakeContextCurrent(display, buffer, buffer, context)) {
        if (const GLubyte *name = getString(GL_RENDERER))
            renderer = reinterpret_cast<const char *>(name);
        glXMakeContextCurrent(display, None, None, nullptr);
    }
    if (buffer)
        glXDestroyPbuffer(display, buffer);
    if (context)
        glXDestroyContext(display, context);
    XFree(configs);
    return renderer;
}

// On the application's own connection: Qt makes Xlib safe for threads on
// X11, and GLX sets up a screen once per connection, so the view's contexts
// find the driver loaded and its screen set up. Qt's objects are not touched.
void Run(Display *display)
{
    WarmUp &w = State();
    ConnectSessionBusFirst();
    LoadImagePluginsFirst();
    std::string renderer = AskRenderer(display);
    {
        std::lock_guard lock(w.mutex);
        w.renderer = std::move(renderer);
        w.phase = Phase::Done;
    }
    w.changed.notify_all();
}

// At the application's end, before Qt closes its connection and static
// objects and libraries go: the thread touches nothing but its state after
// it is done with the connection.
void Finish()
{
    WarmUp &w = State();
    std::unique_lock lock(w.mutex);
    w.changed.wait_for(lock, std::chrono::milliseconds(kFinishLimit),
                       [&] { return w.phase != Phase::Loading; });
}

// Whether the warm-up has the driver loaded (or gave up on it).
bool DriverLoaded()
{
    WarmUp &w = State();
    std::lock_guard lock(w.mutex);
    return w.phase == Phase::Done;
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
        std::thread(&Run, own).detach();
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
        MakePendingViewWindows();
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
    if (!DriverLoaded())
        return;
    StartSceneProgramsWarmUp();
    MakePendingViewWindows();
}

bool OpenGlWarmUpLoading()
{
    WarmUp &w = State();
    std::lock_guard lock(w.mutex);
    return w.phase == Phase::Loading;
}

std::string OpenGlWarmUpRenderer()
{
    WarmUp &w = State();
    std::lock_guard lock(w.mutex);
    return w.phase == Phase::Done ? w.renderer : std::string();
}

} // namespace sim3d
