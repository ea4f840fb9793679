/*
 * Draws the simulated cell with OpenGL and its labels with a QPainter. Once initialize() has
 * succeeded in a current context, render() takes the camera and the objects from the control and
 * turns them into boxes, cylinders and spheres that all pass through solid(). There m_target
 * decides whether a shape is recorded or drawn at once: recorded ones are merged into vertex
 * buffers and drawn in few calls, while lines and see-through shapes go straight to the screen.
 * The labels are placed with the same camera but need no OpenGL. RenderSceneImage() runs the whole
 * sequence in an offscreen context of its own.
 */
#include "SceneRenderer.h"

#include "platform/core/Cp1252.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPaintEngine>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <malloc.h>

namespace sim3d {

namespace {

// Lighting is worked out in scene coordinates, so position and normal are passed on after uModel,
// without the camera. Merged batches already hold scene coordinates and set uModel and uNormal to
// the identity.
const char *kVertexShader = R"(
attribute vec3 aPos;
attribute vec3 aNormal;
uniform mat4 uMvp;
uniform mat4 uModel;
uniform mat3 uNormal;
varying vec3 vNormal;
varying vec3 vWorld;
void main()
{
    vNormal = uNormal * aNormal;
    vWorld = (uModel * vec4(aPos, 1.0)).xyz;
    gl_Position = uMvp * vec4(aPos, 1.0);
}
)";

// A normal that points away from the eye is flipped, so both sides of a surface are lit alike. The
// light weights 0.75 and 0.25 keep d at 1 or less, and the colour is scaled by 0.3 to 1. The
// highlight is h to the power 40, made by multiplying: h32 is first h^16, then squared to h^32,
// then times h8. With h = 0.9 that is about 0.015, times 0.3.
const char *kFragmentShader = R"(
uniform vec4 uColor;
uniform vec3 uEye;
varying vec3 vNormal;
varying vec3 vWorld;
void main()
{
    vec3 n = normalize(vNormal);
    vec3 v = normalize(uEye - vWorld);
    if (dot(n, v) < 0.0)
        n = -n;
    vec3 l1 = normalize(vec3(0.35, 1.0, 0.55));
    vec3 l2 = normalize(vec3(-0.6, 0.45, -0.5));
    float d = max(dot(n, l1), 0.0) * 0.75 + max(dot(n, l2), 0.0) * 0.25;
    float h = max(dot(n, normalize(l1 + v)), 0.0);
    float h2 = h * h, h4 = h2 * h2, h8 = h4 * h4, h32 = h8 * h8;
    h32 *= h32;
    float s = h32 * h8 * 0.3;
    gl_FragColor = vec4(uColor.rgb * (0.3 + 0.7 * d) + vec3(s), uColor.a);
}
)";

// Lines have one colour and no lighting: a program of their own spares them
// the lit program's per-fragment work.
const char *kLineVertexShader = R"(
attribute vec3 aPos;
uniform mat4 uMvp;
void main()
{
    gl_Position = uMvp * vec4(aPos, 1.0);
}
)";

const char *kLineFragmentShader = R"(
uniform vec4 uColor;
void main()
{
    gl_FragColor = uColor;
}
)";

// Elements are copied by row and column, so how either class stores them does not matter. Values
// are narrowed to float here, after render() has multiplied projection and view as Mat4.
QMatrix4x4 ToQ(const Mat4 &m)
{
    QMatrix4x4 q;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            q(r, c) = float(m.at(r, c));
    return q;
}

// Unpacks a colour with red in the lowest byte, then green, then blue: 0x0000FF gives (1, 0, 0),
// 0xFF0000 gives (0, 0, 1).
void Rgb(int32_t colorRef, float out[4], float alpha = 1.0f)
{
    // A negative value stands for no particular colour and becomes mid grey, 128 / 255 or about
    // 0.5 in each channel. drawObject() replaces that grey with yellow.
    if (colorRef < 0)
        colorRef = 0x808080;
    out[0] = float(colorRef & 0xFF) / 255.0f;
    out[1] = float((colorRef >> 8) & 0xFF) / 255.0f;
    out[2] = float((colorRef >> 16) & 0xFF) / 255.0f;
    out[3] = alpha;
}

const float kRobotOrange[4] = {0.93f, 0.45f, 0.10f, 1};
const float kRobotDark[4] = {0.22f, 0.22f, 0.24f, 1};
const float kSteel[4] = {0.62f, 0.64f, 0.68f, 1};
const float kRubber[4] = {0.12f, 0.12f, 0.13f, 1};

} // namespace

SceneRenderer::SceneRenderer() = default;

SceneRenderer::~SceneRenderer()
{
    // Buffers belong to the context that made them; the owner keeps it
    // current while the renderer goes.
    if (m_ready && QOpenGLContext::currentContext()) {
        m_cube.buffer.destroy();
        m_cylinder.buffer.destroy();
        m_sphere.buffer.destroy();
        m_lines.destroy();
        for (Batch *b : {&m_stillBatch, &m_movingBatch, &m_floorBatch})
            b->buffer.destroy();
    }
}

