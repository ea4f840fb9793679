/*
 * Shows up to eight axis charts with encoder, position error and PWM series, either live from the
 * driver or from a history file, and lets the user zoom, scroll and print them. SetupCharts
 * empties and lays out the charts; StartCharts then starts the watches, the file and the timer,
 * whose ticks feed OnTimerTick. Each tick adds a scaled point to the sliding live display and an
 * unscaled sample to the whole recording. StopCharts and ShowHistory meet in FinishRecording,
 * which redraws from the samples and makes the whole recording zoom level 0. m_running steers all
 * this: -1 after a reset, 1 while recording, 0 when a recording can be examined with the mouse.
 */
#include "operation/ChartsView.h"

#include "operation/TextFormat.h"
#include "platform/core/Cp1252.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

using platform::charts::ChartMouse;
using platform::charts::ChartMouseEvent;
using platform::charts::ChartSurface;
using platform::charts::kNoValue;
using platform::charts::ScrollRequest;

namespace {

constexpr const char *kSection = "ChartsPropDialog";
// The deepest index into a chart's zoom stack; level 0 holds the whole recording.
constexpr int kMaxZoomLevel = kZoomLevels - 1;

QString Q(const std::string &text) { return platform::FromMessageText(text); }

// Brings a 64-bit result back to 32 bits by clamping instead of wrapping: 2147483648, the absolute
// value of the smallest int32_t, becomes 2147483647.
int32_t Saturate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

} // namespace

// Converts an error or PWM value to encoder units, so that all series share one vertical scale and
// a value equal to its range lands on yMax. With yMax 25000 and range 150, an error of 75 is drawn
// at 12500.
int32_t ScaleToChart(int32_t value, int32_t yMax, int32_t range)
{
    // An axis without ranges (no parameter file) has nothing to scale to.
    if (range == 0)
        return 0;
    // The product needs 64 bits: 100000 * 25000 is already beyond int32_t. The division truncates
    // towards zero.
    return Saturate(int64_t(value) * yMax / range);
}

// Limits a PWM value to the axis's range: with limits 0 and 3400, 5000 gives 3400 and -200 gives
// 0.
int32_t ClampPwm(int32_t pwm, int32_t pwmMin, int32_t pwmMax)
{
    // The limits come from the parameter file and are not compared with each other. Plain
    // comparisons stay defined even if the minimum lies above the maximum, where std::clamp would
    // not.
    if (pwm > pwmMax)
        return pwmMax;
    if (pwm < pwmMin)
        return pwmMin;
    return pwm;
}

CChartsView::CChartsView(ChartsHost &host, ChartsHistorySettings &history, SurfaceFactory factory,
                         QWidget *parent)
    : QWidget(parent)
    , m_host(host)
    , m_history(history)
    , m_factory(std::move(factory))
{
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimerTick(); });
    // Creation ends at the first failure, so the user gets one box instead of up to eight. The
    // axes after it have no surface, which is why the other methods test m_surfaces[i].
    for (int i = 0; i < kChartAxes; ++i)
        if (!CreateChart(i))
            break;
    SetupCharts(1);
}

CChartsView::~CChartsView()
{
    // The timer stops before the writer closes and the surfaces go, since a tick uses both.
    m_timer->stop();
    m_writer.close();
    // The view owns its surfaces; a surface that is a widget leaves its
    // parent as it goes.
    for (ChartSurface *&surface : m_surfaces) {
        delete surface;
        surface = nullptr;
    }
}

std::string CChartsView::Text(const char *key) const { return m_host.text(kSection, key); }
std::string CChartsView::Message(const char *key) const
{
    return m_host.text("ApplicationStrings", key);
}

// Makes the surface of axis index i, connects its mouse and scroll events and leaves it hidden;
// ShowChosenCharts decides later what is seen. Returns false, after a box, when there is no
// factory or it gives no surface.
bool CChartsView::CreateChart(int i)
{
    ChartCtrl &c = m_charts[i];
    // Axes 1 to 6 start with their encoder series switched on; axes 7 and 8 keep the defaults of
    // ChartCtrl.
    if (i < 6)
        c.showEncoder = 1;
    ChartSurface *surface = m_factory ? m_factory(this) : nullptr;
    if (!surface) {
        m_host.messageBox(this, "Fail to create chart", ChartsIcon::Error, kChartsOk);
        return false;
    }
    m_surfaces[i] = surface;
    surface->setMouseHandler([this, i](const ChartMouseEvent &e) { OnChartMouse(i, e); });
    // The handler passes the surface itself and OnChartHScroll looks up its axis. The captured
    // pointer stays valid because surfaces are deleted only in the view's destructor.
    surface->setScrollHandler(
        [this, surface](ScrollRequest request) { OnChartHScroll(surface, request); });
    ReadAxisLimits(i);
    surface->suspend();
    surface->setTitle(Q(Text("NumAxis") + std::to_string(i + 1)));
    for (int s = 0; s < 3; ++s)
        surface->setSeriesPoints(s, {QPointF(0, 0)});
    surface->setXRange(0, kLiveSpan - 1);
    surface->setMarker(false, kNoValue);
    surface->resume();
    surface->widget()->hide();
    return true;
}

