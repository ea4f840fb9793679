// The main road in the shipped program: the application starts the real
// driver in simulation, a program that moves between two taught points and
// switches an output runs from the Run command, and Stop halts a run.
#include "../programs/ProgramLineBuilder.h"
#include "tests/common/ShippedProgramTest.h"

#include "FanucSimulator.h"
#include "KrcSimulator.h"
#include "network/FanucLink.h"
#include "network/KrcLink.h"
#include "shell/OutsideServices.h"

#include "cell3d/MessagesWindow.h"
#include "platform/core/Pump.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/PaintPacer.h"
#include "platform/ui/QtMessageBoxBackend.h"
#include "services/AppMessages.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"

#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/MonitorThread.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <functional>

namespace {

using real_driver::Pass;
using real_driver::Passes;
using real_driver::PassUntil;
using real_driver::PumpUntil;
using testing_programs::Line;

class RunEndToEndTest : public ShippedProgramTest
{
protected:
    RunEndToEndTest()
        : ShippedProgramTest({.operationWindows = false,
                              .project = ShippedProgram::Project::New,
                              .twoPoints = true,
                              .pacedDriver = true,
                              .forgetStartBoxes = true})
    {
    }

    static double BaseJoint() // [1/1000 degree]
    {
        int32_t encoders[8], joints[8], pose[8];
        EXPECT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
        return joints[0];
    }
};

TEST_F(RunEndToEndTest, ACycleMovesSwitchesAnOutputAndEnds)
{
    const double start = BaseJoint();
    Load({Line(48, {"N", "0"}), Line(5, {"2", "50"}), Line(40, {"3"}), Line(5, {"1", "50"}),
          Line(48, {"N", "N+1"}), Line(95)});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    EXPECT_TRUE(frame->IsBusy());
    ASSERT_TRUE(PassUntil([this] { return !frame->IsBusy() && !view->IsRunning(); }))
        << "the run did not end; at line " << view->GetCurrentLine();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    int32_t n = -1;
    int32_t index = 0;
    EXPECT_TRUE(app.Programs()->Variables().Find("N", &n, &index));
    EXPECT_EQ(n, 1) << "every line ran once";
    uint32_t outputs = 0;
    ASSERT_EQ(::GetDigitalOutputs(&outputs), 1);
    EXPECT_TRUE(outputs & (1u << 2)) << "output 3 is on";
    EXPECT_NEAR(BaseJoint(), start, 50.0) << "back at point 1";
}

// A box is a message loop of its own: the driver goes on reporting while it
// is open, and F7 still starts Cycle. The run's first move ends while the
// box is open; after it closes the run goes on to its end.
TEST_F(RunEndToEndTest, ARunWhoseFirstMoveEndsWhileAnErrorBoxIsOpenGoesOnToItsEnd)
{
    const double start = BaseJoint();
    Load({Line(48, {"N", "0"}), Line(5, {"2", "50"}), Line(40, {"3"}), Line(5, {"1", "50"}),
          Line(48, {"N", "N+1"}), Line(95)});
    std::vector<std::string> shown;
    bool moveEndedWhileOpen = false;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        shown.push_back(r.text);
        if (shown.size() == 1) {
            EXPECT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
            moveEndedWhileOpen = PassUntil([&] { return std::fabs(BaseJoint() - start) > 4990.0; });
            Passes(20);
        }
        return platform::IDOK;
    });
    // A jog at a speed the driver refuses.
    ASSERT_EQ(::Speed('A', 150), 0);
    ASSERT_TRUE(PassUntil([&] { return !shown.empty(); })) << "no error box";
    ASSERT_TRUE(moveEndedWhileOpen) << "the first move did not end while the box was open";
    ASSERT_TRUE(PassUntil([this] { return !frame->IsBusy() && !view->IsRunning(); }))
        << "the run did not end; at line " << view->GetCurrentLine();
    EXPECT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    int32_t n = -1;
    int32_t index = 0;
    EXPECT_TRUE(app.Programs()->Variables().Find("N", &n, &index));
    EXPECT_EQ(n, 1) << "every line ran once";
    EXPECT_NEAR(BaseJoint(), start, 50.0) << "back at point 1";
}

