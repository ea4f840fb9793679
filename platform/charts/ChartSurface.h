#pragma once
// One axis chart as the charts logic sees it: three line series (encoder,
// position error, PWM) over a shared time axis, two value axes, a marker line,
// a horizontal scroll bar and the mouse. The charts keep their own points;
// the surface only shows what it is given.
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QPainter;
class QWidget;

namespace platform::charts {

// What a chart's X read-out gives outside its data.
inline constexpr double kNoValue = 1e308;

enum class ChartMouse { Down, Up, Move, DoubleClick };
enum ChartButton { kNoButton = 0, kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };

struct ChartMouseEvent
{
    ChartMouse kind = ChartMouse::Move;
    int button = kNoButton;  // the button that changed (Down, Up, DoubleClick)
    int buttons = kNoButton; // buttons held during a move
    QPoint pos;              // [px] in the chart window
};

enum class ScrollRequest {
    LineLeft,
    LineRight,
    PageLeft,
    PageRight,
    ThumbPosition,
    ThumbTrack,
    EndScroll
};

class ChartSurface
{
public:
    virtual ~ChartSurface() = default;

    virtual QWidget *widget() = 0;

    // Repainting held back between the two; the last call shows everything.
    virtual void suspend() = 0;
    virtual void resume() = 0;

    virtual void setTitle(const QString &title) = 0;
    // series 0 encoder, 1 position error, 2 PWM.
    virtual void setSeriesVisible(int series, bool visible) = 0;
    virtual void setSeriesPoints(int series, std::vector<QPointF> points) = 0;

    virtual void setXRange(double minimum, double maximum) = 0;
    virtual std::pair<double, double> xRange() const = 0;
    // axis 0 the encoder axis (left), 1 the position-error axis (right); the
    // labels replace the axis's own numbers.
    using ValueLabels = std::vector<std::pair<double, QString>>;
    virtual void setYAxis(int axis, double minimum, double maximum,
                          const ValueLabels &labels) = 0;

    // The marker is a vertical line at x.
    virtual void setMarker(bool shown, double x) = 0;
    virtual bool markerShown() const = 0;

    // [px] to the X value under it, kNoValue outside the plot.
    virtual double xAt(QPoint pixel) const = 0;
    // The plot area in the chart window's pixels.
    virtual QRect plotRect() const = 0;

    virtual void setScrollBar(bool shown, int minimum, int maximum, int position) = 0;
    virtual int scrollPosition() const = 0;
    virtual std::pair<int, int> scrollRange() const = 0;
    virtual void setScrollPosition(int position) = 0;

    // The zoom drag's band from x0 to x1 [px]; hidden when shown is false.
    virtual void setBand(bool shown, int x0, int x1) = 0;

    // Draws the chart into target on the painter (printing).
    virtual void render(QPainter &painter, const QRect &target) = 0;

    using MouseHandler = std::function<void(const ChartMouseEvent &)>;
    using ScrollHandler = std::function<void(ScrollRequest)>;
    virtual void setMouseHandler(MouseHandler handler) = 0;
    virtual void setScrollHandler(ScrollHandler handler) = 0;
};

// A Qt Charts surface as a child of parent.
ChartSurface *CreateChartSurface(QWidget *parent);

} // namespace platform::charts
