// Recording, display, zoom, hover and scrolling of the axis charts over
// fake chart surfaces, a fake clock and fake driver values.
#include "ChartsTestSupport.h"
#include "../common/SmallDisk.h"

#include "operation/ChartsHistory.h"
#include "operation/TextFormat.h"

#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using platform::charts::ChartMouse;
using platform::charts::ChartMouseEvent;
using platform::charts::kLeftButton;
using platform::charts::kMiddleButton;
using platform::charts::kNoButton;
using platform::charts::kRightButton;
using platform::charts::ScrollRequest;

// Each test gets a fresh rig without a view, so it can prepare axis files, texts and settings
// before it calls make().
class Charts : public ::testing::Test
{
protected:
    ChartsRig rig;
};

// Only axis 1 gets keys here; axis 2 shows what an axis file without keys leads to.
TEST_F(Charts, CreationShowsTheFirstSixEncodersAndReadsTheAxisFiles)
{
    rig.host.writeAxisFile(1, {{"EncLimit_1", "-30000"}, {"EncLimit_2", "20000"},
                               {"ImpactDetect", "200"}, {"PWMLimitPlus", "3000"},
                               {"PWMLimitMinus", "-3000"}});
    CChartsView &view = rig.make();
    ASSERT_EQ(rig.surfaces.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        // Encoders start switched on for axes 1 to 6 and off for axes 7 and 8.
        EXPECT_EQ(view.chart(i).showEncoder, i < 6) << i;
        EXPECT_EQ(view.chart(i).capacity, kLiveCapacity);
    }
    const ChartCtrl &c = view.chart(0);
    // The larger magnitude of -30000 and 20000 sets both ends, so the encoder axis is symmetric
    // about zero.
    EXPECT_EQ(c.yMax, 30000);
    EXPECT_EQ(c.yMin, -30000);
    EXPECT_EQ(c.errorMax, 200);
    EXPECT_EQ(c.pwmMax, 3000);
    EXPECT_EQ(c.pwmMin, -3000);
    EXPECT_EQ(rig.surface(0).y[0], (std::pair<double, double>(-30000, 30000)));
    EXPECT_EQ(rig.surface(0).title, QStringLiteral("[ChartsPropDialog]NumAxis1"));
    EXPECT_EQ(view.chart(1).yMax, 25000); // the defaults
    EXPECT_EQ(view.chart(1).errorMax, 150);
    EXPECT_EQ(view.chart(1).pwmMax, 3400);
    // running() is -1 before the first start, 1 while recording and 0 after a stop or once a
    // history is shown.
    EXPECT_EQ(view.running(), -1);
    // Cleared so that the check below sees only what SetupCharts sets.
    rig.caption.clear();
    view.SetupCharts(1);
    EXPECT_EQ(rig.caption, QStringLiteral("Charts"));
}

// The range takes the limit with the larger magnitude, whichever key and sign it has.
TEST_F(Charts, EncoderRangeIsTheLargerLimit)
{
    struct Case
    {
        const char *l1, *l2;
        int32_t yMax;
    };
    // In the last case the magnitude 2147483648 does not fit in an int32_t, so it is held at
    // INT32_MAX. That also lets yMin be its plain negative.
    const Case cases[] = {{"-30000", "20000", 30000}, {"-20000", "20000", 20000},
                          {"-100", "5000", 5000},     {"-2147483648", "0", INT32_MAX}};
    for (const Case &c : cases) {
        // Written before make() in each round, because the limits are read while the view is
        // built.
        rig.host.writeAxisFile(1, {{"EncLimit_1", c.l1}, {"EncLimit_2", c.l2}});
        CChartsView &view = rig.make();
        EXPECT_EQ(view.chart(0).yMax, c.yMax) << c.l1 << " " << c.l2;
        EXPECT_EQ(view.chart(0).yMin, -c.yMax);
    }
}

// Both limits are divisors when values are scaled to the chart, so a limit of 0 is replaced by 1.
TEST_F(Charts, ZeroImpactDetectOrPwmLimitDoesNotDivideByZero)
{
    rig.host.writeAxisFile(1, {{"ImpactDetect", "0"}, {"PWMLimitPlus", "0"}});
    CChartsView &view = rig.make();
    EXPECT_EQ(view.chart(0).errorMax, 1);
    EXPECT_EQ(view.chart(0).pwmMax, 1);
    view.chart(0).showError = view.chart(0).showPWM = 1;
    view.StartCharts();
    rig.host.values.errors[0] = 1;
    rig.host.values.torque = 1;
    rig.tick();
    rig.tick();
    // A value of 1 at a limit of 1 is full scale: 1 * 25000 / 1.
    EXPECT_EQ(rig.surface(0).points[1].back().y(), 25000);
    EXPECT_EQ(rig.surface(0).points[2].back().y(), 25000);
}

TEST_F(Charts, AnAxisWithoutParameterFileSaysSoAndKeepsZeroRanges)
{
    // The host now returns an empty file name for axes 7 and 8, which are chart indexes 6 and 7.
    rig.host.configuredAxes = 6;
    CChartsView &view = rig.make();
    EXPECT_EQ(std::count(rig.host.boxes.begin(), rig.host.boxes.end(),
                         "Error parameter file name! Axis: 7"),
              2); // creation and the reset with re-reading
    EXPECT_EQ(view.chart(6).yMax, 0);
    view.chart(6).showError = 1;
    view.StartCharts();
    rig.host.values.errors[6] = 500;
    rig.tick();
    // With a range of 0 the error of 500 is scaled to 0; the chart still takes the tick.
    EXPECT_EQ(rig.surface(6).points[1].back().y(), 0);
}