// A peer that repeats an error: one box, the repeats counted in the log and
// the Messages window; F9 stops the run while the box is open.
TEST_F(RunEndToEndTest, AFloodOfOneErrorMakesOneBoxAndF9StopsWhileItIsOpen)
{
    platform::SetPumpKeyDecoder(platform::ui::DecodeKeyPress);
    const double start = BaseJoint();
    Load({Line(62, {"LOOP"}), Line(5, {"2", "5"}), Line(5, {"1", "5"}), Line(43, {"LOOP"})});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_CONTINUOUSLY));
    ASSERT_TRUE(PassUntil([&] { return std::fabs(BaseJoint() - start) > 200.0; }))
        << "the robot did not start moving";

    AllowModalLoops();
    constexpr int kMessages = 300;
    const auto malformed = [this](int n) {
        // As the KRC link hands each message it receives to the frame.
        frame->Target().post(appmsg::WM_APP_KRC_MESSAGE, 0, 0,
                             QByteArray("<Robot><Garbage>") + QByteArray::number(n));
    };
    std::vector<std::string> shown;
    bool stoppedWhileOpen = false;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        shown.push_back(r.text);
        if (shown.size() > 1)
            return int(platform::IDOK);
        // The first one is a real modal box; the user acts from its loop.
        QTimer::singleShot(0, [&] {
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            for (int n = 1; n < kMessages; ++n)
                malformed(n);
            Passes(20);
            QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &f9);
            stoppedWhileOpen = PassUntil([&] { return !view->IsRunning(); }, 2000);
            box->close();
        });
        return platform::ui::ShowQtMessageBox(r, frame);
    });
    malformed(0);
    ASSERT_TRUE(PassUntil([&] { return !shown.empty() && !view->IsRunning(); }));
    Passes(20);
    platform::SetPumpKeyDecoder({});
    EXPECT_TRUE(stoppedWhileOpen) << "F9 did not stop the run while the box was open";
    EXPECT_EQ(shown.size(), 1u) << "boxes stacked on the open one";
    std::vector<std::string> lines;
    for (const auto &line : app.Programs()->MessageLines())
        lines.push_back(line.text);
    if (auto *messages = frame->findChild<CDlgMessages *>())
        for (int row = 0; row < messages->Table()->rowCount(); ++row)
            for (int column = 0; column < messages->Table()->columnCount(); ++column)
                if (const QTableWidgetItem *item = messages->Table()->item(row, column))
                    lines.push_back(item->text().toStdString());
    const std::string counted = "Invalid XML from KRC: No Task ID (repeated "
                                + std::to_string(kMessages - 1) + " times while its box was open)";
    EXPECT_NE(std::find(lines.begin(), lines.end(), counted), lines.end())
        << ::testing::PrintToString(lines);
}

