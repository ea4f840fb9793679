#pragma once
// Holds a top-level window's repaints to the display's pace. The values its
// widgets show may change far more often than the display refreshes (the
// driver's reports during a fast run, a burst of notices); painting and
// flushing the window for each change costs the GUI thread more than the
// picture is worth. A repaint asked for less than a refresh period after the
// last one waits for the rest of that period and then paints every change
// made meanwhile at once; the first after a quiet spell paints at once.
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class QWidget;

namespace platform::ui {

// [ms] between two frames of the screen that shows `widget`.
int RefreshInterval(const QWidget *widget);

// Applies the newest of many quick changes of a widget at the display's
// pace. The caller records its latest state and asks for it to be shown;
// the first request after a quiet spell is applied at once, later ones once
// at the end of the refresh period. flush() applies a pending one now, for
// a reader or a final state that must not wait.
class PacedUpdate final : public QObject
{
public:
    // `widget` gives the pace and owns the object; `nowMs` as for PaintPacer.
    PacedUpdate(QWidget *widget, std::function<void()> apply,
                std::function<int64_t()> nowMs = {});

    void request();
    void flush();
    // Forgets a pending request (its state was applied another way).
    void cancel();
    bool pending() const { return m_pending; }

private:
    void release();

    QWidget *m_widget;
    std::function<void()> m_apply;
    std::function<int64_t()> m_now;
    QTimer m_timer;
    int64_t m_last = 0; // [ms] of the last application
    bool m_applied = false;
    bool m_pending = false;
};

class PaintPacer final : public QObject
{
public:
    // Paces `window`'s repaints; the pacer is the window's child. `nowMs` is
    // the clock [ms]; a steady clock when empty.
    explicit PaintPacer(QWidget *window, std::function<int64_t()> nowMs = {});

    // [ms] between two repaints: the refresh period of the window's screen.
    int interval() const;
    // Repaints held back so far.
    int deferred() const { return m_deferred; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void release();

    QWidget *m_window;
    std::function<int64_t()> m_now;
    QTimer m_timer;
    int64_t m_last = 0; // [ms] of the last repaint let through
    bool m_painted = false;
    bool m_sending = false;
    int m_deferred = 0;
};

} // namespace platform::ui
