// A display without OpenGL (the offscreen platform) cannot show the 3D view;
// the cell opens with a notice in its place instead of ending the program.
#include "platform/sim3d/view/CDLx3DSim.h"
#include "platform/sim3d/view/OpenGlWarmUp.h"
#include "platform/sim3d/view/SceneView.h"

#include "Sim3dFixture.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void OffscreenApp()
{
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_sim3d";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

// The GL driver warm-up of the start has nothing to load here, and must not
// keep the first view waiting.
TEST(ViewWithoutOpenGL, NoDriverWarmUpWithoutAnXDisplay)
{
    if (!QApplication::instance()) {
        EXPECT_FALSE(sim3d::WarmUpOpenGl()) << "no application, no display";
    }
    OffscreenApp();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "runs on the offscreen platform only";
    EXPECT_FALSE(sim3d::WarmUpOpenGl());
    sim3d::AwaitOpenGlWarmUp(); // returns: nothing to wait for
}

TEST(ViewWithoutOpenGL, TheCellOpensWithANoticeInsteadOfTheView)
{
    OffscreenApp();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "runs on the offscreen platform only";

    QWidget host;
    host.resize(400, 300);
    CDLx3DSim control;
    ASSERT_TRUE(control.Create(&host, 1));
    host.show();
    QApplication::processEvents();
    // Painting the window is what used to crash.
    EXPECT_FALSE(host.grab().isNull());
    QApplication::processEvents();
    ASSERT_NE(control.Window(), nullptr);
    EXPECT_EQ(dynamic_cast<sim3d::SceneView *>(control.Window()), nullptr);
    EXPECT_NE(qobject_cast<QLabel *>(control.Window()), nullptr);
    // The scene itself still works.
    EXPECT_EQ(control.Repaint(0), 1);
}

} // namespace
