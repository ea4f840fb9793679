// Pictures of the sample cell, drawn under Xvfb with Mesa. Without an X
// server or an OpenGL context the test is skipped with a message.
#include "platform/core/ShellFolder.h"
#include "platform/sim3d/view/CDLx3DSim.h"
#include "platform/sim3d/view/OpenGlWarmUp.h"
#include "platform/sim3d/view/SceneRenderer.h"
#include "platform/sim3d/view/SceneView.h"

#include "Sim3dFixture.h"
#include "tests/common/EventLoopWait.h"
#include "tests/common/VirtualDisplay.h"
#include "../common/KeepGlDriversLoaded.h"

#include <QApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace sim3d;

namespace {

QApplication *App()
{
    static VirtualDisplay server;
    static int argc = 1;
    static char name[] = "test_sim3d";
    static char *argv[] = {name, nullptr};
    static QApplication *app = nullptr;
    if (!app) {
        if (server.Start("1280x1024x24"))
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        app = new QApplication(argc, argv);
    }
    return app;
}

std::string SampleCell()
{
    return platform::ShellFolder(platform::ShellFolderKind::Program)
           + "CommonFiles/Halvornex/Tavmoren V10/Documents/Projects/MHJF/Sample/Sample.3DC";
}

bool Orange(QRgb c)
{
    // Lit or in shade, the robot's orange keeps its hue.
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return r > 80 && g > r * 0.3 && g < r * 0.7 && b < r * 0.35;
}

int CountOrange(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            n += Orange(image.pixel(x, y));
    return n;
}

using test_support::PumpUntil;

// Whether a GL driver of the display is in the process: the kernel's list of
// its mappings, not the loader's, which the warm-up's load writes under a
// lock of the C library that the thread checker does not see.
bool GlDriverLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/dri/") != std::string::npos)
            return true;
    return false;
}

} // namespace

// First in this file: in a run of the whole program no view has asked for
// OpenGL yet. The view is made at once, as a project opened at start makes
// it: while the driver still loads, the view does not wait for it but gets
// its window once the driver is in.
TEST(Render, AViewMadeWhileTheDriverLoadsDrawsItsPictureOnceTheDriverIsIn)
{
    App();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (Xvfb)";
    const bool loadedBefore = GlDriverLoaded();
    ASSERT_TRUE(sim3d::WarmUpOpenGl());
    EXPECT_FALSE(sim3d::WarmUpOpenGl()) << "once per process";

    CDLx3DSim control;
    ASSERT_NE(control.OpenCell(4, SampleCell(), 0), 0u);
    control.SendCopyData(control.TextLineWindow(), 32868, "INIT 1 2");
    QWidget host;
    host.resize(640, 480);
    host.show();
    const bool loading = sim3d::OpenGlWarmUpLoading();
    ASSERT_TRUE(control.Create(&host, 1));
    auto *view = dynamic_cast<sim3d::SceneView *>(control.Window());
    ASSERT_NE(view, nullptr) << "no view for the cell";
    if (loading) {
        EXPECT_EQ(view->surface(), nullptr) << "the view waited for the driver's load";
    }
    // The warm-up loads the driver on Qt's connection, which keeps it.
    if (!loadedBefore) {
        EXPECT_TRUE(PumpUntil(&GlDriverLoaded)) << "the warm-up loaded no GL driver";
    }
    // Then the first frame's programs are compiled aside.
    EXPECT_TRUE(PumpUntil(&sim3d::SceneProgramsWarmedUp))
        << "the warm-up drew no frame with the scene's programs";
    ASSERT_TRUE(PumpUntil([&] { return view->framesDrawn() > 0; })) << "no frame drawn";
    auto *surface = qobject_cast<sim3d::SceneWindow *>(view->surface());
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->isExposed());
    // The picture of the window itself, not one drawn aside for printing.
    const QImage shown = surface->grabFramebuffer();
    shown.save("sim3d_after_warm_up.png");
    EXPECT_GT(CountOrange(shown), 100);

    // Made larger, the window draws the cell again at its new size; hidden
    // and shown again, it draws it again.
    const uint64_t before = view->framesDrawn();
    host.resize(800, 600);
    view->resize(800, 560);
    ASSERT_TRUE(PumpUntil([&] {
        return view->framesDrawn() > before && surface->size() == QSize(800, 560);
    })) << "no frame at the new size";
    const QImage larger = surface->grabFramebuffer();
    EXPECT_EQ(larger.size(), QSize(800, 560) * surface->devicePixelRatio());
    EXPECT_GT(CountOrange(larger), 100);
    host.hide();
    ASSERT_TRUE(PumpUntil([&] { return !surface->isExposed(); }));
    const uint64_t hidden = view->framesDrawn();
    host.show();
    ASSERT_TRUE(PumpUntil([&] { return view->framesDrawn() > hidden; }))
        << "no frame once shown again";
    EXPECT_GT(CountOrange(surface->grabFramebuffer()), 100);
}

