/*
 * Draws one axis chart with Qt Charts and reports mouse and scroll actions to handlers set by the
 * charts logic. The setters store the wanted state (points, X range, marker, band, scroll
 * position), and flush, applyXRange and placeOverlays carry it into the Qt objects. Between
 * suspend and resume, points and X range are only stored and reach the chart together at the end.
 * The marker and the band are graphics items laid over the chart, so they have to be placed again
 * whenever the range or the plot area changes.
 */
#include "platform/charts/QtChartSurface.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace platform::charts {

// The chart view hands its mouse to the surface instead of zooming itself.
class ChartPlotView final : public QChartView
{
public:
    ChartPlotView(QChart *chart, QtChartSurface &owner)
        : QChartView(chart)
        , m_owner(owner)
    {
        // Without tracking, Qt reports moves only while a button is held, and the handler would
        // miss plain hovering.
        setMouseTracking(true);
        setRubberBand(QChartView::NoRubberBand);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        send(ChartMouse::Down, event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override { send(ChartMouse::Up, event); }
    void mouseMoveEvent(QMouseEvent *event) override { send(ChartMouse::Move, event); }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        send(ChartMouse::DoubleClick, event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QChartView::resizeEvent(event);
        // The -1 cannot be a real button mask, which runs from 0 to 7; forwardMouse recognises a
        // resize by it. The base class goes first so that the chart already has its new size.
        m_owner.forwardMouse({ChartMouse::Move, kNoButton, -1, {}}); // overlays follow
    }

private:
    static int Button(Qt::MouseButton b)
    {
        switch (b) {
        case Qt::LeftButton:
            return kLeftButton;
        case Qt::RightButton:
            return kRightButton;
        case Qt::MiddleButton:
            return kMiddleButton;
        default:
            return kNoButton;
        }
    }
    // The buttons add up as bits: left and right held together give 3.
    static int Buttons(Qt::MouseButtons b)
    {
        return (b & Qt::LeftButton ? kLeftButton : 0) | (b & Qt::RightButton ? kRightButton : 0)
               | (b & Qt::MiddleButton ? kMiddleButton : 0);
    }
    void send(ChartMouse kind, QMouseEvent *event)
    {
        m_owner.forwardMouse(
            {kind, Button(event->button()), Buttons(event->buttons()), event->position().toPoint()});
        event->accept();
    }

    QtChartSurface &m_owner;
};

namespace {

const QColor kSeriesColours[3] = {QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 255, 0)};

} // namespace

QtChartSurface::QtChartSurface(QWidget *parent)
    : QWidget(parent)
{
    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_chart->setBackgroundRoundness(0);
    m_chart->setAnimationOptions(QChart::NoAnimation);

    m_x = new QValueAxis;
    m_x->setTickType(QValueAxis::TicksDynamic);
    applyXRange();
    m_x->setLinePen(QPen(Qt::black, 1));
    m_chart->addAxis(m_x, Qt::AlignBottom);
    const QColor axisColours[2] = {QColor(0, 0, 255), QColor(255, 0, 0)};
    for (int i = 0; i < 2; ++i) {
        m_y[i] = new QCategoryAxis;
        m_y[i]->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        m_y[i]->setLinePen(QPen(axisColours[i], 2));
        m_y[i]->setLabelsColor(axisColours[i]);
        // Only the left axis draws grid lines; a second set from the right axis would fall between
        // them.
        m_y[i]->setGridLineVisible(i == 0);
        m_chart->addAxis(m_y[i], i == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    for (int i = 0; i < 3; ++i) {
        m_series[i] = new QLineSeries;
        m_series[i]->setPen(QPen(kSeriesColours[i], 1));
        // Line series drawn by the raster engine keep up with eight charts.
        m_series[i]->setUseOpenGL(false);
        m_chart->addSeries(m_series[i]);
        m_series[i]->attachAxis(m_x);
        // All three series are plotted against the left axis, so points of the position error and
        // PWM must arrive already scaled to its range. The right axis only shows labels, and the
        // empty anchor series below is what ties it to the chart.
        m_series[i]->attachAxis(m_y[0]);
    }
    m_errorAnchor = new QLineSeries;
    m_chart->addSeries(m_errorAnchor);
    m_errorAnchor->attachAxis(m_x);
    m_errorAnchor->attachAxis(m_y[1]);

    m_view = new ChartPlotView(m_chart, *this);
    m_view->setRenderHint(QPainter::Antialiasing, false);
    // As children of the chart, the marker and the band use its coordinates and are deleted with
    // it. The Z values put both above the curves, the band on top.
    m_marker = new QGraphicsLineItem(m_chart);
    m_marker->setPen(QPen(QColor(255, 255, 0), 1));
    m_marker->setZValue(20);
    m_marker->hide();
    m_band = new QGraphicsRectItem(m_chart);
    m_band->setPen(QPen(Qt::black, 1));
    m_band->setBrush(QColor(0, 0, 0, 60));
    m_band->setZValue(21);
    m_band->hide();

    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->setSingleStep(1);
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        // setSliderPosition itself triggers a SliderMove action while tracking is on. Without this
        // flag a position set by the program would come back to the charts as a drag by the user.
        if (m_settingScroll || !m_scroll)
            return;
        ScrollRequest request;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            request = ScrollRequest::LineLeft;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            request = ScrollRequest::LineRight;
            break;
        case QAbstractSlider::SliderPageStepSub:
            request = ScrollRequest::PageLeft;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            request = ScrollRequest::PageRight;
            break;
        case QAbstractSlider::SliderMove:
            request = ScrollRequest::ThumbTrack;
            break;
        default:
            return;
        }
        m_scroll(request);
        // The bar shows the position the charts chose, not its own step.
        m_scrollBar->setSliderPosition(m_scrollPosition);
    });
    connect(m_scrollBar, &QScrollBar::sliderReleased, this, [this] {
        if (m_scroll)
            m_scroll(ScrollRequest::ThumbPosition);
        m_scrollBar->setSliderPosition(m_scrollPosition);
    });
    // Connected only after the marker and the band exist, since placeOverlays uses both.
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { placeOverlays(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_scrollBar);
}

QtChartSurface::~QtChartSurface() = default;

// Calls may be nested: after two suspends the first resume only lowers the count, and the second
// one shows the changes. A resume without a suspend does nothing.
void QtChartSurface::suspend()
{
    if (m_suspended++ == 0)
        m_view->setUpdatesEnabled(false);
}

void QtChartSurface::resume()
{
    if (m_suspended == 0 || --m_suspended > 0)
        return;
    // The stored state goes in while updates are still off, so no half-changed chart is painted.
    flush();
    m_view->setUpdatesEnabled(true);
}

// Only series with new points are replaced, which spares the others a full rebuild.
void QtChartSurface::flush()
{
    for (int i = 0; i < 3; ++i) {
        if (!m_dirty[i])
            continue;
        m_dirty[i] = false;
        m_series[i]->replace(QList<QPointF>(m_pending[i].begin(), m_pending[i].end()));
    }
    applyXRange();
    placeOverlays();
}

void QtChartSurface::applyXRange()
{
    // Ticks sit on round times (1, 2 or 5 times a power of ten, at most six
    // of them) so that each label names exactly the time of its tick, with
    // as many decimals as the step needs.
    const double span = m_xMax - m_xMin; // [s]
    // A range of 3 to 10 gives a rough step of 1.4 and a decade of 1; factor 1 is too small, so
    // the step becomes 2. The span must be above zero for the logarithm, which setXRange ensures
    // by keeping it at 1 or more.
    const double rough = span / 5;
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    double step = decade;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * decade;
        if (step >= rough * (1 - 1e-9))
            break;
    }
    // A step of 0.2 needs one decimal, a step of 2 none. The small addition keeps a step such as
    // 0.1 from gaining a decimal when its logarithm comes out just under -1.
    const int decimals = std::clamp(int(-std::floor(std::log10(step) + 1e-9)), 0, 6);
    m_x->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
    // Never a moment of a fine step over a long range: that lays out
    // thousands of labels.
    const bool finer = step < m_x->tickInterval();
    if (finer)
        m_x->setRange(m_xMin, m_xMax);
    // The anchor is the first multiple of the step at or after the left edge: for 3 to 10 with
    // step 2 it is 4, and the ticks fall on 4, 6, 8 and 10.
    m_x->setTickAnchor(std::ceil(m_xMin / step - 1e-9) * step);
    m_x->setTickInterval(step);
    if (!finer)
        m_x->setRange(m_xMin, m_xMax);
}

