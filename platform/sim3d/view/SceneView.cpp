#include "SceneView.h"

#include "OpenGlWarmUp.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QOpenGLWindow>
#include <QPointer>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace sim3d {

namespace {

// What the display's OpenGL offers, asked once.
struct GlProbe
{
    bool available = false; // a context can be made at all
    bool hardware = false;  // not a software rasterizer
};

bool Hardware(QByteArray renderer)
{
    renderer = renderer.toLower();
    return !(renderer.contains("llvmpipe") || renderer.contains("softpipe")
             || renderer.contains("swrast"));
}

GlProbe Ask()
{
    GlProbe p;
    QOpenGLContext context;
    if (!context.create())
        return p;
    p.available = true;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return p;
    p.hardware =
        Hardware(reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)));
    context.doneCurrent();
    return p;
}

const GlProbe &Probe()
{
    static const GlProbe probe = [] {
        // One OpenGL set-up at a time: the driver the warm-up is loading is
        // then simply found by Qt's. Qt on X11 makes its contexts through
        // GLX unless told otherwise, and the warm-up made one the same way.
        AwaitOpenGlWarmUp();
        const std::string renderer = OpenGlWarmUpRenderer();
        const QByteArray integration = qgetenv("QT_XCB_GL_INTEGRATION");
        if (renderer.empty() || !(integration.isEmpty() || integration == "xcb_glx"))
            return Ask();
        return GlProbe{true, Hardware(QByteArray::fromStdString(renderer))};
    }();
    return probe;
}

// Multisampling costs a software rasterizer most of its frame rate; the
// view must stay smooth, so it is used on real graphics hardware only.
int Samples() { return Probe().hardware ? 4 : 0; }

// The format of the view's window.
QSurfaceFormat WindowFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(24);
    format.setSamples(Samples());
    return format;
}

// The compile of the first frame's programs on threads of their own: one
// for the scene's, one for the labels' (the only one that paints with Qt's
// paint engine).
struct ProgramsWarmUp
{
    static constexpr int kThreads = 2;
    std::mutex mutex;
    std::condition_variable ended;
    bool started = false;   // asked for once per process
    int running = 0;        // threads that compile
    bool viewFirst = false; // a view compiled them itself first
    int drawn = 0;          // threads that drew their frames with them
    bool ending = false;    // the program ends: start no other frame
    // The threads', freed on the GUI thread.
    QOffscreenSurface *surfaces[kThreads] = {};
};

// Never destroyed: the thread is detached and may outlast static objects.
ProgramsWarmUp &Programs()
{
    static ProgramsWarmUp *const state = new ProgramsWarmUp;
    return *state;
}

// [ms] the view's first frame waits for the compile at most; past it the
// view compiles what it needs itself.
constexpr int kProgramsAwaitLimit = 5000;

constexpr int kAsideWidth = 320, kAsideHeight = 240;

// A label's box where the frames aside draw it.
const QRect kAsideLabel(120, 100, 48, 18);

// The software rasterizer finds the code it generated for a program's state
// again (in its cache, in this process or a later one) only when that state
// was the first the program was drawn in, in the context that made the code
// and in the one that looks for it: the program it keys the code on changes
// once code is generated for it. The view's frame draws a label's box
// filled first, then its outline with the same program, and its text as an
// image: the outline is drawn first in a context of its own.

// Draws a frame of a small cell, as the view draws its frames, into the
// current context's surface: the scene's programs are compiled, and the
// driver generates its code for the states the view draws them in.
bool DrawSceneAside(QOpenGLContext &context)
{
    Lx3DSimControl control;
    lxObjectData robot = EmptyObjectRecord();
    SetRecordName(robot, "ROBOT1");
    SetRecordType(robot, "MHJF");
    robot.index = robot.index2 = 1;
    control.PlaceRobot(robot, 0, 0.8f, 0, 1);
    lxObjectData box = EmptyObjectRecord();
    SetRecordType(box, "BOX");
    SetRecordName(box, "BOX1");
    box.index = box.index2 = control.NewObjectIndex();
    box.size1 = box.size2 = box.size3 = 0.2f;
    box.material = -1;
    control.PlaceRobot(box, 0.5f, 0, 0.5f, 1);
    control.SetPaneSize(0, kAsideWidth, kAsideHeight);
    SceneRenderer renderer;
    if (!renderer.initialize())
        return false;
    renderer.render(control, 0, kAsideWidth, kAsideHeight);
    context.functions()->glFinish();
    return true;
}

