// A live recording from the driver in simulation: the charts' feed is the
// driver's encoder, position-error and torque watch, the monitor passes are
// stepped by the test, and the timer ticks read what arrived.
#include "../drivertest_host/SimulatedDriverFixture.h"

#include "ChartsTestSupport.h"

#include "operation/ChartsFeed.h"
#include "operation/ChartsHistory.h"

namespace {

// The fake host with the real driver behind its watches.
class DriverHost final : public TestChartsHost
{
public:
    void watchEncoders() override { ShowEnco(charts::FeedEncoders); }
    void watchPositionErrors() override { ShowPositErr(charts::FeedPositionErrors); }
    void watchTorque(int axis) override { ShowTorque(uint8_t(axis), charts::FeedTorque); }
    void releasePositionErrorWatch() override { ClosePositErr(); }
    void releaseTorqueWatch() override { CloseTorque(); }
    charts::LiveValues liveValues() override { return charts::TakeLiveValues(); }
};

class ChartsFromDriver : public SimulatedDriver
{
protected:
    void SetUp() override
    {
        SimulatedDriver::SetUp();
        ChartsTestApp();
        charts::ClearLiveValues();
    }
};

TEST_F(ChartsFromDriver, RecordsAMoveTickByTick)
{
    DriverHost host;
    ChartsHistorySettings history;
    history.recordHistory = 1;
    history.fileName = (host.folder / "move.his").string();
    std::vector<TestChartSurface *> surfaces;
    CChartsView view(host, history, [&](QWidget *parent) {
        surfaces.push_back(new TestChartSurface(parent));
        return surfaces.back();
    });
    view.chart(0).showError = 1;
    view.chart(0).showPWM = 1;
    view.StartCharts();
    ASSERT_EQ(view.running(), 1);

    const JointVector target = PlanJointMove(0.5, 0.3);
    for (int k = 0; k < 12; ++k) {
        Passes(1);
        host.now += 100;
        view.OnTimerTick();
    }
    view.StopCharts();
    EXPECT_EQ(view.running(), 0);

    const std::vector<CChartInfo> &samples = view.chart(0).samples;
    ASSERT_EQ(samples.size(), 12u);
    // The base moves one way; the samples follow it to the target.
    const EncoderVector enc = target.ToEncoders();
    EXPECT_EQ(samples.back().encoder, enc.values[0]);
    EXPECT_NE(samples.front().encoder, samples.back().encoder);
    int changes = 0;
    for (size_t k = 1; k < samples.size(); ++k) {
        const int64_t step = int64_t(samples[k].encoder) - samples[k - 1].encoder;
        const int64_t total = int64_t(samples.back().encoder) - samples.front().encoder;
        EXPECT_GE(step * total, 0) << k;
        changes += step != 0;
    }
    EXPECT_GE(changes, 3);
    int32_t e[8], j[8], p[8];
    ASSERT_EQ(GetCurrentPosition(&e, &j, &p), 1);
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(view.chart(axis).samples.back().encoder, e[axis]) << axis;

    charts::HistoryData data;
    ASSERT_EQ(charts::ReadHistoryFile(history.fileName, data).result,
              charts::HistoryReadResult::Ok);
    EXPECT_EQ(data.flags[0], 7);
    ASSERT_EQ(data.samples[0].size(), 11u);
    for (int axis = 0; axis < 8; ++axis)
        EXPECT_EQ(data.samples[axis].back().encoder, e[axis]) << axis;
    EXPECT_DOUBLE_EQ(data.samples[0].back().time, 1.1);
}

} // namespace