void QtChartSurface::setTitle(const QString &title)
{
    m_chart->setTitle(title);
    m_x->setTitleText(title);
}

void QtChartSurface::setSeriesVisible(int series, bool visible)
{
    if (series >= 0 && series < 3)
        m_series[series]->setVisible(visible);
}

// While suspended, a later call for the same series simply replaces the waiting points. An index
// outside 0 to 2 is ignored.
void QtChartSurface::setSeriesPoints(int series, std::vector<QPointF> points)
{
    if (series < 0 || series >= 3)
        return;
    m_pending[series] = std::move(points);
    m_dirty[series] = true;
    if (!m_suspended)
        flush();
}

void QtChartSurface::setXRange(double minimum, double maximum)
{
    m_xMin = minimum;
    // Nothing recorded yet still shows one second of time.
    m_xMax = std::max(maximum, minimum + 1);
    if (!m_suspended) {
        applyXRange();
        placeOverlays();
    }
}

void QtChartSurface::setYAxis(int axis, double minimum, double maximum, const ValueLabels &labels)
{
    if (axis < 0 || axis > 1)
        return;
    QCategoryAxis *y = m_y[axis];
    // The old labels have to go first, because append refuses a label that is already there or a
    // value not above the last one.
    for (const QString &label : y->categoriesLabels())
        y->remove(label);
    // A category axis wants rising, distinct values and distinct labels.
    ValueLabels sorted = labels;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    double last = -1e300;
    for (const auto &[value, text] : sorted) {
        // With 0 "0", 5 "5" and 9 "5", the third entry is skipped for its repeated text and last
        // stays at 5.
        if (value <= last || y->categoriesLabels().contains(text))
            continue;
        y->append(text, value);
        last = value;
    }
    // An empty or reversed range is widened to one unit, so 5 to 5 becomes 5 to 6.
    if (maximum <= minimum)
        maximum = minimum + 1;
    y->setStartValue(minimum);
    y->setRange(minimum, maximum);
    if (axis == 1)
        m_errorAnchor->clear();
}

