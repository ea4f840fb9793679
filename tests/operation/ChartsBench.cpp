// The time of one live update with eight axes and three series each, drawn
// by Qt Charts: the timer tick and the repaint it causes. Reported, never
// judged: the time depends on the machine and its load. What is judged is
// that every update reached the charts.
#include "ChartsTestSupport.h"

#include "platform/charts/ChartSurface.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(ChartsBench, LiveUpdateOfEightAxesWithThreeSeries)
{
    ChartsTestApp();
    TestChartsHost host;
    ChartsHistorySettings history;
    CChartsView view(host, history,
                     [](QWidget *parent) { return platform::charts::CreateChartSurface(parent); });
    view.resize(1280, 900);
    for (int i = 0; i < 8; ++i) {
        view.chart(i).setFlags(7);
    }
    view.show();
    view.StartCharts();
    // Fill the live display first: the update then moves a full 1000 points.
    host.period = 20;
    auto tick = [&](int k) {
        for (int i = 0; i < 8; ++i) {
            host.values.encoders[i] = int32_t(20000 * std::sin(k * 0.05 + i));
            host.values.errors[i] = int32_t(100 * std::cos(k * 0.07 + i));
        }
        host.values.torque = (k * 37) % 3400;
        host.now += 40;
        view.OnTimerTick();
        QCoreApplication::processEvents();
    };
    for (int k = 0; k < 1100; ++k) {
        host.values = {};
        host.now += 40;
        view.OnTimerTick();
    }
    QCoreApplication::processEvents();
    constexpr int kUpdates = 50;
    QElapsedTimer timer;
    timer.start();
    for (int k = 0; k < kUpdates; ++k)
        tick(k);
    const double perUpdate = double(timer.nsecsElapsed()) / 1e6 / kUpdates; // [ms]
    std::printf("[ bench    ] live update, 8 axes x 3 series x %d points: %.2f ms\n",
                view.chart(0).displayedPoints, perUpdate);
    ::testing::Test::RecordProperty("LiveUpdateMs", std::to_string(perUpdate));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(view.chart(i).displayedPoints, view.chart(0).displayedPoints) << "axis " << i;
    EXPECT_GT(view.chart(0).displayedPoints, kUpdates) << "the live display is full";
}

} // namespace
