#pragma once
// The axis charts: up to eight line charts of encoder count, position error
// and PWM, recorded live on a timer of the GUI thread, written to a history
// file, loaded back from one, and explored by hover, zoom, scrolling and
// printing once stopped.
#include "operation/ChartInfo.h"
#include "operation/ChartsHistory.h"
#include "operation/ChartsHost.h"
#include "platform/charts/ChartSurface.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>


class QPainter;
class QTimer;

// The frame's history settings; they live as long as the window.
struct ChartsHistorySettings
{
    std::string fileName = "Untitled.his";
    int recordHistory = 0;
    int optionsExpanded = 0;
};

class CChartsView : public QWidget
{
    Q_OBJECT
public:
    // Makes one chart's surface as a child of parent; the view owns it.
    using SurfaceFactory = std::function<platform::charts::ChartSurface *(QWidget *parent)>;

    CChartsView(ChartsHost &host, ChartsHistorySettings &history, SurfaceFactory factory,
                QWidget *parent = nullptr);
    ~CChartsView() override;

    void StartCharts();
    void StopCharts();
    int SetupCharts(int reset);
    int ShowHistory(const std::string &path);
    void ReadAxisLimits(int axisIndex);

    // Timer 100.
    void OnTimerTick();
    void OnChartMouse(int axisIndex, const platform::charts::ChartMouseEvent &event);
    void OnChartHScroll(platform::charts::ChartSurface *chart,
                        platform::charts::ScrollRequest request);
    void OnDefaultZoom();   // 32950
    void OnBackZoomLevel(); // 32951
    bool CanChangeZoom() const;

    // Printing of the chosen chart.
    void setPrintAxis(int axis) { m_printAxis = axis; }
    int printAxis() const { return m_printAxis; }
    void BeginPrinting();
    void EndPrinting();
    // Draws the print axis's chart scaled into the page; false when none.
    bool DrawForPrint(QPainter &painter, const QRect &page);

    int running() const { return m_running; }
    int popupAxis() const { return m_popupAxis; }
    ChartCtrl &chart(int axisIndex) { return m_charts[axisIndex]; }
    const ChartCtrl &chart(int axisIndex) const { return m_charts[axisIndex]; }
    platform::charts::ChartSurface *surface(int axisIndex) const { return m_surfaces[axisIndex]; }
    int torqueAxis() const { return m_torqueAxis; }
    const charts::HistoryWriter &historyWriter() const { return m_writer; }
    QMenu *popupMenu() const { return m_menu; }
    // The recorded time: (stop tick - start tick) / 1000 [s].
    double recordedDuration() const;

    // Set by the frame.
    std::function<void(const QString &)> setCaption;
    std::function<void()> bringToTop;
    std::function<void(const std::string &message, const std::string &title)> showNotice;
    // Closes the notice last shown.
    std::function<void()> closeNotice;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool CreateChart(int axisIndex);
    void ResetChart(int axisIndex, int reset);
    void ResetAllCharts(int reset);
    void ShowChosenCharts();
    void LayoutCharts();
    void RedrawFromSamples(int axisIndex);
    void ShowLive(int axisIndex);
    void SetViewWindow(int axisIndex, int first, int last);
    void ApplyZoomLevel(int axisIndex);
    void FinishRecording();
    void OpenHistoryFile();
    void WriteHistoryLine(double time, const charts::LiveValues &values);
    void CloseHistoryFile();
    std::string Text(const char *key) const;
    std::string Message(const char *key) const;
    static std::array<int32_t, 3> Drawn(const ChartCtrl &chart, int32_t encoder, int32_t error,
                                        int32_t pwm);

    ChartsHost &m_host;
    ChartsHistorySettings &m_history;
    SurfaceFactory m_factory;
    std::array<ChartCtrl, kChartAxes> m_charts;
    std::array<platform::charts::ChartSurface *, kChartAxes> m_surfaces{};
    std::array<bool, kChartAxes> m_visible{};
    QTimer *m_timer = nullptr;
    charts::HistoryWriter m_writer;
    QPointer<QMenu> m_menu;

    int16_t m_running = -1;
    int32_t m_busy = 0;
    bool m_started = false;
    uint32_t m_startTick = 0; // [ms]
    int64_t m_stopTick = 0;   // [ms]
    int32_t m_eraseBackground = 1;
    int32_t m_popupAxis = -1;
    int32_t m_printAxis = -1;
    int m_torqueAxis = -1;
    // The notice last shown says that a recording's file cannot be written.
    bool m_writeFailureShown = false;
    // The zoom level and entry a drag would push; kept aside until it ends.
    int m_pendingLevel = 0;
    ZoomEntry m_pending;
};