// Needs the context that will later draw to be current, as it resolves the OpenGL functions and
// makes programs and buffers there. If a shader or a link fails it returns false with m_ready
// unset, and render() then draws nothing.
bool SceneRenderer::initialize()
{
    initializeOpenGLFunctions();
    // Mesa's software rasterizer allocates and frees its per-frame scene
    // memory (well over the C library's default trim threshold) on every
    // frame; when freed memory goes back to the system at once, each frame
    // pays for the page faults of getting it again, which cost more than the
    // drawing itself. Keep up to 64 MB of freed memory in the process.
    static const bool keepFreedMemory = [] {
        // The static's initializer runs once, but the settings hold for the whole process. Blocks
        // below 4 MB come from the heap, where the trim threshold applies; larger ones are mapped
        // singly and go back to the system when freed. Setting these values also stops glibc from
        // adjusting the thresholds by itself.
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        mallopt(M_MMAP_THRESHOLD, 4 << 20);
        return true;
    }();
    (void)keepFreedMemory;
    // Compiling the shaders costs a software rasterizer most of the time to
    // the first picture; the linked programs are kept in Qt's program cache,
    // so later starts on the same driver skip it.
    m_program = std::make_unique<QOpenGLShaderProgram>();
    // A cacheable shader is compiled when link() finds no stored program, so an error in the
    // source may first show at link().
    if (!m_program->addCacheableShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader)
        || !m_program->addCacheableShaderFromSourceCode(QOpenGLShader::Fragment,
                                                        kFragmentShader))
        return false;
    // Attribute numbers take effect at linking, so they are bound before it. The drawing code uses
    // the bare numbers 0 and 1, and the line program below has its position at 0 too.
    m_program->bindAttributeLocation("aPos", 0);
    m_program->bindAttributeLocation("aNormal", 1);
    if (!m_program->link())
        return false;
    m_uMvp = m_program->uniformLocation("uMvp");
    m_uModel = m_program->uniformLocation("uModel");
    m_uNormal = m_program->uniformLocation("uNormal");
    m_uColor = m_program->uniformLocation("uColor");
    m_uEye = m_program->uniformLocation("uEye");
    m_lineProgram = std::make_unique<QOpenGLShaderProgram>();
    if (!m_lineProgram->addCacheableShaderFromSourceCode(QOpenGLShader::Vertex,
                                                         kLineVertexShader)
        || !m_lineProgram->addCacheableShaderFromSourceCode(QOpenGLShader::Fragment,
                                                            kLineFragmentShader))
        return false;
    m_lineProgram->bindAttributeLocation("aPos", 0);
    if (!m_lineProgram->link())
        return false;
    m_uLineMvp = m_lineProgram->uniformLocation("uMvp");
    m_uLineColor = m_lineProgram->uniformLocation("uColor");
    // These single meshes serve the shapes drawn at once. Recorded shapes get their vertices from
    // MergeSolids() instead.
    upload(m_cube, UnitMesh(SolidMesh::Cube));
    upload(m_cylinder, UnitMesh(SolidMesh::Cylinder));
    upload(m_sphere, UnitMesh(SolidMesh::Sphere));
    m_lines.create();
    m_lines.setUsagePattern(QOpenGLBuffer::StreamDraw);
    for (Batch *b : {&m_stillBatch, &m_movingBatch, &m_floorBatch}) {
        b->buffer.create();
        // The moving solids are uploaded again nearly every frame, the still ones and the floor
        // just when their list changes; the usage hints tell the driver so.
        b->buffer.setUsagePattern(b == &m_movingBatch ? QOpenGLBuffer::StreamDraw
                                                      : QOpenGLBuffer::StaticDraw);
    }
    // Set last, so that no earlier return leaves a half-built renderer marked as usable.
    m_ready = true;
    return true;
}

// The data is interleaved, six floats a vertex: position, then normal. So 216 floats are 864 bytes
// and count as 36 vertices.
void SceneRenderer::upload(Mesh &mesh, const std::vector<float> &data)
{
    mesh.buffer.create();
    mesh.buffer.bind();
    mesh.buffer.allocate(data.data(), int(data.size() * sizeof(float)));
    mesh.buffer.release();
    mesh.count = int(data.size() / 6);
}

// Binds a program unless m_current says it is bound already. That holds as long as programs are
// changed through here during a frame; render() sets m_current afresh at its start and clears it
// at its end.
void SceneRenderer::use(QOpenGLShaderProgram &program)
{
    if (m_current == &program)
        return;
    program.bind();
    m_current = &program;
}

// The one way to the screen for every solid shape. Because the target is looked up here, the same
// object code can record the cell's objects for merging and draw the object being placed directly.
void SceneRenderer::solid(SolidMesh mesh, const Mat4 &model, const float rgba[4])
{
    switch (m_target) {
    case Target::Objects:
        m_sorter.add(MakeSolidItem(mesh, model, rgba));
        return;
    case Target::Floor:
        m_floorItems.push_back(MakeSolidItem(mesh, model, rgba));
        return;
    case Target::Screen:
        break;
    }
    draw(mesh == SolidMesh::Cylinder ? m_cylinder
         : mesh == SolidMesh::Sphere ? m_sphere
                                     : m_cube,
         model, rgba);
}

// Fills a batch's buffer and ranges from a list of solids, or leaves both as they are when the
// list equals the one merged last.
void SceneRenderer::merge(Batch &batch, const std::vector<SolidItem> &items)
{
    // The flag tells a batch never merged from one merged with an empty list; the lists alone
    // would look equal.
    if (batch.merged && batch.items == items)
        return;
    // m_vertices is scratch space shared by the batches. It is overwritten by the next merge, so
    // it has to be uploaded before that.
    MergeSolids(items, m_vertices, batch.ranges);
    batch.buffer.bind();
    batch.buffer.allocate(m_vertices.data(), int(m_vertices.size() * sizeof(float)));
    batch.buffer.release();
    batch.items = items;
    batch.merged = true;
}

