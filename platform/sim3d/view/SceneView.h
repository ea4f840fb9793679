#pragma once
// One drawing surface of the 3D control: draws the scene as its pane's
// camera sees it and hands the mouse to the control, as a pane of the host
// would forward it.
//
// The picture is drawn in a native window of its own, embedded in this
// widget: an OpenGL widget would make Qt compose the whole top-level window
// through OpenGL, so that every repaint of any other widget there copied the
// full window's buffer.
#include "SceneRenderer.h"

#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace sim3d {

class SceneView;

// The native window the scene is drawn in. The mouse goes to the control,
// the keys to the view, so that its owners' event filters and its parent
// widgets see them as before. Its first frame is drawn in the context the
// first frame's programs were compiled in aside, when it is ready.
class SceneWindow final : public QWindow
{
    Q_OBJECT
public:
    SceneWindow(Lx3DSimControl &control, PaneHandle pane, SceneView &view);
    ~SceneWindow() override;

    // A frame at the display's next refresh.
    void update() { requestUpdate(); }
    // Makes the window's context current on it (made at the first call);
    // false without one.
    bool makeCurrent();
    void doneCurrent();
    QOpenGLContext *context() const { return m_context.get(); }
    // The picture as the window draws it, read back from its buffer.
    QImage grabFramebuffer();

signals:
    void frameSwapped();

protected:
    bool event(QEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // Draws the scene and its labels into the window's back buffer.
    bool draw();
    void paint();
    void forward(QMouseEvent *event, int16_t message);

    Lx3DSimControl &m_control;
    PaneHandle m_pane;
    SceneView &m_view;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<SceneRenderer> m_renderer;
};

class SceneView final : public QWidget
{
    Q_OBJECT
public:
    SceneView(Lx3DSimControl &control, PaneHandle pane, QWidget *parent);
    ~SceneView() override;

    PaneHandle pane() const { return m_pane; }
    // Whether the display can give the view an OpenGL context; a display
    // without one (the offscreen platform) cannot show the widget at all.
    static bool Available();
    // What stands in the view's place on a display without OpenGL: the cell
    // still runs, only its picture is missing.
    static QWidget *NoOpenGlNotice(QWidget *parent);

    // A new frame, at most one per refresh of the display however often
    // the scene changes.
    void requestFrame();
    // The picture last drawn, labels included.
    QImage grabFramebuffer();
    // Frames drawn so far.
    uint64_t framesDrawn() const { return m_frames; }
    // The native window the scene is drawn in; it takes the mouse and keys.
    // A view made while the display's driver still loaded has none until
    // the driver is in (null until then).
    QWindow *surface() const;
    // The window (or, without OpenGL, a notice in its place); once.
    void makeWindow();

private:
    friend class SceneWindow;
    void drawn();

    Lx3DSimControl &m_control;
    PaneHandle m_pane;
    SceneWindow *m_window = nullptr; // owned by its container
    QWidget *m_container = nullptr; // the window's, or the notice
    QTimer m_pacer;
    QElapsedTimer m_lastFrame;
    uint64_t m_frames = 0;
};

} // namespace sim3d