// Reads the vertical ranges of axis index i from its parameter file. The host counts axes from 1,
// hence i + 1 in the call and in the messages.
void CChartsView::ReadAxisLimits(int i)
{
    ChartCtrl &c = m_charts[i];
    // An axis without a file keeps these zeros. With yMax 0, ScaleToChart gives 0 for error and
    // PWM alike, so nothing is divided by zero.
    c.yMax = c.yMin = c.errorMax = c.errorMin = 0;
    const std::string file = m_host.axisParameterFile(i + 1);
    if (file.empty()) {
        char text[64];
        std::snprintf(text, sizeof text, "Error parameter file name! Axis: %d", i + 1);
        m_host.messageBox(this, text, ChartsIcon::None, kChartsOk);
        return;
    }
    const int32_t l2 = ini::ReadInt("GENERAL", "EncLimit_2", 25000, file);
    const int32_t l1 = ini::ReadInt("GENERAL", "EncLimit_1", -25000, file);
    // The encoder scale is symmetric about zero and takes the larger of the two limits by size:
    // -18000 and 25000 give -25000 to 25000. The absolute values are taken in 64 bits because that
    // of the smallest int32_t does not fit in 32.
    const int64_t a2 = std::llabs(int64_t(l2));
    const int64_t a1 = std::llabs(int64_t(l1));
    c.yMax = Saturate(a2 > a1 ? a2 : a1);
    // This cannot overflow: yMax lies between 0 and the largest int32_t.
    c.yMin = -c.yMax;
    // 0 would divide the error and PWM scales by zero; the options dialog
    // stores 1 for it, and so does this. A negative range would turn its
    // chart upside down with no top value: it is refused with a word, as the
    // options dialog refuses it, and the chart takes the range of a file
    // without the key.
    const auto range = [&](const char *key, int32_t absent) {
        const int32_t value = ini::ReadInt("GENERAL", key, absent, file);
        if (value >= 0)
            return value == 0 ? 1 : value;
        // The box quotes the value as the file spells it, cut to 40 characters so that a long
        // entry cannot swell the message.
        m_host.messageBox(this,
                          "The parameter file " + paths::ForMessage(file) + " gives [GENERAL] "
                              + key + "=" + ini::ReadString(file, "GENERAL", key).substr(0, 40)
                              + ": the range of a chart of axis " + std::to_string(i + 1)
                              + " cannot be negative; the chart shows " + std::to_string(absent)
                              + ".",
                          ChartsIcon::Error, kChartsOk);
        return absent;
    };
    c.errorMax = range("ImpactDetect", 150);
    c.errorMin = Saturate(-int64_t(c.errorMax));
    c.pwmMax = range("PWMLimitPlus", 3400);
    // The lower limit serves only to clamp and is never a divisor, so zero and negative values are
    // taken as they stand.
    c.pwmMin = ini::ReadInt("GENERAL", "PWMLimitMinus", 0, file);
}

// Empties one chart and returns it to the live time range, hidden, without zoom or scroll bar. The
// choice of series is kept. With reset 1 the parameter file is read again; otherwise the ranges
// stay as last read.
void CChartsView::ResetChart(int i, int reset)
{
    ChartSurface *surface = m_surfaces[i];
    if (!surface)
        return;
    ChartCtrl &c = m_charts[i];
    surface->widget()->hide();
    m_visible[i] = false;
    surface->setScrollBar(false, 1, 1, 1);
    surface->setBand(false, 0, 0);
    c.doubleClick = 0;
    c.zoomLevel = 0;
    c.capacity = kLiveCapacity;
    c.dropCount = kLiveDrop;
    c.displayedPoints = 0;
    c.liveSpan = kLiveSpan;
    c.recordedSeconds = 0;
    // samples holds the whole recording in unscaled values, live only the scaled points now on
    // display; a new recording must start with both empty.
    c.samples.clear();
    c.live.clear();
    c.drag = c.inverted = {};
    if (reset == 1)
        ReadAxisLimits(i);
    surface->suspend();
    for (int s = 0; s < 3; ++s) {
        surface->setSeriesPoints(s, {QPointF(0, 0)});
        surface->setSeriesVisible(s, s == 0 ? c.showEncoder : s == 1 ? c.showError : c.showPWM);
    }
    surface->setXRange(0, kLiveSpan - 1);
    surface->setYAxis(0, c.yMin, c.yMax,
                      {{0, Q(Text("Encoders"))},
                       {c.yMin, QString::number(c.yMin)},
                       {c.yMax, QString::number(c.yMax)}});
    surface->setYAxis(1, c.errorMin, c.errorMax,
                      {{0, Q(Text("Error"))},
                       {c.errorMin, QString::number(c.errorMin)},
                       {c.errorMax, QString::number(c.errorMax)}});
    surface->setMarker(false, kNoValue);
    surface->resume();
}