TEST(Render, SampleCellInAFewPoses)
{
    App();
    CDLx3DSim control;
    ASSERT_NE(control.OpenCell(4, SampleCell(), 0), 0u);
    control.SendCopyData(control.TextLineWindow(), 32868, "INIT 1 2");
    control.SetPaneSize(0, 960, 720);
    control.SetLabelMode(0, LabelNames);
    const QImage first = RenderSceneImage(control, 0, 960, 720);
    if (first.isNull())
        GTEST_SKIP() << "no OpenGL context can be made here (no X server with Mesa)";
    first.save("sim3d_sample_cell.png");

    // The arm is drawn where its links are: orange along the lower and upper arm.
    auto armShown = [&](const QImage &img) {
        const auto &cam = control.Camera(0);
        const Mat4 vp = cam.projection(960.0 / 720) * cam.view();
        const RobotFrames f = control.RobotFramesInScene();
        int seen = 0, total = 0;
        for (auto [a, b] : {std::pair{2, 3}, std::pair{3, 5}}) {
            for (int k = 1; k < 10; ++k, ++total) {
                const Vec3 pa = f.frames[a].translation(), pb = f.frames[b].translation();
                const Vec3 p = pa + (pb - pa) * (k / 10.0);
                const Vec3 n = vp.transformPoint(p);
                const QPoint c(int((n.x + 1) / 2 * 960), int((1 - n.y) / 2 * 720));
                bool found = false;
                for (int dy = -4; dy <= 4 && !found; ++dy)
                    for (int dx = -4; dx <= 4 && !found; ++dx)
                        found = img.rect().contains(c + QPoint(dx, dy))
                                && Orange(img.pixel(c + QPoint(dx, dy)));
                seen += found;
            }
        }
        return seen * 10 >= total * 6; // a few points may hide behind objects
    };
    EXPECT_GT(CountOrange(first), 300);
    control.SetLabelMode(0, LabelNone);
    for (const auto &o : control.Objects())
        control.ShowObjectName(int16_t(o->record.index), 0);

    // The robot takes a part from the feeder and puts it on the conveyor;
    // the links follow the joints, the part follows the gripper.
    struct Pose
    {
        const char *file;
        const char *line;
        const char *gripper;
    } poses[] = {
        {"sim3d_pose_feeder.png", "JOINT 1 -29754 17592 -78021 19 150426 0 0 0 0 ", "GRIPPER 1 1"},
        {"sim3d_pose_conveyor.png", "JOINT 1 77449 49189 -64816 -7 105618 0 0 0 0 ", "GRIPPER 1 0"},
    };
    control.ShowPath(1, 1);
    for (const auto &pose : poses) {
        control.SendCopyData(control.TextLineWindow(), 32868, pose.line);
        const QImage image = RenderSceneImage(control, 0, 960, 720);
        ASSERT_FALSE(image.isNull());
        image.save(pose.file);
        EXPECT_NE(image, first) << pose.file;
        EXPECT_TRUE(armShown(image)) << pose.file;
        control.SendCopyData(control.TextLineWindow(), 32868, pose.gripper);
    }
    int onBelt = 0;
    for (const auto &o : control.Objects())
        onBelt += o->dynamic && o->carrier == "BELTCVG1";
    EXPECT_EQ(onBelt, 1);

    // The control's own surface inside a host widget, and printing.
    QWidget host;
    host.resize(640, 480);
    ASSERT_TRUE(control.Create(&host, 1));
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(control.Window()->size(), QSize(640, 480));
    auto *view = dynamic_cast<sim3d::SceneView *>(control.Window());
    ASSERT_NE(view, nullptr);
    const QImage shown = view->grabFramebuffer();
    shown.save("sim3d_widget.png");
    EXPECT_GT(CountOrange(shown), 100);
    QImage page(800, 1000, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        EXPECT_EQ(control.Print(&painter), 1);
    }
    page.save("sim3d_print.png");
    // A landscape picture on a portrait page is centred vertically.
    EXPECT_EQ(page.pixel(400, 5), QColor(Qt::white).rgb());
    EXPECT_NE(page.pixel(400, 500), QColor(Qt::white).rgb());
}