// Draws the ranges of several batches in one common order. With nearestFirst each range is keyed
// by its distance from m_eye; without it all keys are 0 and the stable sort keeps the stored
// order, which the floor and the ground rely on.
void SceneRenderer::drawBatches(std::initializer_list<Batch *> batches, bool nearestFirst)
{
    struct Run
    {
        // Both pointers lead into the batches, so no merge may happen between filling the list and
        // drawing it.
        Batch *batch;
        const SolidRange *range;
        double distance;
    };
    std::vector<Run> runs;
    for (Batch *b : batches)
        for (const SolidRange &r : b->ranges)
            runs.push_back({b, &r, nearestFirst ? r.distanceFrom(m_eye) : 0.0});
    // With no runs the loop would never set `bound`, and the release at the end would go through a
    // null pointer.
    if (runs.empty())
        return;
    // What stands in front is drawn first, so the depth test spares the
    // shading of what it hides.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Run &a, const Run &b) { return a.distance < b.distance; });
    // Scene coordinates: one set of matrices for all.
    static const QMatrix4x4 identity;
    use(*m_program);
    m_program->setUniformValue(m_uMvp, ToQ(m_viewProjection));
    m_program->setUniformValue(m_uModel, identity);
    m_program->setUniformValue(m_uNormal, identity.normalMatrix());
    m_program->enableAttributeArray(0);
    m_program->enableAttributeArray(1);
    Batch *bound = nullptr;
    for (const Run &run : runs) {
        // Attribute pointers refer to the buffer bound when they are set, so a change of buffer
        // means setting them again. Sorting by distance can mix the still and the moving batch, so
        // this may happen several times a frame.
        if (run.batch != bound) {
            bound = run.batch;
            bound->buffer.bind();
            m_program->setAttributeBuffer(0, GL_FLOAT, 0, 3, 6 * sizeof(float));
            m_program->setAttributeBuffer(1, GL_FLOAT, 3 * sizeof(float), 3, 6 * sizeof(float));
        }
        const float *c = run.range->rgba;
        m_program->setUniformValue(m_uColor, QVector4D(c[0], c[1], c[2], c[3]));
        glDrawArrays(GL_TRIANGLES, run.range->first, run.range->count);
        ++m_drawCalls;
    }
    bound->buffer.release();
}

// Draws one unit mesh with matrices of its own. The normal matrix is the inverse transpose of the
// model, which keeps normals upright on unevenly scaled shapes: a scale of (2, 1, 1) turns the
// normal (1, 1, 0) into (0.5, 1, 0), and the shader brings it back to length 1.
void SceneRenderer::draw(const Mesh &mesh, const Mat4 &model, const float rgba[4], GLenum mode)
{
    const QMatrix4x4 m = ToQ(model);
    use(*m_program);
    m_program->setUniformValue(m_uMvp, ToQ(m_viewProjection) * m);
    m_program->setUniformValue(m_uModel, m);
    m_program->setUniformValue(m_uNormal, m.normalMatrix());
    m_program->setUniformValue(m_uColor, QVector4D(rgba[0], rgba[1], rgba[2], rgba[3]));
    mesh.buffer.bind();
    m_program->enableAttributeArray(0);
    m_program->enableAttributeArray(1);
    // The stride is 24 bytes for six floats; the position starts at byte 0 and the normal at byte
    // 12.
    m_program->setAttributeBuffer(0, GL_FLOAT, 0, 3, 6 * sizeof(float));
    m_program->setAttributeBuffer(1, GL_FLOAT, 3 * sizeof(float), 3, 6 * sizeof(float));
    glDrawArrays(mode, 0, mesh.count);
    ++m_drawCalls;
    mesh.buffer.release();
}

// The matrices act from right to left: the unit cube is scaled to `size`, moved to `centre`, then
// taken into `frame`. `size` means full edge lengths, so callers with half extents pass them
// doubled.
void SceneRenderer::box(const Mat4 &frame, const Vec3 &centre, const Vec3 &size,
                        const float rgba[4])
{
    solid(SolidMesh::Cube, frame * Mat4::translate(centre) * Mat4::scale(size), rgba);
}

// Stretches the unit cylinder along z to the distance between the points, with its start at `a`
// and its direction towards `b`.
void SceneRenderer::cylinder(const Vec3 &a, const Vec3 &b, double radius, const float rgba[4])
{
    const Vec3 d = b - a;
    const double len = d.length();
    // Two ends that coincide give no direction to build a frame from, so such a part is left out.
    if (len < 1e-6)
        return;
    solid(SolidMesh::Cylinder, Mat4::frameAlong(a, d) * Mat4::scale({radius, radius, len}), rgba);
}

void SceneRenderer::sphere(const Vec3 &c, double radius, const float rgba[4])
{
    solid(SolidMesh::Sphere, Mat4::translate(c) * Mat4::scale({radius, radius, radius}), rgba);
}

// Each pair of points is one segment: 12 floats are 4 vertices and 2 lines. Unlike solid() this
// ignores m_target and draws at once, also while solids are being recorded.
void SceneRenderer::lines(const std::vector<float> &xyz, const float rgba[4], float width)
{
    if (xyz.empty())
        return;
    use(*m_lineProgram);
    m_lineProgram->setUniformValue(m_uLineMvp, ToQ(m_viewProjection));
    m_lineProgram->setUniformValue(m_uLineColor, QVector4D(rgba[0], rgba[1], rgba[2], rgba[3]));
    m_lines.bind();
    m_lines.allocate(xyz.data(), int(xyz.size() * sizeof(float)));
    m_lineProgram->enableAttributeArray(0);
    // A solid drawn before leaves the normals' array enabled. Lines have no normals, and the array
    // would still point into that solid's buffer. The solids' code enables it again.
    m_lineProgram->disableAttributeArray(1);
    m_lineProgram->setAttributeBuffer(0, GL_FLOAT, 0, 3, 3 * sizeof(float));
    glLineWidth(width);
    glDrawArrays(GL_LINES, 0, int(xyz.size() / 3));
    ++m_drawCalls;
    m_lines.release();
}