void CChartsView::ResetAllCharts(int reset)
{
    if (setCaption)
        setCaption(QStringLiteral("Charts"));
    // -1 means there is no recording to examine: OnChartMouse and OnTimerTick both do nothing in
    // this state.
    m_running = -1;
    m_busy = 0;
    // While this is false, recordedDuration and FinishRecording count the recording as 0 seconds
    // long.
    m_started = false;
    m_startTick = 0;
    m_stopTick = 0;
    for (int i = 0; i < kChartAxes; ++i)
        ResetChart(i, reset);
}

// Shows the charts that have a surface and at least one reason to be shown according to their
// flags. m_visible must be up to date before LayoutCharts, which places charts by it.
void CChartsView::ShowChosenCharts()
{
    bool any = false;
    for (int i = 0; i < kChartAxes; ++i) {
        m_visible[i] = m_surfaces[i] && m_charts[i].shown();
        any = any || m_visible[i];
    }
    // Besides telling paintEvent to fill the empty window, this flag tells SetupCharts and
    // ShowHistory that no chart is on show.
    m_eraseBackground = any ? 0 : 1;
    for (int i = 0; i < kChartAxes; ++i)
        if (m_surfaces[i])
            m_surfaces[i]->widget()->setVisible(m_visible[i]);
    update();
}

// Ends a running recording and prepares empty charts. Returns 1 only when a chart is chosen and
// the driver can deliver values: in simulation, or on line with the robot homed. With no chart
// chosen it beeps and returns 0; in the other refused case the empty charts stay on show.
int CChartsView::SetupCharts(int reset)
{
    // This has to precede the reset: StopCharts acts only while m_running is 1, and the reset sets
    // it to -1, after which the timer, the file and the watches would be left running.
    StopCharts();
    ResetAllCharts(reset);
    ShowChosenCharts();
    if (m_eraseBackground) {
        m_host.beep();
        return 0;
    }
    LayoutCharts();
    return (m_host.isSimulationMode() || (m_host.isOnLineMode() && m_host.isRobotHomed())) ? 1
                                                                                           : 0;
}

// Starts a recording; a call while one is running changes nothing.
void CChartsView::StartCharts()
{
    if (m_running == 1)
        return;
    // The 0 keeps the ranges already read, so the parameter files are not read again at each
    // start.
    if (!SetupCharts(0))
        return;
    // An earlier recording's "cannot be written" would read as this one's.
    // The file-full notice stays until it is answered, as it always did.
    if (m_writeFailureShown && closeNotice)
        closeNotice();
    m_writeFailureShown = false;
    m_host.watchPositionErrors();
    m_host.watchEncoders();
    m_torqueAxis = -1;
    // One axis can be watched for torque at a time, and the lowest one with its PWM series on gets
    // it. With PWM chosen for axes 3 and 5, axis 3 is watched and axis 5 draws 0.
    for (int i = 0; i < kChartAxes; ++i) {
        if (m_surfaces[i] && m_charts[i].showPWM) {
            m_torqueAxis = i;
            break;
        }
    }
    if (m_torqueAxis >= 0) {
        m_host.lockTorqueAxis(1, m_torqueAxis);
        m_host.watchTorque(m_torqueAxis);
    }
    // A file that cannot be created only brings up a box; the charts run all the same.
    OpenHistoryFile();
    m_running = 1;
    // At least 1 ms: with an interval of 0 a QTimer fires whenever the event loop is idle and
    // would keep the program busy.
    m_timer->start(std::max(1, m_host.chartsDrawPeriod()));
}

// Ends the recording and hands it over for examination. It does nothing unless a recording is
// running, so SetupCharts can call it every time.
void CChartsView::StopCharts()
{
    if (m_running != 1)
        return;
    CloseHistoryFile();
    m_timer->stop();
    m_busy = 0;
    m_running = 0;
    // FinishRecording works out the length from this tick, so it must be set before that call.
    m_stopTick = m_host.tickCount();
    m_host.releasePositionErrorWatch();
    m_host.releaseTorqueWatch();
    m_host.lockTorqueAxis(0, 0);
    FinishRecording();
}

// Length of the recording in seconds, with its fraction: ticks 5000 to 17500 give 12.5. Before the
// first tick the stop tick is subtracted from itself, giving 0.
double CChartsView::recordedDuration() const
{
    return double(m_stopTick - (m_started ? int64_t(m_startTick) : m_stopTick)) / 1000.0;
}