// Controllers on loopback that flood the program with bad messages: the
// reading goes on behind the one box of each kind, whatever the details,
// and the rest are counted in the log and the Messages window.
TEST_F(RunEndToEndTest, BadMessagesFromControllersOnLoopbackMakeOneBoxOfEachKind)
{
    OutsideServices outsideControllers; // as the program's main makes them
    peers::KrcSimulator krc;
    peers::FanucSimulator fanuc;
    ASSERT_TRUE(krc.start());
    ASSERT_TRUE(fanuc.start());
    UseOutsideControllersOnLoopback(g_iniService->Settings(), krc.port(), fanuc.port());
    for (OutsideLink link : {OutsideLink::Krc, OutsideLink::Fanuc}) {
        const int code = outsideControllers.Connect(link, frame);
        ASSERT_TRUE(code == 0 || code == 10035) << code;
    }
    ASSERT_TRUE(PumpUntil([&] {
        return outsideControllers.IsConnected(OutsideLink::Krc)
               && outsideControllers.IsConnected(OutsideLink::Fanuc) && krc.hasConnection()
               && fanuc.hasConnection();
    })) << ::testing::PrintToString(boxes.texts());
    KrcLink::Instance().SetTaskID(7);
    FanucLink::Instance().SetTaskID(7);
    // The repeats as the frame gets them (the shipped log level keeps them
    // out of the log file).
    std::map<std::string, int> repeated;
    platform::MessageBoxService::instance().setRepeatListener(
        [&](const platform::BoxRequest &box, int repeats, bool closed) {
            if (!closed)
                repeated[box.text.substr(0, box.text.find(':'))] = repeats;
            frame->OnBoxRepeated(box.text, repeats, closed);
        });
    const auto logged = [&](const std::string &kindText) { return repeated[kindText]; };
    const auto messageLines = [&] {
        std::vector<std::string> lines;
        for (const auto &line : app.Programs()->MessageLines())
            lines.push_back(line.text);
        return lines;
    };
    AllowModalLoops();
    std::vector<std::string> shown;
    std::function<bool()> whileOpen; // what the user waits for with the first box up
    bool readOn = false;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        shown.push_back(r.text);
        if (shown.size() > 1)
            return int(platform::IDOK);
        QTimer::singleShot(0, [&] {
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            // A box shown from inside the read would wait here in vain.
            readOn = PumpUntil(whileOpen, 5000);
            box->close();
        });
        return platform::ui::ShowQtMessageBox(r, frame);
    });

    // 300 messages of other tasks, each naming its own, in one stream.
    constexpr int kFlood = 300;
    const std::string kind = "Invalid Task ID from KRC";
    std::string flood;
    for (int i = 0; i < kFlood; ++i)
        flood += peers::KrcSimulator::Notice("PickOrPlace", 100 + i, 1);
    whileOpen = [&] { return logged(kind) >= kFlood - 1; };
    ASSERT_TRUE(krc.write(flood));
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty() && !QApplication::activeModalWidget(); }));
    Passes(5);
    EXPECT_TRUE(readOn) << logged(kind) << " of the messages were read while the box was up";
    EXPECT_EQ(shown, std::vector<std::string>{kind + ": 100. Expected Task ID 7"});
    const std::string counted = kind + ": 100. Expected Task ID 7 (repeated "
                                + std::to_string(kFlood - 1) + " times while its box was open)";
    const std::vector<std::string> lines = messageLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), counted), lines.end())
        << ::testing::PrintToString(lines);

    // The Fanuc controller's improper reports: a read stops at its first bad
    // report, so each comes in a write of its own once the last was read.
    shown.clear();
    readOn = false;
    constexpr int kReports = 30;
    const std::string improper = g_iniService->GetText("ApplicationErrors", "FanucImproperMessage");
    const std::string head = improper.substr(0, improper.find(':'));
    int sent = 1;
    whileOpen = [&] {
        // The box shows the first report; each later one is a repeat.
        if (logged(head) >= sent - 1 && sent < kReports)
            fanuc.write("BOGUS," + std::to_string(++sent) + ";");
        return sent == kReports && logged(head) >= kReports - 1;
    };
    ASSERT_TRUE(fanuc.write("BOGUS,1;"));
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty() && !QApplication::activeModalWidget(); }));
    Passes(5);
    EXPECT_TRUE(readOn) << logged(head) << " reports were read while the box was up";
    EXPECT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    platform::MessageBoxService::instance().setBackend({});
    platform::MessageBoxService::instance().setRepeatListener(
        [f = frame](const platform::BoxRequest &box, int repeats, bool closed) {
            f->OnBoxRepeated(box.text, repeats, closed);
        });
    outsideControllers.Disconnect(OutsideLink::Krc);
    outsideControllers.Disconnect(OutsideLink::Fanuc);
}

