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
#include <QTimer>
#include <QWidget>

#include <memory>

namespace sim3d {

class SceneWindow;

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