// Turns each chart from the live display to the whole recording. It needs the samples, m_started
// and both ticks in place, whether they come from StopCharts or from ShowHistory.
void CChartsView::FinishRecording()
{
    // Before the first tick nothing was recorded, whatever the clock says.
    const int64_t span = m_started ? m_stopTick - int64_t(m_startTick) : 0;
    // Zoom windows and the scroll bar count whole seconds, so the fraction is dropped: 12500 ms
    // give 12.
    const int32_t seconds = Saturate(span / 1000);
    for (int i = 0; i < kChartAxes; ++i) {
        ChartCtrl &c = m_charts[i];
        c.recordedSeconds = seconds;
        c.zoom[0] = {1, seconds};
        c.zoomLevel = 0;
        RedrawFromSamples(i);
        ApplyZoomLevel(i);
    }
}

// Gives the heights of the three series in the order encoder, error, PWM, for live points and for
// the redraw alike, so both look the same. The encoder value needs no scaling because yMax comes
// from the encoder limits. PWM is clamped first, so a value above pwmMax is drawn at yMax.
std::array<int32_t, 3> CChartsView::Drawn(const ChartCtrl &c, int32_t encoder, int32_t error,
                                          int32_t pwm)
{
    return {encoder, ScaleToChart(error, c.yMax, c.errorMax),
            ScaleToChart(ClampPwm(pwm, c.pwmMin, c.pwmMax), c.yMax, c.pwmMax)};
}

// Takes one reading, adds it to the file and to each shown chart, and scrolls the charts that are
// full.
void CChartsView::OnTimerTick()
{
    // m_busy drops a tick that arrives while another is still being handled, as can happen if an
    // event loop runs inside it.
    if (m_running != 1 || m_busy)
        return;
    m_busy = 1;
    const uint32_t now = m_host.tickCount();
    const charts::LiveValues values = m_host.liveValues();
    double t = 0;
    // The first tick sets time zero. Its values are drawn at 0 s, but no line is written to the
    // file, which begins with the second tick.
    if (!m_started) {
        m_started = true;
        m_startTick = now;
    } else {
        // The unsigned 32-bit difference stays right when the tick counter wraps: from 4294967000
        // to 704 is 1000 ms, so 1.0 s.
        t = double(uint32_t(now - m_startTick)) / 1000.0;
        WriteHistoryLine(t, values);
    }
    for (int i = 0; i < kChartAxes; ++i) {
        ChartSurface *surface = m_surfaces[i];
        ChartCtrl &c = m_charts[i];
        if (!surface || !c.shown())
            continue;
        const auto [xMin, xMax] = surface->xRange();
        const bool scroll = xMax <= t;
        // A full display scrolls as the time axis does: stopping here would
        // freeze every chart for the rest of the recording.
        if (scroll || int(c.live.size()) >= c.capacity) {
            // A block of old points is dropped at once, so the chart does not have to scroll at
            // every tick.
            const int n = int(c.live.size());
            const int l = std::min(c.dropCount, n);
            if (scroll && l > 0) {
                // The time of the last dropped point becomes the left edge, so the points that
                // stay begin just inside it. If the span were 60, dropping up to 12 s would show
                // 12 to 71.
                const double newMin = c.live[size_t(l) - 1].x;
                surface->setXRange(newMin, newMin + c.liveSpan - 1);
            }
            c.live.erase(c.live.begin(), c.live.begin() + l);
        }
        // Only the watched axis has a PWM value: it is no other axis's torque.
        const int32_t pwm = i == m_torqueAxis ? values.torque : 0;
        const int32_t encoder = values.encoders[i];
        const int32_t error = values.errors[i];
        LivePoint point;
        point.x = t;
        point.y = Drawn(c, encoder, error, pwm);
        c.live.push_back(point);
        c.displayedPoints = int32_t(c.live.size());
        // The recording keeps unscaled values, so the redraw can scale them and the hover caption
        // can show them as numbers. A series that is off is stored as 0. Unlike live, samples is
        // not trimmed, so it grows until the recording ends.
        c.samples.emplace_back(t, c.showEncoder ? encoder : 0, c.showError ? error : 0,
                               c.showPWM ? ClampPwm(pwm, c.pwmMin, c.pwmMax) : 0, 0.0);
        ShowLive(i);
    }
    m_busy = 0;
}

// Hands the live points to the surface, one series at a time. The caller must have checked that
// the axis has a surface, as OnTimerTick does.
void CChartsView::ShowLive(int i)
{
    ChartSurface *surface = m_surfaces[i];
    const ChartCtrl &c = m_charts[i];
    // The order must match that of Drawn, since s picks both the flag and the height in
    // LivePoint::y.
    const int32_t flags[3] = {c.showEncoder, c.showError, c.showPWM};
    surface->suspend();
    for (int s = 0; s < 3; ++s) {
        if (!flags[s])
            continue;
        std::vector<QPointF> points;
        points.reserve(c.live.size());
        for (const LivePoint &p : c.live)
            points.emplace_back(p.x, p.y[size_t(s)]);
        surface->setSeriesPoints(s, std::move(points));
    }
    surface->resume();
}