void QtChartSurface::setMarker(bool shown, double x)
{
    m_markerShown = shown;
    m_markerX = x;
    placeOverlays();
}

// A linear reading of the pixel: with the plot starting at 50 and 400 wide over a range of 0 to
// 10, chart position 250 gives 5. It uses the stored range, which during a suspend may be ahead of
// the drawn axis.
double QtChartSurface::xAt(QPoint pixel) const
{
    const QRectF plot = m_chart->plotArea();
    const QPointF inChart = m_chart->mapFromScene(m_view->mapToScene(pixel));
    if (!plot.contains(inChart) || plot.width() <= 0)
        return kNoValue;
    return m_xMin + (inChart.x() - plot.left()) * (m_xMax - m_xMin) / plot.width();
}

QRect QtChartSurface::plotRect() const
{
    const QRectF plot = m_chart->mapRectToScene(m_chart->plotArea());
    return m_view->mapFromScene(plot).boundingRect();
}

void QtChartSurface::placeOverlays()
{
    const QRectF plot = m_chart->plotArea();
    // A marker outside the visible range is hidden but keeps its X value, so it reappears when the
    // range covers it again.
    const bool inRange = m_markerX >= m_xMin && m_markerX <= m_xMax && m_xMax > m_xMin;
    if (m_markerShown && inRange && plot.width() > 0) {
        const double px = plot.left() + (m_markerX - m_xMin) * plot.width() / (m_xMax - m_xMin);
        m_marker->setLine(px, plot.top(), px, plot.bottom());
        m_marker->show();
    } else {
        m_marker->hide();
    }
    if (m_bandShown) {
        const QPointF a = m_chart->mapFromScene(m_view->mapToScene(QPoint(m_bandX0, 0)));
        const QPointF b = m_chart->mapFromScene(m_view->mapToScene(QPoint(m_bandX1, 0)));
        // The band's ends may come in either order, since a drag can go leftwards, and are held
        // inside the plot. With the plot from 50 to 450, a drag from 300 to 20 gives a band from
        // 50 to 300.
        const double left = std::clamp(std::min(a.x(), b.x()), plot.left(), plot.right());
        const double right = std::clamp(std::max(a.x(), b.x()), plot.left(), plot.right());
        m_band->setRect(left, plot.top() + 1, right - left, plot.height() - 2);
        m_band->show();
    } else {
        m_band->hide();
    }
}

void QtChartSurface::setScrollBar(bool shown, int minimum, int maximum, int position)
{
    m_scrollMin = minimum;
    // The maximum is raised to the minimum if needed, because clamp requires bounds in order.
    m_scrollMax = std::max(minimum, maximum);
    m_scrollPosition = std::clamp(position, m_scrollMin, m_scrollMax);
    m_settingScroll = true;
    m_scrollBar->setRange(m_scrollMin, m_scrollMax);
    m_scrollBar->setSliderPosition(m_scrollPosition);
    m_settingScroll = false;
    m_scrollBar->setVisible(shown);
}

void QtChartSurface::setScrollPosition(int position)
{
    m_scrollPosition = std::clamp(position, m_scrollMin, m_scrollMax);
    m_settingScroll = true;
    m_scrollBar->setSliderPosition(m_scrollPosition);
    m_settingScroll = false;
}

void QtChartSurface::setBand(bool shown, int x0, int x1)
{
    m_bandShown = shown;
    m_bandX0 = x0;
    m_bandX1 = x1;
    placeOverlays();
}

void QtChartSurface::render(QPainter &painter, const QRect &target)
{
    // The source is the visible viewport, scaled to the target. Qt keeps the aspect ratio by
    // default, so a target of another shape is not filled completely.
    m_view->render(&painter, QRectF(target), m_view->viewport()->rect());
}

void QtChartSurface::forwardMouse(const ChartMouseEvent &event)
{
    if (event.buttons == -1) { // a resize: only the overlays move
        placeOverlays();
        return;
    }
    if (m_mouse)
        m_mouse(event);
}

ChartSurface *CreateChartSurface(QWidget *parent) { return new QtChartSurface(parent); }

} // namespace platform::charts