// Paints a label's box and text as the view paints its labels: Qt's programs
// for them are compiled, and the driver generates its code. The text is an
// image of the labels' format whose pixels stand for glyphs: Qt lays text out
// with font data that its GUI thread uses at the same time without a lock.
bool DrawLabelsAside(QOpenGLContext &context)
{
    QImage glyphs(45, 17, SceneRenderer::kLabelTextFormat);
    glyphs.fill(Qt::transparent);
    for (int x = 4; x < 40; x += 3)
        for (int y = 4; y < 13; ++y)
            glyphs.setPixel(x, y, qRgba(0, 0, 0, 40 + 10 * y));
    QOpenGLPaintDevice device(QSize(kAsideWidth, kAsideHeight));
    QPainter painter(&device);
    const bool painting = painter.isActive();
    painter.setRenderHint(QPainter::Antialiasing);
    SceneRenderer::paintLabelBox(painter, kAsideLabel, SceneRenderer::LabelBoxFill);
    SceneRenderer::paintLabelText(painter, kAsideLabel.topLeft(), glyphs);
    painter.end();
    context.functions()->glFinish();
    return painting;
}

// The outline of a label's box, as the first state of its program here.
bool DrawLabelOutlineAside(QOpenGLContext &context)
{
    QOpenGLPaintDevice device(QSize(kAsideWidth, kAsideHeight));
    QPainter painter(&device);
    const bool painting = painter.isActive();
    painter.setRenderHint(QPainter::Antialiasing);
    SceneRenderer::paintLabelBox(painter, kAsideLabel, SceneRenderer::LabelBoxOutline);
    painter.end();
    context.functions()->glFinish();
    return painting;
}

// Draws with `draws` in turn, each in a new context on `surface`; then the
// thread has ended its part.
void CompileAside(QOffscreenSurface *surface, QSurfaceFormat format,
                  std::initializer_list<bool (*)(QOpenGLContext &)> draws)
{
    bool drawn = true;
    for (auto draw : draws) {
        {
            ProgramsWarmUp &w = Programs();
            std::lock_guard lock(w.mutex);
            if (w.ending) {
                drawn = false;
                break;
            }
        }
        QOpenGLContext context;
        context.setFormat(format);
        drawn = drawn && context.create() && context.makeCurrent(surface) && draw(context);
        if (QOpenGLContext::currentContext() == &context)
            context.doneCurrent();
    }
    ProgramsWarmUp &w = Programs();
    {
        std::lock_guard lock(w.mutex);
        --w.running;
        w.drawn += drawn;
    }
    w.ended.notify_all();
}

void CompileScenePrograms(QOffscreenSurface *surface, QSurfaceFormat format)
{
    CompileAside(surface, format, {&DrawSceneAside});
}

void CompileLabelPrograms(QOffscreenSurface *surface, QSurfaceFormat format)
{
    CompileAside(surface, format, {&DrawLabelsAside, &DrawLabelOutlineAside});
}

// At the application's end, before Qt's platform goes, in case the program
// did not finish the compile itself.
void FinishProgramsWarmUp() { FinishSceneProgramsWarmUp(); }

// [ms] between two frames: the display's refresh period.
int FrameInterval(const QWindow *window)
{
    const QScreen *screen = window ? window->screen() : nullptr;
    const qreal hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    return std::max(1, int(1000.0 / hz));
}

} // namespace

