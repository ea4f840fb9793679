#include "SceneView.h"

#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QWheelEvent>

namespace sim3d {

namespace {

// What the display's OpenGL offers, asked once.
struct GlProbe
{
    bool available = false; // a context can be made at all
    bool hardware = false;  // not a software rasterizer
};

const GlProbe &Probe()
{
    static const GlProbe probe = [] {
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
        const QByteArray renderer = QByteArray(reinterpret_cast<const char *>(
                                                   context.functions()->glGetString(GL_RENDERER)))
                                        .toLower();
        context.doneCurrent();
        p.hardware = !(renderer.contains("llvmpipe") || renderer.contains("softpipe")
                       || renderer.contains("swrast"));
        return p;
    }();
    return probe;
}

// Multisampling costs a software rasterizer most of its frame rate; the
// view must stay smooth, so it is used on real graphics hardware only.
int Samples() { return Probe().hardware ? 4 : 0; }

} // namespace

bool SceneView::Available() { return Probe().available; }

SceneView::SceneView(Lx3DSimControl &control, PaneHandle pane, QWidget *parent)
    : QOpenGLWidget(parent)
    , m_control(control)
    , m_pane(pane)
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(24);
    format.setSamples(Samples());
    setFormat(format);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

SceneView::~SceneView()
{
    // The renderer's buffers live in this widget's context.
    makeCurrent();
    m_renderer.reset();
    doneCurrent();
}

void SceneView::initializeGL()
{
    m_renderer = std::make_unique<SceneRenderer>();
    if (!m_renderer->initialize())
        m_renderer.reset();
}

void SceneView::resizeGL(int w, int h) { m_control.SetPaneSize(m_pane, w, h); }

void SceneView::paintGL()
{
    const qreal dpr = devicePixelRatioF();
    if (m_renderer)
        m_renderer->render(m_control, m_pane, int(width() * dpr), int(height() * dpr));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    SceneRenderer::paintLabels(painter, m_control, m_pane, width(), height());
}

void SceneView::forward(QMouseEvent *event, int16_t message)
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
    update();
}

void SceneView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        forward(event, kLeftDown);
    else if (event->button() == Qt::RightButton)
        forward(event, kRightDown);
}

void SceneView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        forward(event, kLeftUp);
    else if (event->button() == Qt::RightButton)
        forward(event, kRightUp);
}

void SceneView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        forward(event, kLeftDoubleClick);
    else if (event->button() == Qt::RightButton)
        forward(event, kRightDoubleClick);
}

void SceneView::mouseMoveEvent(QMouseEvent *event) { forward(event, kMouseMove); }

void SceneView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta != 0)
        m_control.Scroll(m_pane, delta > 0 ? kScrollForward : kScrollBackward, 0);
    update();
}

} // namespace sim3d
