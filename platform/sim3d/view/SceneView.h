#pragma once
// One drawing surface of the 3D control: draws the scene as its pane's
// camera sees it and hands the mouse to the control, as a pane of the host
// would forward it.
#include "SceneRenderer.h"

#include <QOpenGLWidget>

#include <memory>

namespace sim3d {

class SceneView final : public QOpenGLWidget
{
public:
    SceneView(Lx3DSimControl &control, PaneHandle pane, QWidget *parent);
    ~SceneView() override;

    PaneHandle pane() const { return m_pane; }
    // Whether the display can give the view an OpenGL context; a display
    // without one (the offscreen platform) cannot show the widget at all.
    static bool Available();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void forward(QMouseEvent *event, int16_t message);

    Lx3DSimControl &m_control;
    PaneHandle m_pane;
    std::unique_ptr<SceneRenderer> m_renderer;
};

} // namespace sim3d