// The native window the scene is drawn in. The mouse goes to the control,
// the keys to the view, so that its owners' event filters and its parent
// widgets see them as before.
class SceneWindow final : public QOpenGLWindow
{
public:
    SceneWindow(Lx3DSimControl &control, PaneHandle pane, SceneView &view)
        : m_control(control)
        , m_pane(pane)
        , m_view(view)
    {
        setFormat(WindowFormat());
    }
    ~SceneWindow() override
    {
        // The renderer's buffers live in this window's context.
        if (m_renderer && context()) {
            makeCurrent();
            m_renderer.reset();
            doneCurrent();
        }
    }

protected:
    void initializeGL() override
    {
        AwaitSceneProgramsWarmUp();
        m_renderer = std::make_unique<SceneRenderer>();
        if (!m_renderer->initialize())
            m_renderer.reset();
    }
    void resizeGL(int, int) override { m_control.SetPaneSize(m_pane, width(), height()); }
    void paintGL() override
    {
        const qreal dpr = devicePixelRatio();
        if (m_renderer)
            m_renderer->render(m_control, m_pane, int(width() * dpr), int(height() * dpr));
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            SceneRenderer::paintLabels(painter, m_control, m_pane, width(), height());
        }
        m_view.drawn();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            forward(event, kLeftDown);
        else if (event->button() == Qt::RightButton)
            forward(event, kRightDown);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            forward(event, kLeftUp);
        else if (event->button() == Qt::RightButton)
            forward(event, kRightUp);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            forward(event, kLeftDoubleClick);
        else if (event->button() == Qt::RightButton)
            forward(event, kRightDoubleClick);
    }
    void mouseMoveEvent(QMouseEvent *event) override { forward(event, kMouseMove); }
    void wheelEvent(QWheelEvent *event) override
    {
        const int delta = event->angleDelta().y();
        if (delta != 0)
            m_control.Scroll(m_pane, delta > 0 ? kScrollForward : kScrollBackward, 0);
        m_view.requestFrame();
    }
    void keyPressEvent(QKeyEvent *event) override { QCoreApplication::sendEvent(&m_view, event); }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        QCoreApplication::sendEvent(&m_view, event);
    }

private:
    void forward(QMouseEvent *event, int16_t message)
    {
        int16_t keys = 0;
        const Qt::MouseButtons b = event->buttons();
        if (b & Qt::LeftButton)
            keys |= kKeyLeftButton;
        if (b & Qt::RightButton)
            keys |= kKeyRightButton;
        if (b & Qt::MiddleButton)
            keys |= kKeyMiddleButton;
        if (event->modifiers() & Qt::ShiftModifier)
            keys |= kKeyShift;
        if (event->modifiers() & Qt::ControlModifier)
            keys |= kKeyControl;
        const QPoint p = event->position().toPoint();
        m_control.MouseMessage(m_pane, message, keys, p.x(), p.y());
        m_view.requestFrame();
    }

    Lx3DSimControl &m_control;
    PaneHandle m_pane;
    SceneView &m_view;
    std::unique_ptr<SceneRenderer> m_renderer;
};

bool SceneView::Available()
{
    const bool available = Probe().available;
    // The driver is in once the probe has its answer: the first frame's
    // programs compile aside from here, not from the next turn of the event
    // loop, which a start busy building the frame reaches late.
    OpenGlWarmUpCheckpoint();
    return available;
}

QWidget *SceneView::NoOpenGlNotice(QWidget *parent)
{
    auto *notice = new QLabel(
        QStringLiteral("The 3D view needs OpenGL, which this display does not offer."), parent);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    return notice;
}

void StartSceneProgramsWarmUp()
{
    ProgramsWarmUp &w = Programs();
    {
        std::lock_guard lock(w.mutex);
        if (w.started || w.viewFirst)
            return;
        w.started = true;
    }
    // The driver on Qt's own connection, as the view needs it anyway.
    if (!Probe().available)
        return;
    QOffscreenSurface *surfaces[ProgramsWarmUp::kThreads] = {};
    for (QOffscreenSurface *&surface : surfaces) {
        surface = new QOffscreenSurface;
        surface->setFormat(WindowFormat());
        surface->create();
        if (!surface->isValid()) {
            for (QOffscreenSurface *made : surfaces)
                delete made;
            return;
        }
    }
    void (*const compiles[])(QOffscreenSurface *, QSurfaceFormat) = {&CompileScenePrograms,
                                                                      &CompileLabelPrograms};
    std::lock_guard lock(w.mutex);
    for (int i = 0; i < ProgramsWarmUp::kThreads; ++i) {
        w.surfaces[i] = surfaces[i];
        try {
            std::thread(compiles[i], surfaces[i], surfaces[i]->format()).detach();
            ++w.running;
        } catch (const std::system_error &) {
            // No thread: the view compiles these itself.
        }
    }
    if (w.running > 0)
        qAddPostRoutine(&FinishProgramsWarmUp);
}