// The driver repeats an error while its box is open: one box, the repeats
// counted in the Messages window.
TEST_F(RunEndToEndTest, ADriverErrorRepeatedWhileItsBoxIsOpenMakesOneBox)
{
    std::vector<std::string> shown;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        shown.push_back(r.text);
        if (shown.size() == 1) {
            for (int i = 0; i < 50; ++i) {
                driver::STATE().ReportError(913, 0);
                Pass();
            }
        }
        return int(platform::IDOK);
    });
    driver::STATE().ReportError(913, 0);
    ASSERT_TRUE(PassUntil([&] { return !shown.empty(); }));
    Passes(20);
    EXPECT_EQ(shown, std::vector<std::string>{"(913)  The speed is too high."});
    std::vector<std::string> lines;
    for (const auto &line : app.Programs()->MessageLines())
        lines.push_back(line.text);
    EXPECT_EQ(lines,
              std::vector<std::string>{
                  "(913)  The speed is too high. (repeated 50 times while its box was open)"});
}

// The link reports a controller that stopped answering while a run moves the
// robot: the run stops, the user is told, and the program goes to simulation.
TEST_F(RunEndToEndTest, ALostControllerDuringARunStopsItReportsAndSwitchesToSimulation)
{
    const double start = BaseJoint();
    Load({Line(62, {"LOOP"}), Line(5, {"2", "5"}), Line(5, {"1", "5"}), Line(43, {"LOOP"})});
    std::vector<int> executed;
    QObject::connect(&frame->Router(), &platform::ui::CommandRouter::executed,
                     [&executed](int id) { executed.push_back(id); });
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_CONTINUOUSLY));
    ASSERT_TRUE(PassUntil([&] { return std::fabs(BaseJoint() - start) > 200.0; }))
        << "the robot did not start moving";
    boxes.boxes.clear();
    driver::STATE().ReportError(63, 0);
    EXPECT_TRUE(PassUntil(
        [&] {
            return !view->IsRunning()
                   && std::find(executed.begin(), executed.end(), int(cmd::IDM_SIMULATION))
                          != executed.end();
        },
        2000))
        << "running: " << view->IsRunning();
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{
                  "(63)  " + g_iniService->GetText("ApplicationErrors", "NoResponseZR700")});
}

// A parameter file of 100 MB: the program's start says which file is too
// large and what the limit is, at once, and the file stays as it was.
TEST(RealDriverStart, AHugeParameterFileIsNamedWithTheLimit)
{
    widgetApp();
    HermeticHome home;
    BoxRecorder boxes;
    DataFolders folders;
    ASSERT_TRUE(SetUpDataFolders(folders));
    // The installation's parameter set in use.
    const std::string huge = folders.parameter + "$DEFAULT/MHJF.INI";
    constexpr uintmax_t kSize = 100u * 1024u * 1024u; // [bytes]
    std::filesystem::resize_file(huge, kSize);
    // As in a process of its own: no earlier test's start-up counts.
    driver::CONFIG().initialised = 0;
    driver::CONFIG().mode = 0;
    CKestraneApp app;
    app.InitInstance({"kestrane", "/S"});
    const auto named = [&] {
        for (const std::string &text : boxes.texts())
            if (text.find(huge) != std::string::npos
                && text.find("at most 16.0 MB") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(PumpUntil(named)) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(std::filesystem::file_size(huge), kSize);
}

TEST_F(RunEndToEndTest, StopHaltsAMoveAndEndsTheRun)
{
    const double start = BaseJoint();
    // Slow moves back and forth, for ever.
    Load({Line(62, {"LOOP"}), Line(5, {"2", "5"}), Line(5, {"1", "5"}), Line(43, {"LOOP"})});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_CONTINUOUSLY));
    ASSERT_TRUE(PassUntil([&] { return std::fabs(BaseJoint() - start) > 200.0; }))
        << "the robot did not start moving";
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_STOP));
    EXPECT_FALSE(view->IsRunning());
    EXPECT_FALSE(frame->IsBusy());
    // The driver brings the arm to rest short of point 2.
    Passes(100);
    const double halted = BaseJoint();
    Passes(100);
    EXPECT_NEAR(BaseJoint(), halted, 1.0) << "nothing moves after Stop";
    EXPECT_LT(std::fabs(halted - start), 4900.0) << "stopped before reaching point 2";
}

