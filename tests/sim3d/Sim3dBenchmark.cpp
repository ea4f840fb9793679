// Frames per second of a cell with the robot and twenty objects, and the cost
// of one joint line. Needs an X display with OpenGL for the frame rate (run
// it under xvfb-run); the joint line cost is measured in any case. The
// anchor is the same context and framebuffer drawing one full-screen quad per
// frame: what any picture of that size costs on this rasterizer.
//   --cell FILE   the twenty objects go into this cell file's cell (its robot
//                 is the one that moves) instead of an empty floor
//   --save FILE   the last frame as a picture
#include "platform/sim3d/view/SceneRenderer.h"
#include "platform/sim3d/TextFormat.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <string>

using namespace sim3d;
using Clock = std::chrono::steady_clock;

namespace {

void BuildCell(Lx3DSimControl &c, bool withRobot)
{
    if (withRobot) {
        lxObjectData robot = EmptyObjectRecord();
        SetRecordName(robot, "ROBOT1");
        SetRecordType(robot, "MHJF");
        robot.index = robot.index2 = 1;
        c.PlaceRobot(robot, 0, 0.8f, 0, 1);
    }
    const char *types[] = {"TABLE",  "BOX",     "CYLINDER", "BALL", "FEEDER",
                           "SENSOR", "BELTCVG", "RTABLE",   "VKRM", "GRVFDR"};
    for (int i = 0; i < 20; ++i) {
        lxObjectData r = EmptyObjectRecord();
        const std::string type = types[i % 10];
        SetRecordType(r, type);
        SetRecordName(r, c.UniqueName(type));
        r.index = r.index2 = c.NewObjectIndex();
        r.size1 = r.size2 = r.size3 = type == "TABLE" ? 0 : 0.06f;
        r.parts = 5;
        r.color = 0x3060C0 + i * 0x0A0A;
        r.material = -1;
        c.PlaceRobot(r, float(std::cos(i * 0.7) * 1.3), 0, float(std::sin(i * 0.7) * 1.3), 1);
    }
}

const char *Option(int argc, char **argv, const std::string &name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name)
            return argv[i + 1];
    return nullptr;
}

std::string JointLine(int step)
{
    std::string s = "JOINT 1";
    for (int a = 0; a < 6; ++a)
        s += " " + FormatInt(std::llround(std::sin(step * 0.01 + a) * 40000));
    return s + " 0 0 0 ";
}

// [ms] per frame of one full-screen quad, drawn and finished as the scene's
// frames are; < 0 when its shaders do not build.
double QuadFrameMs(QOpenGLFunctions &gl, int frames)
{
    QOpenGLShaderProgram quad;
    if (!quad.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                      "attribute vec2 corner;\n"
                                      "void main() { gl_Position = vec4(corner, 0.0, 1.0); }\n")
        || !quad.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                         "uniform vec4 color;\n"
                                         "void main() { gl_FragColor = color; }\n")
        || !quad.link())
        return -1;
    const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const auto frame = [&](int i) {
        gl.glViewport(0, 0, 1024, 768);
        gl.glClearColor(0.4f, 0.5f, 0.6f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        quad.bind();
        quad.setUniformValue("color", float(i % 2), 0.5f, 0.5f, 1.0f);
        quad.enableAttributeArray("corner");
        quad.setAttributeArray("corner", corners, 2);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        quad.disableAttributeArray("corner");
        quad.release();
    };
    for (int i = 0; i < 5; ++i)
        frame(i);
    gl.glFinish();
    const auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) {
        frame(i);
        gl.glFinish();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / frames;
}

} // namespace

int main(int argc, char **argv)
{
    Lx3DSimControl control;
    const char *cell = Option(argc, argv, "--cell");
    if (cell && control.OpenCell(4, cell, 0) == 0) {
        std::printf("cannot open the cell %s\n", cell);
        return 1;
    }
    BuildCell(control, !cell);
    const uint32_t window = control.OpenCell(2, "", 0);
    control.SendCopyData(window, kCopyDataTextLine, "INIT 1 2");

    constexpr int kLines = 20000;
    auto t0 = Clock::now();
    for (int i = 0; i < kLines; ++i)
        control.SendCopyData(window, kCopyDataTextLine, JointLine(i));
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    std::printf("JOINT line: %.2f us each (%d lines, %zu objects)\n", us / kLines, kLines,
                control.Objects().size());

    QGuiApplication app(argc, argv);
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (!context.create() || (surface.setFormat(context.format()), surface.create(), false)
        || !context.makeCurrent(&surface)) {
        std::printf("frames per second: no OpenGL context (run under xvfb-run)\n");
        return 0;
    }
    std::printf("OpenGL: %s\n",
                reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)));
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    format.setSamples(0); // as the view draws on a software rasterizer
    QOpenGLFramebufferObject fbo(1024, 768, format);
    fbo.bind();
    SceneRenderer renderer;
    if (!renderer.initialize()) {
        std::printf("shaders did not build\n");
        return 1;
    }
    control.SetPaneSize(0, 1024, 768);
    for (int i = 0; i < 5; ++i)
        renderer.render(control, 0, 1024, 768);
    context.functions()->glFinish();
    constexpr int kFrames = 120;
    // Time in render() (the driver takes the draws: vertex work and binning)
    // apart from the wait for the rasterizer threads to finish the frame.
    double submit = 0;
    const std::clock_t cpu0 = std::clock();
    t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
        control.SendCopyData(window, kCopyDataTextLine, JointLine(i * 10));
        const auto r0 = Clock::now();
        renderer.render(control, 0, 1024, 768);
        submit += std::chrono::duration<double, std::milli>(Clock::now() - r0).count();
        context.functions()->glFinish();
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    // Processor time of all threads, the rasterizer's too: less swayed by
    // other work on the machine than the frame rate.
    const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    std::printf("frames per second at 1024x768: %.1f\n", kFrames / s);
    std::printf("per frame: %.2f ms in render(), %.2f ms in all, %.2f ms processor time of all "
                "threads, %d draw calls\n",
                submit / kFrames, s * 1000 / kFrames, cpu * 1000 / kFrames, renderer.drawCalls());
    // The last frame as a picture before the anchor draws over it.
    const QImage last = fbo.toImage();
    const double quad = QuadFrameMs(*context.functions(), kFrames);
    if (quad > 0)
        std::printf("anchor: one full-screen quad %.2f ms per frame; the scene's frame %.1fx "
                    "that\n",
                    quad, s * 1000 / kFrames / quad);
    else
        std::printf("anchor: the quad's shaders did not build\n");
    // The last frame as a picture, to compare renderer changes by eye.
    if (const char *save = Option(argc, argv, "--save"))
        last.save(QString::fromLocal8Bit(save));
    fbo.release();
    context.doneCurrent();
    return 0;
}
