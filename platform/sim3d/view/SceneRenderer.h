#pragma once
// Draws the control's scene with OpenGL into the current context: shaded
// solids for the robot's links and the cell's objects, the floor and its
// grid, the tool path, the origin, sensor beams and work envelopes; the name
// labels are painted over it with QPainter.
#include "platform/sim3d/Lx3DSimControl.h"
#include "platform/sim3d/view/SolidBatch.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include <memory>
#include <vector>

class QFont;
class QPainter;
class QPoint;

namespace sim3d {

class SceneRenderer : protected QOpenGLFunctions
{
public:
    SceneRenderer();
    ~SceneRenderer();

    // Needs a current context; returns false when the shaders do not build.
    bool initialize();
    // Draws the scene as the pane's camera sees it, in a w x h viewport.
    void render(const Lx3DSimControl &control, PaneHandle pane, int w, int h);
    // Labels of the current label mode over a w x h picture.
    static void paintLabels(QPainter &painter, const Lx3DSimControl &control, PaneHandle pane,
                            int w, int h);
    // A label as painted: its text and the box it stands in.
    struct PlacedLabel
    {
        QString text;
        QRect box;
    };
    // The labels paintLabels paints with that font, in the objects' order;
    // a label whose box would overlap one placed before it moves a row or
    // two up or down, or is left out when that does not free it.
    static std::vector<PlacedLabel> placeLabels(const Lx3DSimControl &control, PaneHandle pane,
                                                int w, int h, const QFont &font);
    // The box a label's text stands in, or its filling or outline alone.
    enum LabelBoxPart { LabelBoxWhole, LabelBoxFill, LabelBoxOutline };
    static void paintLabelBox(QPainter &painter, const QRect &box,
                              LabelBoxPart part = LabelBoxWhole);
    // A label's text drawn as an image at `at`: how the labels' text goes
    // on an OpenGL painter. The images are of this format.
    static void paintLabelText(QPainter &painter, const QPoint &at, const QImage &text);
    static constexpr QImage::Format kLabelTextFormat = QImage::Format_ARGB32_Premultiplied;
    // Draw calls the last render() made (for the benchmark).
    int drawCalls() const { return m_drawCalls; }

private:
    struct Mesh
    {
        mutable QOpenGLBuffer buffer{QOpenGLBuffer::VertexBuffer};
        int count = 0;
    };
    // Merged solids in one vertex buffer, merged again when its items change.
    struct Batch
    {
        QOpenGLBuffer buffer{QOpenGLBuffer::VertexBuffer};
        std::vector<SolidItem> items;
        std::vector<SolidRange> ranges;
        bool merged = false;
    };
    // Where the solids drawn go: straight to the screen (see-through ones),
    // to the objects' items or to the floor's.
    enum class Target { Screen, Objects, Floor };

    void upload(Mesh &mesh, const std::vector<float> &data);
    void use(QOpenGLShaderProgram &program);
    void solid(SolidMesh mesh, const Mat4 &model, const float rgba[4]);
    void draw(const Mesh &mesh, const Mat4 &model, const float rgba[4], GLenum mode = GL_TRIANGLES);
    void merge(Batch &batch, const std::vector<SolidItem> &items);
    // Draws the batches' ranges, nearest first when `nearestFirst`.
    void drawBatches(std::initializer_list<Batch *> batches, bool nearestFirst);
    void box(const Mat4 &frame, const Vec3 &centre, const Vec3 &size, const float rgba[4]);
    void cylinder(const Vec3 &a, const Vec3 &b, double radius, const float rgba[4]);
    void sphere(const Vec3 &c, double radius, const float rgba[4]);
    void lines(const std::vector<float> &xyz, const float rgba[4], float width = 1.0f);
    void drawObject(const Lx3DSimControl &control, const SceneObject &o, bool ghost);
    void drawRobot(const Lx3DSimControl &control, const SceneObject &robot);
    void drawFloor(const Lx3DSimControl &control);
    void drawGrid(const Lx3DSimControl &control);

    std::unique_ptr<QOpenGLShaderProgram> m_program, m_lineProgram;
    QOpenGLShaderProgram *m_current = nullptr; // the program bound
    Mesh m_cube, m_cylinder, m_sphere;
    Target m_target = Target::Screen;
    SolidSorter m_sorter;
    std::vector<SolidItem> m_still, m_moving, m_floorItems;
    std::vector<float> m_vertices; // scratch for merging
    Batch m_stillBatch, m_movingBatch, m_floorBatch;
    QOpenGLBuffer m_lines{QOpenGLBuffer::VertexBuffer};
    Mat4 m_viewProjection;
    Vec3 m_eye;
    bool m_ready = false;
    // Uniform locations, looked up once: a lookup by name per draw costs more
    // than the draw on a software rasterizer.
    int m_uMvp = -1, m_uModel = -1, m_uNormal = -1, m_uColor = -1, m_uEye = -1;
    int m_uLineMvp = -1, m_uLineColor = -1;
    int m_drawCalls = 0;
};

// The scene rendered off the screen (print, screenshots); a null image when
// no OpenGL context can be made.
QImage RenderSceneImage(const Lx3DSimControl &control, PaneHandle pane, int width, int height);

} // namespace sim3d