TEST_F(Charts, StartingWithNothingSelectedBeepsAndDoesNotStart)
{
    CChartsView &view = rig.make();
    for (int i = 0; i < 8; ++i)
        view.chart(i).setFlags(0);
    // Counted just before the start, so that a beep while the view is built would not matter.
    const int beeps = rig.host.beeps;
    view.StartCharts();
    EXPECT_EQ(rig.host.beeps, beeps + 1);
    EXPECT_EQ(view.running(), -1);
    // No watch may be requested from the driver when the start is refused.
    EXPECT_TRUE(rig.host.calls.empty());
}

TEST_F(Charts, OnLineUnhomedOrOffLineDoesNotStart)
{
    struct Case
    {
        bool simulation, online, homed, starts;
    };
    // Simulation starts even when not homed, on-line mode starts only when homed, and with neither
    // mode there is no start, homed or not.
    for (const Case &c : {Case{true, false, false, true}, Case{false, true, true, true},
                          Case{false, true, false, false}, Case{false, false, true, false}}) {
        rig.host.simulation = c.simulation;
        rig.host.online = c.online;
        rig.host.homed = c.homed;
        CChartsView &view = rig.make();
        view.StartCharts();
        EXPECT_EQ(view.running() == 1, c.starts);
        // Also called on views that did not start.
        view.StopCharts();
    }
}

// One torque watch serves all charts, so the lowest axis with its PWM flag set gets it: index 2
// here, not 4.
TEST_F(Charts, StartWatchesTheFirstPwmAxisAndStopReleases)
{
    CChartsView &view = rig.make();
    view.chart(2).showPWM = 1;
    view.chart(4).showPWM = 1;
    view.StartCharts();
    EXPECT_EQ(view.running(), 1);
    EXPECT_EQ(view.torqueAxis(), 2);
    // The whole sequence is compared, so the order counts: the torque axis is locked before its
    // watch is opened.
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"ShowPositErr", "ShowEnco",
                                                        "LockTorqueAxis 1 2", "ShowTorque 2"}));
    // Cleared so that the next check sees only the calls made by the stop.
    rig.host.calls.clear();
    view.StopCharts();
    EXPECT_EQ(view.running(), 0);
    EXPECT_EQ(rig.host.calls,
              (std::vector<std::string>{"ReleasePositionErrorWatch", "ReleaseTorqueWatch",
                                        "LockTorqueAxis 0 0"}));
}

// Errors and PWM are drawn on the encoder's scale: value * 25000 / limit, with the default limits
// 150 and 3400. Samples keep the unscaled values.
TEST_F(Charts, TicksDrawScaledPointsAndKeepRawSamples)
{
    CChartsView &view = rig.make();
    ChartCtrl &c = view.chart(0);
    // Set before the start, because StartCharts picks the torque axis from the PWM flags.
    c.showError = c.showPWM = 1;
    view.StartCharts();
    rig.host.values.encoders[0] = 1234;
    rig.host.values.errors[0] = 150;  // = ImpactDetect: the top of the chart
    rig.host.values.torque = 5000;    // above PWMLimitPlus: clamped
    rig.tick();
    EXPECT_EQ(c.samples.size(), 1u);
    // The first tick defines time 0, however long after the start it comes; the next one, 250 ms
    // later, is at 0.25 s.
    EXPECT_EQ(c.samples[0].time, 0.0);
    rig.host.values.errors[0] = -75;
    rig.host.values.torque = -10; // below PWMLimitMinus (0)
    rig.tick(250);
    ASSERT_EQ(c.samples.size(), 2u);
    EXPECT_EQ(c.samples[0].encoder, 1234);
    EXPECT_EQ(c.samples[0].error, 150);
    // PWM is clamped before it is stored, so the sample holds 3400 and not 5000; encoder and error
    // are stored as read.
    EXPECT_EQ(c.samples[0].pwm, 3400);
    EXPECT_DOUBLE_EQ(c.samples[1].time, 0.25);
    EXPECT_EQ(c.samples[1].pwm, 0);
    const TestChartSurface &s = rig.surface(0);
    EXPECT_EQ(s.points[0][0], QPointF(0, 1234));
    EXPECT_EQ(s.points[1][0], QPointF(0, 25000));
    EXPECT_EQ(s.points[2][0], QPointF(0, 25000));
    // -75 * 25000 / 150 = -12500.
    EXPECT_EQ(s.points[1][1], QPointF(0.25, -12500));
    EXPECT_EQ(s.points[2][1], QPointF(0.25, 0));
    // Axis 2 shows its encoder only: the hidden series keep 0 in the sample.
    EXPECT_EQ(view.chart(1).samples[1].error, 0);
    EXPECT_EQ(view.chart(1).samples[1].pwm, 0);
    // Each suspend of the surface has been matched by a resume.
    EXPECT_EQ(s.suspended, 0);
}