// Replaces the live window's points by those of the whole recording. A chart without samples is
// left as the reset made it.
void CChartsView::RedrawFromSamples(int i)
{
    ChartSurface *surface = m_surfaces[i];
    const ChartCtrl &c = m_charts[i];
    if (!surface || c.samples.empty())
        return;
    const int32_t flags[3] = {c.showEncoder, c.showError, c.showPWM};
    surface->suspend();
    for (int s = 0; s < 3; ++s) {
        // Set again here because ShowHistory takes over the file's flags after ResetChart has
        // applied the earlier ones.
        surface->setSeriesVisible(s, flags[s]);
        std::vector<QPointF> points;
        if (flags[s]) {
            points.reserve(c.samples.size());
            for (const CChartInfo &k : c.samples) {
                const auto y = Drawn(c, k.encoder, k.error, k.pwm);
                points.emplace_back(k.time, y[size_t(s)]);
            }
        }
        surface->setSeriesPoints(s, std::move(points));
    }
    surface->resume();
}

// Shows the seconds first to last, counted from 1, while the time axis counts from 0. For 4 to 9
// of 20 recorded seconds the axis runs from 3 to 8 and the width is 6. The scroll position is the
// first second shown, so its largest value is 20 + 4 - 9 = 15, where the window ends at second 20.
void CChartsView::SetViewWindow(int i, int first, int last)
{
    ChartSurface *surface = m_surfaces[i];
    ChartCtrl &c = m_charts[i];
    if (!surface)
        return;
    surface->suspend();
    surface->setXRange(first - 1, last - 1);
    c.windowWidth = last - first + 1;
    surface->setScrollBar(c.zoomLevel > 0, 1, c.recordedSeconds + first - last, first);
    surface->resume();
}

void CChartsView::ApplyZoomLevel(int i)
{
    ChartCtrl &c = m_charts[i];
    const ZoomEntry &entry = c.zoom[size_t(c.zoomLevel)];
    SetViewWindow(i, entry.first, entry.last);
}

// Places axes 1, 3, 5 and 7 side by side in the upper half and axes 2, 4, 6 and 8 in the lower; if
// one half has no chart, the other takes the full height. In a window of 800 x 601 with axes 1, 2
// and 3 shown, axes 1 and 3 get 400 x 300 each and axis 2 gets 800 x 301 below them.
void CChartsView::LayoutCharts()
{
    const int width = this->width();
    const int height = this->height();
    int inHalf[2] = {0, 0};
    for (int i = 0; i < kChartAxes; ++i)
        if (m_visible[i])
            ++inHalf[i % 2];
    for (int half = 0; half < 2; ++half) {
        if (!inHalf[half])
            continue;
        const bool full = inHalf[1 - half] == 0;
        const int top = full || half == 0 ? 0 : height / 2;
        // The lower half takes what the division leaves over, so an odd height leaves no uncovered
        // row.
        const int h = full ? height : half == 0 ? height / 2 : height - height / 2;
        const int w = width / inHalf[half];
        int k = 0;
        for (int i = half; i < kChartAxes; i += 2) {
            if (!m_visible[i])
                continue;
            m_surfaces[i]->widget()->setGeometry(k * w, top, w, h);
            ++k;
        }
    }
    // The plot areas are read in a second pass, once the widgets have their new sizes.
    for (int i = 0; i < kChartAxes; ++i) {
        if (!m_visible[i])
            continue;
        const QRect r = m_surfaces[i]->plotRect();
        m_charts[i].plot = {r.left(), r.top(), r.right(), r.bottom()};
    }
}

void CChartsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutCharts();
}

void CChartsView::paintEvent(QPaintEvent *)
{
    if (!m_eraseBackground)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
}

// Loads a recording and shows it as if it had just been stopped. Returns 1 when charts are shown,
// and 0 when the file is refused or its flags choose no chart. The vertical ranges come from the
// present parameter files, read by the reset, as the history data has none.
int CChartsView::ShowHistory(const std::string &path)
{
    // The charts are reset first: a file that is refused leaves them empty,
    // not showing an earlier recording as if it were this file's.
    ResetAllCharts(1);
    m_eraseBackground = 1;
    update();
    charts::HistoryData data;
    const charts::HistoryReadReport report = charts::ReadHistoryFile(path, data);
    const std::string shown = paths::ForMessage(path);
    switch (report.result) {
    case charts::HistoryReadResult::Ok:
        break;
    case charts::HistoryReadResult::NotOpen:
        m_host.messageBox(this, Message("HistoryNotOpen") + shown + ": " + report.reason + ".",
                          ChartsIcon::Error, kChartsOk);
        return 0;
    case charts::HistoryReadResult::TooLarge:
        m_host.messageBox(this, ini::SizeProblem(path, "history", charts::kMaxHistoryBytes),
                          ChartsIcon::Error, kChartsOk);
        return 0;
    case charts::HistoryReadResult::Empty:
        m_host.messageBox(this, Message("HistoryEmpty") + shown, ChartsIcon::Error, kChartsOk);
        return 0;
    case charts::HistoryReadResult::NotHistory:
        m_host.messageBox(this, Message("HistoryNotHistory") + shown, ChartsIcon::Error, kChartsOk);
        return 0;
    case charts::HistoryReadResult::Damaged:
        m_host.messageBox(
            this, charts::FormatText(Message("HistoryDamaged"), {long(report.line)}) + shown,
            ChartsIcon::Error, kChartsOk);
        return 0;
    }
    for (int i = 0; i < kChartAxes; ++i) {
        // The flags go in before ShowChosenCharts, which decides by them which charts appear.
        m_charts[i].setFlags(data.flags[size_t(i)]);
        m_charts[i].samples = std::move(data.samples[size_t(i)]);
    }
    // Sample times count from 0, so a start tick of 0 makes the stop tick the length: 42000 gives
    // 42 s.
    m_started = true;
    m_startTick = 0;
    m_stopTick = data.stopTick;
    ShowChosenCharts();
    if (m_eraseBackground)
        return 0;
    LayoutCharts();
    FinishRecording();
    // Only now may the mouse zoom and hover, with samples and zoom level 0 in place.
    m_running = 0;
    return 1;
}

