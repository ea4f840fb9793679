#include "SceneView.h"

#include "OpenGlWarmUp.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QThread>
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

// The compile of the first frame's programs on threads of their own: the
// scene's in the context the first view then draws with (the software
// rasterizer generates code per context too, so the view's first frame finds
// all of it there), the labels' at the same time in a context that shares
// its programs; then the labels are drawn in the first context too.
struct ProgramsWarmUp
{
    enum { kScene, kLabels, kThreads };
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;   // asked for once per process
    int running = 0;        // threads that compile
    bool viewFirst = false; // a view compiled them itself first
    bool drawn = false;     // the frames were drawn with them
    bool ending = false;    // the program ends: start no other frame
    // The threads' surfaces: windows of the view's format that are never
    // shown, so that the code generated for the frame's buffers is the code
    // the view's buffers need. Freed on the GUI thread.
    QWindow *surfaces[kThreads] = {};
    QSurfaceFormat format; // asked for the contexts
    // The scene's context, for the labels' to share with, once made (null
    // when it could not be).
    bool sceneContextMade = false;
    QOpenGLContext *sceneContext = nullptr;
    bool labelsDone = false;
    // The labels' context, kept while the scene's lives (they share).
    QOpenGLContext *labelsContext = nullptr;
    // The context the frames were drawn in, with the renderer that drew
    // them, for the first view (GUI thread's once the threads ended).
    QOpenGLContext *context = nullptr;
    SceneRenderer *renderer = nullptr;
    // Joined before another thread uses the contexts' group: a thread's end
    // frees the paint engine's resources Qt keeps for it in the group, which
    // corrupts the group while another thread draws in it.
    std::thread sceneThread;
    std::thread labelsThread;
};

// Never destroyed: the threads may outlast static objects, and an object of
// a thread not joined must not be destroyed.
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

// The software rasterizer generates code per context and per state a
// program is drawn in, and finds it again in its cache on disk only for the
// first state a program was drawn in. The view's frame draws the scene, then
// a label's box filled, its outline with the same program, and its text as
// an image; the frames aside draw the same in the context the view takes
// over, so that its first frame generates nothing.

// Draws a frame of a small cell, as the view draws its frames, into the
// current context's surface: the scene's programs are compiled, and the
// driver generates its code for the states the view draws them in.
bool DrawSceneAside(QOpenGLContext &context, SceneRenderer &renderer)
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

// Whether the program goes on (each step of a compile asks).
bool Going()
{
    ProgramsWarmUp &w = Programs();
    std::lock_guard lock(w.mutex);
    return !w.ending;
}

// Draws a frame of the scene in a new context on `surface`; once the labels'
// thread has compiled their programs (in a context sharing this one's), a
// label's box filled with its text and the box's outline, as the view's
// first frame does, and the scene once more; then hands the context and the
// renderer over to the first view.
void CompileScene(QWindow *surface, QSurfaceFormat format, QThread *gui)
{
    ProgramsWarmUp &w = Programs();
    auto context = std::make_unique<QOpenGLContext>();
    auto renderer = std::make_unique<SceneRenderer>();
    context->setFormat(format);
    const bool made = context->create();
    {
        std::lock_guard lock(w.mutex);
        w.sceneContextMade = true;
        w.sceneContext = made ? context.get() : nullptr;
    }
    w.changed.notify_all();
    bool drawn = made && context->makeCurrent(surface) && Going() && renderer->initialize()
                 && DrawSceneAside(*context, *renderer);
    std::thread labels;
    {
        std::unique_lock lock(w.mutex);
        w.changed.wait(lock, [&] { return w.labelsDone; });
        labels = std::move(w.labelsThread);
    }
    if (labels.joinable())
        labels.join();
    // Then the scene again: the state Qt's paint engine leaves behind is the
    // state the view's frames start from, and the driver's code differs.
    drawn = drawn && Going() && DrawLabelsAside(*context) && DrawLabelOutlineAside(*context)
            && Going() && DrawSceneAside(*context, *renderer);
    if (QOpenGLContext::currentContext() == context.get()) {
        if (!drawn)
            renderer.reset(); // its buffers go with the context current
        context->doneCurrent();
    }
    if (!drawn) {
        context.reset(); // freed here, where it was made
    } else {
        context->moveToThread(gui);
        // The contexts' group goes with it: it is deleted from its own
        // thread's event loop once its last context is, and this thread ends.
        context->shareGroup()->moveToThread(gui);
    }
    {
        std::lock_guard lock(w.mutex);
        --w.running;
        w.sceneContext = nullptr;
        w.drawn = drawn;
        w.context = context.release();
        w.renderer = w.context ? renderer.release() : nullptr;
    }
    w.changed.notify_all();
}

