#pragma once
// The shipped sample paced by the test, jogged from its Jog Control window
// as a user does it: mouse presses on the window's buttons, held while the
// window's timer repeats the jog.
#include "SampleSession.h"

#include "operation/DlgMMove.h"
#include "operation/OperationWindows.h"
#include "shell/ToolWindows.h"

#include <QMouseEvent>
#include <QPushButton>

class PacedJogTest : public PacedSampleTest
{
protected:
    // Jog Control shown, with its joint buttons, once the program's clock
    // is past its first 300 ms, in which presses are ignored.
    void ShowJogControl(CDlgMMove *&jog)
    {
        frame->ShowToolWindow(static_cast<int>(NeighbourWindow::JogControl), true);
        jog = operations.Windows().JogControl();
        ASSERT_NE(jog, nullptr);
        ASSERT_EQ(jog->JogMode(), 2) << "joint buttons";
        for (int i = 0; i < 1000 && platform::TickClock::global().nowMs() <= 400; ++i)
            real_driver::Pass();
    }

    // The left mouse button pressed (down) or released on a button's centre.
    static void Mouse(QPushButton *button, bool down)
    {
        const QPointF centre = QRectF(button->rect()).center();
        QMouseEvent event(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, centre,
                          button->mapToGlobal(centre), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &event);
    }

    // Passes while a button is held, until done() or `limit` passes; the
    // window repeats the jog as its timer does. How many passes it took.
    template <typename Done>
    static int Held(CDlgMMove *jog, int limit, Done done)
    {
        int passes = 0;
        for (; passes < limit && !done(); ++passes) {
            real_driver::Pass();
            if (passes % 10 == 9 && jog->State().held)
                jog->OnTimer();
        }
        return passes;
    }
};