// --- History file --------------------------------------------------------------

void CChartsView::OpenHistoryFile()
{
    if (m_history.recordHistory != 1)
        return;
    std::array<int, kChartAxes> flags{};
    // The file's header records which series are on, so ShowHistory can restore the same choice.
    for (int i = 0; i < kChartAxes; ++i)
        flags[size_t(i)] = m_charts[i].flags();
    m_writer.setMaxLines(m_host.historyFileLines());
    // The box names the file and why, as the one of a file that cannot be read.
    std::string reason;
    const std::string path = charts::RecordingPath(m_history.fileName, m_host.recordingFolder());
    if (!m_writer.open(path, flags, &reason))
        m_host.messageBox(this,
                          Message("HistoryNotOpen") + paths::ForMessage(path) + ": " + reason + ".",
                          ChartsIcon::Error, kChartsOk);
}

// Adds one line to the history file and reports, once each, that the file is full or that a write
// failed.
void CChartsView::WriteHistoryLine(double time, const charts::LiveValues &values)
{
    if (m_history.recordHistory != 1)
        return;
    charts::TickValues line;
    line.encoders = values.encoders;
    line.errors = values.errors;
    // The other axes keep the 0 that TickValues starts with. The torque is written unclamped;
    // Drawn clamps it when the file is shown.
    if (m_torqueAxis >= 0)
        line.pwm[size_t(m_torqueAxis)] = values.torque;
    bool fullNow = false;
    m_writer.writeLine(time, line, fullNow);
    // fullNow is set on a single call, so the notice comes once although later ticks still call
    // writeLine.
    if (fullNow && showNotice) {
        const std::string caption = m_host.applicationCaption();
        showNotice(charts::FormatText(Message("HistoryFileFull"), {caption}), caption);
        // The notice now on show is the file-full one, which StartCharts must not close.
        m_writeFailureShown = false;
    }
    // A disk that takes no more: once per recording, the file, why, and how
    // much of the recording it holds; the charts go on without it.
    std::string reason;
    double heldUpTo = 0;
    // takeFailure stands first so that the failure is taken even when no notice can be shown.
    if (m_writer.takeFailure(reason, heldUpTo) && showNotice) {
        const std::string caption = m_host.applicationCaption();
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", heldUpTo);
        showNotice(charts::FormatText(
                       Message("HistoryWriteFailed"),
                       {paths::ForMessage(m_history.fileName), reason, std::string(seconds)}),
                   caption);
        // Lets the next StartCharts close this notice.
        m_writeFailureShown = true;
    }
}

void CChartsView::CloseHistoryFile()
{
    if (m_history.recordHistory != 1)
        return;
    m_writer.close();
}

// --- Zoom, hover, scrolling ---------------------------------------------------