// Compiles the labels' programs in a context that shares them with the
// scene's, while that one draws the scene.
void CompileLabels(QWindow *surface, QSurfaceFormat format, QThread *gui)
{
    ProgramsWarmUp &w = Programs();
    QOpenGLContext *scene = nullptr;
    {
        std::unique_lock lock(w.mutex);
        w.changed.wait(lock, [&] { return w.sceneContextMade; });
        scene = w.sceneContext;
    }
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    context->setShareContext(scene);
    if (scene && context->create() && context->makeCurrent(surface) && Going()
        && DrawLabelsAside(*context) && Going())
        DrawLabelOutlineAside(*context);
    if (QOpenGLContext::currentContext() == context.get())
        context->doneCurrent();
    // Kept while the scene's context lives: the programs they share are
    // Qt's resources of the contexts' group.
    context->moveToThread(gui);
    {
        std::lock_guard lock(w.mutex);
        --w.running;
        w.labelsDone = true;
        w.labelsContext = context.release();
    }
    w.changed.notify_all();
}

// At the application's end, before Qt's platform goes, in case the program
// did not finish the compile itself.
void FinishProgramsWarmUp() { FinishSceneProgramsWarmUp(); }

// The context and renderer nobody took, freed with the context current.
void FreeHandedOver(ProgramsWarmUp &w)
{
    std::unique_ptr<QOpenGLContext> context(std::exchange(w.context, nullptr));
    std::unique_ptr<SceneRenderer> renderer(std::exchange(w.renderer, nullptr));
    if (context && renderer && w.surfaces[ProgramsWarmUp::kScene]
        && context->makeCurrent(w.surfaces[ProgramsWarmUp::kScene])) {
        renderer.reset();
        context->doneCurrent();
    }
}

// [ms] between two frames: the display's refresh period.
int FrameInterval(const QWindow *window)
{
    const QScreen *screen = window ? window->screen() : nullptr;
    const qreal hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    return std::max(1, int(1000.0 / hz));
}

} // namespace

static std::pair<QOpenGLContext *, SceneRenderer *> TakeWarmContext(const QSurfaceFormat &format);

SceneWindow::SceneWindow(Lx3DSimControl &control, PaneHandle pane, SceneView &view)
    : m_control(control)
    , m_pane(pane)
    , m_view(view)
{
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(WindowFormat());
}

SceneWindow::~SceneWindow()
{
    // The renderer's buffers live in this window's context.
    if (m_renderer && m_context && m_context->makeCurrent(this)) {
        m_renderer.reset();
        m_context->doneCurrent();
    }
}

bool SceneWindow::makeCurrent()
{
    if (m_context)
        return m_context->makeCurrent(this);
    // The first frame: in the context the first frame's programs were
    // compiled and drawn in aside, or else in one of its own.
    AwaitSceneProgramsWarmUp();
    auto [context, renderer] = TakeWarmContext(requestedFormat());
    m_context.reset(context);
    m_renderer.reset(renderer);
    if (!m_context) {
        m_context = std::make_unique<QOpenGLContext>();
        m_context->setFormat(requestedFormat());
        m_context->setScreen(screen());
        if (!m_context->create()) {
            m_context.reset();
            return false;
        }
    }
    if (!m_context->makeCurrent(this))
        return false;
    if (!m_renderer) {
        m_renderer = std::make_unique<SceneRenderer>();
        if (!m_renderer->initialize())
            m_renderer.reset();
    }
    return true;
}

void SceneWindow::doneCurrent()
{
    if (m_context)
        m_context->doneCurrent();
}

bool SceneWindow::draw()
{
    if (!makeCurrent())
        return false;
    const qreal dpr = devicePixelRatio();
    const int w = int(width() * dpr), h = int(height() * dpr);
    m_context->functions()->glBindFramebuffer(GL_FRAMEBUFFER,
                                              m_context->defaultFramebufferObject());
    if (m_renderer)
        m_renderer->render(m_control, m_pane, w, h);
    QOpenGLPaintDevice device(QSize(w, h));
    device.setDevicePixelRatio(dpr);
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing);
    SceneRenderer::paintLabels(painter, m_control, m_pane, width(), height());
    return true;
}

void SceneWindow::paint()
{
    if (!isExposed() || !draw())
        return;
    m_context->swapBuffers(this);
    m_view.drawn();
    emit frameSwapped();
}

QImage SceneWindow::grabFramebuffer()
{
    // Drawn again and read before a swap: what a buffer holds after one is
    // up to the driver.
    if (!draw())
        return {};
    const QSize size = this->size() * devicePixelRatio();
    QImage image(size, QImage::Format_RGBA8888);
    QOpenGLFunctions &gl = *m_context->functions();
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    // OpenGL's rows run bottom up.
    return image.mirrored();
}

bool SceneWindow::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest) {
        paint();
        return true;
    }
    return QWindow::event(event);
}

void SceneWindow::exposeEvent(QExposeEvent *)
{
    if (isExposed())
        paint();
}

void SceneWindow::resizeEvent(QResizeEvent *)
{
    m_control.SetPaneSize(m_pane, width(), height());
    if (isExposed())
        requestUpdate();
}