void FinishSceneProgramsWarmUp()
{
    ProgramsWarmUp &w = Programs();
    std::unique_lock lock(w.mutex);
    w.ending = true;
    w.ended.wait(lock, [&] { return w.running == 0; });
}

bool SceneProgramsWarmedUp()
{
    ProgramsWarmUp &w = Programs();
    std::lock_guard lock(w.mutex);
    return w.running == 0 && w.drawn == ProgramsWarmUp::kThreads;
}

void AwaitSceneProgramsWarmUp()
{
    ProgramsWarmUp &w = Programs();
    std::unique_lock lock(w.mutex);
    w.viewFirst = !w.started;
    if (!w.ended.wait_for(lock, std::chrono::milliseconds(kProgramsAwaitLimit),
                          [&] { return w.running == 0; }))
        return;
    for (QOffscreenSurface *&surface : w.surfaces)
        delete std::exchange(surface, nullptr);
}

// [ms] a view made while the driver loads waits for it at most; then its
// window is made regardless (the probe's own wait is as long).
constexpr int kPendingWindowLimit = 5000;

// Views made while the driver loaded, whose windows wait for it.
static std::vector<QPointer<SceneView>> &PendingViews()
{
    static std::vector<QPointer<SceneView>> views;
    return views;
}

void MakePendingViewWindows()
{
    // Taken first: a window made here asks the probe, which comes back here.
    for (const QPointer<SceneView> &view : std::exchange(PendingViews(), {}))
        if (view)
            view->makeWindow();
}

SceneView::SceneView(Lx3DSimControl &control, PaneHandle pane, QWidget *parent)
    : QWidget(parent)
    , m_control(control)
    , m_pane(pane)
{
    setFocusPolicy(Qt::ClickFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pacer.setSingleShot(true);
    QObject::connect(&m_pacer, &QTimer::timeout, this, [this] {
        if (m_window)
            m_window->update();
    });
    // The window's format needs the driver's answer. While the driver still
    // loads (a project opened at start), the window is made once it is in,
    // and the start goes on meanwhile instead of waiting for it.
    if (OpenGlWarmUpLoading()) {
        PendingViews().emplace_back(this);
        // A load that never ends (an X server that stopped answering) is not
        // waited for longer than the probe waits for it.
        QTimer::singleShot(kPendingWindowLimit, this, [this] { makeWindow(); });
    } else {
        makeWindow();
    }
}

void SceneView::makeWindow()
{
    if (m_container)
        return;
    if (Available()) {
        m_window = new SceneWindow(m_control, m_pane, *this);
        m_container = QWidget::createWindowContainer(m_window, this);
        m_container->setFocusPolicy(Qt::ClickFocus);
        setFocusProxy(m_container);
    } else {
        m_container = NoOpenGlNotice(this);
    }
    layout()->addWidget(m_container);
    if (isVisible())
        m_container->show();
}

SceneView::~SceneView() = default;

void SceneView::requestFrame()
{
    if (m_pacer.isActive())
        return;
    if (!m_window)
        return; // its first frame comes with its window
    const int interval = FrameInterval(m_window);
    const qint64 since = m_lastFrame.isValid() ? m_lastFrame.elapsed() : interval;
    if (since >= interval)
        m_window->update();
    else
        m_pacer.start(int(interval - since));
}

QWindow *SceneView::surface() const { return m_window; }

void SceneView::drawn()
{
    m_lastFrame.restart();
    ++m_frames;
}

QImage SceneView::grabFramebuffer()
{
    const qreal dpr = m_window ? m_window->devicePixelRatio() : devicePixelRatioF();
    return RenderSceneImage(m_control, m_pane, int(width() * dpr), int(height() * dpr));
}

} // namespace sim3d