void CChartsView::OnChartMouse(int i, const ChartMouseEvent &e)
{
    using namespace platform::charts;
    // Releasing a button raises the window even during a recording, hence before the test of
    // m_running.
    if (e.kind == ChartMouse::Up && bringToTop)
        bringToTop();
    if (m_running != 0 || i < 0 || i >= kChartAxes || !m_surfaces[i])
        return;
    ChartCtrl &c = m_charts[i];
    ChartSurface &surface = *m_surfaces[i];
    const QRect plot = surface.plotRect();
    // A time counts only if a full second of the recording follows it. That keeps int32_t(v) + 1
    // within the recorded seconds: at a length of 12.5 s the last valid time is 11.5, which gives
    // second 12.
    auto valid = [this](double v) {
        return v != kNoValue && v >= 0 && v + 1 <= recordedDuration();
    };
    const double v = surface.xAt(e.pos);
    switch (e.kind) {
    case ChartMouse::Down:
        if (e.button != kLeftButton || c.doubleClick)
            return;
        if (valid(v)) {
            // The level is only noted here and takes effect on release, so a drag that turns out
            // too short changes nothing. At the deepest level a new zoom replaces the top entry.
            m_pendingLevel = std::min(c.zoomLevel + 1, kMaxZoomLevel);
            m_pending.first = int32_t(v) + 1;
            m_pending.last = m_pending.first;
            c.drag = {e.pos.x(), plot.top() + 1, e.pos.x(), plot.bottom() - 1};
            c.inverted = c.drag;
            surface.setMarker(false, kNoValue);
            surface.setBand(true, e.pos.x(), e.pos.x());
        } else {
            // A left edge of -1 marks that no drag is under way; Move and Up both test for it.
            c.drag = {-1, -1, -1, -1};
        }
        return;
    case ChartMouse::Move:
        if (e.buttons & kLeftButton) {
            // Outside the recording the drag keeps its last valid end, so pulling past the edge
            // still zooms up to there.
            if (c.drag.left == -1 || c.doubleClick || !valid(v))
                return;
            m_pending.last = int32_t(v) + 1;
            c.drag.right = e.pos.x();
            c.drag.bottom = plot.bottom() - 1;
            c.inverted = c.drag;
            surface.setBand(true, c.drag.left, c.drag.right);
            return;
        }
        if (e.buttons != 0)
            return;
        if (!valid(v)) {
            surface.setMarker(false, kNoValue);
            return;
        }
        {
            // Finds the first sample at or after the pointer's time, relying on samples being in
            // time order.
            const auto it = std::find_if(c.samples.begin(), c.samples.end(),
                                         [v](const CChartInfo &s) { return s.time >= v; });
            if (it != c.samples.end() && setCaption) {
                const std::string notShown = Text("NotShow");
                auto value = [&](int32_t shown, int32_t x) {
                    // A series that was off is recorded as 0, which is no reading, so the caption
                    // says so in words.
                    return shown ? std::to_string(x) : notShown;
                };
                setCaption(Q(charts::FormatText(
                    Text("ViewCaption"), {long(i + 1), it->time, value(c.showEncoder, it->encoder),
                                          value(c.showError, it->error),
                                          value(c.showPWM, it->pwm)})));
            }
            // Only one chart carries the marker, the one whose values the caption gives.
            for (ChartSurface *other : m_surfaces)
                if (other)
                    other->setMarker(false, kNoValue);
            surface.setMarker(true, v);
        }
        return;
    case ChartMouse::Up:
        if (e.button == kLeftButton && c.drag.left != -1 && !c.doubleClick) {
            surface.setBand(false, 0, 0);
            c.drag = c.inverted = {-1, -1, -1, -1};
            // A drag to the left ends before it began: from second 9 back to 4 becomes 4 to 9.
            if (m_pending.first > m_pending.last)
                std::swap(m_pending.first, m_pending.last);
            // A drag over less than two seconds is no zoom: level and stack
            // stay as they were, even at the deepest level.
            if (m_pending.last - m_pending.first >= 2) {
                c.zoomLevel = m_pendingLevel;
                c.zoom[size_t(c.zoomLevel)] = m_pending;
                ApplyZoomLevel(i);
            }
            return;
        }
        // The release after a double click ends the state in which presses and drags are ignored.
        if (e.button == kLeftButton || e.button == kMiddleButton)
            c.doubleClick = 0;
        if (e.button == kRightButton) {
            // The menu's actions run after this handler has returned, so the axis is remembered
            // for them. It must be set before CanChangeZoom is asked below.
            m_popupAxis = i;
            if (m_menu)
                m_menu->deleteLater();
            m_menu = new QMenu(this);
            // popup() returns at once, so the menu cannot be a local object; it deletes itself
            // when closed.
            m_menu->setAttribute(Qt::WA_DeleteOnClose);
            QAction *title = m_menu->addAction(
                Q(charts::FormatText(m_host.text("ChartsViewPopupMenu", "AxisNumber"),
                                     {long(i + 1)})));
            title->setEnabled(false);
            m_menu->addSeparator();
            QAction *whole =
                m_menu->addAction(Q(m_host.text("ChartsViewPopupMenu", "DefaultZoom")));
            QAction *back =
                m_menu->addAction(Q(m_host.text("ChartsViewPopupMenu", "BackZoomLevel")));
            whole->setEnabled(CanChangeZoom());
            back->setEnabled(CanChangeZoom());
            connect(whole, &QAction::triggered, this, [this] { OnDefaultZoom(); });
            connect(back, &QAction::triggered, this, [this] { OnBackZoomLevel(); });
            m_menu->popup(QCursor::pos());
        }
        return;
    case ChartMouse::DoubleClick:
        // Keeps the second press of a double click from starting a drag; the release clears it.
        c.doubleClick = 1;
        return;
    }
}