void SceneWindow::mousePressEvent(QMouseEvent *event)
    {
        if (event->button() == Qt::LeftButton)
            forward(event, kLeftDown);
        else if (event->button() == Qt::RightButton)
            forward(event, kRightDown);
    }
void SceneWindow::mouseReleaseEvent(QMouseEvent *event)
    {
        if (event->button() == Qt::LeftButton)
            forward(event, kLeftUp);
        else if (event->button() == Qt::RightButton)
            forward(event, kRightUp);
    }
void SceneWindow::mouseDoubleClickEvent(QMouseEvent *event)
    {
        if (event->button() == Qt::LeftButton)
            forward(event, kLeftDoubleClick);
        else if (event->button() == Qt::RightButton)
            forward(event, kRightDoubleClick);
    }
void SceneWindow::mouseMoveEvent(QMouseEvent *event) { forward(event, kMouseMove); }
void SceneWindow::wheelEvent(QWheelEvent *event)
    {
        const int delta = event->angleDelta().y();
        if (delta != 0)
            m_control.Scroll(m_pane, delta > 0 ? kScrollForward : kScrollBackward, 0);
        m_view.requestFrame();
    }
void SceneWindow::keyPressEvent(QKeyEvent *event) { QCoreApplication::sendEvent(&m_view, event); }
void SceneWindow::keyReleaseEvent(QKeyEvent *event)
    {
        QCoreApplication::sendEvent(&m_view, event);
    }


void SceneWindow::forward(QMouseEvent *event, int16_t message)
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
    QWindow *surfaces[ProgramsWarmUp::kThreads] = {};
    for (QWindow *&surface : surfaces) {
        surface = new QWindow;
        surface->setSurfaceType(QSurface::OpenGLSurface);
        surface->setFormat(WindowFormat());
        surface->resize(kAsideWidth, kAsideHeight);
        surface->create();
        if (!surface->handle()) {
            for (QWindow *made : surfaces)
                delete made;
            return;
        }
    }
    std::lock_guard lock(w.mutex);
    std::copy(std::begin(surfaces), std::end(surfaces), w.surfaces);
    w.format = WindowFormat();
    QThread *const gui = QThread::currentThread();
    // Both made with the lock held: the labels' thread is in place before
    // the scene's thread, which joins it, can look for it.
    try {
        w.sceneThread = std::thread(&CompileScene, surfaces[ProgramsWarmUp::kScene], w.format, gui);
        ++w.running;
    } catch (const std::system_error &) {
        return; // no thread: the view compiles these itself
    }
    try {
        w.labelsThread =
            std::thread(&CompileLabels, surfaces[ProgramsWarmUp::kLabels], w.format, gui);
        ++w.running;
    } catch (const std::system_error &) {
        // The scene's thread draws the labels without their programs made.
        w.labelsDone = true;
    }
    qAddPostRoutine(&FinishProgramsWarmUp);
}

// The threads once both have said they are done (lock held): what is left
// of each is its end, which takes no lock.
static void JoinEndedThreads(ProgramsWarmUp &w)
{
    for (std::thread *thread : {&w.labelsThread, &w.sceneThread})
        if (thread->joinable())
            thread->join();
}

// The surfaces and the labels' context once the threads ended and the
// scene's context is the view's or freed (GUI thread, lock held).
static void FreeCompileLeftovers(ProgramsWarmUp &w)
{
    JoinEndedThreads(w);
    delete std::exchange(w.labelsContext, nullptr);
    for (QWindow *&surface : w.surfaces)
        delete std::exchange(surface, nullptr);
}

void FinishSceneProgramsWarmUp()
{
    ProgramsWarmUp &w = Programs();
    std::unique_lock lock(w.mutex);
    w.ending = true;
    w.changed.wait(lock, [&] { return w.running == 0; });
    JoinEndedThreads(w);
    FreeHandedOver(w);
    FreeCompileLeftovers(w);
}

bool SceneProgramsWarmedUp()
{
    ProgramsWarmUp &w = Programs();
    std::lock_guard lock(w.mutex);
    return w.running == 0 && w.drawn;
}

void AwaitSceneProgramsWarmUp()
{
    ProgramsWarmUp &w = Programs();
    std::unique_lock lock(w.mutex);
    w.viewFirst = !w.started;
    w.changed.wait_for(lock, std::chrono::milliseconds(kProgramsAwaitLimit),
                       [&] { return w.running == 0; });
}

// The context the compile drew in and its renderer, for a window of this
// format; none while the compile still runs or when it drew nothing.
static std::pair<QOpenGLContext *, SceneRenderer *> TakeWarmContext(const QSurfaceFormat &format)
{
    ProgramsWarmUp &w = Programs();
    std::lock_guard lock(w.mutex);
    if (w.running > 0 || !w.context || w.format != format)
        return {};
    std::pair<QOpenGLContext *, SceneRenderer *> taken{std::exchange(w.context, nullptr),
                                                        std::exchange(w.renderer, nullptr)};
    FreeCompileLeftovers(w);
    return taken;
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
