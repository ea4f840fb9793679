/*
 * Puts the ChartSurface interface on a QWidget, so the widget placed in a window and the surface
 * that callers drive are one object. Title, series, axes, marker, band and scroll bar are set
 * through the overrides, while the inline getters answer from plain members and do not ask the Qt
 * objects. The mouse and scroll handlers are callables taken over from the caller.
 */
#pragma once
// ChartSurface drawn by Qt Charts: a chart view over a horizontal scroll bar.
#include "platform/charts/ChartSurface.h"

#include <QWidget>

#include <array>

// The class holds just pointers to these, so forward declarations are enough; a member held by
// value would need the full Qt Charts header here.
class QChart;
class QChartView;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QLineSeries;
class QScrollBar;
class QValueAxis;
class QCategoryAxis;

namespace platform::charts {

class ChartPlotView;

// QWidget has to stay the first base, because moc expects the QObject side of a multiple
// inheritance there.
class QtChartSurface final : public QWidget, public ChartSurface
{
    Q_OBJECT
public:
    explicit QtChartSurface(QWidget *parent = nullptr);
    ~QtChartSurface() override;

    QWidget *widget() override { return this; }
    void suspend() override;
    void resume() override;
    void setTitle(const QString &title) override;
    void setSeriesVisible(int series, bool visible) override;
    void setSeriesPoints(int series, std::vector<QPointF> points) override;
    void setXRange(double minimum, double maximum) override;
    // Until a range is set this gives 0 to 49, the member defaults.
    std::pair<double, double> xRange() const override { return {m_xMin, m_xMax}; }
    void setYAxis(int axis, double minimum, double maximum, const ValueLabels &labels) override;
    void setMarker(bool shown, double x) override;
    bool markerShown() const override { return m_markerShown; }
    double xAt(QPoint pixel) const override;
    QRect plotRect() const override;
    void setScrollBar(bool shown, int minimum, int maximum, int position) override;
    int scrollPosition() const override { return m_scrollPosition; }
    std::pair<int, int> scrollRange() const override { return {m_scrollMin, m_scrollMax}; }
    void setScrollPosition(int position) override;
    void setBand(bool shown, int x0, int x1) override;
    void render(QPainter &painter, const QRect &target) override;
    void setMouseHandler(MouseHandler handler) override { m_mouse = std::move(handler); }
    void setScrollHandler(ScrollHandler handler) override { m_scroll = std::move(handler); }

    // The mouse events of the plot view.
    void forwardMouse(const ChartMouseEvent &event);

private:
    void placeOverlays();
    void flush();
    void applyXRange();

    ChartPlotView *m_view = nullptr;
    QChart *m_chart = nullptr;
    std::array<QLineSeries *, 3> m_series{};
    QLineSeries *m_errorAnchor = nullptr; // holds the right axis in place
    QValueAxis *m_x = nullptr;
    std::array<QCategoryAxis *, 2> m_y{};
    QGraphicsLineItem *m_marker = nullptr;
    QGraphicsRectItem *m_band = nullptr;
    QScrollBar *m_scrollBar = nullptr;

    int m_suspended = 0;
    // Sized like m_series and m_dirty: one slot per series, indexes 0 to 2.
    std::array<std::vector<QPointF>, 3> m_pending;
    std::array<bool, 3> m_dirty{};
    double m_xMin = 0;
    double m_xMax = 49;
    bool m_markerShown = false;
    // markerShown() reads the flag above and not this value.
    double m_markerX = kNoValue;
    bool m_bandShown = false;
    int m_bandX0 = 0;
    int m_bandX1 = 0;
    int m_scrollMin = 0;
    int m_scrollMax = 0;
    int m_scrollPosition = 0;
    bool m_settingScroll = false;
    MouseHandler m_mouse;
    ScrollHandler m_scroll;
};

} // namespace platform::charts
