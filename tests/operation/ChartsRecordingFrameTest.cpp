// The charts window of the main frame and its history files on disk: a
// recording is on disk under its own name while it runs (a program that ends
// before Stop keeps it), a file cut short loads up to its last whole line,
// a file that cannot be loaded leaves the charts reset, and printing names
// the charts document, not the caption of the moment, and says when the
// file it prints to cannot be written. A notice that a recording's file
// cannot be written goes when the next recording starts.
#include "../mainframe/FrameTestSupport.h"
#include "../mainframe/RealDriverPacing.h"
#include "../common/EventLoopWait.h"
#include "../common/ShownBoxes.h"
#include "../common/SmallDisk.h"
#include "ChartAxisLabels.h"

#include "operation/ChartsDialogs.h"
#include "operation/ChartsFrame.h"
#include "operation/ChartsHistory.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/CommandLine.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "shell/SingleInstance.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

using platform::charts::ChartSurface;

std::string Slurp(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

long Lines(const std::string &text) { return std::count(text.begin(), text.end(), '\n'); }

class ChartsRecordingFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(real_driver::StartedInSimulation(*frame)) << "the driver did not start";
        boxes.boxes.clear();
        // The charts belong to the maker's controller.
        g_iniService->Settings().usingHalvornexRobotController = 1;
        ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
        charts = frame->findChild<CChartsFrame *>();
        ASSERT_NE(charts, nullptr);
        folder = std::filesystem::path(home.path()) / "histories";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        if (charts)
            charts->OnStopChart();
    }

    // The charts that are shown on screen.
    int ShownCharts() const
    {
        int shown = 0;
        for (int axis = 0; axis < 8; ++axis)
            if (ChartSurface *s = charts->GetChartsView()->surface(axis))
                shown += s->widget()->isVisible();
        return shown;
    }

    std::string SampleLine(double time, int encoder)
    {
        charts::TickValues values;
        values.encoders.fill(encoder);
        return charts::HistorySampleLine(time, values);
    }

    HermeticHome home;
    BoxRecorder boxes;
    // Made before the application, as the program does.
    OperationServices operations;
    CKestraneApp app;
    CMainFrame *frame = nullptr;
    CChartsFrame *charts = nullptr;
    std::filesystem::path folder;
};