TEST_F(Charts, AHugePositionErrorDoesNotOverflowTheScale)
{
    CChartsView &view = rig.make();
    view.chart(0).showError = 1;
    view.StartCharts();
    rig.host.values.errors[0] = 2000000000;
    rig.tick();
    // 2000000000 * 25000 / 150 is about 3.3e11, far beyond an int32_t, so the point is held at the
    // largest value instead of wrapping round.
    EXPECT_EQ(rig.surface(0).points[1].back().y(), INT32_MAX);
}

// Only the watched axis's PWM is drawn, stored and written: another axis
// whose PWM flag is set gets 0, not the watched axis's torque.
TEST_F(Charts, PwmBelongsToTheWatchedAxisOnly)
{
    const std::string path = (rig.host.folder / "pwm.his").string();
    rig.history.recordHistory = 1;
    rig.history.fileName = path;
    CChartsView &view = rig.make();
    view.chart(2).showPWM = 1;
    view.chart(4).showPWM = 1;
    view.StartCharts();
    rig.host.values.torque = 777;
    // Two ticks are needed: the first writes no line, so the file's first sample comes from the
    // second.
    rig.tick();
    rig.tick();
    view.StopCharts();
    EXPECT_EQ(view.chart(2).samples[1].pwm, 777);
    EXPECT_EQ(view.chart(4).samples[1].pwm, 0);
    EXPECT_EQ(rig.surface(4).points[2].back().y(), 0);
    charts::HistoryData data;
    ASSERT_EQ(charts::ReadHistoryFile(path, data).result, charts::HistoryReadResult::Ok);
    EXPECT_EQ(data.flags[2], 5);
    // The header still records the PWM flag of axis 5 (encoder 1 + PWM 4), although its stored PWM
    // values are 0.
    EXPECT_EQ(data.flags[4], 5);
    EXPECT_EQ(data.samples[2][0].pwm, 777);
    EXPECT_EQ(data.samples[4][0].pwm, 0);
}

// Once a point reaches the end of the 49 s axis, the oldest points leave the display in one block
// and the axis moves on. The samples themselves are not dropped.
TEST_F(Charts, LiveDisplayScrollsWhenTheTimeAxisIsFull)
{
    CChartsView &view = rig.make();
    view.StartCharts();
    for (int k = 0; k < 245; ++k) // 0 .. 48.8 s
        rig.tick();
    const TestChartSurface &s = rig.surface(0);
    EXPECT_EQ(view.chart(0).displayedPoints, 245);
    EXPECT_EQ(s.x, (std::pair<double, double>(0, 49)));
    rig.tick(); // 49 s reaches the end of the axis: the 40 oldest go
    // 246 points less 40 leaves 206. The 40 dropped points cover 8 s, so the first one left is at
    // 8.0 s; the axis begins one 0.2 s period earlier and stays 49 s wide.
    EXPECT_EQ(view.chart(0).displayedPoints, 206);
    EXPECT_DOUBLE_EQ(s.x.first, 7.8);
    EXPECT_DOUBLE_EQ(s.x.second, 56.8);
    EXPECT_DOUBLE_EQ(s.points[0].front().x(), 8.0);
    EXPECT_EQ(view.chart(0).samples.size(), 246u);
}

// A short period fills the 1000 points before the time axis scrolls; the
// charts go on (the oldest points are dropped) and every sample is kept.
TEST_F(Charts, AFullLiveDisplayKeepsRecording)
{
    const std::string path = (rig.host.folder / "fast.his").string();
    rig.history.recordHistory = 1;
    rig.history.fileName = path;
    // 1200 ticks of 20 ms reach only 23.98 s, so the point limit is met long before the end of the
    // 49 s axis.
    rig.host.period = 20;
    CChartsView &view = rig.make();
    view.StartCharts();
    for (int k = 0; k < 1200; ++k) {
        // The encoder value equals the tick number, so the last point and the last line show that
        // no tick at the end was lost.
        rig.host.values.encoders[5] = k;
        rig.tick(20);
    }
    EXPECT_LE(view.chart(0).displayedPoints, kLiveCapacity);
    EXPECT_EQ(view.chart(5).samples.size(), 1200u);
    EXPECT_EQ(rig.surface(5).points[0].back().y(), 1199);
    view.StopCharts();
    charts::HistoryData data;
    ASSERT_EQ(charts::ReadHistoryFile(path, data).result, charts::HistoryReadResult::Ok);
    EXPECT_EQ(data.samples[5].size(), 1199u); // the first tick writes no line
    EXPECT_EQ(data.samples[5].back().encoder, 1199);
}

// One view makes three recordings in a row. The settings are changed between them and take effect
// at the next StartCharts.
TEST_F(Charts, HistoryRecording)
{
    const std::string path = (rig.host.folder / "rec.his").string();
    rig.history.fileName = path;
    CChartsView &view = rig.make();
    // Flag 0: no file.
    view.StartCharts();
    // The first tick never writes a line, so a second one is needed to show that the file stays
    // absent.
    rig.tick();
    rig.tick();
    view.StopCharts();
    EXPECT_FALSE(std::filesystem::exists(path));
    // One tick: the two header lines only.
    rig.history.recordHistory = 1;
    view.StartCharts();
    rig.tick();
    view.StopCharts();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The flags are the defaults from creation: encoders of axes 1 to 6.
    EXPECT_EQ(text.str(), charts::HistoryHeader({1, 1, 1, 1, 1, 1, 0, 0}));
    // A full file: one notice per recording, the recording goes on.
    rig.host.lines = 3;
    view.StartCharts();
    for (int k = 0; k < 10; ++k)
        rig.tick();
    EXPECT_EQ(rig.notices.size(), 1u);
    EXPECT_EQ(rig.notices[0], "[ApplicationStrings]HistoryFileFull");
    EXPECT_EQ(view.chart(0).samples.size(), 10u);
    view.StopCharts();
    charts::HistoryData data;
    ASSERT_EQ(charts::ReadHistoryFile(path, data).result, charts::HistoryReadResult::Ok);
    // Just the three new lines are there: the recording started the file afresh.
    EXPECT_EQ(data.samples[0].size(), 3u);
}

