// What a second start hands over while the user is inside a loop of the
// program's own (a box, a dialog, a right-click menu, a drop-down list, a file
// or print dialog, a link's wait), in the shipped program with the real driver
// in simulation and the shipped sample: the project stays until the loop has
// ended and is swapped then, from the main loop; nothing is deleted under the
// loop's caller.
#include "SampleSession.h"
#include "../common/KeepGlDriversLoaded.h"

#include "operation/DlgEditPosition.h"
#include "operation/PosView.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/Pump.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/GridAdapter.h"
#include "platform/ui/QtMessageBoxBackend.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "shell/NeighbourServices.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using real_driver::PumpUntil;

// Generous: the driver starts again for each project's cell. [ms]
constexpr int kDeadlineMs = 60000;

// The window that runs the inner loop, closed as its user would close it.
void CloseInnerWindow()
{
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        dialog->reject();
}

class NestedLoopsTest : public ::testing::Test, protected SampleSession
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL())
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        DataFolders folders;
        ASSERT_TRUE(SetUpDataFolders(folders));
        for (const char *name : {"A", "B"}) {
            const fs::path copy = fs::path(home.path()) / "work" / name;
            fs::create_directories(copy.parent_path());
            fs::copy(fs::path(folders.project) / "Sample", copy, fs::copy_options::recursive);
        }
        projectA = fs::path(home.path()) / "work" / "A" / "Sample.WS";
        projectB = fs::path(home.path()) / "work" / "B" / "Sample.WS";
    }
    void TearDown() override
    {
        platform::MessageBoxService::instance().setBackend({});
        if (frame && frame->IsClosing())
            AllowModalLoops();
    }

    CPosView *PositionList()
    {
        auto *list = frame->findChild<CPosFrame *>();
        if (!list || !list->isVisible()) {
            frame->Router().execute(cmd::ID_POSITION_LIST);
            Pump(100);
            list = frame->findChild<CPosFrame *>();
        }
        return list ? list->ActiveView() : nullptr;
    }

    // The Qt boxes of the program, shown for real, and then the recorder again.
    void RealBoxes(bool real)
    {
        if (real) {
            platform::ui::InstallQtMessageBoxBackend();
            return;
        }
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.boxes.push_back(r);
            return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
        });
    }

    // Each kind of inner loop the program runs: opens its loop, runs
    // `inside` in it and ends it as the user would.
    struct Kind
    {
        const char *name;
        std::function<void(const std::function<void()> &inside)> open;
    };
    std::vector<Kind> InnerLoops()
    {
        const auto thenClose = [](const std::function<void()> &inside) {
            QTimer::singleShot(0, [inside] {
                inside();
                CloseInnerWindow();
            });
        };
        return {
            // The Position List's right-click menu: its loop runs inside the
            // grid's mouse handler, whose view a project swap deletes.
            {"right-click menu",
             [this, thenClose](const std::function<void()> &inside) {
                 CPosView *view = PositionList();
                 ASSERT_NE(view, nullptr);
                 QTableWidget *table = view->Table();
                 ASSERT_NE(table, nullptr);
                 const int row = view->Grid()->fixedRowCount();
                 ASSERT_GT(table->rowCount(), row);
                 const QPoint at(table->columnViewportPosition(0) + 4,
                                 table->rowViewportPosition(row) + 4);
                 const QPoint global = table->viewport()->mapToGlobal(at);
                 QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton,
                                   Qt::RightButton, Qt::NoModifier);
                 QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton,
                                     Qt::NoButton, Qt::NoModifier);
                 QCoreApplication::sendEvent(table->viewport(), &press);
                 thenClose(inside);
                 QCoreApplication::sendEvent(table->viewport(), &release);
             }},
            {"drop-down list",
             [this](const std::function<void()> &inside) {
                 const int teach = static_cast<int>(NeighbourWindow::TeachPanel);
                 frame->ShowToolWindow(teach, true);
                 auto *panel = qobject_cast<CDlgEditPosition *>(frame->ToolWindow(teach));
                 ASSERT_NE(panel, nullptr);
                 panel->NumberBox()->showPopup();
                 ASSERT_NE(QApplication::activePopupWidget(), nullptr);
                 inside();
                 CloseInnerWindow();
             }},
            {"box",
             [this, thenClose](const std::function<void()> &inside) {
                 RealBoxes(true);
                 thenClose(inside);
                 platform::MessageBox("Kestrane", "the user reads this");
                 RealBoxes(false);
             }},
            {"dialog",
             [this, thenClose](const std::function<void()> &inside) {
                 thenClose(inside);
                 frame->Router().execute(cmd::ID_APP_ABOUT);
             }},
            {"file dialog",
             [this, thenClose](const std::function<void()> &inside) {
                 app.SetFileDialog({});
                 thenClose(inside);
                 frame->Router().execute(cmd::ID_FILE_OPEN);
             }},
            {"print dialog",
             [this, thenClose](const std::function<void()> &inside) {
                 ASSERT_NE(PositionList(), nullptr);
                 thenClose(inside);
                 frame->Router().execute(cmd::ID_FILE_PRINT_POSIT);
             }},
            // The one helper every wait for a controller or peer pumps through,
            // from a handler of the main loop as the driver's waits are.
            {"link wait",
             [](const std::function<void()> &inside) {
                 bool over = false;
                 QTimer::singleShot(0, [&over, inside] {
                     bool answered = false;
                     QTimer::singleShot(0, [&answered, inside] {
                         inside();
                         answered = true;
                     });
                     platform::PumpUntil(kDeadlineMs, [&answered] { return answered; });
                     over = true;
                 });
                 PumpUntil([&over] { return over; }, kDeadlineMs);
             }},
        };
    }

    fs::path projectA;
    fs::path projectB;
};

