// Pictures of the charts window to look at by eye: set
// KESTRANE_SCREENSHOT_DIR to a folder (run under a real X server).
#include "ChartsTestSupport.h"

#include "operation/ChartsDialogs.h"
#include "operation/ChartsFrame.h"
#include "operation/ChartsHistory.h"
#include "platform/charts/ChartSurface.h"

#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// Runs only when the folder variable is set; otherwise it is skipped. The pictures are for the
// eye: the checks cover just the loaded file, the zoom level and the print result.
TEST(ChartsScreenshots, WindowZoomHoverAndDialogs)
{
    const char *dir = std::getenv("KESTRANE_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "KESTRANE_SCREENSHOT_DIR not set";
    ChartsTestApp();
    const QString folder = QString::fromLocal8Bit(dir) + QLatin1Char('/');
    TestChartsHost host;
    // The host returns "[section]key" for a text that is not set, so without these entries the
    // caption would hold no format to put the hovered values into.
    host.texts["ChartsPropDialog/ViewCaption"] =
        "Axis #%d   Time: %.2f s   Encoder: %s   Error: %s   PWM: %s";
    host.texts["ChartsPropDialog/NumAxis"] = "Axis #";
    host.texts["ChartsPropDialog/Encoders"] = "Encoders";
    host.texts["ChartsPropDialog/Error"] = "Error";
    CChartsFrame frame(host, nullptr);
    frame.resize(1200, 800);
    frame.show();
    // Lets the event loop lay out and paint the window; the grabs and plotRect() below depend on
    // the final layout.
    QTest::qWait(100);

    // A recording of 40 s at 5 samples a second.
    std::string text = charts::HistoryHeader({7, 3, 1, 3, 1, 1, 0, 0});
    // Samples run from 0 to 199 * 0.2 = 39.8 s. Adding i to the phase keeps the eight curves apart
    // in the pictures.
    for (int k = 0; k < 200; ++k) {
        charts::TickValues v;
        const double t = k * 0.2;
        for (int i = 0; i < 8; ++i) {
            v.encoders[i] = int32_t(18000 * std::sin(t * 0.3 + i));
            v.errors[i] = int32_t(120 * std::sin(t * 1.1 + i));
        }
        // Only axis 1 has all three flags in the header (7 = encoder 1 + error 2 + PWM 4), so only
        // its PWM needs values.
        v.pwm[0] = int32_t(2500 * std::cos(t * 0.5));
        text += charts::HistorySampleLine(t, v);
    }
    const std::string path = (host.folder / "shots.his").string();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // ShowHistory reads it.
    std::ofstream(path, std::ios::binary) << text;
    CChartsView &view = *frame.GetChartsView();
    ASSERT_EQ(view.ShowHistory(path), 1);
    QTest::qWait(200);
    frame.grab().save(folder + QStringLiteral("charts-history.png"));

    // Hover and a zoom of 10..30 s on axis 1.
    auto *surface = view.surface(0);
    const QRect plot = surface->plotRect();
    // Maps seconds to a pixel at mid-height. 39.8 s count as 39 whole seconds, drawn on an axis of
    // 0..38, hence the 38; 19 s would fall halfway across the plot.
    auto pixel = [&](double v) {
        return QPoint(plot.left() + int(v * plot.width() / 38.0), plot.center().y());
    };
    using platform::charts::ChartMouse;
    using platform::charts::kLeftButton;
    using platform::charts::kNoButton;
    view.OnChartMouse(0, {ChartMouse::Move, kNoButton, kNoButton, pixel(20)});
    QTest::qWait(100);
    frame.grab().save(folder + QStringLiteral("charts-hover.png"));
    // Down fixes one edge and Move, with the button still held, stretches the band. The drag
    // picture must come before Up, which ends the drag and zooms.
    view.OnChartMouse(0, {ChartMouse::Down, kLeftButton, kLeftButton, pixel(10)});
    view.OnChartMouse(0, {ChartMouse::Move, kNoButton, kLeftButton, pixel(30)});
    QTest::qWait(50);
    frame.grab().save(folder + QStringLiteral("charts-drag.png"));
    view.OnChartMouse(0, {ChartMouse::Up, kLeftButton, kNoButton, pixel(30)});
    QTest::qWait(100);
    frame.grab().save(folder + QStringLiteral("charts-zoomed.png"));
    EXPECT_EQ(view.chart(0).zoomLevel, 1);

    // Live recording.
    view.StartCharts();
    // Steps the clock by hand: 120 ticks of 200 ms give samples from 0 to 23.8 s. The values are
    // set first because the tick reads them.
    for (int k = 0; k < 120; ++k) {
        for (int i = 0; i < 8; ++i) {
            host.values.encoders[i] = int32_t(15000 * std::sin(k * 0.05 + i));
            host.values.errors[i] = int32_t(100 * std::cos(k * 0.2 + i));
        }
        host.values.torque = int32_t(3000 * std::sin(k * 0.1));
        host.now += 200;
        view.OnTimerTick();
    }
    QTest::qWait(200);
    frame.grab().save(folder + QStringLiteral("charts-live.png"));
    view.StopCharts();

    CDlgChartsProp options(host, view, frame.history(), &frame);
    // show() returns at once, so the test can go on to grab the dialog after a short wait for
    // painting.
    options.show();
    QTest::qWait(50);
    options.grab().save(folder + QStringLiteral("charts-options.png"));
    options.ToggleExpanded();
    QTest::qWait(50);
    options.grab().save(folder + QStringLiteral("charts-options-expanded.png"));
    options.hide();
    DlgChatrsLegend legend(host, &frame);
    legend.show();
    QTest::qWait(50);
    legend.grab().save(folder + QStringLiteral("charts-legend.png"));
    CDlgChartToPrint choice(host, &view, &frame);
    choice.show();
    QTest::qWait(50);
    choice.grab().save(folder + QStringLiteral("charts-print-choice.png"));

    // The axis must be chosen before printing; index 0 is axis 1. Writing to a PDF file needs no
    // real printer.
    view.setPrintAxis(0);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder + QStringLiteral("charts-print.pdf"));
    EXPECT_TRUE(frame.PrintChosenChart(printer));
}

} // namespace