// A loop of computation lines passes thousands of lines between two frames
// of the display: the grid's cursor follows at the display's pace, not line
// by line, and when the run ends the cursor, the highlight and the run
// commands show the final state at once.
TEST_F(RunEndToEndTest, AFastLoopMovesTheCursorAtTheDisplaysPaceAndEndsWithTheFinalState)
{
    constexpr int kPasses = 3000;
    Load({Line(48, {"N", "0"}), Line(62, {"L"}), Line(48, {"N", "N + 1"}),
          Line(50, {"N < " + std::to_string(kPasses), "L"})});
    QTableWidget *grid = view->Grid();
    const QColor normal = grid->palette().color(QPalette::Highlight);
    int cursorMoves = 0;
    QObject::connect(grid, &QTableWidget::currentCellChanged, grid,
                     [&](int row, int, int previous, int) { cursorMoves += row != previous; });
    platform::ui::CommandRouter &router = frame->Router();
    QAction *cycle = router.action(cmd::IDM_RUN_SINGLE_CYCLE);
    QAction *step = router.action(cmd::IDM_RUN_SINGLE_LINE);
    ASSERT_TRUE(cycle->isEnabled() && step->isEnabled());

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(router.execute(cmd::IDM_RUN_SINGLE_CYCLE));
    // While it runs, the commands show the running state they were given at its start.
    EXPECT_TRUE(cycle->isChecked());
    EXPECT_FALSE(step->isEnabled());
    EXPECT_EQ(grid->palette().color(QPalette::Highlight), QColor(255, 0, 192));
    ASSERT_TRUE(PassUntil([this] { return !frame->IsBusy() && !view->IsRunning(); }))
        << "the run did not end; at line " << view->GetCurrentLine();
    const int64_t elapsed = clock.elapsed(); // [ms]

    int32_t n = 0, index = 0;
    EXPECT_TRUE(app.Programs()->Variables().Find("N", &n, &index));
    EXPECT_EQ(n, kPasses);
    // At most one move a refresh period, the last one when the run stopped.
    const int period = platform::ui::RefreshInterval(grid); // [ms]
    EXPECT_LE(cursorMoves, elapsed / period + 3)
        << 1 + 2 * kPasses << " lines in " << elapsed << " ms";
    // Final at once, with nothing more pumped.
    EXPECT_EQ(grid->currentRow(), 4) << "the row after the program";
    EXPECT_EQ(view->GetCurrentLine(), 4);
    EXPECT_EQ(grid->palette().color(QPalette::Highlight), normal);
    EXPECT_FALSE(cycle->isChecked());
    EXPECT_TRUE(cycle->isEnabled());
    EXPECT_TRUE(step->isEnabled());
    const int moves = cursorMoves;
    Passes(20);
    EXPECT_EQ(cursorMoves, moves) << "no late move after the run";
    EXPECT_EQ(grid->currentRow(), 4);

    // Step from the top: each step shows its next line as soon as it ends.
    view->SetCurrentLine(0);
    for (const int next : {1, 2, 3}) {
        ASSERT_TRUE(router.execute(cmd::IDM_RUN_SINGLE_LINE));
        ASSERT_TRUE(PassUntil([this] { return !frame->IsBusy() && !view->IsRunning(); }));
        EXPECT_EQ(grid->currentRow(), next);
        EXPECT_EQ(view->GetCurrentLine(), next);
        EXPECT_EQ(grid->palette().color(QPalette::Highlight), normal);
        EXPECT_TRUE(step->isEnabled());
    }
}

} // namespace
