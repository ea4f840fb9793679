// Keys and closes of the main window's own dialogs, on the shipped program
// with the sample open and the real driver in simulation: the stop keys
// reach the robot while a dialog is open, and a dialog closed with Escape
// or its title bar opens again.
#include "tests/common/ShippedProgramTest.h"

#include "platform/core/MessageBoxService.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/QtMessageBoxBackend.h"
#include "services/CommandIds.h"
#include "shell/ToolWindows.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

using real_driver::PassUntil;

class DialogKeysTest : public ShippedProgramTest
{
protected:
    DialogKeysTest()
        : ShippedProgramTest({.window = ShippedProgram::Window::Shown,
                              .project = ShippedProgram::Project::Sample,
                              .pacedDriver = true,
                              .forgetStartBoxes = true})
    {
    }

    void SetUp() override
    {
        ShippedProgramTest::SetUp();
        view = app.Programs() ? app.Programs()->GetProgramView() : nullptr;
        ASSERT_NE(view, nullptr) << "the sample has no program window";
        m_watch = QObject::connect(&frame->Router(), &platform::ui::CommandRouter::aboutToExecute,
                                   frame, [this](int id) { commands.push_back(id); });
    }

    void TearDown() override
    {
        QObject::disconnect(m_watch);
        ShippedProgramTest::TearDown();
    }

    int Count(int command) const
    {
        return int(std::count(commands.begin(), commands.end(), command));
    }

    // Runs act() inside the About box, as a user does with it open, then
    // closes the box.
    void WithAboutOpen(const std::function<void(QWidget *box)> &act)
    {
        AllowModalLoops();
        bool acted = false;
        QTimer::singleShot(0, [&] {
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr) << "About opened no dialog";
            act(box);
            acted = true;
            box->close();
        });
        ASSERT_TRUE(frame->Router().execute(cmd::ID_APP_ABOUT));
        EXPECT_TRUE(acted);
    }

    // The commands the main window carried out, in order.
    std::vector<int> commands;

private:
    QMetaObject::Connection m_watch;
};

// F9 and F10 work from every window of the program: an open dialog does
// not keep them from the robot.
TEST_F(DialogKeysTest, StopAndPauseReachTheRobotWhileTheAboutBoxIsOpen)
{
    for (const auto &[key, command] : {std::pair{Qt::Key_F10, int(cmd::IDM_PAUSE)},
                                       std::pair{Qt::Key_F9, int(cmd::IDM_STOP)}}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_CONTINUOUSLY));
        ASSERT_TRUE(PassUntil([this] { return view->IsRunning(); })) << "the sample did not run";
        commands.clear();
        bool stopped = false;
        WithAboutOpen([&](QWidget *box) {
            QTest::keyClick(box, key);
            real_driver::Passes(20);
            stopped = PassUntil([this] { return RunEnded(); }, 3000);
        });
        EXPECT_EQ(Count(command), 1)
            << "the key did not reach the main window while the box was open";
        if (key == Qt::Key_F9) {
            EXPECT_TRUE(stopped) << "the run went on while the box was open";
        }
        frame->OnStop();
        ASSERT_TRUE(PassUntil([this] { return RunEnded(); }));
    }
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A message box's own loop takes none of the keys that start: Control On and
// the run keys pressed into a question (here the box of a screen command)
// run nothing behind it. The stop keys still reach the robot (above).
TEST_F(DialogKeysTest, RunKeysPressedIntoABoxStartNothing)
{
    for (const auto &[key, command] : {std::pair{Qt::Key_F5, int(cmd::IDM_CONTROL_ON)},
                                       std::pair{Qt::Key_F6, int(cmd::IDM_RUN_SINGLE_LINE)},
                                       std::pair{Qt::Key_F7, int(cmd::IDM_RUN_SINGLE_CYCLE)},
                                       std::pair{Qt::Key_F8, int(cmd::IDM_RUN_CONTINUOUSLY)}}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        AllowModalLoops();
        commands.clear();
        bool ranUnderTheBox = false;
        int shown = 0;
        platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
            if (++shown > 1)
                return int(platform::IDOK);
            QTimer::singleShot(0, [&] {
                QWidget *box = QApplication::activeModalWidget();
                ASSERT_NE(box, nullptr);
                QTest::keyClick(box, key);
                real_driver::Passes(30);
                ranUnderTheBox = view->IsRunning();
                box->close();
            });
            return platform::ui::ShowQtMessageBox(r, frame);
        });
        ASSERT_TRUE(frame->Router().execute(cmd::ID_SCREEN_RUN));
        real_driver::Passes(30);
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.boxes.push_back(r);
            return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
        });
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(Count(command), 0) << "the key's command ran behind the open box";
        EXPECT_FALSE(ranUnderTheBox);
        if (view->IsRunning()) {
            frame->OnStop();
            ASSERT_TRUE(PassUntil([this] { return RunEnded(); }));
        }
    }
}

// One F9 on the main window is one Stop: the program's own key handling
// does not take it a second time.
TEST_F(DialogKeysTest, F9OnTheMainWindowStopsOnce)
{
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_CONTINUOUSLY));
    ASSERT_TRUE(PassUntil([this] { return view->IsRunning(); }));
    commands.clear();
    QTest::keyClick(frame, Qt::Key_F9);
    ASSERT_TRUE(PassUntil([this] { return RunEnded(); }, 3000)) << "F9 did not stop the run";
    real_driver::Passes(20);
    EXPECT_EQ(Count(cmd::IDM_STOP), 1);
}

// Escape and the title bar's close shut the Properties window as its Close
// button does: the command opens it again.
TEST_F(DialogKeysTest, PropertiesOpensAgainAfterEscapeOrTheTitleBarsClose)
{
    CDlgProperties *properties = frame->PropertiesDialog();
    ASSERT_NE(properties, nullptr);
    const std::function<void()> closes[] = {
        [&] { QTest::keyClick(properties, Qt::Key_Escape); },
        [&] { properties->close(); },
        [&] { properties->OnCloseButton(); },
    };
    for (const auto &close : closes) {
        ASSERT_TRUE(frame->Router().execute(cmd::ID_PROPERTIES));
        ASSERT_TRUE(properties->isVisible());
        close();
        Pump(20);
        EXPECT_FALSE(properties->isVisible());
        EXPECT_FALSE(frame->IsPropertiesOpen());
        ASSERT_TRUE(frame->Router().execute(cmd::ID_PROPERTIES));
        EXPECT_TRUE(properties->isVisible()) << "Properties did not open again";
        properties->OnCloseButton();
    }
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

} // namespace
