// Frames per second of a cell with the robot and twenty objects, and the cost
// of one joint line. Needs an X display with OpenGL for the frame rate (run
// it under xvfb-run); the joint line cost is measured in any case.
#include "platform/sim3d/view/SceneRenderer.h"
#include "platform/sim3d/TextFormat.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

using namespace sim3d;
using Clock = std::chrono::steady_clock;

namespace {

void BuildCell(Lx3DSimControl &c)
{
    lxObjectData robot = EmptyObjectRecord();
    SetRecordName(robot, "ROBOT1");
    SetRecordType(robot, "MHJF");
    robot.index = robot.index2 = 1;
    c.PlaceRobot(robot, 0, 0.8f, 0, 1);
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

std::string JointLine(int step)
{
    std::string s = "JOINT 1";
    for (int a = 0; a < 6; ++a)
        s += " " + FormatInt(std::llround(std::sin(step * 0.01 + a) * 40000));
    return s + " 0 0 0 ";
}

} // namespace

int main(int argc, char **argv)
{
    Lx3DSimControl control;
    BuildCell(control);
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
    t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
        control.SendCopyData(window, kCopyDataTextLine, JointLine(i * 10));
        renderer.render(control, 0, 1024, 768);
        context.functions()->glFinish();
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("frames per second at 1024x768: %.1f\n", kFrames / s);
    // --save FILE: the last frame as a picture, to compare renderer changes by eye.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--save")
            fbo.toImage().save(QString::fromLocal8Bit(argv[i + 1]));
    fbo.release();
    context.doneCurrent();
    return 0;
}