// On OpenGL the labels' text goes on as images drawn by the raster engine:
// every label still shows its whole text where and as dark as the raster
// engine's own labels show it (the boxes' edges may differ: OpenGL draws
// them without smoothing).
TEST(Render, LabelTextOnOpenGlIsTheRasterEnginesText)
{
    App();
    CDLx3DSim control;
    ASSERT_NE(control.OpenCell(4, SampleCell(), 0), 0u);
    control.SendCopyData(control.TextLineWindow(), 32868, "INIT 1 2");
    constexpr int kWidth = 960, kHeight = 720;
    control.SetPaneSize(0, kWidth, kHeight);
    control.SetLabelMode(0, LabelNames);
    const auto paint = [&](QPaintDevice &device) {
        QPainter painter(&device);
        painter.fillRect(0, 0, kWidth, kHeight, QColor(90, 120, 150));
        painter.setRenderHint(QPainter::Antialiasing);
        SceneRenderer::paintLabels(painter, control, 0, kWidth, kHeight);
    };
    QImage raster(kWidth, kHeight, QImage::Format_RGB32);
    paint(raster);

    QOpenGLContext context;
    QOffscreenSurface surface;
    if (!context.create())
        GTEST_SKIP() << "no OpenGL context can be made here (no X server with Mesa)";
    surface.setFormat(context.format());
    surface.create();
    ASSERT_TRUE(context.makeCurrent(&surface));
    QImage onOpenGl;
    {
        QOpenGLFramebufferObject fbo(kWidth, kHeight,
                                     QOpenGLFramebufferObject::CombinedDepthStencil);
        ASSERT_TRUE(fbo.bind());
        QOpenGLPaintDevice device(kWidth, kHeight);
        paint(device);
        onOpenGl = fbo.toImage().convertToFormat(QImage::Format_RGB32);
    }
    context.doneCurrent();

    // Text pixels: darker than the boxes' outline.
    const auto text = [](QRgb c) { return qGray(c) < 40; };
    int textPixels = 0, apart = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const QRgb a = raster.pixel(x, y), b = onOpenGl.pixel(x, y);
            if (!text(a) && !text(b))
                continue;
            ++textPixels;
            apart += std::abs(qGray(a) - qGray(b)) > 2;
        }
    }
    EXPECT_GT(textPixels, 200) << "the labels show no text";
    EXPECT_EQ(apart, 0) << "of " << textPixels << " text pixels";
}

namespace {

// A paint device that keeps the outline of every shape painted on it (the
// labels' boxes) and no text.
class ShapeRecorder final : public QPaintDevice
{
public:
    ShapeRecorder(int w, int h) : m_size(w, h) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const std::vector<QRectF> &shapes() const { return m_engine.shapes; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    struct Engine final : QPaintEngine
    {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawTextItem(const QPointF &, const QTextItem &) override {}
        void drawPath(const QPainterPath &path) override
        {
            shapes.push_back(path.boundingRect());
        }
        Type type() const override { return User; }
        std::vector<QRectF> shapes;
    };
    QSize m_size;
    mutable Engine m_engine;
};

} // namespace

// The sample cell's name labels in a small 3D view: where the objects stand
// close, labels were drawn over each other and read as none (already at the
// 640 x 480 a cell window opens with). A label makes way for one drawn
// before it, a row or two up or down, or is left out where there is no room.
// Where none overlap (960 x 720 and up) every label stays as it was.
TEST(Render, NameLabelsOfASmallViewDoNotOverlap)
{
    App();
    CDLx3DSim control;
    ASSERT_NE(control.OpenCell(4, SampleCell(), 0), 0u);
    control.SendCopyData(control.TextLineWindow(), 32868, "INIT 1 2");
    control.SetLabelMode(0, LabelNames);
    size_t named = 0;
    for (const auto &o : control.Objects())
        named += !o->dynamic && !control.LabelText(*o, LabelNames).empty();
    ASSERT_GE(named, 4u);
    struct Case
    {
        QSize size;
        bool everyLabel;
    };
    for (const Case &c : {Case{{1600, 1000}, true}, Case{{960, 720}, true}, Case{{640, 480}, true},
                          Case{{200, 150}, false}, Case{{120, 80}, false}}) {
        SCOPED_TRACE(::testing::PrintToString(std::make_pair(c.size.width(), c.size.height())));
        control.SetPaneSize(0, c.size.width(), c.size.height());
        ShapeRecorder picture(c.size.width(), c.size.height());
        {
            QPainter painter(&picture);
            SceneRenderer::paintLabels(painter, control, 0, c.size.width(), c.size.height());
        }
        const std::vector<QRectF> &boxes = picture.shapes();
        ASSERT_FALSE(boxes.empty());
        if (c.everyLabel) {
            EXPECT_EQ(boxes.size(), named);
        }
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(boxes[i].intersects(boxes[j]))
                    << "labels " << i << " and " << j << " overlap";
    }
}
