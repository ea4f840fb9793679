// Jogging over the fake driver: the press rules, the repeat, every way a
// jog ends, the speed levels and the modes.
#include "OperationFakes.h"

#include "operation/DlgMMove.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMouseEvent>
#include <QTest>

namespace {

// The order of the members matters: the application must exist before the frame widget is built,
// and the window, declared last, is destroyed before the driver and host it was built from.
struct JogFixture : ::testing::Test
{
    QApplication &app = OperationTestApp(); // before any widget
    FakeOperationDriver driver;
    FakeOperationHost host;
    BoxRecorder boxes;
    QWidget frame;
    std::unique_ptr<CDlgMMove> jog;

    void SetUp() override
    {
        OperationTestApp();
        host.window = &frame;
        jog = std::make_unique<CDlgMMove>(driver, host);
        // Drops what building the window logged, so the tests compare only their own calls.
        driver.calls.clear();
    }
    // The event goes straight to the button. The spacing of presses is measured on host.now, so a
    // test moves that field instead of waiting.
    void Press(int id) { QTest::mousePress(jog->Button(id), Qt::LeftButton); }
    void Release(int id) { QTest::mouseRelease(jog->Button(id), Qt::LeftButton); }
};

TEST_F(JogFixture, APressJogsUntilTheRelease)
{
    jog->show();
    Press(1133); // S-: axis 0 with positive velocity
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"EnterManual 0", "MoveManual 0 66"}));
    EXPECT_TRUE(jog->IsRepeating());
    // Called by hand in place of the timer: each tick of a running jog sends the same velocity
    // again.
    jog->OnTimer();
    EXPECT_EQ(driver.calls.back(), "MoveManual 0 66");
    Release(1133);
    EXPECT_EQ(driver.calls.back(), "CloseManual");
    EXPECT_FALSE(jog->IsRepeating());
    EXPECT_EQ(jog->State().activeAxis, JogState::kNoAxis);
}

TEST_F(JogFixture, PressesCloserThan300MsAreIgnoredAndStillCount)
{
    jog->show();
    Press(1133);
    Release(1133);
    driver.calls.clear();
    host.now += 299;
    Press(1135);
    EXPECT_EQ(driver.Count("EnterManual"), 0);
    Release(1135); // the release of a refused press still closes
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"CloseManual"}));
    host.now += 299; // 598 after the first, 299 after the ignored one
    Press(1135);
    EXPECT_EQ(driver.Count("EnterManual"), 0);
    Release(1135);
    // Exactly 300 ms after the last ignored press is enough; 299 was not.
    host.now += 300;
    Press(1135); // S+: negative velocity
    EXPECT_TRUE(driver.Has("MoveManual 0 -66"));
    Release(1135);
}

// Each case takes the release away in a different way. The jog must then end with one CloseManual,
// without waiting for a mouse event that will not come.
TEST_F(JogFixture, EveryLostReleaseStopsTheJog)
{
    struct Case
    {
        const char *name;
        std::function<void()> lose;
    };
    const Case cases[] = {
        {"button hidden", [&] { jog->Button(1133)->hide(); }},
        {"window hidden", [&] { jog->hide(); }},
        {"focus lost", [&] {
             QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
             QApplication::sendEvent(jog->Button(1133), &out);
         }},
        {"grab lost", [&] {
             QEvent ungrab(QEvent::UngrabMouse);
             QApplication::sendEvent(jog->Button(1133), &ungrab);
         }},
        {"window deactivated", [&] {
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(jog->Button(1133), &deactivate);
         }},
        {"controls disabled", [&] { jog->findChild<QWidget *>()->setEnabled(false); }},
    };
    for (const Case &c : cases) {
        // A new window for each case, since the one before may have been left hidden or disabled.
        jog = std::make_unique<CDlgMMove>(driver, host);
        jog->show();
        host.now += 1000;
        // Also drops the calls made while the old window was replaced, so the counts below belong
        // to this case alone.
        driver.calls.clear();
        Press(1133);
        ASSERT_EQ(jog->State().held, 1) << c.name;
        c.lose();
        EXPECT_EQ(jog->State().held, 0) << c.name;
        EXPECT_EQ(driver.Count("CloseManual"), 1) << c.name;
        EXPECT_FALSE(jog->IsRepeating()) << c.name;
        // A tick that arrives late must not move the robot again: the count stays at the one
        // MoveManual of the press.
        jog->OnTimer();
        EXPECT_EQ(driver.Count("MoveManual"), 1) << c.name;
    }
}

