// The main frame's Charts command makes the charts window once, as a child
// window of the frame's client, and then shows and hides it.
#include "../mainframe/FrameTestSupport.h"

#include "operation/ChartsDialogs.h"
#include "operation/ChartsFrame.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// One window is taken through open, hide, show and two ways of closing. Each step looks at the
// charts frame, its QMdiSubWindow or both, because one of them can stay visible when the other is
// hidden.
TEST(ChartsCommand, OpensAndHidesTheChartsWindow)
{
    widgetApp();
    SettingsFixture settings;
    BoxRecorder boxes;
    RecordingDriver driver;
    auto frame = std::make_unique<RecordingFrame>(driver);
    ASSERT_TRUE(frame->OnCreate());
    frame->resize(1200, 800);
    frame->show();
    // The charts window is not made along with the main frame; the first run of the command makes
    // it.
    EXPECT_EQ(frame->findChild<CChartsFrame *>(), nullptr);
    // The charts belong to the maker's controller.
    g_iniService->Settings().usingHalvornexRobotController = 1;

    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    CChartsFrame *charts = frame->findChild<CChartsFrame *>();
    ASSERT_NE(charts, nullptr);
    EXPECT_TRUE(charts->isVisible());
    EXPECT_FALSE(charts->isWindow()) << "a window of its own over the screen";
    auto *host = qobject_cast<QMdiSubWindow *>(charts->parentWidget());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->mdiArea(), frame->Client());
    EXPECT_EQ(frame->Client()->activeSubWindow(), host);
    EXPECT_EQ(host->windowTitle(), QStringLiteral("Charts"));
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
        // The dialogs are built directly on the frame's own host, view and history and opened with
        // show(), which returns at once, so that the test itself can grab them. The options are
        // expanded first to get the range columns into the picture.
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

    // The command is a toggle: this second run hides the window and the third shows it again. The
    // count of one afterwards proves that the third run reused the window, so the pointers taken
    // above still hold.
    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    EXPECT_FALSE(charts->isVisible());
    EXPECT_FALSE(host->isVisible()) << "an empty frame is left";
    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    EXPECT_EQ(frame->findChildren<CChartsFrame *>().size(), 1);
    EXPECT_TRUE(charts->isVisible());

    // Closed by its close box or by the program (a change of the hardware
    // set-up), the window is hidden whole and kept.
    for (QWidget *closed : {static_cast<QWidget *>(host), static_cast<QWidget *>(charts)}) {
        // The first pass closes the sub window, the second the charts frame inside it, and both
        // must hide the sub window. The count comes before charts is used again, because a close
        // that deleted the frame would leave that pointer dangling.
        closed->close();
        EXPECT_FALSE(host->isVisible());
        ASSERT_EQ(frame->findChildren<CChartsFrame *>().size(), 1);
        ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
        EXPECT_TRUE(charts->isVisible());
        EXPECT_TRUE(host->isVisible());
    }
    // The frame goes first, while the driver, the box recorder and the settings made before it
    // still exist. The pointers charts and host are dead from here on.
    frame.reset();
}

} // namespace

namespace {

// The room a line edit gives its text [px].
int TextRoom(const QLineEdit &edit)
{
    // QLineEdit keeps its own initStyleOption() protected, so the option is filled by hand with
    // what the style needs to work out the text rectangle. With a contents rectangle 200 px wide
    // and no text margins the result is 196.
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.contentsRect();
    // An edit without a frame gets a line width of 0, so no room is taken off for a border.
    option.lineWidth = edit.hasFrame()
                           ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
                           : 0;
    const QRect contents =
        edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    const QMargins margins = edit.textMargins();
    return contents.width() - margins.left() - margins.right() - 4; // 2 px each side
}

// The charts window's Options command, with the range columns shown or
// collapsed: the history file's name can be read whole, also when recording
// is switched on in the open dialog.
TEST(ChartsCommand, OptionsShowTheWholeHistoryFileName)
{
    widgetApp();
    SettingsFixture settings;
    BoxRecorder boxes;
    RecordingDriver driver;
    auto frame = std::make_unique<RecordingFrame>(driver);
    ASSERT_TRUE(frame->OnCreate());
    frame->resize(1200, 800);
    frame->show();
    g_iniService->Settings().usingHalvornexRobotController = 1;
    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    CChartsFrame *charts = frame->findChild<CChartsFrame *>();
    ASSERT_NE(charts, nullptr);
    constexpr int kOptions = 32938;
    for (int expanded : {0, 1}) {
        for (int record : {0, 1}) {
            SCOPED_TRACE("expanded " + std::to_string(expanded) + ", recording "
                         + std::to_string(record));
            charts->history().optionsExpanded = expanded;
            charts->history().recordHistory = record;
            bool seen = false;
            // trigger() does not return while the modal dialog is open, so the checks are queued
            // beforehand and run in the dialog's own event loop. A failed ASSERT leaves only this
            // lambda; seen then stays false and the check after trigger() reports it.
            QTimer::singleShot(0, charts, [&] {
                auto *dialog = charts->findChild<CDlgChartsProp *>();
                ASSERT_NE(dialog, nullptr);
                // With recording off this shows the edit in the open dialog; with recording on it
                // changes nothing. The events are processed before measuring so that the layout
                // has its final widths.
                dialog->recordHistory()->setChecked(true);
                QCoreApplication::processEvents();
                const QLineEdit &edit = *dialog->fileName();
                EXPECT_TRUE(edit.isVisible());
                EXPECT_GE(TextRoom(edit), edit.fontMetrics().horizontalAdvance(edit.text()))
                    << "\"" << edit.text().toStdString() << "\" in " << edit.width() << " px";
                seen = true;
                // Closes the dialog, without which trigger() would not return and the next
                // combination could not start.
                dialog->reject();
            });
            charts->action(kOptions)->trigger();
            EXPECT_TRUE(seen);
        }
    }
    frame.reset();
}

} // namespace
