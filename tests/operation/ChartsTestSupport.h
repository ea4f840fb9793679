/*
 * Lets tests run a real CChartsView without a chart library, driver or real clock. The view pushes
 * its output into fake surfaces and a fake host, which store it in public fields for the tests to
 * read; the tests feed input by setting host fields and by calling the mouse and scroll handlers
 * the view has registered. ChartsRig joins these parts: make() builds the view and has to come
 * before tick() or surface(). Axis files and host settings that the view reads while it is built
 * must be in place before make(). Time stands still until a test advances the host's clock.
 */
#pragma once
// A chart surface that remembers what it was given and a host whose clock,
// values, settings and answers the test sets.
#include "operation/ChartsHost.h"
#include "operation/ChartsView.h"
#include "platform/charts/ChartSurface.h"

#include <QApplication>
#include <QWidget>

#include <unistd.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Gives the process its one QApplication, which must exist before the first widget is made. The
// static pointer is set on the first call, and later calls return the same object.
inline QApplication *ChartsTestApp()
{
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics. The name is a writable array because argv takes char *.
    static int argc = 1;
    static char name[] = "test_operation";
    static char *argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is taken over.
    static QApplication *app = QApplication::instance()
                                   ? static_cast<QApplication *>(QApplication::instance())
                                   : new QApplication(argc, argv);
    return app;
}

// Keeps the last value given to each setter. Series index 0 is the encoder, 1 the error and 2 the
// PWM; the arrays hold three series and two Y axes, and the index is not checked.
class TestChartSurface final : public platform::charts::ChartSurface
{
public:
    // The parent owns the widget. With a null parent the test has to delete it itself.
    explicit TestChartSurface(QWidget *parent)
        : m_widget(new QWidget(parent))
    {
        m_widget->resize(400, 300);
    }

    QWidget *widget() override { return m_widget; }
    // Counts open suspensions, so 0 after an update proves that the calls were paired.
    void suspend() override { ++suspended; }
    void resume() override { --suspended; }
    void setTitle(const QString &t) override { title = t; }
    void setSeriesVisible(int s, bool v) override { visible[size_t(s)] = v; }
    void setSeriesPoints(int s, std::vector<QPointF> p) override { points[size_t(s)] = p; }
    void setXRange(double a, double b) override { x = {a, b}; }
    std::pair<double, double> xRange() const override { return x; }
    void setYAxis(int axis, double a, double b, const ValueLabels &l) override
    {
        y[size_t(axis)] = {a, b};
        labels[size_t(axis)] = l;
    }
    void setMarker(bool shown, double at) override
    {
        marker = shown;
        markerAt = at;
    }
    bool markerShown() const override { return marker; }
    // The plot is 100..500 px wide for X from the range's minimum to maximum.
    double xAt(QPoint pixel) const override
    {
        // The edges count as inside, matching plotRect(), whose two corners also belong to the
        // rectangle.
        if (pixel.x() < 100 || pixel.x() > 500 || pixel.y() < 10 || pixel.y() > 200)
            return platform::charts::kNoValue;
        // With the range 0..49, pixel 300 gives 200 * 49 / 400 = 24.5.
        return x.first + (pixel.x() - 100) * (x.second - x.first) / 400.0;
    }
    QRect plotRect() const override { return QRect(QPoint(100, 10), QPoint(500, 200)); }
    void setScrollBar(bool shown, int a, int b, int p) override
    {
        scrollShown = shown;
        scroll = {a, b};
        position = p;
    }
    int scrollPosition() const override { return position; }
    std::pair<int, int> scrollRange() const override { return scroll; }
    // Clamps to the scroll range: with 1..80, a request for 95 gives 80 and one for 0 gives 1.
    void setScrollPosition(int p) override
    {
        position = std::max(scroll.first, std::min(p, scroll.second));
    }
    void setBand(bool shown, int a, int b) override
    {
        band = shown;
        bandFrom = a;
        bandTo = b;
    }
    // Nothing is painted; the test checks only the rectangle that the view worked out.
    void render(QPainter &, const QRect &target) override { rendered.push_back(target); }
    void setMouseHandler(MouseHandler h) override { mouse = std::move(h); }
    void setScrollHandler(ScrollHandler h) override { scrolled = std::move(h); }

    // The pixel of value v inside the plot.
    QPoint pixelOf(double v) const
    {
        // The inverse of xAt, rounded to the nearest pixel: with 0..99, 41.6 gives pixel 268,
        // which reads back as 41.58. The range must not have zero width. Y = 100 lies inside the
        // plot.
        return QPoint(int(std::lround(100 + (v - x.first) * 400.0 / (x.second - x.first))), 100);
    }

    QWidget *m_widget;
    int suspended = 0;
    QString title;
    std::array<bool, 3> visible{};
    std::array<std::vector<QPointF>, 3> points;
    std::pair<double, double> x{0, 49};
    std::array<std::pair<double, double>, 2> y{};
    std::array<ValueLabels, 2> labels;
    bool marker = false;
    double markerAt = platform::charts::kNoValue;
    bool scrollShown = false;
    std::pair<int, int> scroll{1, 1};
    int position = 1;
    bool band = false;
    int bandFrom = 0, bandTo = 0;
    std::vector<QRect> rendered;
    MouseHandler mouse;
    ScrollHandler scrolled;
};

