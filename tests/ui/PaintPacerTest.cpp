// A window whose values change faster than the display refreshes repaints
// once per refresh period, showing the latest values; the first change
// after a quiet spell is painted at once. The pacer's clock is the test's.
#include "platform/ui/PaintPacer.h"

#include "UiTestSupport.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// A value display that records what each of its paints showed.
class ValueView final : public QWidget
{
public:
    using QWidget::QWidget;
    void show(int v)
    {
        value = v;
        update();
    }
    int value = 0;
    std::vector<int> painted;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).drawText(rect(), QString::number(value));
        painted.push_back(value);
    }
};

// Runs the message loop until done() (a generous limit, never a pace).
bool Until(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

TEST(PaintPacer, ValuesFasterThanTheDisplayArePaintedOncePerRefresh)
{
    uiApp();
    QWidget window;
    window.resize(200, 100);
    auto *values = new ValueView(&window);
    values->setGeometry(0, 0, 200, 100);
    window.show();
    ASSERT_TRUE(Until([&] { return !values->painted.empty(); }));

    int64_t now = 1000; // [ms]
    auto *pacer = new PaintPacer(&window, [&now] { return now; });
    const int period = pacer->interval();
    ASSERT_GT(period, 0);

    // A quiet window paints a change at once.
    values->painted.clear();
    values->show(1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(values->painted, std::vector<int>{1});

    // Fifty changes within the same refresh period: none painted yet.
    for (int v = 2; v <= 51; ++v) {
        values->show(v);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(values->painted, std::vector<int>{1});
    EXPECT_GE(pacer->deferred(), 1);

    // The period over: one paint, with the latest value.
    now += period;
    ASSERT_TRUE(Until([&] { return values->painted.size() == 2; }));
    EXPECT_EQ(values->painted.back(), 51);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(values->painted.size(), 2u) << "the held changes are painted once";

    // After a quiet spell the next change is painted at once again.
    now += 10 * period;
    values->show(52);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(values->painted.back(), 52);
}

// A state that changes far more often than the display refreshes (the line
// a running program stands on) is applied once per refresh period, always
// its newest value; a reader that must not wait flushes it.
TEST(PacedUpdate, TheNewestStateIsAppliedOncePerRefreshAndAFlushAppliesItAtOnce)
{
    uiApp();
    QWidget widget;
    int64_t now = 1000; // [ms]
    int state = 0;
    std::vector<int> applied;
    auto *paced = new PacedUpdate(&widget, [&] { applied.push_back(state); }, [&] { return now; });

    // Quiet: at once. Then a burst within the period: held, the newest kept.
    state = 1;
    paced->request();
    EXPECT_EQ(applied, std::vector<int>{1});
    for (state = 2; state <= 500; ++state)
        paced->request();
    state = 500;
    QCoreApplication::processEvents();
    EXPECT_EQ(applied, std::vector<int>{1});
    EXPECT_TRUE(paced->pending());
    ASSERT_TRUE(Until([&] { return applied.size() == 2; }));
    EXPECT_EQ(applied.back(), 500);
    EXPECT_FALSE(paced->pending());

    // Held again, then flushed: applied now, and not again when the period ends.
    state = 501;
    paced->request();
    ASSERT_TRUE(paced->pending());
    paced->flush();
    EXPECT_EQ(applied.back(), 501);
    now += 10 * RefreshInterval(&widget);
    QCoreApplication::processEvents();
    EXPECT_EQ(applied.size(), 3u);

    // A cancelled request is never applied.
    state = 502;
    paced->request(); // quiet again: at once
    state = 503;
    paced->request();
    paced->cancel();
    EXPECT_FALSE(paced->pending());
    now += 10 * RefreshInterval(&widget);
    state = 504;
    paced->request();
    EXPECT_EQ(applied, (std::vector<int>{1, 500, 501, 502, 504}));
}

} // namespace
