// What a user types into Hardware Setup, in the shipped program on-line with
// the controller simulator on loopback (the command is greyed in
// simulation): a gripper duration the record cannot hold, and an OK that
// cannot go on, are each said with one box, and the driver is not started
// again.
#include "SampleOnLoopback.h"
#include "tests/scenarios/TypedTexts.h"

#include "operation/DlgHardwareSetup.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using real_driver::PumpUntil;

constexpr int kDeadlineMs = 45000; // [ms] a real socket peer on a loaded machine

class HardwareSetupTypingTest : public SampleOnLoopback<>
{
};

// The sample's robot is not one of the dialog's list, so its OK stopped
// without a word; a duration of 65535 was refused as "must be at least 1".
TEST_F(HardwareSetupTypingTest, ADurationPastItsRangeAndAMissingRobotAreSaid)
{
    ASSERT_TRUE(app.InitInstance({"kestrane", "/O"}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil(
        [this] { return !frame->IsInitInProgress() && !frame->IsBusy() && ::GetMode() == 1; },
        kDeadlineMs))
        << "not on-line: " << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(frame->Router().refresh(cmd::ID_OPTIONS_SETUP).enabled);
    ConfigData before;
    ASSERT_EQ(::GetConfig(before), 1);

    const auto text = [](const char *key) {
        return g_iniService->GetText("HardwareSetupDialog", key);
    };
    struct Case
    {
        const char *typed;
        std::string box;
    };
    const Case cases[] = {
        {"65535", "The gripper duration must be from 1 to 32767."},
        {"32768", "The gripper duration must be from 1 to 32767."},
        {"0", text("InvalidDurat")},
        {"", text("InvalidDurat")},
        {"\xD9\xA5\xD9\xA0", text("InvalRobot")}, // Arabic-Indic 50: taken, but no robot
        {"50", text("InvalRobot")},
    };
    ASSERT_NE(text("InvalRobot"), "InvalRobot") << "the language text is missing";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        AllowModalLoops();
        boxes.boxes.clear();
        bool acted = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<CDlgHardwareSetup *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "Hardware Setup did not open";
            auto *duration = qobject_cast<QLineEdit *>(dialog->Control(1015));
            auto *ok = qobject_cast<QPushButton *>(dialog->Control(1));
            ASSERT_TRUE(duration && ok);
            ASSERT_TRUE(duration->isEnabled()) << "the sample's gripper is pneumatic";
            scenario::typing::Type(duration, QString::fromUtf8(c.typed));
            QTest::mouseClick(ok, Qt::LeftButton);
            EXPECT_TRUE(dialog->isVisible()) << "OK closed the dialog";
            acted = true;
            dialog->reject();
        });
        ASSERT_TRUE(frame->Router().execute(cmd::ID_OPTIONS_SETUP));
        ASSERT_TRUE(acted);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.box});
    }
    // Nothing went to the driver.
    EXPECT_FALSE(frame->IsInitInProgress());
    EXPECT_EQ(::GetMode(), 1);
    ConfigData after;
    ASSERT_EQ(::GetConfig(after), 1);
    EXPECT_EQ(after.gripperDuration, before.gripperDuration);
    EXPECT_EQ(after.systemType, before.systemType);
}

} // namespace