// Texts come back as "[section]key", except those the test sets.
class TestChartsHost : public ChartsHost
{
public:
    TestChartsHost()
    {
        // The process id and the counter give each host its own folder, even when test programs
        // run side by side.
        static int n = 0;
        folder = std::filesystem::temp_directory_path()
                 / ("charts-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        std::filesystem::create_directories(folder);
        // Files with no keys make the view use its default limits instead of reporting a missing
        // file.
        for (int axis = 1; axis <= 8; ++axis)
            writeAxisFile(axis, {});
    }
    ~TestChartsHost() override
    {
        std::error_code ec;
        // The overload with an error code does not throw, which matters in a destructor.
        std::filesystem::remove_all(folder, ec);
    }

    // Replaces the whole file, so keys from an earlier call are gone. Call it before the view is
    // built, since the view reads the limits then.
    void writeAxisFile(int axis, const std::map<std::string, std::string> &keys)
    {
        std::ofstream out(axisFile(axis), std::ios::binary | std::ios::trunc);
        out << "[GENERAL]\r\n";
        for (const auto &[k, v] : keys)
            out << k << "=" << v << "\r\n";
    }
    std::string axisFile(int axis) const
    {
        return (folder / ("AXIS" + std::to_string(axis) + ".INI")).string();
    }

    std::string text(const char *section, const char *key) const override
    {
        const auto it = texts.find(std::string(section) + "/" + key);
        if (it != texts.end())
            return it->second;
        return std::string("[") + section + "]" + key;
    }
    std::string applicationCaption() const override { return "Caption"; }
    int chartsDrawPeriod() const override { return period; }
    int historyFileLines() const override { return lines; }
    std::string recordingFolder() const override { return folder.string(); }
    std::string axisParameterFile(int axis) const override
    {
        // An empty name stands for an axis without a parameter file. Axis numbers start at 1 here,
        // while chart indexes start at 0.
        return axis <= configuredAxes ? axisFile(axis) : std::string();
    }
    bool isSimulationMode() const override { return simulation; }
    bool isOnLineMode() const override { return online; }
    bool isRobotHomed() const override { return homed; }
    void setPrinting(bool p) override { printing = p; }
    // The watch calls are logged in order, so a test can compare the whole sequence.
    void watchEncoders() override { calls.push_back("ShowEnco"); }
    void watchPositionErrors() override { calls.push_back("ShowPositErr"); }
    void watchTorque(int axis) override { calls.push_back("ShowTorque " + std::to_string(axis)); }
    void releasePositionErrorWatch() override { calls.push_back("ReleasePositionErrorWatch"); }
    void releaseTorqueWatch() override { calls.push_back("ReleaseTorqueWatch"); }
    void lockTorqueAxis(int lock, int axis) override
    {
        calls.push_back("LockTorqueAxis " + std::to_string(lock) + " " + std::to_string(axis));
    }
    charts::LiveValues liveValues() override { return values; }
    uint32_t tickCount() const override { return now; }
    // Never blocks: it records the text and returns the next queued answer, or Yes or OK when the
    // queue is empty.
    int messageBox(QWidget *, const std::string &t, ChartsIcon, int buttons) override
    {
        boxes.push_back(t);
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons == kChartsYesNo ? kChartsAnswerYes : kChartsAnswerOk;
    }
    void beep() override { ++beeps; }
    std::string chooseFile(QWidget *, const std::string &, const std::string &,
                           const std::string &) override
    {
        return chosenFile;
    }

    std::filesystem::path folder;
    std::map<std::string, std::string> texts;
    int period = 200;
    int lines = 6000;
    int configuredAxes = 8;
    bool simulation = true;
    bool online = false;
    bool homed = true;
    bool printing = false;
    std::vector<std::string> calls;
    charts::LiveValues values;
    uint32_t now = 5000;
    std::vector<std::string> boxes;
    std::deque<int> answers;
    int beeps = 0;
    std::string chosenFile;
};

// A view over fake surfaces.
struct ChartsRig
{
    ChartsRig() { ChartsTestApp(); }

    CChartsView &make()
    {
        // A second make() builds the new view before the old one is destroyed; references to the
        // old view are then invalid.
        view = std::make_unique<CChartsView>(host, history, [this](QWidget *parent) {
            auto *s = new TestChartSurface(parent);
            surfaces.push_back(s);
            return s;
        });
        view->setCaption = [this](const QString &c) { caption = c; };
        view->showNotice = [this](const std::string &m, const std::string &) {
            notices.push_back(m);
        };
        view->resize(800, 600);
        return *view;
    }
    TestChartSurface &surface(int i) { return *surfaces.at(size_t(i)); }
    // One timer tick at now + ms.
    void tick(uint32_t ms = 200)
    {
        // The clock moves first because the tick takes its time from the host.
        host.now += ms;
        view->OnTimerTick();
    }

    // Members are destroyed in reverse order, so the view goes before the host and settings it
    // uses. Keep view declared after them.
    TestChartsHost host;
    ChartsHistorySettings history;
    std::vector<TestChartSurface *> surfaces;
    std::unique_ptr<CChartsView> view;
    QString caption;
    std::vector<std::string> notices;
};