// A failed file does not stop the charts: one box at the start gives the reason, and the ticks go
// on.
TEST_F(Charts, HistoryFileThatCannotBeCreatedIsReportedAndRecordingRuns)
{
    rig.history.recordHistory = 1;
    rig.history.fileName = (rig.host.folder / "no-such-folder" / "x.his").string();
    // A low limit with five ticks checks that the notice is not repeated while there is no open
    // file.
    rig.host.lines = 2;
    CChartsView &view = rig.make();
    view.StartCharts();
    // The box names the file and why it cannot be made.
    EXPECT_EQ(rig.host.boxes.back(), "[ApplicationStrings]HistoryNotOpen"
                                         + rig.history.fileName + ": No such file or directory.");
    for (int k = 0; k < 5; ++k)
        rig.tick();
    EXPECT_EQ(view.running(), 1);
    EXPECT_EQ(rig.notices.size(), 1u);
}

// A recording on a disk that fills up: one notice names the file, the
// system's reason and the time the file holds the recording up to; the file
// ends at that whole line and reads back; the charts go on recording.
TEST_F(Charts, ARecordingThatMeetsAFullDiskSaysSoOnceAndKeepsWholeLines)
{
    SmallDisk disk;
    // Skips with the reason where the small disk cannot be set up.
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();
    const std::string path = (disk.Path() / "rec.his").string();
    // The bars separate the three arguments, so the notice can be compared piece by piece at the
    // end.
    rig.host.texts["ApplicationStrings/HistoryWriteFailed"] = "%s|%s|%s";
    rig.history.recordHistory = 1;
    rig.history.fileName = path;
    ASSERT_TRUE(disk.LeaveFree(1));
    CChartsView &view = rig.make();
    view.StartCharts();
    for (int k = 0; k < 200; ++k)
        rig.tick();
    ASSERT_EQ(rig.notices.size(), 1u);
    EXPECT_EQ(view.running(), 1);
    EXPECT_EQ(view.chart(0).samples.size(), 200u);
    view.StopCharts();
    // Checked again after the stop: closing the file must not bring a second notice.
    EXPECT_EQ(rig.notices.size(), 1u);
    // The failure is told by a notice and not by a message box, which would wait for an answer
    // during the recording.
    EXPECT_EQ(rig.host.boxes, std::vector<std::string>{});

    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_GT(text.str().size(), 2u);
    EXPECT_EQ(text.str().substr(text.str().size() - 2), "\r\n") << "a cut line";
    charts::HistoryData data;
    ASSERT_EQ(charts::ReadHistoryFile(path, data).result, charts::HistoryReadResult::Ok);
    ASSERT_GT(data.samples[0].size(), 2u);
    // 200 ticks would write 199 lines on a disk with room, since the first writes none. Fewer
    // lines prove that the disk ended the file.
    ASSERT_LT(data.samples[0].size(), 199u);
    char seconds[32];
    // stopTick is in milliseconds; a value of 12400 would print as "12.4". It is taken from the
    // file, so the notice must agree with what was really kept.
    std::snprintf(seconds, sizeof seconds, "%.1f", double(data.stopTick) / 1000.0);
    EXPECT_EQ(rig.notices[0], path + "|No space left on device|" + seconds);
}

// The text comes from a language file, so only the first %s may take an argument; the conversions
// after it must come out as plain text.
TEST_F(Charts, TheFullNoticeFormatsOnlyTheCaption)
{
    rig.host.texts["ApplicationStrings/HistoryFileFull"] = "%s: full %s %d %n";
    rig.history.recordHistory = 1;
    rig.history.fileName = (rig.host.folder / "f.his").string();
    // With room for no lines, the second tick already meets the limit.
    rig.host.lines = 0;
    CChartsView &view = rig.make();
    view.StartCharts();
    rig.tick();
    rig.tick();
    ASSERT_EQ(rig.notices.size(), 1u);
    EXPECT_EQ(rig.notices[0], "Caption: full %s %d %n");
}

TEST_F(Charts, StopShowsTheWholeRecording)
{
    CChartsView &view = rig.make();
    view.StartCharts();
    for (int k = 0; k < 30; ++k)
        rig.tick(500); // 0 .. 14.5 s
    // The last tick was at 14.5 s; 700 ms later the recording is 15.2 s long, which counts as 15
    // whole seconds.
    rig.host.now += 700;
    view.StopCharts();
    const ChartCtrl &c = view.chart(0);
    EXPECT_EQ(c.recordedSeconds, 15);
    EXPECT_EQ(c.zoom[0].first, 1);
    // Zoom entries count seconds from 1 while the axis starts at 0, so the entry 1..15 is drawn as
    // 0..14.
    EXPECT_EQ(c.zoom[0].last, 15);
    EXPECT_EQ(c.zoomLevel, 0);
    EXPECT_EQ(rig.surface(0).x, (std::pair<double, double>(0, 14)));
    // At level 0 the whole recording is in view, so there is nothing to scroll.
    EXPECT_FALSE(rig.surface(0).scrollShown);
    EXPECT_EQ(rig.surface(0).points[0].size(), 30u);
}

