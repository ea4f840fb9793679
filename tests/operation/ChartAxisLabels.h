#pragma once
// The time labels a chart draws under its plot, read from the chart's scene.
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QWidget>

#include <algorithm>
#include <vector>

struct DrawnTimeLabel
{
    QString text;
    double at; // [s] the time under the label's centre
};

// Left to right; empty when the widget holds no chart.
inline std::vector<DrawnTimeLabel> DrawnTimeLabels(QWidget *surface)
{
    auto *view = surface ? surface->findChild<QChartView *>() : nullptr;
    if (!view || view->chart()->series().isEmpty())
        return {};
    QChart *chart = view->chart();
    QAbstractSeries *series = chart->series().front();
    const QRectF plot = chart->plotArea();
    std::vector<DrawnTimeLabel> labels;
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (!text || !text->isVisible() || text->toPlainText().isEmpty())
            continue;
        const QRectF box = text->sceneBoundingRect();
        if (box.top() < plot.bottom())
            continue;
        const QPointF centre(box.center().x(), plot.center().y());
        labels.push_back({text->toPlainText(), chart->mapToValue(centre, series).x()});
    }
    std::sort(labels.begin(), labels.end(),
              [](const DrawnTimeLabel &a, const DrawnTimeLabel &b) { return a.at < b.at; });
    return labels;
}