// Draws one frame into the framebuffer that is bound, in the context used for initialize(). The
// order matters: opaque solids first, then floor and ground, then grid and overlays, with the
// see-through envelopes last.
void SceneRenderer::render(const Lx3DSimControl &control, PaneHandle pane, int w, int h)
{
    if (!m_ready)
        return;
    // A pane without height would otherwise divide by zero in the aspect ratio below.
    w = std::max(1, w);
    h = std::max(1, h);
    const OrbitCamera &cam = control.Camera(pane);
    // Computed once per frame and kept in members, because draw(), drawBatches() and lines() all
    // read it. It must be set before the first of them runs.
    m_viewProjection = cam.projection(double(w) / h) * cam.view();
    m_eye = cam.eye();

    m_drawCalls = 0;
    glViewport(0, 0, w, h);
    float back[4] = {0.78f, 0.82f, 0.88f, 1};
    if (control.Environment(0).show)
        Rgb(control.Environment(0).color, back);
    glClearColor(back[0], back[1], back[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);

    // Bound directly, since other code may have bound its own program since the last frame. The
    // eye is set once here: a uniform keeps its value in its program while another program is in
    // use.
    m_program->bind();
    m_current = m_program.get();
    m_program->setUniformValue(m_uEye, QVector3D(float(m_eye.x), float(m_eye.y), float(m_eye.z)));
    // The solids are recorded first, then drawn merged: those of objects that
    // did not change since the last frame from a buffer merged once, the rest
    // from one merged again each frame. All are closed and opaque, so their
    // back faces are hidden and need no drawing.
    m_target = Target::Objects;
    for (const auto &o : control.Objects()) {
        // Tells the sorter which object the solids recorded next belong to; finish() then hands
        // them over as a still and a moving list.
        m_sorter.begin(o.get());
        if (o->isRobot())
            drawRobot(control, *o);
        else
            drawObject(control, *o, false);
    }
    m_sorter.finish(m_still, m_moving);
    m_target = Target::Floor;
    // solid() appends to this list, so the last frame's entries must go. As long as floor and
    // ground are unchanged it comes out the same, and merge() uploads nothing.
    m_floorItems.clear();
    drawFloor(control);
    // From here on solid() draws at once, which the object being placed and the envelopes need.
    m_target = Target::Screen;
    glEnable(GL_CULL_FACE);
    merge(m_stillBatch, m_still);
    merge(m_movingBatch, m_moving);
    merge(m_floorBatch, m_floorItems);
    drawBatches({&m_stillBatch, &m_movingBatch}, true);
    // The ground and the floor after the objects, which then hide them where
    // they stand in front: on a software rasterizer that saves most of the
    // cost of the two that cover the view. The floor lies above the ground
    // and goes first, so the ground is drawn only round it.
    drawBatches({&m_floorBatch}, false);
    // The shapes below are drawn with both faces. With the camera inside a work envelope, its back
    // faces are the ones in view.
    glDisable(GL_CULL_FACE);
    drawGrid(control);
    if (const SceneObject *placing = control.PlacingObject())
        drawObject(control, *placing, true);

    // Thin overlays: path, origin, sensor beams.
    if (control.PathShown() && control.Path().size() > 1) {
        std::vector<float> xyz;
        const auto &p = control.Path();
        // GL_LINES takes separate pairs, so inner points are stored twice: a path of 3 points
        // gives 4 vertices.
        for (size_t i = 1; i < p.size(); ++i)
            for (const Vec3 *q : {&p[i - 1], &p[i]})
                xyz.insert(xyz.end(), {float(q->x), float(q->y), float(q->z)});
        const float c[4] = {0.85f, 0.1f, 0.6f, 1};
        lines(xyz, c, 2.0f);
    }
    if (control.IsOriginShown()) {
        const float axes[3][4] = {
            {0.9f, 0.1f, 0.1f, 1}, {0.1f, 0.7f, 0.1f, 1}, {0.1f, 0.2f, 0.9f, 1}};
        // The cell's axes: X along x, Y along -z, Z up.
        const Vec3 dirs[3] = {{0.3, 0, 0}, {0, 0, -0.3}, {0, 0.3, 0}};
        // Raised to 0.002, just above the grid's 0.0015, so the depth test does not let grid lines
        // cut through the axes.
        for (int i = 0; i < 3; ++i)
            lines({0, 0.002f, 0, float(dirs[i].x), float(dirs[i].y) + 0.002f, float(dirs[i].z)},
                  axes[i], 3.0f);
    }
    for (const auto &o : control.Objects()) {
        if (o->shape() != Shape::Sensor)
            continue;
        const Mat4 t = o->transform();
        const double hy = o->halfExtents().y * 2;
        // The beam runs along the sensor's own z axis at its full height. It starts inside the
        // head, whose front face is at 0.005 + 0.015 = 0.02, so no gap shows.
        const Vec3 a = t.transformPoint({0, hy, 0.015}), b = t.transformPoint({0, hy, 0.4});
        const bool on = control.SensorDetects(*o);
        const float c[4] = {1.0f, on ? 0.05f : 0.45f, on ? 0.05f : 0.45f, 1};
        lines({float(a.x), float(a.y), float(a.z), float(b.x), float(b.y), float(b.z)}, c,
              on ? 3.0f : 1.0f);
    }

    // Work envelopes last, see-through.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The envelope is still hidden by solids in front of it, but writes no depth itself. Otherwise
    // its front could keep its back, or another envelope, from being blended in.
    glDepthMask(GL_FALSE);
    for (const auto &o : control.Objects()) {
        if (!o->isRobot() || !o->record.showEnvironment)
            continue;
        const RobotGeometry &g = control.Geometry();
        const Vec3 shoulder = control.RobotFramesInScene().frames[1].translation();
        const float c[4] = {0.2f, 0.5f, 1.0f, 0.18f};
        // The geometry is in millimetres and the scene in metres: a reach of 700 becomes a radius
        // of 0.7.
        sphere(shoulder, g.reach() / 1000, c);
    }
    // Must be restored, as glClear() obeys this mask too: left off, the next frame would keep this
    // frame's depth values.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    m_current->release();
    // Forgets the program, so that the next frame does not take it for bound.
    m_current = nullptr;
}

// Records two flat boxes stacked without sharing a surface: the floor's top is at -0.004 + 0.003 =
// -0.001, the ground's at -0.012 + 0.01 = -0.002, and the grid lies above both at 0.0015. The
// floor is recorded first because it is to be drawn first.
void SceneRenderer::drawFloor(const Lx3DSimControl &control)
{
    float fx, fz;
    control.GetFloorSize(&fx, &fz);
    const EnvironmentSurface &floor = control.Environment(1);
    if (floor.show) {
        float c[4];
        Rgb(floor.color, c);
        box(Mat4{}, {0, -0.004, 0}, {fx, 0.006, fz}, c);
    }
    const EnvironmentSurface &ground = control.Environment(3);
    if (ground.show) {
        float c[4];
        Rgb(ground.color, c);
        box(Mat4{}, {0, -0.012, 0}, {40, 0.02, 40}, c);
    }
}

void SceneRenderer::drawGrid(const Lx3DSimControl &control)
{
    float fx, fz;
    control.GetFloorSize(&fx, &fz);
    // Grid: every 0.1 m, stronger every metre.
    std::vector<float> fine, coarse;
    auto add = [](std::vector<float> &v, double x0, double z0, double x1, double z1) {
        v.insert(v.end(), {float(x0), 0.0015f, float(z0), float(x1), 0.0015f, float(z1)});
    };
    // Rounded, not cut off, since a division by 0.1 may end just below a whole number and would
    // lose the last line. A floor 3 m wide has 30 steps and so 31 lines.
    const int nx = int(std::round(fx / 0.1)), nz = int(std::round(fz / 0.1));
    for (int i = 0; i <= nx; ++i) {
        const double x = -fx / 2 + i * 0.1;
        // Edges and whole metres go to the strong lines: on a floor 3 m wide, x = -1.5, -1, 0, 1
        // and 1.5. fmod() takes the sign of its argument, so 1000 is added to keep it positive
        // left of the centre.
        add(std::abs(std::fmod(x + 1000.0, 1.0)) < 1e-6 || i == 0 || i == nx ? coarse : fine, x,
            -fz / 2, x, fz / 2);
    }
    for (int i = 0; i <= nz; ++i) {
        const double z = -fz / 2 + i * 0.1;
        add(std::abs(std::fmod(z + 1000.0, 1.0)) < 1e-6 || i == 0 || i == nz ? coarse : fine,
            -fx / 2, z, fx / 2, z);
    }
    const float cf[4] = {0.55f, 0.56f, 0.58f, 1}, cc[4] = {0.35f, 0.36f, 0.38f, 1};
    // Two calls, because one call has a single colour and width.
    lines(fine, cf, 1.0f);
    lines(coarse, cc, 1.5f);
}

// Builds an object from simple solids in its own frame, with the origin at the middle of its base
// and y upwards; that is why a plain box is centred at h.y. A ghost is blended at 0.6 alpha and is
// meant for the direct target, as the blend state has no effect on solids that are merely
// recorded.
void SceneRenderer::drawObject(const Lx3DSimControl &control, const SceneObject &o, bool ghost)
{
    float c[4];
    Rgb(o.record.color, c, ghost ? 0.6f : 1.0f);
    if (o.record.color < 0)
        c[0] = 0.9f, c[1] = 0.75f, c[2] = 0.1f; // a sensor for any colour is yellow
    if (ghost) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    const Mat4 t = o.transform();
    const Vec3 h = o.halfExtents();
    // Takes over the alpha, so the dark parts of a ghost are see-through as well. Parts in the
    // fixed colours keep their alpha of 1.
    const float dark[4] = {c[0] * 0.45f, c[1] * 0.45f, c[2] * 0.45f, c[3]};
    switch (o.shape()) {
    case Shape::Box:
    case Shape::Welder:
    case Shape::WeldGun:
        box(t, {0, h.y, 0}, h * 2, c);
        break;
    case Shape::Cylinder:
        cylinder(t.transformPoint({0, 0, 0}), t.transformPoint({0, 2 * h.y, 0}), h.x, c);
        break;
    case Shape::HCylinder:
        // Lies along the object's x axis; its radius h.y is also the height of its centre, so it
        // rests on the base.
        cylinder(t.transformPoint({-h.x, h.y, 0}), t.transformPoint({h.x, h.y, 0}), h.y, c);
        break;
    case Shape::Ball:
        sphere(t.transformPoint({0, h.y, 0}), h.y, c);
        break;
    case Shape::Table: {
        // The top spans 0.76 to 0.80 in height, and the legs, 0.76 high around 0.38, end exactly
        // at its underside.
        box(t, {0, 0.78, 0}, {2 * h.x, 0.04, 2 * h.z}, c);
        const double lx = h.x - 0.05, lz = h.z - 0.05;
        for (double sx : {-1.0, 1.0})
            for (double sz : {-1.0, 1.0})
                box(t, {sx * lx, 0.38, sz * lz}, {0.05, 0.76, 0.05}, dark);
        break;
    }
    case Shape::Sensor: {
        const double top = 2 * h.y;
        // With a height of 0.015 or less both ends fall together and cylinder() draws no post.
        cylinder(t.transformPoint({0, 0, 0}), t.transformPoint({0, std::max(0.0, top - 0.015), 0}),
                 0.008, kSteel);
        box(t, {0, top - 0.012, 0.005}, {0.03, 0.03, 0.03}, c);
        break;
    }
    case Shape::Feeder: {
        box(t, {0, 0.01, 0}, {0.16, 0.02, 0.16}, kSteel);
        for (double sx : {-1.0, 1.0})
            for (double sz : {-1.0, 1.0})
                cylinder(t.transformPoint({sx * 0.03, 0.02, sz * 0.03}),
                         t.transformPoint({sx * 0.03, 0.3, sz * 0.03}), 0.006, kSteel);
        // The stack of parts, the next one on top at the pick point.
        const int shown = std::min(o.record.parts, 7);
        for (int i = 0; i < shown; ++i)
            box(t, {0, 0.32 - i * 0.042, 0}, {0.04, 0.04, 0.04}, c);
        break;
    }
    case Shape::GravityFeeder: {
        const double front = std::max(0.02f, o.record.size1);
        const double back = std::max(0.02f, o.record.size2);
        const Vec3 a = t.transformPoint({-h.x, back, 0}), b = t.transformPoint({h.x, front, 0});
        const Vec3 mid = (a + b) * 0.5;
        // Negative when the front is lower, which tips the chute's +x end down. A back of 0.3, a
        // front of 0.2 and a length of 0.5 give atan2(-0.1, 0.5), about -11 degrees.
        const double slope = std::atan2(front - back, 2 * h.x);
        // The tilt comes last in the product and so acts first, in the chute's own upright plane,
        // before the turn about y. The object's transform is not applied again, since `mid` is
        // already in scene coordinates.
        const Mat4 chute =
            Mat4::translate(mid) * Mat4::rotateY(Radians(o.angle)) * Mat4::rotateZ(slope);
        box(chute, {0, -0.01, 0}, {2 * h.x, 0.02, 0.1}, kSteel);
        for (double sx : {-1.0, 1.0}) {
            const double y = sx < 0 ? back : front;
            box(t, {sx * (h.x - 0.02), y / 2, 0}, {0.03, y, 0.03}, kRobotDark);
        }
        // As many parts as fit at 0.045 each. A chute of 0.5 takes 11, counted from the front end,
        // the last one centred 0.48 away from it.
        const int shown = std::min(o.record.parts, int(2 * h.x / 0.045));
        for (int i = 0; i < shown; ++i)
            box(chute, {h.x - 0.03 - i * 0.045, 0.02, 0}, {0.04, 0.04, 0.04}, c);
        break;
    }
    case Shape::Conveyor: {
        box(t, {0, 0.725, 0}, {2 * h.x, 0.05, 2 * h.z}, kRubber);
        box(t, {0, 0.745, 2 * h.z / 2 + 0.01}, {2 * h.x, 0.04, 0.02}, c);
        box(t, {0, 0.745, -2 * h.z / 2 - 0.01}, {2 * h.x, 0.04, 0.02}, c);
        for (double sx : {-1.0, 1.0})
            cylinder(t.transformPoint({sx * h.x, 0.725, -h.z}),
                     t.transformPoint({sx * h.x, 0.725, h.z}), 0.026, kSteel);
        for (double sx : {-0.8, 0.8})
            for (double sz : {-1.0, 1.0})
                box(t, {sx * h.x, 0.35, sz * (h.z - 0.02)}, {0.04, 0.7, 0.04}, dark);
        // Cleats on the belt show that it runs.
        std::vector<float> xyz;
        // The belt's position is in millimetres and the pattern repeats every 0.1 m, so just the
        // remainder matters. fmod() keeps the sign, hence the added step below: a position of -30
        // gives -0.03 and then 0.07, one of 230 gives 0.03.
        const double step = 0.1, shift = std::fmod(o.axis[0] / 1000.0, step);
        for (double x = -h.x + std::fmod(shift + step, step); x < h.x; x += step) {
            const Vec3 a = t.transformPoint({x, 0.7515, -h.z});
            const Vec3 b = t.transformPoint({x, 0.7515, h.z});
            xyz.insert(xyz.end(),
                       {float(a.x), float(a.y), float(a.z), float(b.x), float(b.y), float(b.z)});
        }
        const float cleat[4] = {0.4f, 0.4f, 0.42f, 1};
        // Reaches the screen before the recorded belt does. The depth test sorts them out, as the
        // cleats lie at 0.7515 and the belt's top at 0.725 + 0.025 = 0.75.
        lines(xyz, cleat, 1.5f);
        break;
    }
    case Shape::RotaryTable: {
        cylinder(t.transformPoint({0, 0, 0}), t.transformPoint({0, 0.72, 0}), 0.12, dark);
        cylinder(t.transformPoint({0, 0.72, 0}), t.transformPoint({0, 0.75, 0}), h.x, c);
        // For this shape axis[0] is an angle in degrees; for the conveyor and the XY table it is a
        // distance in millimetres.
        const Mat4 disc = t * Mat4::rotateY(Radians(o.axis[0]));
        // A plain disc looks the same at any angle, so this bar from the centre to the rim makes
        // the turn visible.
        box(disc, {h.x * 0.5, 0.751, 0}, {h.x, 0.003, 0.02}, kRobotDark);
        break;
    }
    case Shape::XYTable: {
        box(t, {0, 0.36, 0}, {0.4, 0.72, 0.4}, dark);
        const Mat4 carriage = t * Mat4::translate({o.axis[0] / 1000.0, 0, o.axis[1] / 1000.0});
        box(carriage, {0, 0.75, 0}, {0.3, 0.06, 0.3}, c);
        break;
    }
    case Shape::Machine: {
        box(t, {0, h.y, 0}, h * 2, c);
        box(t, {0.1, h.y * 1.1, h.z + 0.005}, {h.x, h.y, 0.01}, dark);
        box(t, {-h.x * 0.7, h.y * 1.5, h.z + 0.01}, {0.15, 0.2, 0.02}, kRobotDark);
        break;
    }
    // drawRobot() draws robots; one passed in as a ghost leaves no picture.
    case Shape::Robot:
        break;
    }
    if (ghost)
        glDisable(GL_BLEND);
}

// Builds the arm from the joint frames the control gives in scene coordinates. Links run between
// frame origins, and joint housings lie along the frames' z axes (column 2), so the picture
// follows any pose without computing angles here. The rail is the part placed by the robot
// object's own transform.
void SceneRenderer::drawRobot(const Lx3DSimControl &control, const SceneObject &robot)
{
    const RobotFrames f = control.RobotFramesInScene();
    const Mat4 base = control.RobotBase();
    const RobotGeometry &g = control.Geometry();
    const Mat4 object = robot.transform();

    // Slide base: a rail under the carriage.
    if (robot.record.length > 0.01) {
        // Without a stand, or with a negative height, the rail lies on the floor. Its centre is
        // 0.025 above `lift`, half its thickness, so it rests on the stand.
        const double lift = robot.record.stand ? std::max(0.0f, robot.record.size2) : 0.0;
        box(object, {0, lift + 0.025, 0}, {robot.record.length + 0.2, 0.05, 0.22}, kRobotDark);
        if (lift > 0)
            box(object, {0, lift / 2, 0}, {robot.record.length + 0.1, lift, 0.16}, kSteel);
    }
    // Base column up to the shoulder (robot Z is scene y).
    const Vec3 foot = base.transformPoint({0, 0, 0});
    const Vec3 shoulder = f.frames[1].translation();
    cylinder(foot, foot + Vec3{0, 0.03, 0}, 0.11, kRobotDark);
    const Mat4 turn = f.frames[1];
    cylinder(foot + Vec3{0, 0.03, 0}, shoulder - Vec3{0, 0.05, 0}, 0.075, kRobotOrange);
    // Shoulder housing turns with S; the L axis runs along frame 2's z.
    const Vec3 lAxis = f.frames[2].column(2);
    box(turn, {0, 0, -0.01}, {0.16, 0.14, 0.12}, kRobotOrange);
    cylinder(shoulder - lAxis * 0.085, shoulder + lAxis * 0.085, 0.06, kRobotDark);
    // Lower arm, elbow, upper arm, wrist, flange.
    const Vec3 elbow = f.frames[3].translation();
    const Vec3 uAxis = f.frames[3].column(2);
    const Vec3 lowerMid = (shoulder + elbow) * 0.5;
    const Vec3 lowerDir = elbow - shoulder;
    // The cube is stretched about its centre, so its frame sits at the middle of the link, whereas
    // a cylinder's starts at one end. The lower limit keeps the scale from becoming zero.
    solid(SolidMesh::Cube,
          Mat4::frameAlong(lowerMid, lowerDir)
              * Mat4::scale({0.07, 0.09, std::max(0.01, lowerDir.length())}),
          kRobotOrange);
    cylinder(elbow - uAxis * 0.07, elbow + uAxis * 0.07, 0.05, kRobotDark);
    const Vec3 wrist = f.frames[5].translation();
    // The upper arm is thicker up to this point, elbowLength along the line from elbow to wrist;
    // 100 mm puts it 0.1 from the elbow.
    const Vec3 rollStart = elbow + (wrist - elbow).normalized() * (g.elbowLength / 1000);
    cylinder(elbow, rollStart, 0.05, kRobotOrange);
    cylinder(rollStart, wrist, 0.038, kRobotOrange);
    const Vec3 bAxis = f.frames[5].column(2);
    cylinder(wrist - bAxis * 0.04, wrist + bAxis * 0.04, 0.035, kRobotDark);
    const Vec3 flange = f.frames[6].translation();
    cylinder(wrist, flange, 0.028, kRobotOrange);
    // Gripper: a body on the flange and two jaws across the tool's x axis.
    const Vec3 tool = f.frames[7].translation();
    const Vec3 toolAxis = f.frames[7].column(2);
    const Vec3 across = f.frames[7].column(0);
    // Leaves 0.05 before the tool point for the jaws. With the tool point 0.15 from the flange on
    // the tool axis, the body is 0.10 long and the jaws reach from 0.10 to 0.16, just past the
    // point.
    const double bodyLength = std::max(0.01, (tool - flange).length() - 0.05);
    const Vec3 bodyEnd = flange + toolAxis * bodyLength;
    cylinder(flange, flange + toolAxis * 0.01, 0.032, kSteel);
    solid(SolidMesh::Cube,
          Mat4::frameAlong(flange + toolAxis * (bodyLength / 2), toolAxis)
              * Mat4::scale({0.05, 0.04, bodyLength}),
          kSteel);
    // Distance of each jaw's centre from the middle: half the opening plus half the jaw's
    // thickness of 0.012. An opening of 40 mm gives 0.026, so the inner faces are 0.04 apart. The
    // lower limit keeps 0.004 between closed jaws.
    const double open = std::max(0.008, (control.JawOpening() / 1000.0) / 2 + 0.006);
    for (double side : {-1.0, 1.0}) {
        const Vec3 c = bodyEnd + toolAxis * 0.03 + across * (side * open);
        solid(SolidMesh::Cube, Mat4::frameAlong(c, toolAxis) * Mat4::scale({0.012, 0.03, 0.06}),
              kRobotDark);
    }
}

// Fill and outline can be painted singly; any other part value paints both in one call. Pen and
// brush stay set on the painter afterwards.
void SceneRenderer::paintLabelBox(QPainter &painter, const QRect &box, LabelBoxPart part)
{
    if (part == LabelBoxFill)
        painter.setPen(Qt::NoPen);
    else
        painter.setPen(QColor(60, 60, 60));
    if (part == LabelBoxOutline)
        painter.setBrush(Qt::NoBrush);
    else
        painter.setBrush(QColor(255, 255, 240, 225));
    painter.drawRoundedRect(box, 3, 3);
}

namespace {

// A side of a label's text image: never a power of two. A software
// rasterizer generates code of its own for textures with such sides; so
// every label's image is drawn with the code made for the first.
int TextImageSide(int pixels)
{
    // Starts at 3, because 1 and 2 are powers of two and 0 would come out as 1. From there 63
    // stays 63 and 64 becomes 65.
    pixels = std::max(3, pixels);
    return (pixels & (pixels - 1)) == 0 ? pixels + 1 : pixels;
}

// A label's text in a `box` of its own size, black on a clear image of the
// painter's pixel ratio, as the painter would draw it there.
QImage LabelTextImage(const QString &s, const QFont &font, const QSize &box, qreal dpr)
{
    // Rounded up so that a fractional pixel ratio cuts nothing off: 41 wide at 1.5 is 61.5 and
    // needs 62 pixels. A pixel added by TextImageSide() just stays clear.
    QImage image(TextImageSide(qCeil(box.width() * dpr)), TextImageSide(qCeil(box.height() * dpr)),
                 SceneRenderer::kLabelTextFormat);
    // Set before painting starts, so that the painter below works in the box's units and
    // drawImage() later shows the image at the box's size.
    image.setDevicePixelRatio(dpr);
    // A new QImage's pixels are uninitialized.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(QPoint(0, 0), box), Qt::AlignCenter, s);
    return image;
}

} // namespace

void SceneRenderer::paintLabelText(QPainter &painter, const QPoint &at, const QImage &text)
{
    painter.drawImage(at, text);
}

// Projects a point above each object into the picture with the same camera matrices as render(),
// so labels and scene match. Earlier objects have priority: a label has to give way to those
// already placed.
std::vector<SceneRenderer::PlacedLabel> SceneRenderer::placeLabels(const Lx3DSimControl &control,
                                                                   PaneHandle pane, int w, int h,
                                                                   const QFont &font)
{
    const int16_t mode = control.GetLabelMode(pane);
    const OrbitCamera &cam = control.Camera(pane);
    const Mat4 vp = cam.projection(double(std::max(1, w)) / std::max(1, h)) * cam.view();
    const Mat4 view = cam.view();
    const QFontMetrics fm(font);
    std::vector<PlacedLabel> placed;
    for (const auto &o : control.Objects()) {
        if (o->dynamic)
            continue;
        const std::string text = control.LabelText(*o, mode);
        if (text.empty())
            continue;
        Vec3 top = o->transform().transformPoint({0, o->halfExtents().y * 2 + 0.03, 0});
        if (o->isRobot())
            top = control.RobotFramesInScene().frames[3].translation() + Vec3{0, 0.12, 0};
        // The camera looks along negative z in view space. A point behind it must be dropped
        // before projecting, because the perspective division would mirror it into the picture.
        if (view.transformPoint(top).z > -0.01)
            continue; // behind the camera
        const Vec3 n = vp.transformPoint(top);
        // Maps -1..1 to pixels, with y turned round as pixel rows count downwards. In a picture of
        // 800 by 600, the point (0.5, 0.5) lands at (600, 150).
        const int x = int((n.x + 1) / 2 * w), y = int((1 - n.y) / 2 * h);
        PlacedLabel label{platform::FromCp1252(text), {}};
        label.box = fm.boundingRect(label.text).adjusted(-4, -2, 4, 2);
        // Centred half its height above the point, so the box stands on it instead of covering it.
        label.box.moveCenter(QPoint(x, y - label.box.height() / 2));
        // In a small picture the objects stand close: labels drawn over each
        // other read as none. The later one moves a row or two up or down
        // into free room, or, with none near, is left out.
        const int row = label.box.height() + 1;
        for (int dy : {0, -row, row, -2 * row, 2 * row}) {
            const QRect box = label.box.translated(0, dy);
            // A label in its own place may be cut by the picture's edge; one that was moved must
            // stay fully within the height.
            if (dy != 0 && (box.top() < 0 || box.bottom() >= h))
                continue;
            if (std::none_of(placed.begin(), placed.end(),
                             [&](const PlacedLabel &p) { return p.box.intersects(box); })) {
                label.box = box;
                // The label is moved from here, so the loop has to end with it.
                placed.push_back(std::move(label));
                break;
            }
        }
    }
    return placed;
}

// Paints boxes and texts in pixel coordinates of the given size, which must be the one the scene
// was drawn with. The painter's font stays changed.
void SceneRenderer::paintLabels(QPainter &painter, const Lx3DSimControl &control, PaneHandle pane,
                                int w, int h)
{
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    // On OpenGL the text comes as an image drawn by the raster engine: the
    // first frame then needs no code generated for OpenGL's text, which a
    // software rasterizer takes long to make (see paintLabelText).
    const QPaintEngine *engine = painter.paintEngine();
    const bool textAsImage = engine && engine->type() == QPaintEngine::OpenGL2;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    for (const PlacedLabel &label : placeLabels(control, pane, w, h, font)) {
        const QRect &r = label.box;
        paintLabelBox(painter, r);
        if (textAsImage) {
            paintLabelText(painter, r.topLeft(), LabelTextImage(label.text, font, r.size(), dpr));
        } else {
            // paintLabelBox() has left its grey pen set.
            painter.setPen(Qt::black);
            painter.drawText(r, Qt::AlignCenter, label.text);
        }
    }
}

// Returns a null image when the context, the surface, the framebuffer or the renderer cannot be
// set up. On success no context is current afterwards, so a caller with one of its own must make
// it current again.
QImage RenderSceneImage(const Lx3DSimControl &control, PaneHandle pane, int width, int height)
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    QImage image;
    {
        // The inner block ends before doneCurrent(), so the renderer and the framebuffer are
        // destroyed while their context is still current, as freeing their OpenGL objects
        // requires.
        QOpenGLFramebufferObjectFormat format;
        // A framebuffer object has no depth buffer by default, and the scene's hidden surfaces
        // depend on the depth test.
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        format.setSamples(4);
        QOpenGLFramebufferObject fbo(width, height, format);
        if (!fbo.isValid() || !fbo.bind()) {
            context.doneCurrent();
            return {};
        }
        SceneRenderer renderer;
        if (renderer.initialize()) {
            renderer.render(control, pane, width, height);
            context.functions()->glFinish();
            image = fbo.toImage();
        }
        fbo.release();
    }
    context.doneCurrent();
    if (!image.isNull()) {
        // Blending also lowers the stored alpha: one layer of an envelope leaves 0.18 * 0.18 +
        // 0.82, about 0.85. The new format has no alpha, so the picture is opaque. The labels are
        // then painted by the raster engine, as text and not as images.
        image = image.convertToFormat(QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        SceneRenderer::paintLabels(painter, control, pane, width, height);
    }
    return image;
}

} // namespace sim3d
