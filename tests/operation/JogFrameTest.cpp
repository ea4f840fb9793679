// The operation windows inside the shipped program: the application starts
// the real driver in simulation, the Jog Control window jogs the robot, the
// frame's busy state reaches the window and ends the jog, and a move of both
// groups started from a window keeps the frame busy until both have ended.
#include "tests/common/ShippedProgramTest.h"

#include "driver/MonitorThread.h"
#include "operation/DlgMMove.h"
#include "operation/OperationHost.h"
#include "operation/OperationWindows.h"
#include "platform/core/TickClock.h"
#include "programs/ProgramCallbacks.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"

#include <QMouseEvent>

namespace {

using real_driver::Passes;
using real_driver::PumpUntil;

class JogFrameTest : public ShippedProgramTest
{
protected:
    JogFrameTest() : ShippedProgramTest({.pacedDriver = true}) {}

    static int32_t Encoder(int axis)
    {
        int32_t encoders[8], joints[8], pose[8];
        EXPECT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
        return encoders[axis];
    }
};

TEST_F(JogFrameTest, TheFrameTurningBusyEndsAJog)
{
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::JogControl), true);
    CDlgMMove *jog = operations->Windows().JogControl();
    ASSERT_NE(jog, nullptr);
    ASSERT_TRUE(jog->isVisible());

    // Presses within 300 ms of the last one (or of the clock's start) are
    // ignored.
    ASSERT_TRUE(PumpUntil([] { return platform::TickClock::global().nowMs() > 400; }));
    const int32_t start = Encoder(0);
    QPushButton *button = jog->Button(1133);
    const QPointF centre = QRectF(button->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    ASSERT_EQ(jog->State().held, 1) << ::testing::PrintToString(boxes.texts());
    for (int i = 0; i < 4; ++i) {
        Passes(3);
        jog->OnTimer();
    }
    ASSERT_GT(Encoder(0), start);

    // A program or a move started elsewhere: the window's controls go and
    // the jog with them, although the button was never released.
    frame->SetBusy(true);
    EXPECT_EQ(jog->State().held, 0);
    EXPECT_FALSE(jog->IsRepeating());
    EXPECT_FALSE(jog->Button(1133)->isEnabled());
    Passes(15);
    const int32_t stopped = Encoder(0);
    Passes(5);
    EXPECT_EQ(Encoder(0), stopped);

    frame->SetBusy(false);
    EXPECT_TRUE(jog->Button(1133)->isEnabled());
}

TEST_F(JogFrameTest, AMoveOfBothGroupsKeepsTheFrameBusyUntilBothEnd)
{
    OperationHost &host = operations->Windows().Host();
    const ProgramCallbackTable &callbacks = ProgramCallbacks();
    char robot = 'A', peripherals = 'B';

    host.setBusyForGroups("AB");
    EXPECT_EQ(frame->BusyHolder(), BusyOwner::WindowMotion);
    callbacks.motionEnd(&robot);
    Pump();
    EXPECT_TRUE(frame->IsBusy()) << "the peripherals still move";
    callbacks.motionEnd(&peripherals);
    Pump();
    EXPECT_FALSE(frame->IsBusy());

    // A move of one group ends with it.
    host.setBusyForGroups("B");
    EXPECT_TRUE(frame->IsBusy());
    callbacks.motionEnd(&peripherals);
    Pump();
    EXPECT_FALSE(frame->IsBusy());
}

} // namespace