bool CChartsView::CanChangeZoom() const
{
    return m_popupAxis >= 0 && m_popupAxis < kChartAxes && m_charts[m_popupAxis].zoomLevel > 0;
}

// Returns to the whole recording in one step. Deeper entries stay in the stack unused until new
// drags overwrite them.
void CChartsView::OnDefaultZoom()
{
    if (!CanChangeZoom())
        return;
    m_charts[m_popupAxis].zoomLevel = 0;
    ApplyZoomLevel(m_popupAxis);
    // The choice is used up; a further call does nothing until a menu is opened again.
    m_popupAxis = -1;
}

// Goes back one zoom step. Scrolling does not change the stack, so the window returns as it was
// dragged, not as it was last scrolled.
void CChartsView::OnBackZoomLevel()
{
    if (!CanChangeZoom())
        return;
    --m_charts[m_popupAxis].zoomLevel;
    ApplyZoomLevel(m_popupAxis);
    m_popupAxis = -1;
}

// Moves a zoomed window along the recording. The position is the window's first second, counted
// from 1, and a page is one window width. With width 6 and 20 recorded seconds, a page right from
// 12 stops at 15 and shows seconds 15 to 20, the axis running from 14 to 19.
void CChartsView::OnChartHScroll(ChartSurface *surface, ScrollRequest request)
{
    const auto it = std::find(m_surfaces.begin(), m_surfaces.end(), surface);
    if (!surface || it == m_surfaces.end()) {
        m_host.messageBox(this, "Error hendle of the chart!", ChartsIcon::None, kChartsOk);
        return;
    }
    const int i = int(it - m_surfaces.begin());
    ChartCtrl &c = m_charts[i];
    // At level 0 the whole recording is in view and there is no scroll bar.
    if (c.zoomLevel <= 0)
        return;
    const auto [minimum, maximum] = surface->scrollRange();
    int position = surface->scrollPosition();
    const int w = c.windowWidth;
    switch (request) {
    case ScrollRequest::LineLeft:
        if (position - 1 >= minimum)
            position -= 1;
        break;
    case ScrollRequest::LineRight:
        if (position + 1 <= maximum)
            position += 1;
        break;
    case ScrollRequest::PageLeft:
        position = std::max(position - w, minimum);
        break;
    case ScrollRequest::PageRight:
        position = std::min(position + w, maximum);
        break;
    default:
        break;
    }
    surface->setScrollPosition(position);
    // While the thumb is dragged only the bar moves; the chart follows with the next request of
    // another kind.
    if (request == ScrollRequest::ThumbTrack)
        return;
    const int p = surface->scrollPosition();
    int first = p;
    int last = p + w - 1;
    // At the end of the recording the window is pushed back with its width kept: a start at 17
    // with width 6 would end at 22, so 15 to 20 is shown instead.
    if (last > c.recordedSeconds) {
        last = c.recordedSeconds;
        first = last - w + 1;
    }
    surface->suspend();
    surface->setXRange(first - 1, last - 1);
    surface->setScrollPosition(first);
    surface->resume();
}

// --- Printing --------------------------------------------------------------------

void CChartsView::BeginPrinting() { m_host.setPrinting(true); }

void CChartsView::EndPrinting()
{
    m_host.setPrinting(false);
    // Without an axis DrawForPrint refuses, until one is chosen for the next print.
    m_printAxis = -1;
}

// Draws the chart chosen for printing as large as the page allows, centred and with its
// proportions kept. Returns false when no axis is chosen or it has no surface.
bool CChartsView::DrawForPrint(QPainter &painter, const QRect &page)
{
    if (m_printAxis < 0 || m_printAxis >= kChartAxes || !m_surfaces[m_printAxis])
        return false;
    ChartSurface &surface = *m_surfaces[m_printAxis];
    QSize size = surface.widget()->size();
    if (!m_visible[m_printAxis] || size.width() < 50 || size.height() < 50)
        size = QSize(800, 500); // a hidden chart is printed at a readable size
    const double w = size.width(), h = size.height();
    const double H = page.width(), V = page.height();
    QRectF target;
    // Compares V / h with H / w without dividing; the smaller scale is the one that fits. A chart
    // of 800 x 500 on a page of 2000 x 3000 is limited by the width: scale 2.5, so 2000 x 1250
    // with 875 above and below.
    if (V * w < H * h) {
        const double s = V / h;
        target = QRectF(page.left() + (H - w * s) / 2, page.top(), w * s, V);
    } else {
        const double s = H / w;
        target = QRectF(page.left(), page.top() + (V - h * s) / 2, H, h * s);
    }
    // The widget is given the print size only for the rendering and then its old size back, so the
    // layout on screen stays as LayoutCharts made it.
    const QSize old = surface.widget()->size();
    if (old != size)
        surface.widget()->resize(size);
    surface.render(painter, target.toRect());
    if (old != size)
        surface.widget()->resize(old);
    return true;
}
