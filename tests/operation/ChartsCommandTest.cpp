// The main frame's Charts command makes the charts window once and then
// shows and hides it.
#include "../mainframe/FrameTestSupport.h"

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

    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    CChartsFrame *charts = frame->findChild<CChartsFrame *>();
    ASSERT_NE(charts, nullptr);
    EXPECT_TRUE(charts->isVisible());
    ASSERT_NE(charts->GetChartsView(), nullptr);
    EXPECT_NE(charts->GetChartsView()->surface(7), nullptr);
    EXPECT_EQ(charts->windowTitle(), QStringLiteral("Charts"));
    for (const std::string &text : boxes.texts())
        EXPECT_EQ(text.find("TODO"), std::string::npos) << text;

    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    EXPECT_FALSE(charts->isVisible());
    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    EXPECT_EQ(frame->findChildren<CChartsFrame *>().size(), 1);
    EXPECT_TRUE(charts->isVisible());
    frame.reset();
}

} // namespace