// Time runs from the first tick and not from StartCharts, so the 123 s of waiting do not count.
TEST_F(Charts, StopBeforeTheFirstTickRecordsNothing)
{
    CChartsView &view = rig.make();
    view.StartCharts();
    rig.host.now += 123456;
    view.StopCharts();
    EXPECT_EQ(view.chart(0).recordedSeconds, 0);
}

// --- History display ------------------------------------------------------------

std::string Write(const std::filesystem::path &path, const std::string &text)
{
    // The temporary stream is closed at the end of the statement, so the caller can open the
    // returned path at once.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// Builds lines whose values follow from their index k: encoder k and error -k on all axes, PWM 10
// * k on axis 1 only. The last line is at (count - 1) * step seconds.
std::string SampleLines(int count, double step)
{
    std::string text;
    for (int k = 0; k < count; ++k) {
        charts::TickValues v;
        v.encoders.fill(k);
        v.errors.fill(-k);
        v.pwm[0] = 10 * k;
        text += charts::HistorySampleLine(k * step, v);
    }
    return text;
}

TEST_F(Charts, ShowHistoryLoadsTheFile)
{
    CChartsView &view = rig.make();
    const std::string path =
        Write(rig.host.folder / "h.his", charts::HistoryHeader({7, 0, 2, 0, 0, 0, 0, 0})
                                             + SampleLines(62, 0.2)); // last 12.2 s
    ASSERT_EQ(view.ShowHistory(path), 1);
    EXPECT_EQ(view.running(), 0);
    // Flags add up encoder 1, error 2 and PWM 4, so 7 shows all three series and the 2 of axis 3
    // shows the error alone.
    EXPECT_EQ(view.chart(0).flags(), 7);
    EXPECT_FALSE(view.chart(1).shown());
    EXPECT_EQ(view.chart(2).flags(), 2);
    // 61 * 0.2 = 12.2 s, cut to whole seconds.
    EXPECT_EQ(view.chart(0).recordedSeconds, 12);
    EXPECT_EQ(view.chart(0).zoom[0].last, 12);
    EXPECT_EQ(view.chart(0).samples.size(), 62u);
    // The last sample has PWM 10 * 61 = 610, scaled in whole numbers: 15250000 / 3400 gives 4485.
    EXPECT_EQ(rig.surface(0).points[2].back().y(), 610 * 25000 / 3400);
    // isVisibleTo asks whether the widget would show if the view did; the view itself is not on
    // screen in this test.
    EXPECT_FALSE(rig.surface(1).widget()->isVisibleTo(&view));
    EXPECT_TRUE(rig.surface(2).widget()->isVisibleTo(&view));
}

// A refused file leaves the charts reset, not showing the file before it.
TEST_F(Charts, RefusedHistoryFilesLeaveTheChartsReset)
{
    CChartsView &view = rig.make();
    const std::string good = Write(rig.host.folder / "g.his",
                                   charts::HistoryHeader({1, 0, 0, 0, 0, 0, 0, 0})
                                       + SampleLines(20, 0.5));
    // The short CurrentInfo line stands before good lines: one bad line refuses the whole file,
    // and the lines after it are not shown.
    const std::string damaged = Write(rig.host.folder / "cut.his",
                                      charts::HistoryHeader({3, 3, 0, 0, 0, 0, 0, 0})
                                          + "CurrentInfo,3.0,1,2\r\n" + SampleLines(5, 0.5));
    const std::string foreign = Write(rig.host.folder / "f.his", "Something else\r\n");
    const std::string empty = Write(rig.host.folder / "e.his", "");
    const std::string none = (rig.host.folder / "none.his").string();
    // One that cannot be read, whoever runs this: a folder by the name.
    const std::string folder = (rig.host.folder / "folder.his").string();
    // Reading a folder fails for the superuser too, whereas a file without read permission would
    // still open for that account.
    std::filesystem::create_directory(folder);
    struct Case
    {
        std::string path;
        std::string box; // each refusal names the file and why
    };
    const Case cases[] = {
        {damaged, damaged},
        {foreign, "[ApplicationStrings]HistoryNotHistory" + foreign},
        {empty, "[ApplicationStrings]HistoryEmpty" + empty},
        {none, "[ApplicationStrings]HistoryNotOpen" + none + ": No such file or directory."},
        {folder, folder + ": "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // A good file is loaded before each refusal, so there is something on show that the
        // refusal has to clear.
        ASSERT_EQ(view.ShowHistory(good), 1);
        ASSERT_TRUE(rig.surface(0).widget()->isVisibleTo(&view));
        rig.host.boxes.clear();
        EXPECT_EQ(view.ShowHistory(c.path), 0);
        ASSERT_EQ(rig.host.boxes.size(), 1u);
        // Only part of the text is compared, because some of the reasons come from the system.
        EXPECT_NE(rig.host.boxes[0].find(c.box), std::string::npos) << rig.host.boxes[0];
        EXPECT_NE(view.running(), 1);
        EXPECT_TRUE(view.chart(0).samples.empty());
        EXPECT_FALSE(rig.surface(0).widget()->isVisibleTo(&view));
    }
}

// The header is valid but all flags are 0. ShowHistory returns 0 as for a refused file, yet opens
// no box.
TEST_F(Charts, AHistoryWithNoChartShownLeavesTheChartsReset)
{
    CChartsView &view = rig.make();
    const std::string path = Write(rig.host.folder / "z.his",
                                   charts::HistoryHeader({0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(view.ShowHistory(path), 0);
    EXPECT_EQ(view.running(), -1);
    EXPECT_TRUE(rig.host.boxes.empty());
}

// --- Zoom, hover, scrolling -------------------------------------------------------

class Zoom : public Charts
{
protected:
    // Starts from a history of 100 whole seconds with the encoders of axes 1 and 2 shown, so the
    // axis runs 0..99 at zoom level 0.
    void SetUp() override
    {
        CChartsView &view = rig.make();
        // 100 s, one sample per second.
        const std::string path =
            Write(rig.host.folder / "z.his",
                  charts::HistoryHeader({1, 1, 0, 0, 0, 0, 0, 0}) + SampleLines(101, 1.0));
        ASSERT_EQ(view.ShowHistory(path), 1);
        ASSERT_EQ(view.chart(0).recordedSeconds, 100);
    }
    // Sends an event through the handler the view has registered. button is the one that changed
    // and buttons are those still held. The position is in seconds on the axis as it stands, so
    // the same value lands on another pixel after a zoom.
    void mouse(ChartMouse kind, int button, int buttons, double at)
    {
        TestChartSurface &s = rig.surface(0);
        s.mouse(ChartMouseEvent{kind, button, buttons, s.pixelOf(at)});
    }
    // One complete zoom gesture. Move carries no changed button but the left one held; Up names
    // the left button with none held.
    void drag(double from, double to)
    {
        mouse(ChartMouse::Down, kLeftButton, kLeftButton, from);
        mouse(ChartMouse::Move, kNoButton, kLeftButton, to);
        mouse(ChartMouse::Up, kLeftButton, kNoButton, to);
    }
    ChartCtrl &chart() { return rig.view->chart(0); }
};

TEST_F(Zoom, DragZoomsIntoWholeSeconds)
{
    drag(10.4, 30.7);
    EXPECT_EQ(chart().zoomLevel, 1);
    // An edge is cut to its whole second and counted from 1: 10.4 gives 11 and 30.7 gives 31,
    // drawn as 10..30.
    EXPECT_EQ(chart().zoom[1].first, 11);
    EXPECT_EQ(chart().zoom[1].last, 31);
    EXPECT_EQ(rig.surface(0).x, (std::pair<double, double>(10, 30)));
    // 31 - 11 + 1 = 21 seconds. The scroll range below ends at the last possible start, 100 - 21 +
    // 1 = 80.
    EXPECT_EQ(chart().windowWidth, 21);
    EXPECT_TRUE(rig.surface(0).scrollShown);
    EXPECT_EQ(rig.surface(0).scroll, (std::pair<int, int>(1, 80)));
    EXPECT_FALSE(rig.surface(0).band);
    // Dragged right to left: the same window.
    drag(25.2, 15.9);
    EXPECT_EQ(chart().zoomLevel, 2);
    EXPECT_EQ(chart().zoom[2].first, 16);
    EXPECT_EQ(chart().zoom[2].last, 26);
}

// Too short a drag adds no level, neither on the whole recording nor inside a zoom, where the
// entry in use stays as it was.
TEST_F(Zoom, ADragUnderTwoSecondsChangesNothing)
{
    drag(10.2, 11.9);
    EXPECT_EQ(chart().zoomLevel, 0);
    drag(10.2, 40);
    drag(20.5, 21.5);
    EXPECT_EQ(chart().zoomLevel, 1);
    EXPECT_EQ(chart().zoom[1].first, 11);
}

// Level 0 is the whole recording, so 23 nested zooms fill the 24 entries.
TEST_F(Zoom, TheStackHoldsTwentyFourLevels)
{
    for (int k = 1; k <= 23; ++k) {
        const auto [from, to] = rig.surface(0).x;
        // Starting half a second inside each edge keeps the first second and cuts one off the end,
        // so level k ends at 100 - k; that is where the 78 of level 22 comes from.
        drag(from + 0.5, to - 0.5);
        EXPECT_EQ(chart().zoomLevel, k);
    }
    // The 24th nested zoom replaces the entry of level 23.
    drag(2.5, 50.5);
    EXPECT_EQ(chart().zoomLevel, 23);
    EXPECT_EQ(chart().zoom[23].first, 3);
    EXPECT_EQ(chart().zoom[23].last, 51);
    // The level below is untouched, so going back from the replaced entry still leads to the right
    // window.
    EXPECT_EQ(chart().zoom[22].last, 78);
    // A discarded drag at the deepest level keeps level and entry.
    drag(5.5, 6.5);
    EXPECT_EQ(chart().zoomLevel, 23);
    EXPECT_EQ(chart().zoom[23].first, 3);
}

TEST_F(Zoom, ContextMenuGoesBackAndToTheWhole)
{
    drag(10, 60);
    drag(20, 40);
    // Releasing the right button opens the menu and remembers which chart it belongs to.
    mouse(ChartMouse::Up, kRightButton, kNoButton, 30);
    ASSERT_TRUE(rig.view->popupMenu());
    EXPECT_EQ(rig.view->popupAxis(), 0);
    const auto actions = rig.view->popupMenu()->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("[ChartsViewPopupMenu]AxisNumber"));
    // The first entry is only a heading with the axis; entry 2 goes to the whole recording and
    // entry 3 back one level.
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[2]->isEnabled());
    actions[3]->trigger(); // back one level
    EXPECT_EQ(chart().zoomLevel, 1);
    // The chosen command forgets the chart, so zoom commands stay off until the next right click.
    EXPECT_EQ(rig.view->popupAxis(), -1);
    EXPECT_FALSE(rig.view->CanChangeZoom());
    mouse(ChartMouse::Up, kRightButton, kNoButton, 30);
    rig.view->OnBackZoomLevel();
    EXPECT_EQ(chart().zoomLevel, 0);
    EXPECT_FALSE(rig.surface(0).scrollShown);
    EXPECT_EQ(rig.surface(0).x, (std::pair<double, double>(0, 99)));
    mouse(ChartMouse::Up, kRightButton, kNoButton, 30);
    // At level 0 there is no wider window to go to.
    EXPECT_FALSE(rig.view->popupMenu()->actions()[2]->isEnabled());
    drag(10, 60);
    drag(20, 40);
    mouse(ChartMouse::Up, kRightButton, kNoButton, 30);
    // Goes from level 2 straight to 0, without stopping at level 1.
    rig.view->popupMenu()->actions()[2]->trigger(); // the whole recording
    EXPECT_EQ(chart().zoomLevel, 0);
}

TEST_F(Zoom, ClicksOutsideTheDataStartNoDrag)
{
    TestChartSurface &s = rig.surface(0);
    // X = 50 is left of the plot, which begins at 100, so xAt returns no value and no drag starts;
    // -1 marks that.
    s.mouse({ChartMouse::Down, kLeftButton, kLeftButton, QPoint(50, 100)}); // beside the plot
    EXPECT_EQ(chart().drag.left, -1);
    // Move and Up inside the plot do nothing without a Down that was accepted.
    s.mouse({ChartMouse::Move, kNoButton, kLeftButton, s.pixelOf(50)});
    EXPECT_FALSE(s.band);
    s.mouse({ChartMouse::Up, kLeftButton, kNoButton, s.pixelOf(50)});
    EXPECT_EQ(chart().zoomLevel, 0);
    // Past the recorded duration (v + 1 > 100 s).
    mouse(ChartMouse::Down, kLeftButton, kLeftButton, 99.5);
    EXPECT_EQ(chart().drag.left, -1);
}

TEST_F(Zoom, ADoubleClickNeitherStartsNorEndsADrag)
{
    mouse(ChartMouse::Down, kLeftButton, kLeftButton, 10);
    mouse(ChartMouse::Up, kLeftButton, kNoButton, 10);
    // The second press of a double click arrives as its own event. It sets a flag that keeps the
    // following Move and Up from being taken for a drag; Up clears it.
    mouse(ChartMouse::DoubleClick, kLeftButton, kLeftButton, 10);
    EXPECT_EQ(chart().doubleClick, 1);
    mouse(ChartMouse::Move, kNoButton, kLeftButton, 50);
    mouse(ChartMouse::Up, kLeftButton, kNoButton, 50);
    EXPECT_EQ(chart().zoomLevel, 0);
    EXPECT_EQ(chart().doubleClick, 0);
    // An ordinary drag works again afterwards.
    drag(10, 50);
    EXPECT_EQ(chart().zoomLevel, 1);
}

// While recording, the live display controls the time axis, so drags are ignored. The middle
// button still brings the window to the top.
TEST_F(Zoom, NothingHappensWhileRecording)
{
    rig.view->StartCharts();
    drag(1, 30);
    EXPECT_EQ(chart().zoomLevel, 0);
    int raised = 0;
    rig.view->bringToTop = [&] { ++raised; };
    mouse(ChartMouse::Up, kMiddleButton, kNoButton, 3);
    EXPECT_EQ(raised, 1);
}

TEST_F(Zoom, HoverShowsTheSampleInTheCaption)
{
    rig.host.texts["ChartsPropDialog/ViewCaption"] = "Axis %d t=%.1f enc=%s err=%s pwm=%s %s";
    rig.host.texts["ChartsPropDialog/NotShow"] = "-";
    // Set by hand to show that hovering over one chart removes the marker from another.
    rig.surface(1).marker = true;
    mouse(ChartMouse::Move, kNoButton, kNoButton, 41.6);
    // Samples are 1 s apart, so 41.6 shows the one at 42 s. Error and PWM are not switched on for
    // this axis and show the NotShow text; the last %s has no argument and stays as written.
    EXPECT_EQ(rig.caption, QStringLiteral("Axis 1 t=42.0 enc=42 err=- pwm=- %s"));
    EXPECT_TRUE(rig.surface(0).marker);
    // The marker follows the pointer and not the sample. The tolerance covers rounding to a pixel,
    // which is about 0.25 s wide here.
    EXPECT_NEAR(rig.surface(0).markerAt, 41.6, 0.2);
    EXPECT_FALSE(rig.surface(1).marker);
    TestChartSurface &s = rig.surface(0);
    s.mouse({ChartMouse::Move, kNoButton, kNoButton, QPoint(10, 10)});
    EXPECT_FALSE(s.marker);
}

TEST_F(Zoom, ScrollingMovesTheWindowWithinTheRecording)
{
    drag(10.5, 30.5); // window 11..31, 21 s wide
    TestChartSurface &s = rig.surface(0);
    // A line moves the window by 1 s and a page by its width: 11..31 plus 21 gives 32..52.
    s.scrolled(ScrollRequest::LineRight);
    EXPECT_EQ(s.x, (std::pair<double, double>(11, 31)));
    s.scrolled(ScrollRequest::PageRight);
    EXPECT_EQ(s.x, (std::pair<double, double>(32, 52)));
    s.scrolled(ScrollRequest::PageLeft);
    s.scrolled(ScrollRequest::PageLeft);
    // The first page back gives 11..31; the second would begin below 0 and is held at the start
    // with the width kept.
    EXPECT_EQ(s.x, (std::pair<double, double>(0, 20)));
    s.scrolled(ScrollRequest::LineLeft);
    EXPECT_EQ(s.x, (std::pair<double, double>(0, 20)));
    // Near the end a page stops at the last whole second, same width.
    for (int k = 0; k < 6; ++k)
        s.scrolled(ScrollRequest::PageRight);
    // The last start is second 80 of 100, drawn as 79, so the window stays 21 s wide instead of
    // shrinking at the end.
    EXPECT_EQ(s.x, (std::pair<double, double>(79, 99)));
    s.scrolled(ScrollRequest::ThumbTrack);
    EXPECT_EQ(s.x, (std::pair<double, double>(79, 99)));
    // A request from a window that is no chart.
    TestChartSurface stranger(nullptr);
    rig.view->OnChartHScroll(&stranger, ScrollRequest::LineLeft);
    EXPECT_EQ(rig.host.boxes.back(), "Error hendle of the chart!");
    delete stranger.widget();
}

TEST_F(Zoom, PrintingDrawsOnlyTheChosenChartScaledToThePage)
{
    QImage page(1000, 2000, QImage::Format_RGB32);
    QPainter painter(&page);
    // Without a chosen axis nothing is drawn, and the return value says so.
    EXPECT_FALSE(rig.view->DrawForPrint(painter, page.rect()));
    rig.view->setPrintAxis(0);
    rig.view->BeginPrinting();
    EXPECT_TRUE(rig.host.printing);
    rig.surface(0).widget()->resize(400, 200);
    ASSERT_TRUE(rig.view->DrawForPrint(painter, page.rect()));
    rig.view->EndPrinting();
    EXPECT_FALSE(rig.host.printing);
    // The choice lasts for one print job; it has to be set again before the next.
    EXPECT_EQ(rig.view->printAxis(), -1);
    // Wider than the page: scaled by the width and centred vertically.
    EXPECT_EQ(rig.surface(0).rendered.back(), QRect(0, 750, 1000, 500));
}

TEST(TextFormat, ConversionsWithoutArgumentsAreShownAsWritten)
{
    using charts::FormatText;
    EXPECT_EQ(FormatText("%d-%s-%.2f", {3L, std::string("x"), 1.5}), "3-x-1.50");
    // Once the arguments are used up, the conversions left over are copied as text, and %n is
    // never carried out; %% still becomes one percent sign.
    EXPECT_EQ(FormatText("%s %s %n %d%%", {std::string("a")}), "a %s %n %d%");
    EXPECT_EQ(FormatText("%ld %5d|%-3s|", {7L, 42L, std::string("ab")}), "7    42|ab |");
    // The argument's own type decides: a whole number given to %s is printed as a number instead
    // of being read as a string.
    EXPECT_EQ(FormatText("%s", {12L}), "12");
    EXPECT_EQ(FormatText("100%", {}), "100%");
}

// A long text (a deep path in a box) is printed whole; an absurd width from
// a damaged language file is cut rather than allocated.
TEST(TextFormat, LongTextsArePrintedWholeAndAbsurdWidthsCut)
{
    using charts::FormatText;
    // Over 3000 characters, longer than the 512 that bound a padded result below: the bound is for
    // widths, not for the text itself.
    const std::string path = "/" + std::string(3000, 'p') + "/Sample.PNT";
    EXPECT_EQ(FormatText("Cannot print \"%s\".", {path}), "Cannot print \"" + path + "\".");
    // A width smaller than the text neither pads nor cuts it.
    EXPECT_EQ(FormatText("%-4s|", {path}), path + "|");
    EXPECT_LE(FormatText("%100000s", {std::string("x")}).size(), 512u);
    EXPECT_LE(FormatText("%100000d", {5L}).size(), 512u);
    // Found by fuzzing: a precision of two thousand million laid out in memory.
    EXPECT_EQ(FormatText("%.2115672286f", {1.5}), "%.2115672286f");
    EXPECT_EQ(FormatText("%5000s|", {std::string("x")}), "%5000s|");
}

} // namespace