// Started from the tool bar, the recording reaches its file as it goes: an
// earlier recording of the same name is gone at the start, and every tick
// so far is on disk before Stop.
TEST_F(ChartsRecordingFrameTest, ARecordingIsOnDiskUnderItsNameBeforeStop)
{
    const std::filesystem::path file = folder / "run2.his";
    std::ofstream(file, std::ios::binary) << "ShowAxis,1,1,1,1,1,1,0,0\r\nearlier recording\r\n";
    charts->history().fileName = file.string();
    charts->history().recordHistory = 1;
    constexpr int kStart = 32936;
    charts->action(kStart)->trigger();
    ASSERT_EQ(charts->GetChartsView()->running(), 1) << ::testing::PrintToString(boxes.texts());

    // The charts' own timer ticks.
    ASSERT_TRUE(test_support::PumpUntil([&] { return Lines(Slurp(file)) >= 2 + 5; }, 30000))
        << "on disk while recording: " << Slurp(file);
    const std::string text = Slurp(file);
    EXPECT_EQ(text.find("earlier recording"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "whole lines only";
    charts::HistoryData data;
    ASSERT_EQ(charts::ParseHistory(text, data).result, charts::HistoryReadResult::Ok);
    EXPECT_GE(data.samples[0].size(), 5u);
    EXPECT_EQ(charts->GetChartsView()->running(), 1) << "still recording";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A recording named without a folder goes to the open project's folder, and
// the History command's dialog opens there, where the user finds it.
TEST_F(ChartsRecordingFrameTest, HistoryOpensWhereARecordingWithATypedNameWent)
{
    namespace fs = std::filesystem;
    const fs::path project = fs::path(home.path()) / "work" / "Sample";
    fs::create_directories(project.parent_path());
    fs::copy(app.Folders().project + "Sample", project, fs::copy_options::recursive);
    // Opened as a second start "kestrane /L:<project>" opens it, which makes
    // its folder the current one; the next test starts where this one did.
    const QString started = QDir::currentPath();
    const std::unique_ptr<void, std::function<void(void *)>> back(
        this, [started](void *) { QDir::setCurrent(started); });
    CMyCommandLineInfo second;
    ParseCommandLine(second, {"/L:" + (project / "Sample.WS").string()});
    for (const instance::Frame &f : instance::ForwardingFrames(second))
        frame->OnChannelFrame(f.code, f.data);
    ASSERT_TRUE(test_support::PumpUntil([&] { return app.IsProjectOpen(); }, 30000))
        << ::testing::PrintToString(boxes.texts());
    boxes.boxes.clear();
    charts->history().fileName = "typed.his";
    charts->history().recordHistory = 1;
    constexpr int kStart = 32936, kStop = 32937, kHistory = 32988;
    charts->action(kStart)->trigger();
    ASSERT_EQ(charts->GetChartsView()->running(), 1) << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(test_support::PumpUntil([&] { return Lines(Slurp(project / "typed.his")) >= 3; },
                                        30000))
        << "the recording is not in the project's folder but in "
        << QDir::currentPath().toStdString()
        << " (" << Slurp(QDir::current().filePath("typed.his").toStdString()).size() << " bytes)";
    charts->action(kStop)->trigger();
    ASSERT_EQ(charts->GetChartsView()->running(), 0);

    QString shown;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            poll.stop();
            shown = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    poll.start();
    charts->action(kHistory)->trigger();
    poll.stop();
    EXPECT_EQ(fs::canonical(shown.toStdString()), fs::canonical(project));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A recording cut short (the program ended in the middle of a line) loads up
// to its last whole line; a damaged line elsewhere still refuses the file.
TEST_F(ChartsRecordingFrameTest, AHistoryCutShortLoadsUpToItsLastWholeLine)
{
    const std::string whole = charts::HistoryHeader({1, 1, 1, 1, 1, 1, 0, 0})
                              + SampleLine(0.2, 10) + SampleLine(0.4, 20)
                              + SampleLine(1.6, 30);
    const std::string cut = whole + SampleLine(1.8, 40).substr(0, 30);
    std::ofstream(folder / "cut.his", std::ios::binary) << cut;
    ASSERT_EQ(charts->GetChartsView()->ShowHistory((folder / "cut.his").string()), 1)
        << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    const std::vector<CChartInfo> &samples = charts->GetChartsView()->chart(0).samples;
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples.back().encoder, 30);
    EXPECT_EQ(ShownCharts(), 6);

    // The same cut in the middle of the file is damage, not an end.
    std::ofstream(folder / "damaged.his", std::ios::binary)
        << charts::HistoryHeader({1, 1, 1, 1, 1, 1, 0, 0}) + SampleLine(1.8, 40).substr(0, 30)
               + "\r\n" + SampleLine(2.0, 50);
    EXPECT_EQ(charts->GetChartsView()->ShowHistory((folder / "damaged.his").string()), 0);
    EXPECT_EQ(boxes.texts().size(), 1u);
}

// A file that cannot be loaded after one that could: the charts are reset,
// not left showing the earlier file as if it were this one. Two recordings
// joined in one file are damage: the second would be drawn over the first.
TEST_F(ChartsRecordingFrameTest, AHistoryThatFailsToLoadLeavesTheChartsReset)
{
    const std::string good = charts::HistoryHeader({1, 0, 0, 0, 0, 0, 0, 0})
                             + SampleLine(0.2, 10) + SampleLine(3.2, 20);
    std::ofstream(folder / "good.his", std::ios::binary) << good;
    std::ofstream(folder / "other.txt", std::ios::binary) << "Hello\r\n";
    // Two recordings in one file: the second one's times start again.
    std::ofstream(folder / "joined.his", std::ios::binary) << good + good;
    struct Case
    {
        const char *name;
        std::filesystem::path path;
        size_t boxes;
    };
    const Case cases[] = {{"missing", folder / "missing.his", 1},
                          {"not a history", folder / "other.txt", 1},
                          {"two recordings joined", folder / "joined.his", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        ASSERT_EQ(charts->GetChartsView()->ShowHistory((folder / "good.his").string()), 1);
        ASSERT_EQ(ShownCharts(), 1);
        EXPECT_EQ(charts->GetChartsView()->ShowHistory(c.path.string()), 0);
        EXPECT_EQ(ShownCharts(), 0);
        EXPECT_TRUE(charts->GetChartsView()->chart(0).samples.empty());
        EXPECT_EQ(boxes.texts().size(), c.boxes);
    }
}

// A history without samples (or of less than a second) labels its time
// axis with distinct times.
TEST_F(ChartsRecordingFrameTest, AShortHistoryLabelsItsTimeAxisWithDistinctTimes)
{
    const std::string texts[] = {charts::HistoryHeader({1, 0, 0, 0, 0, 0, 0, 0}),
                                 charts::HistoryHeader({1, 0, 0, 0, 0, 0, 0, 0})
                                     + SampleLine(0.4, 10) + SampleLine(1.5, 20)};
    for (const std::string &text : texts) {
        std::ofstream(folder / "short.his", std::ios::binary) << text;
        ASSERT_EQ(charts->GetChartsView()->ShowHistory((folder / "short.his").string()), 1);
        ChartSurface *surface = charts->GetChartsView()->surface(0);
        ASSERT_NE(surface, nullptr);
        QCoreApplication::processEvents();
        std::set<QString> labels;
        for (const DrawnTimeLabel &label : DrawnTimeLabels(surface->widget()))
            labels.insert(label.text);
        EXPECT_GE(labels.size(), 2u);
        EXPECT_EQ(labels.size(), DrawnTimeLabels(surface->widget()).size());
    }
}

// The print goes out under the charts document's name while the caption
// shows the hover text of a chart.
TEST_F(ChartsRecordingFrameTest, PrintingNamesTheChartsDocument)
{
    const std::string good = charts::HistoryHeader({1, 0, 0, 0, 0, 0, 0, 0})
                             + SampleLine(0.2, 10) + SampleLine(3.2, 20);
    std::ofstream(folder / "good.his", std::ios::binary) << good;
    ASSERT_EQ(charts->GetChartsView()->ShowHistory((folder / "good.his").string()), 1);
    charts->GetChartsView()->setCaption(QStringLiteral("HoverCaption 1.2 s"));
    ASSERT_EQ(charts->windowTitle(), QStringLiteral("HoverCaption 1.2 s"));
    const std::filesystem::path pdf = folder / "charts.pdf";
    QTimer::singleShot(0, charts, [&] {
        auto *choice = charts->findChild<CDlgChartToPrint *>();
        ASSERT_NE(choice, nullptr);
        choice->accept();
    });
    charts->OnPrintCharts(QString::fromStdString(pdf.string()));
    const std::string bytes = Slurp(pdf);
    ASSERT_FALSE(bytes.empty()) << "nothing printed";
    // The document's title in the file's information, as UTF-16.
    const auto utf16 = [](const std::string &ascii) {
        std::string out;
        for (char ch : ascii)
            out += std::string{'\0', ch};
        return out;
    };
    const std::string title = g_iniService->GetText("ApplicationStrings", "Charts");
    EXPECT_NE(bytes.find("/Title"), std::string::npos);
    EXPECT_EQ(bytes.find(utf16("HoverCaption")), std::string::npos);
    EXPECT_EQ(bytes.find("HoverCaption"), std::string::npos);
    EXPECT_TRUE(bytes.find(utf16(title)) != std::string::npos
                || bytes.find("(" + title + ")") != std::string::npos);
}

// A chart printed to a file that cannot be written (a folder that does not
// exist, a full disk) says so once, naming the file; it was said nowhere.
TEST_F(ChartsRecordingFrameTest, APrintThatCannotBeWrittenSaysSo)
{
    const std::string good = charts::HistoryHeader({1, 0, 0, 0, 0, 0, 0, 0})
                             + SampleLine(0.2, 10) + SampleLine(3.2, 20);
    std::ofstream(folder / "good.his", std::ios::binary) << good;
    ASSERT_EQ(charts->GetChartsView()->ShowHistory((folder / "good.his").string()), 1);
    const std::string missing = (folder / "gone" / "charts.pdf").string();
    struct Case
    {
        const char *name;
        std::string path;
        size_t boxes;
    };
    const Case cases[] = {{"a folder that does not exist", missing, 1},
                          {"a full disk", "/dev/full", 1},
                          {"a file that can be written", (folder / "ok.pdf").string(), 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTimer::singleShot(0, charts, [&] {
            auto *choice = charts->findChild<CDlgChartToPrint *>();
            ASSERT_NE(choice, nullptr);
            choice->accept();
        });
        boxes.boxes.clear();
        charts->OnPrintCharts(QString::fromStdString(c.path));
        const std::vector<std::string> said = boxes.texts();
        ASSERT_EQ(said.size(), c.boxes) << ::testing::PrintToString(said);
        if (c.boxes) {
            EXPECT_NE(said[0].find(c.path), std::string::npos) << said[0];
        }
    }
}

// A folder whose name holds a letter Windows-1252 lacks and a line break:
// the history-load box and the chart print box, as they are on screen, spell
// it as the file system has it (the letter itself, the break made visible),
// not as '?', U+03A9 or a broken line.
TEST_F(ChartsRecordingFrameTest, ABoxNamesAPathAsTheFileSystemSpellsIt)
{
    const std::filesystem::path odd = folder / "Zelle_\xCE\xA9\nzwei"; // "Zelle_Ω" + LF
    std::filesystem::create_directories(odd);
    const QString shown = QString::fromStdString(folder.string() + "/Zelle_\xCE\xA9\\nzwei/");
    std::ofstream(odd / "damaged.his", std::ios::binary) << "Hello\r\n";
    ShownBoxes screen;
    EXPECT_EQ(charts->GetChartsView()->ShowHistory((odd / "damaged.his").string()), 0);
    std::vector<QString> said = screen.texts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].contains(shown + QStringLiteral("damaged.his"))) << said[0].toStdString();

    const std::string good =
        charts::HistoryHeader({1, 0, 0, 0, 0, 0, 0, 0}) + SampleLine(0.2, 10) + SampleLine(3.2, 20);
    std::ofstream(folder / "good.his", std::ios::binary) << good;
    ASSERT_EQ(charts->GetChartsView()->ShowHistory((folder / "good.his").string()), 1);
    QTimer::singleShot(0, charts, [&] {
        auto *choice = charts->findChild<CDlgChartToPrint *>();
        ASSERT_NE(choice, nullptr);
        choice->accept();
    });
    screen.shown.clear();
    charts->OnPrintCharts(QString::fromStdString((odd / "gone" / "charts.pdf").string()));
    said = screen.texts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].contains(shown + QStringLiteral("gone/charts.pdf")))
        << said[0].toStdString();
}

// A range the charts cannot hold (-2147483648: its minimum would be the
// range negated; any negative range: the chart would run upside down with no
// top value) is refused by the options' OK with a word naming the axis, and
// nothing is applied; 0 is taken as 1, the largest range as itself.
TEST_F(ChartsRecordingFrameTest, ARangeTheChartsCannotHoldIsRefusedWithAWord)
{
    CChartsView &view = *charts->GetChartsView();
    const int32_t before = view.chart(2).yMax;
    struct Case
    {
        const char *typed;
        int32_t taken; // 0: refused
    } cases[] = {{"-2147483648", 0}, {"2147483648", 0}, {"-2147483647", 0},        {"-5", 0},
                 {"-1", 0},          {"0", 1},          {"2147483647", 2147483647}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.boxes.clear();
        CDlgChartsProp options(charts->host(), view, charts->history(), charts);
        options.grid()->item(2 + 2, 4)->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(options.Apply(), c.taken != 0);
        if (c.taken != 0) {
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
            EXPECT_EQ(view.chart(2).yMax, c.taken);
            EXPECT_EQ(view.chart(2).yMin, -c.taken);
        } else {
            ASSERT_EQ(boxes.texts().size(), 1u);
            EXPECT_NE(boxes.texts()[0].find("axis 3"), std::string::npos) << boxes.texts()[0];
            EXPECT_EQ(view.chart(2).yMax, before);
        }
        view.StopCharts();
    }
}

// The axis parameters give the charts' default ranges: a negative one (the
// error or PWM range) is refused with a word naming the file, the key and
// the axis, and the chart keeps the range of a file without the key.
TEST_F(ChartsRecordingFrameTest, ANegativeRangeInTheAxisParametersIsRefusedWithAWord)
{
    CChartsView &view = *charts->GetChartsView();
    const std::string file = charts->host().axisParameterFile(3);
    ASSERT_FALSE(file.empty());
    for (const auto &[key, value, absent] :
         {std::tuple<const char *, const char *, int32_t>{"ImpactDetect", "-5", 150},
          {"PWMLimitPlus", "-2147483647", 3400},
          {"ImpactDetect", "4294967295", 150}}) {
        SCOPED_TRACE(std::string(key) + "=" + value);
        const std::string original = ini::ReadString(file, "GENERAL", key);
        ASSERT_TRUE(ini::WriteString("GENERAL", key, value, file));
        boxes.boxes.clear();
        view.ReadAxisLimits(2);
        ASSERT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
        EXPECT_EQ(boxes.texts()[0], "The parameter file " + file + " gives [GENERAL] " + key + "="
                                        + value
                                        + ": the range of a chart of axis 3 cannot be "
                                          "negative; the chart shows "
                                        + std::to_string(absent) + ".");
        const auto &c = view.chart(2);
        EXPECT_EQ(std::string(key) == "ImpactDetect" ? c.errorMax : c.pwmMax, absent);
        EXPECT_GT(c.errorMax, 0);
        EXPECT_GT(c.pwmMax, 0);
        ASSERT_TRUE(ini::WriteString("GENERAL", key, original.c_str(), file));
    }
}

// A chart printed onto a full disk over an earlier print: the earlier file
// stays whole, and one box says why.
TEST_F(ChartsRecordingFrameTest, APrintTheDiskRefusesIsSaidAndTheEarlierOneStaysWhole)
{
    SmallDisk disk;
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();
    const std::string good = charts::HistoryHeader({1, 0, 0, 0, 0, 0, 0, 0})
                             + SampleLine(0.2, 10) + SampleLine(3.2, 20);
    std::ofstream(folder / "good.his", std::ios::binary) << good;
    ASSERT_EQ(charts->GetChartsView()->ShowHistory((folder / "good.his").string()), 1);
    PrintChecks checks;
    checks.failure = "The chart cannot be printed to ";
    checks.picture = false;
    ExpectPrintsUnderFaults(
        disk,
        [&](const std::filesystem::path &file) {
            QTimer::singleShot(0, charts, [&] {
                auto *choice = charts->findChild<CDlgChartToPrint *>();
                ASSERT_NE(choice, nullptr);
                choice->accept();
            });
            boxes.boxes.clear();
            charts->OnPrintCharts(QString::fromStdString(file.string()));
            return boxes.texts();
        },
        checks);
}

// A recording onto a full disk leaves its notice open; the next recording,
// onto a file that can be written, closes it: left open, it read as a
// failure of the new recording. The file-full notice stays until its OK.
TEST_F(ChartsRecordingFrameTest, ARecordingsNoticeGoesWhenTheNextRecordingStarts)
{
    SmallDisk disk;
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();
    ASSERT_TRUE(disk.LeaveFree(1));
    constexpr int kStart = 32936, kStop = 32937;
    const auto record = [&](const std::filesystem::path &file,
                            const std::function<bool()> &until) {
        charts->history().fileName = file.string();
        charts->history().recordHistory = 1;
        charts->action(kStart)->trigger();
        EXPECT_EQ(charts->GetChartsView()->running(), 1);
        const bool reached = test_support::PumpUntil(until, 60000);
        charts->action(kStop)->trigger();
        return reached;
    };
    const auto noticeShown = [&] {
        return charts->noticeBox() && charts->noticeBox()->isVisible();
    };
    const auto noticeText = [&] {
        auto *box = qobject_cast<CDlgMyMsgBox *>(charts->noticeBox());
        return box ? box->message().toStdString() : std::string();
    };

    ASSERT_TRUE(record(disk.Path() / "full.his", noticeShown)) << "no notice of the full disk";
    ASSERT_NE(noticeText().find((disk.Path() / "full.his").string()), std::string::npos)
        << noticeText();
    const std::filesystem::path good = folder / "good.his";
    ASSERT_TRUE(record(good, [&] { return Lines(Slurp(good)) >= 2 + 3; }));
    EXPECT_FALSE(noticeShown()) << "still open: " << noticeText();

    // The file-full notice is the one box that stays until it is answered.
    g_iniService->Settings().historyFileLines = 2;
    ASSERT_TRUE(record(folder / "short.his", noticeShown)) << "no file-full notice";
    const std::string full = noticeText();
    g_iniService->Settings().historyFileLines = 6000;
    ASSERT_TRUE(record(good, [&] { return Lines(Slurp(good)) >= 2 + 3; }));
    EXPECT_TRUE(noticeShown());
    EXPECT_EQ(noticeText(), full);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A recording named after a device writes to the device, as a shell's
// redirection would, and says so when the device takes nothing (a full
// one); the device stays a device. It was replaced by a plain file.
TEST_F(ChartsRecordingFrameTest, ARecordingOntoADeviceWritesThroughIt)
{
    // Devices of the test's own, not the system's: before the mend the
    // recording put a plain file in their place.
    const std::filesystem::path full = folder / "full", null = folder / "null";
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0
        || ::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    constexpr int kStart = 32936, kStop = 32937;
    charts->history().recordHistory = 1;
    struct Case
    {
        std::filesystem::path device;
        size_t boxes;
    };
    for (const Case &c : {Case{full, 1}, Case{null, 0}}) {
        SCOPED_TRACE(c.device.string());
        boxes.boxes.clear();
        charts->history().fileName = c.device.string();
        charts->action(kStart)->trigger();
        ASSERT_EQ(charts->GetChartsView()->running(), 1);
        // A few of the charts' own ticks, each writing its line.
        const size_t ticks = charts->GetChartsView()->chart(0).samples.size() + 4;
        ASSERT_TRUE(test_support::PumpUntil(
            [&] { return charts->GetChartsView()->chart(0).samples.size() >= ticks; }, 60000));
        charts->action(kStop)->trigger();
        EXPECT_TRUE(std::filesystem::is_character_file(c.device)) << "replaced by a plain file";
        const std::vector<std::string> said = boxes.texts();
        ASSERT_EQ(said.size(), c.boxes) << ::testing::PrintToString(said);
        if (c.boxes) {
            EXPECT_NE(said[0].find(c.device.string() + ": No space left on device"),
                      std::string::npos)
                << said[0];
        }
        EXPECT_FALSE(charts->noticeBox() && charts->noticeBox()->isVisible());
    }
}

// A history file name that is a named pipe or a folder, typed in the
// Options: no offer to overwrite it, and one box names it and says what it is.
TEST_F(ChartsRecordingFrameTest, AHistoryNameThatIsNoFileIsSaidOnce)
{
    constexpr int kOptions = 32938;
    struct Case
    {
        const char *what;
        std::function<bool(const std::filesystem::path &)> make;
    } cases[] = {
        {"a named pipe", [](const auto &at) { return ::mkfifo(at.c_str(), 0600) == 0; }},
        {"a folder", [](const auto &at) { return std::filesystem::create_directory(at); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path at = folder / "taken.his";
        std::filesystem::remove_all(at);
        ASSERT_TRUE(c.make(at));
        boxes.boxes.clear();
        QTimer::singleShot(0, charts, [&] {
            auto *dialog = charts->findChild<CDlgChartsProp *>();
            ASSERT_NE(dialog, nullptr);
            dialog->recordHistory()->setChecked(true);
            dialog->fileName()->setText(QString::fromStdString(at.string()));
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            if (dialog->isVisible())
                dialog->reject();
        });
        charts->action(kOptions)->trigger();
        EXPECT_EQ(boxes.texts(),
                  std::vector<std::string>{"The history file cannot be opened:\n" + at.string()
                                           + ": it is not a file but " + c.what + "."});
        charts->OnStopChart();
    }
}

} // namespace

