// The main frame's Charts command makes the charts window once and then
// shows and hides it.
#include "../mainframe/FrameTestSupport.h"

#include "operation/ChartsDialogs.h"
#include "operation/ChartsFrame.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <gtest/gtest.h>

namespace {

TEST(ChartsCommand, OpensAndHidesTheChartsWindow)
{
    widgetApp();
    SettingsFixture settings;
    BoxRecorder boxes;
    RecordingDriver driver;
    auto frame = std::make_unique<RecordingFrame>(driver);
    ASSERT_TRUE(frame->OnCreate());
    EXPECT_EQ(frame->findChild<CChartsFrame *>(), nullptr);
    // The charts belong to the maker's controller.
    g_iniService->Settings().usingHalvornexRobotController = 1;

    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    CChartsFrame *charts = frame->findChild<CChartsFrame *>();
    ASSERT_NE(charts, nullptr);
    EXPECT_TRUE(charts->isVisible());
    ASSERT_NE(charts->GetChartsView(), nullptr);
    EXPECT_NE(charts->GetChartsView()->surface(7), nullptr);
    EXPECT_EQ(charts->windowTitle(), QStringLiteral("Charts"));
    for (const std::string &text : boxes.texts())
        EXPECT_EQ(text.find("TODO"), std::string::npos) << text;

    // Pictures with the program's own texts: set KESTRANE_SCREENSHOT_DIR.
    if (const char *dir = std::getenv("KESTRANE_SCREENSHOT_DIR")) {
        const QString folder = QString::fromLocal8Bit(dir) + QLatin1Char('/');
        charts->resize(1000, 700);
        QCoreApplication::processEvents();
        charts->grab().save(folder + QStringLiteral("kestrane-charts.png"));
        CDlgChartsProp options(charts->host(), *charts->GetChartsView(), charts->history(),
                               charts);
        options.ToggleExpanded();
        options.show();
        QCoreApplication::processEvents();
        options.grab().save(folder + QStringLiteral("kestrane-chart-options.png"));
        DlgChatrsLegend legend(charts->host(), charts);
        legend.show();
        QCoreApplication::processEvents();
        legend.grab().save(folder + QStringLiteral("kestrane-chart-legend.png"));
    }

    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    EXPECT_FALSE(charts->isVisible());
    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    EXPECT_EQ(frame->findChildren<CChartsFrame *>().size(), 1);
    EXPECT_TRUE(charts->isVisible());
    frame.reset();
}

} // namespace