// Each kind of inner loop the program runs, with a hand-over arriving in it:
// the project is not swapped inside, and is swapped once the loop has ended.
TEST_F(NestedLoopsTest, AHandOverInsideAnyInnerLoopWaitsForItsEnd)
{
    ASSERT_TRUE(Start({"kestrane", "/S", "/L:" + projectA.string()}));
    ASSERT_TRUE(OpensProject(projectA, kDeadlineMs)) << ::testing::PrintToString(boxes.texts());

    fs::path other = projectB;
    for (const Kind &kind : InnerLoops()) {
        SCOPED_TRACE(kind.name);
        const std::string before = app.ProjectPath();
        std::string inside = "the inner loop never ran";
        kind.open([&] {
            SecondStart({"/L:" + other.string()});
            Pump(400);
            inside = app.ProjectPath();
        });
        EXPECT_EQ(inside, before) << "the project was swapped inside the " << kind.name;
        ASSERT_TRUE(OpensProject(other, kDeadlineMs))
            << "the hand-over was lost: " << ::testing::PrintToString(boxes.texts());
        other = other == projectB ? projectA : projectB;
    }
}

// The cell-setup program hands the project's cell back (it closed) while the
// user is inside an inner loop: the cell is not reloaded under the loop, and
// its question comes once the loop has ended.
TEST_F(NestedLoopsTest, ACellHandBackInsideAnyInnerLoopWaitsForItsEnd)
{
    ASSERT_TRUE(Start({"kestrane", "/S", "/L:" + projectA.string()}));
    ASSERT_TRUE(OpensProject(projectA, kDeadlineMs)) << ::testing::PrintToString(boxes.texts());
    // A cell-setup program that only ends: its hand-back is sent below.
    const fs::path setup = fs::path(home.path()) / "setup.sh";
    std::ofstream(setup) << "#!/bin/sh\nexit 0\n";
    fs::permissions(setup, fs::perms::owner_all);
    frame->SetCellSetupProgram(setup.string());
    const std::string cell = (projectA.parent_path() / "Sample.3DC").string();
    const std::string handBack = "ONCLOSE " + cell;
    const char *const question = "Do you want to reset 3D Model";

    for (const Kind &kind : InnerLoops()) {
        SCOPED_TRACE(kind.name);
        frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL);
        ASSERT_EQ(frame->CellSetupTarget(), cell);
        boxes.boxes.clear();
        bool takenInside = true;
        kind.open([&] {
            frame->OnChannelFrame(appmsg::COPYDATA_CELL_CLOSED,
                                  QByteArray(handBack.data(), qsizetype(handBack.size())));
            Pump(400);
            takenInside = frame->CellSetupTarget().empty();
        });
        EXPECT_FALSE(takenInside) << "the cell was handed back inside the " << kind.name;
        EXPECT_TRUE(PumpUntil([&] { return frame->CellSetupTarget().empty(); }, kDeadlineMs))
            << "the hand-back was lost";
        EXPECT_TRUE(PumpUntil(
            [&] {
                const auto texts = boxes.texts();
                return std::count(texts.begin(), texts.end(), question) == 1;
            },
            kDeadlineMs))
            << ::testing::PrintToString(boxes.texts());
        ASSERT_TRUE(PumpUntil([this] { return !frame->IsBusy() && !frame->IsInitInProgress(); },
                              kDeadlineMs));
    }
}

// A close request (/C) inside the Position List's right-click menu: the
// program does not close under the menu; once it is closed the close is
// carried out.
TEST_F(NestedLoopsTest, ACloseInsideTheRightClickMenuWaitsForItsEnd)
{
    ASSERT_TRUE(Start({"kestrane", "/S", "/L:" + projectA.string()}));
    ASSERT_TRUE(OpensProject(projectA, kDeadlineMs)) << ::testing::PrintToString(boxes.texts());
    CPosView *view = PositionList();
    ASSERT_NE(view, nullptr);
    QTableWidget *table = view->Table();
    ASSERT_NE(table, nullptr);
    const QPoint at(4, table->rowViewportPosition(view->Grid()->fixedRowCount()) + 4);
    const QPoint global = table->viewport()->mapToGlobal(at);
    bool closedInside = true;
    QTimer::singleShot(0, [&] {
        frame->OnChannelFrame(instance::ChannelClose, {});
        Pump(400);
        closedInside = frame->IsClosing();
        CloseInnerWindow();
    });
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(table->viewport(), &release);
    EXPECT_FALSE(closedInside) << "the program closed under the open menu";
    EXPECT_TRUE(PumpUntil([this] { return frame->IsClosing(); }, kDeadlineMs))
        << "the close was lost: " << ::testing::PrintToString(boxes.texts());
}

} // namespace