TEST_F(JogFixture, PeripheralButtonsNeedTheirAxis)
{
    jog->show();
    // Axis 7 carries a rotary table, axis 8 nothing.
    Press(1148);
    EXPECT_EQ(driver.Count("EnterManual"), 0);
    Release(1148);
    // With the mismatch set, the press is refused with a message even though this axis has a
    // peripheral. Once it is cleared, the same button jogs.
    host.mismatch = true;
    host.now += 1000;
    Press(1141);
    EXPECT_EQ(driver.Count("EnterManual"), 0);
    EXPECT_TRUE(boxes.Shown("VirtualCellConfigMismatch"));
    Release(1141);
    host.mismatch = false;
    host.now += 1000;
    Press(1141); // E+ jogs axis index 6 positively
    EXPECT_TRUE(driver.Has("MoveManual 6 66"));
    Release(1141);
}

TEST_F(JogFixture, SpeedLevels)
{
    // Starts from the initial level 66. Down goes 33, 1 and stays at 1; up goes 33, 66, 100 and
    // stays at 100. At each end the button that leads further is disabled.
    const std::vector<std::pair<bool, int>> steps = {{false, 33}, {false, 1}, {false, 1},
                                                     {true, 33},  {true, 66}, {true, 100},
                                                     {true, 100}, {false, 66}};
    for (const auto &[up, level] : steps) {
        up ? jog->OnIncreaseSpeed() : jog->OnDecreaseSpeed();
        EXPECT_EQ(jog->SpeedLevel(), level);
        EXPECT_EQ(jog->Button(1543)->isEnabled(), level < 100);
        EXPECT_EQ(jog->Button(1544)->isEnabled(), level > 1);
    }
}

TEST_F(JogFixture, CartesianModeAndItsRefusal)
{
    jog->show();
    jog->SetXYZMode();
    EXPECT_EQ(jog->JogMode(), 4);
    EXPECT_TRUE(jog->Button(1180)->isVisible());
    EXPECT_FALSE(jog->Button(1180)->isEnabled());
    EXPECT_FALSE(jog->Button(1133)->isVisible());
    Press(1156); // X-
    // Cartesian jogging enters manual mode with type 1, where the joint buttons use 0. The axis
    // number is then that of the coordinate, and X- sends a negative velocity.
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"EnterManual 1", "MoveManual 0 -66"}));
    Release(1156);
    jog->SetJointMode();

    // In this mode a robot that is not homed is refused: the message appears and the jog mode is 2
    // instead of 4.
    driver.mode = 1;
    host.homed = false;
    jog->SetXYZMode();
    EXPECT_EQ(jog->JogMode(), 2);
    EXPECT_TRUE(boxes.Shown("RobNotHomed"));
}

TEST_F(JogFixture, OffLineAndNoFrameRefuse)
{
    jog->show();
    driver.mode = 3;
    Press(1133);
    Release(1133);
    driver.mode = 2;
    host.window = nullptr;
    host.now += 1000;
    Press(1133);
    Release(1133);
    EXPECT_EQ(driver.Count("EnterManual"), 0);
    // One for each release: a refused press never enters manual mode, yet its release still closes
    // it.
    EXPECT_EQ(driver.Count("CloseManual"), 2);
}

TEST_F(JogFixture, RobotMovementWindowJogsAtItsSpeed)
{
    CDlgImage picture(driver, host);
    picture.show();
    // The list starts at 1 %, so index 19 is 20 %, the velocity expected below.
    picture.SpeedBox()->setCurrentIndex(19); // 20 %
    QTest::mousePress(picture.Button(1116), Qt::LeftButton);
    EXPECT_TRUE(driver.Has("MoveManual 0 -20"));
    // Hiding the window ends the jog as a release would.
    picture.hide();
    EXPECT_EQ(driver.Count("CloseManual"), 1);
    host.now += 1000;
    picture.show();
    QTest::mousePress(picture.Button(1235), Qt::LeftButton);
    EXPECT_TRUE(driver.Has("EnterManual 1"));
    QTest::mouseRelease(picture.Button(1235), Qt::LeftButton);
    // The total of both jogs: one closed by hiding, one by the release.
    EXPECT_EQ(driver.Count("CloseManual"), 2);
}

} // namespace
