// The time axis of the real chart surface: every label drawn under the plot
// names the time at which it stands.
#include "ChartAxisLabels.h"
#include "ChartsTestSupport.h"

#include "platform/charts/QtChartSurface.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using platform::charts::QtChartSurface;

TEST(ChartSurfaceTimeAxis, EveryLabelNamesTheTimeOfItsTick)
{
    ChartsTestApp();
    struct Case
    {
        double minimum, maximum; // [s]
    };
    const Case cases[] = {{0, 6}, {0, 46}, {0, 0.5}, {0, 3600}, {0, 1}, {0, 3},
                          {0, 49}, {12, 17}, {7, 7.5}, {100, 3700}};
    QtChartSurface surface;
    surface.resize(900, 300);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface, 60000)); // a busy machine exposes late
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1..%2 s").arg(c.minimum).arg(c.maximum).toStdString());
        surface.setXRange(c.minimum, c.maximum);
        QCoreApplication::processEvents();
        const std::vector<DrawnTimeLabel> labels = DrawnTimeLabels(&surface);
        ASSERT_GE(labels.size(), 2u);
        ASSERT_LE(labels.size(), 11u);
        // The surface shows at least one second.
        const auto [minimum, maximum] = surface.xRange();
        auto *view = surface.findChild<QChartView *>();
        // A label may sit a few pixels off its tick, not a fraction of a step.
        const double slack = 4 * (maximum - minimum) / view->chart()->plotArea().width();
        QString previous;
        for (const DrawnTimeLabel &label : labels) {
            bool ok = false;
            const double value = label.text.toDouble(&ok);
            ASSERT_TRUE(ok) << label.text.toStdString();
            EXPECT_NEAR(value, label.at, slack) << label.text.toStdString();
            EXPECT_GE(value, minimum - slack);
            EXPECT_LE(value, maximum + slack);
            EXPECT_NE(label.text, previous);
            previous = label.text;
        }
    }
}

} // namespace
