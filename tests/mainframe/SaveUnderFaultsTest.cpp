// Every save of the shipped program on a copy of the sample, under a file
// system that fails its 1st, 2nd, 3rd ... write step (as a full disk, a
// failing disk or a read-only one would), until the save goes through. After
// each failure: one box names the file and the system's reason, every file is
// its old bytes or its new whole bytes, nothing new is left beside them, and
// the project still names its own files. The save that goes through writes a
// project that opens again with what was saved.
#include "SampleSession.h"
#include "../common/KeepGlDriversLoaded.h"

#include "../common/FailingDisk.h"
#include "cell3d/CellObjectDialogs.h"
#include "cell3d/CellWindow.h"
#include "operation/CalibrationWindow.h"
#include "operation/OperationDriver.h"
#include "operation/ParameterSet.h"
#include "operation/ChartsDialogs.h"
#include "operation/ChartsFrame.h"
#include "operation/ChartsHistory.h"
#include "platform/core/LocalChannel.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "operation/DlgSetParamEx.h"
#include "operation/WorkspaceAdvOptions.h"
#include "shell/NeighbourServices.h"
#include "shell/SingleInstance.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using real_driver::PumpUntil;

constexpr int kDeadlineMs = 60000;
using failing_disk::FailAt;
using failing_disk::Failure;
using failing_disk::kFailures;
using failing_disk::PlanInForce;
using failing_disk::Snapshot;
using failing_disk::Take;

class SaveUnderFaultsTest : public ::testing::Test, protected SampleSession
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL())
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        ASSERT_EQ(OpenSample(), "");
        work = fs::path(home.path()) / "work";
        sample = work / "Sample" / "Sample.WS";
        ScriptBoxes(texts, answers);
    }

    // A change of the user's in each of the project's documents: a line at
    // the end of the program, and the project marked modified.
    void Change()
    {
        view = app.Programs()->GetProgramView();
        ASSERT_NE(view, nullptr);
        if (view->Lines().size() == shippedLines) {
            view->Lines().push_back(view->Lines().back());
            view->OnUpdate();
        }
        frame->SetProjectModified(1);
    }

    // questions is read after each act: a command may ask less once a
    // failed step left part of it done.
    static constexpr size_t kNone = 0;

    // Runs act under the failure at each step until it goes through, and holds
    // each failed step to the rules: one box after the command's questions,
    // naming the file and the reason; then kept() for what the command keeps
    // as it was. Afterwards every file is its old bytes or the new ones.
    // Only steps below root fail (by default every file of the user's).
    // overcome() tells a failed step that the command got over by itself (a
    // later write of the same file went through): it needs no box.
    void UnderEveryStep(const Failure &failure, const std::function<void()> &act,
                        const std::function<void()> &kept, const size_t &questions = kNone,
                        std::string root = {}, const std::function<bool()> &overcome = {})
    {
        if (root.empty())
            root = home.path();
        const Snapshot before = Take(home.path());
        std::vector<Snapshot> afterFailures;
        for (int nth = 1; nth <= failing_disk::kMostSteps; ++nth) {
            SCOPED_TRACE("failing step " + std::to_string(nth));
            texts.clear();
            FailAt plan(root, nth, failure.error, failure.lasting);
            {
                PlanInForce inForce(plan);
                act();
                Pump(20);
            }
            if (!plan.Hit()) {
                EXPECT_EQ(texts.size(), questions) << ::testing::PrintToString(texts);
                EXPECT_EQ(failing_disk::LeftBroken(before, afterFailures, Take(home.path())),
                          std::vector<std::string>{});
                return;
            }
            SCOPED_TRACE(plan.First());
            if (overcome && texts.size() == questions && overcome()) {
                afterFailures.push_back(Take(home.path()));
                continue;
            }
            ASSERT_EQ(texts.size(), questions + 1) << ::testing::PrintToString(texts);
            const std::string &box = texts.back();
            EXPECT_NE(box.find(std::strerror(failure.error)), std::string::npos) << box;
            // A failed step of the save's journal is said of the program's
            // data folder, named, not of a hidden journal file.
            std::string data = app.Folders().data;
            while (data.size() > 1 && data.back() == '/')
                data.pop_back();
            const std::string named = plan.FileName().rfind(".SaveAs-", 0) == 0
                                          ? "the program's data folder " + data + " "
                                          : plan.FileName();
            EXPECT_NE(box.find(named), std::string::npos) << box;
            // The recent list is written once the save is done: its failure
            // leaves the save done.
            if (plan.FileName() != "KSTR.INI") {
                kept();
                afterFailures.push_back(Take(home.path()));
            }
            if (::testing::Test::HasFailure())
                return; // the first broken step says enough
        }
        ADD_FAILURE() << "the command never went through";
    }

    // A project save under each failure: the project stays open under its own
    // name, and what the save that goes through wrote opens again with the
    // changed program. save(round) saves the project that expected(round)
    // names; questions is how many boxes the command asks before it saves.
    void EverySaveFails(const std::function<void(int)> &save,
                        const std::function<fs::path(int)> &expected,
                        const size_t &questions = kNone)
    {
        for (int round = 0; round < int(std::size(kFailures)); ++round) {
            SCOPED_TRACE(kFailures[round].name);
            view = app.Programs()->GetProgramView();
            ASSERT_NE(view, nullptr);
            shippedLines = view->Lines().size();
            const std::string project = app.ProjectPath();
            UnderEveryStep(
                kFailures[round],
                [&] {
                    Change();
                    save(round);
                },
                [&] {
                    ASSERT_TRUE(app.IsProjectOpen());
                    EXPECT_EQ(app.ProjectPath(), project);
                },
                questions);
            if (::testing::Test::HasFailure())
                return;
            texts.clear();
            ASSERT_EQ(app.OpenProject(expected(round).string()), 1)
                << ::testing::PrintToString(texts);
            ASSERT_TRUE(PumpUntil([this] { return Settled() && cells.IsCellWindowOpen(); },
                                  kDeadlineMs));
            EXPECT_EQ(texts, std::vector<std::string>{});
            ASSERT_NE(app.Programs()->GetProgramView(), nullptr);
            EXPECT_EQ(app.Programs()->GetProgramView()->Lines().size(), shippedLines + 1);
        }
    }

    void SaveAs(const fs::path &path)
    {
        app.SetFileDialog([path](bool, const std::string &, const std::string &,
                                 const std::string &) { return path.string(); });
        ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_AS_PROJ));
    }

    fs::path work;
    fs::path sample;
    size_t shippedLines = 0;
    std::vector<std::string> texts;
    std::deque<int> answers;
};

TEST_F(SaveUnderFaultsTest, Save)
{
    EverySaveFails([this](int) { ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_PROJ)); },
                   [this](int) { return sample; });
}

TEST_F(SaveUnderFaultsTest, SaveAsANewName)
{
    const auto target = [this](int round) {
        return work / "Sample" / ("Renamed" + std::to_string(round) + ".WS");
    };
    EverySaveFails([this, target](int round) { SaveAs(target(round)); }, target);
}

TEST_F(SaveUnderFaultsTest, SaveAsTheProjectsOwnName)
{
    EverySaveFails([this](int) { SaveAs(sample); }, [this](int) { return sample; });
}

// Another project beside the sample, of the name save-as takes: its files
// (each made unlike anything a save writes) are replaced only all together.
// The failures reach the guard's own steps too: its journal, the second
// names it keeps the old files under, and the mark that ends the save.
TEST_F(SaveUnderFaultsTest, SaveAsOverAnotherProject)
{
    const auto other = [this](int round) {
        return work / "Sample" / ("Other" + std::to_string(round) + ".WS");
    };
    for (int round = 0; round < int(std::size(kFailures)); ++round) {
        const std::string name = other(round).stem().string();
        for (const char *extension : {".WS", ".KRP", ".PNT", ".3DC"}) {
            std::ifstream in(work / "Sample" / (std::string("Sample") + extension),
                             std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            for (size_t at = 0; (at = bytes.find("Sample.", at)) != std::string::npos;)
                bytes.replace(at, 6, name);
            std::ofstream(work / "Sample" / (name + extension), std::ios::binary)
                << bytes << "\r\n; " << name << "'s own\r\n";
        }
    }
    size_t questions = 1;
    EverySaveFails(
        [&](int round) {
            // A failed write of the recent list leaves the save done: the
            // project is then the other one, and no question comes.
            questions = fs::path(app.ProjectPath()) == other(round) ? 0 : 1;
            answers = {platform::IDYES}; // replace the other project's files
            SaveAs(other(round));
        },
        other, questions);
}

// Closing the modified project and answering Yes to its question: a save
// that fails keeps the project open.
TEST_F(SaveUnderFaultsTest, TheCloseQuestionsYes)
{
    EverySaveFails(
        [this](int) {
            answers = {platform::IDYES};
            ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_CLOSE_PROJ));
        },
        [this](int) { return sample; }, 1);
}

// The Set Parameters window's Save, Save As and Apply, with the sets' folder
// failing: a failed one leaves every file of the sets whole, the set selected
// as it was, and no half set of a new name.
TEST_F(SaveUnderFaultsTest, TheParameterSets)
{
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::SetParameters), true);
    auto *editor = qobject_cast<CDlgSetParamEx *>(
        frame->ToolWindow(static_cast<int>(NeighbourWindow::SetParameters)));
    ASSERT_NE(editor, nullptr);
    const std::string robotConfig = app.Folders().data + "MHJF_CONF.INI";
    ASSERT_TRUE(fs::exists(robotConfig)) << robotConfig;
    for (int round = 0; round < int(std::size(kFailures)); ++round) {
        SCOPED_TRACE(kFailures[round].name);
        const std::string selected = editor->Sets().Selected();
        const auto keptSelected = [&] { EXPECT_EQ(editor->Sets().Selected(), selected); };
        // Every file of the user's may fail: the sets' folder and the robot's
        // configuration file, which records the folder in use.
        {
            SCOPED_TRACE("Save");
            // A value the user changed, so that the save has something to write.
            ASSERT_FALSE(editor->Sets().List(0).empty());
            const ParameterRecord changed = editor->Sets().List(0).front();
            editor->Sets().SetRecordValue(0, changed.key,
                                          std::to_string(std::atoi(changed.value.c_str()) + 1));
            UnderEveryStep(kFailures[round], [&] { editor->OnSave(); }, keptSelected);
        }
        {
            SCOPED_TRACE("Apply");
            // The record as shipped, so that each Apply writes it anew.
            ASSERT_TRUE(ini::WriteString(robotConfig, "General", "CurrentParFolder", "$DEFAULT"));
            // A failed write of the record is made good by the reading of
            // the set, which writes it again.
            const auto recorded = [&] {
                return ini::ReadString(robotConfig, "General", "CurrentParFolder", "")
                       == "$CURRENT";
            };
            // Values of two files changed, so that a half Apply would show:
            // the set in use is the old one whole or the new one whole.
            for (int tab : {0, 1}) {
                ASSERT_FALSE(editor->Sets().List(tab).empty());
                const ParameterRecord changed = editor->Sets().List(tab).front();
                editor->Sets().SetRecordValue(
                    tab, changed.key, std::to_string(std::atoi(changed.value.c_str()) + 1));
            }
            const fs::path current = editor->Sets().SetPath("$CURRENT");
            const Snapshot old = Take(current);
            std::vector<Snapshot> leftByFailures;
            UnderEveryStep(
                kFailures[round], [&] { editor->OnApply(); },
                [&] {
                    keptSelected();
                    leftByFailures.push_back(Take(current));
                },
                0, {}, recorded);
            EXPECT_EQ(ini::ReadString(robotConfig, "General", "CurrentParFolder", ""), "$CURRENT");
            const auto changedFiles = [&old](const Snapshot &set) {
                std::vector<std::string> names;
                for (const auto &[file, hash] : set)
                    if (!old.count(file) || old.at(file) != hash)
                        names.push_back(file);
                return names;
            };
            const std::vector<std::string> applied = changedFiles(Take(current));
            EXPECT_EQ(applied.size(), 2u) << ::testing::PrintToString(applied);
            for (const Snapshot &left : leftByFailures) {
                const std::vector<std::string> changed = changedFiles(left);
                EXPECT_TRUE(changed.empty() || changed == applied)
                    << "a mixed set in use: " << ::testing::PrintToString(changed);
            }
        }
        {
            SCOPED_TRACE("Save As");
            const std::string name = "MYSET" + std::to_string(round);
            UnderEveryStep(kFailures[round], [&] { editor->SaveAs(name); }, keptSelected);
            EXPECT_EQ(editor->Sets().Selected(), name);
        }

        if (::testing::Test::HasFailure())
            return;
    }
}

// A recording of the axis charts with its history file, under each failure
// at each step: the header replaces an earlier recording only whole, and a
// line the disk refuses ends the file at its last whole line. Either way one
// box names the file and the reason, and the recording goes on.
TEST_F(SaveUnderFaultsTest, TheChartHistory)
{
    g_iniService->Settings().usingHalvornexRobotController = 1;
    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    auto *charts = frame->findChild<CChartsFrame *>();
    ASSERT_NE(charts, nullptr);
    const fs::path folder = fs::path(home.path()) / "histories";
    fs::create_directories(folder);
    const fs::path file = folder / "run.his";
    charts->history().fileName = file.string();
    charts->history().recordHistory = 1;
    constexpr int kStart = 32936;
    constexpr long kLines = 2 + 3; // the header and three samples
    const auto slurp = [&file] {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const auto lines = [&slurp] {
        const std::string text = slurp();
        return long(std::count(text.begin(), text.end(), '\n'));
    };
    const auto notice = [charts]() -> std::string {
        auto *box = qobject_cast<CDlgMyMsgBox *>(charts->noticeBox());
        return box && box->isVisible() ? box->message().toStdString() : std::string();
    };
    // An earlier recording of the name.
    charts->action(kStart)->trigger();
    ASSERT_TRUE(PumpUntil([&] { return lines() >= kLines; }, kDeadlineMs));
    charts->OnStopChart();

    for (const Failure &failure : kFailures) {
        SCOPED_TRACE(failure.name);
        bool through = false;
        for (int nth = 1; nth <= failing_disk::kMostSteps && !through; ++nth) {
            SCOPED_TRACE("failing step " + std::to_string(nth));
            const std::string before = slurp();
            texts.clear();
            if (charts->noticeBox())
                charts->noticeBox()->hide();
            FailAt plan(folder.string(), nth, failure.error, failure.lasting);
            {
                PlanInForce inForce(plan);
                charts->action(kStart)->trigger();
                ASSERT_EQ(charts->GetChartsView()->running(), 1) << "the recording did not start";
                ASSERT_TRUE(PumpUntil(
                    [&] { return lines() >= kLines || !texts.empty() || !notice().empty(); },
                    kDeadlineMs));
                Pump(20);
                EXPECT_EQ(charts->GetChartsView()->running(), 1) << "the recording stopped";
                charts->OnStopChart();
            }
            const std::string after = slurp();
            charts::HistoryData data;
            if (!plan.Hit()) {
                EXPECT_EQ(texts, std::vector<std::string>{});
                EXPECT_EQ(notice(), "");
                EXPECT_EQ(charts::ParseHistory(after, data).result, charts::HistoryReadResult::Ok);
                EXPECT_GE(data.samples[0].size(), size_t(kLines - 2));
                through = true;
                continue;
            }
            SCOPED_TRACE(plan.First());
            // One box: the one of the file that could not be made, or the
            // notice of the line that could not be written.
            const std::string box = texts.empty() ? notice() : texts.back();
            EXPECT_EQ(texts.size() + (notice().empty() ? 0 : 1), 1u)
                << ::testing::PrintToString(texts) << " notice: " << notice();
            EXPECT_NE(box.find(std::strerror(failure.error)), std::string::npos) << box;
            EXPECT_NE(box.find(file.filename().string()), std::string::npos) << box;
            // The earlier recording, or a whole one of this start.
            if (after != before) {
                ASSERT_GE(after.size(), 2u);
                EXPECT_EQ(after.substr(after.size() - 2), "\r\n") << "a cut line";
                EXPECT_EQ(charts::ParseHistory(after, data).result, charts::HistoryReadResult::Ok);
                if (!notice().empty()) {
                    char seconds[32];
                    std::snprintf(seconds, sizeof seconds, " %.1f s",
                                  double(data.stopTick) / 1000.0);
                    EXPECT_NE(box.find(seconds), std::string::npos) << box;
                }
            }
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_TRUE(through) << "the recording never went through";
    }
    // What was recorded loads into the charts.
    texts.clear();
    EXPECT_EQ(charts->GetChartsView()->ShowHistory(file.string()), 1);
    EXPECT_EQ(texts, std::vector<std::string>{});
}

// Edit 3D Model on a project without a cell: the cell-setup program hands a
// new cell back, which becomes the project's with the next save. That save
// under each failure at each step leaves the handed-back cell the project's,
// not yet saved; the one that goes through copies it into the project.
TEST_F(SaveUnderFaultsTest, EditModelsHandBack)
{
    // The cell-setup program: its start is all that is asked of it here.
    const fs::path setup = work / "tolvander.sh";
    std::ofstream(setup) << "#!/bin/sh\nexit 0\n";
    fs::permissions(setup, fs::perms::owner_all);
    frame->SetCellSetupProgram(setup.string());
    const fs::path own = work / "Sample" / "Sample.3DC";
    const auto bytes = [](const fs::path &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    for (int round = 0; round < int(std::size(kFailures)); ++round) {
        SCOPED_TRACE(kFailures[round].name);
        cells.Cell().Close();
        ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL));
        ASSERT_EQ(frame->CellSetupTarget(), "NEW");
        // What it saved and reports as it closes, over the user's channel:
        // a cell of its own bytes.
        const fs::path made = work / ("Made by setup " + std::to_string(round) + ".3DC");
        std::ofstream(made, std::ios::binary) << bytes(own) << "\r\n; round " << round << "\r\n";
        const std::string report = "ONCLOSE " + made.string();
        bool sent = false;
        std::atomic<bool> done{false};
        std::thread sender([&] {
            sent = platform::ChannelSend(instance::ChannelName(), appmsg::COPYDATA_CELL_CLOSED,
                                         QByteArray(report.data(), qsizetype(report.size())),
                                         5000, nullptr);
            done = true;
        });
        PumpUntil([&] { return done.load(); }, kDeadlineMs);
        sender.join();
        ASSERT_TRUE(sent);
        ASSERT_TRUE(PumpUntil([this] { return cells.IsCellReplaced(); }, kDeadlineMs))
            << ::testing::PrintToString(texts);
        ASSERT_EQ(cells.MainCellFrame()->Document().CellPath(), made.string());
        texts.clear();

        UnderEveryStep(
            kFailures[round],
            [this] { ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_PROJ)); },
            [&] {
                EXPECT_EQ(app.ProjectPath(), sample.string());
                EXPECT_TRUE(cells.IsCellReplaced());
                ASSERT_NE(cells.MainCellFrame(), nullptr);
                EXPECT_EQ(cells.MainCellFrame()->Document().CellPath(), made.string());
            });
        if (::testing::Test::HasFailure())
            return;
        EXPECT_FALSE(cells.IsCellReplaced());
        EXPECT_EQ(bytes(own), bytes(made));
        texts.clear();
        ASSERT_EQ(app.OpenProject(sample.string()), 1) << ::testing::PrintToString(texts);
        ASSERT_TRUE(PumpUntil([this] { return Settled() && cells.IsCellWindowOpen(); },
                              kDeadlineMs));
        EXPECT_EQ(texts, std::vector<std::string>{});
        EXPECT_EQ(cells.MainCellFrame()->Document().CellPath(), own.string());
    }
}

// The 3D cell window's Camera Positions, closed after a change (the cell's
// first position, made from its name, or that one deleted): the cell file
// keeps its old list whole or takes the new one whole, and a failure is said.
TEST_F(SaveUnderFaultsTest, TheCameraPositions)
{
    ASSERT_NE(cells.MainCellFrame(), nullptr);
    const std::string cell = cells.MainCellFrame()->Document().CellPath();
    for (const Failure &failure : kFailures) {
        SCOPED_TRACE(failure.name);
        for (int change = 0; change < 2; ++change) {
            UnderEveryStep(
                failure,
                [&] {
                    QTimer::singleShot(0, [&] {
                        using cellobjects::CDlgCamPos;
                        auto *dialog = cells.MainCellFrame()->findChild<CDlgCamPos *>();
                        ASSERT_NE(dialog, nullptr);
                        if (ini::ReadInt(cell, "CAMERAPOS", "Count", 0) > 0) {
                            dialog->List()->setCurrentRow(0);
                            dialog->OnDelete();
                        }
                        dialog->done(QDialog::Accepted);
                    });
                    ASSERT_TRUE(frame->Router().execute(cmd::ID_CAMERA_POSITIONS));
                },
                [] {});
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// Options > Advanced, its vision commands switched each time: the main
// settings file takes the choice whole or keeps the old one, and says so.
TEST_F(SaveUnderFaultsTest, TheAdvancedOptions)
{
    const std::string settings = g_iniService->GetMainIniPath();
    for (const Failure &failure : kFailures) {
        SCOPED_TRACE(failure.name);
        UnderEveryStep(
            failure,
            [&] {
                QTimer::singleShot(0, [&] {
                    auto *dialog = frame->findChild<CDlgAdvOptions *>();
                    ASSERT_NE(dialog, nullptr);
                    dialog->Vision()->click();
                    dialog->accept();
                });
                ASSERT_TRUE(frame->Router().execute(cmd::ID_OPTIONS_ADVANCED));
            },
            [] {});
        if (::testing::Test::HasFailure())
            return;
        EXPECT_EQ(ini::ReadInt(settings, "GENERAL", "Glinmark", -1),
                  g_iniService->Settings().glinmark);
    }
}

// The Cartesian calibration's Apply (Ctrl+Alt+C with the maker's
// controller), other zero counts typed each time: a file that cannot be
// written is said as such, and the driver and the set in use keep the counts
// they had (the joints the robot's encoders are read as show the driver's);
// after one failing step the delivered sets are as they were too. The Apply
// that goes through gives every set and the driver the new counts.
TEST_F(SaveUnderFaultsTest, TheCartesianCalibration)
{
    g_iniService->Settings().usingHalvornexRobotController = 1;
    frame->Router().refresh();
    ASSERT_TRUE(frame->Router().execute(cmd::ID_CALIB_CART_PARAM));
    auto *window = qobject_cast<DlgCalibCartCoordParam *>(
        frame->ToolWindow(static_cast<int>(NeighbourWindow::CartesianCalibration)));
    ASSERT_NE(window, nullptr);
    QPushButton *apply = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == QLatin1String("A&pply"))
            apply = button;
    ASSERT_NE(apply, nullptr);
    ParameterSets &sets = *operations.Parameters();
    const auto counts = [&sets](const char *set) {
        std::vector<std::string> values;
        for (int axis = 1; axis <= 5; ++axis) {
            char file[300] = {};
            EXPECT_TRUE(g_iniService->GetRobotIniFileName(axis, file, sizeof file));
            values.push_back(ini::ReadString(sets.SetPath(set) + "/" + file, "Cartesian",
                                             "HorizPos", ""));
        }
        return values;
    };
    const auto joints = [] {
        int32_t encoders[8] = {}, values[8] = {}, pose[8] = {};
        EXPECT_EQ(SetupDriver::Library().GetCurrentPosition(&encoders, &values, &pose), 1);
        return std::vector<int32_t>(values, values + 5);
    };
    for (int round = 0; round < int(std::size(kFailures)); ++round) {
        const Failure &failure = kFailures[round];
        SCOPED_TRACE(failure.name);
        const std::vector<std::string> oldCurrent = counts("$CURRENT");
        const std::vector<std::string> oldDefault = counts("$DEFAULT");
        const std::vector<std::string> old3kg = counts("$3kg");
        const std::vector<int32_t> oldJoints = joints();
        std::vector<std::string> typed;
        for (int axis = 1; axis <= 5; ++axis)
            typed.push_back(std::to_string(std::atol(oldCurrent[axis - 1].c_str()) + 500));
        UnderEveryStep(
            failure,
            [&] {
                for (int axis = 1; axis <= 5; ++axis) {
                    const QString count = QString::fromStdString(typed[axis - 1]);
                    window->Grid()->item(2, axis)->setText(count);
                }
                apply->click();
            },
            [&] {
                EXPECT_EQ(counts("$CURRENT"), oldCurrent);
                EXPECT_EQ(joints(), oldJoints) << "the driver took counts the set in use lacks";
                if (!failure.lasting) {
                    EXPECT_EQ(counts("$DEFAULT"), oldDefault);
                    EXPECT_EQ(counts("$3kg"), old3kg);
                }
            });
        if (::testing::Test::HasFailure())
            return;
        for (const char *set : {"$CURRENT", "$DEFAULT", "$3kg"})
            EXPECT_EQ(counts(set), typed) << set;
        EXPECT_NE(joints(), oldJoints);
    }
}

// Import Virtual Cell of a cell made for the former system type, whose file
// the import changes to this one first: a file that cannot take the change
// is said, keeps its bytes and is not imported; the import that goes through
// opens the changed cell.
TEST_F(SaveUnderFaultsTest, TheImportOfAFormerCell)
{
    ASSERT_NE(cells.MainCellFrame(), nullptr);
    const std::string own = cells.MainCellFrame()->Document().CellPath();
    for (int round = 0; round < int(std::size(kFailures)); ++round) {
        SCOPED_TRACE(kFailures[round].name);
        const fs::path folder = work / ("Former " + std::to_string(round));
        fs::create_directories(folder);
        const fs::path former = folder / "FORMER.3DC";
        fs::copy_file(own, former);
        ASSERT_TRUE(ini::WriteString(former.string(), "General", "SystemType", "101"));
        app.SetFileDialog([former](bool, const std::string &, const std::string &,
                                   const std::string &) { return former.string(); });
        const std::string shown = cells.MainCellFrame()->Document().CellPath();
        UnderEveryStep(
            kFailures[round],
            [this] {
                ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_IMPORT_3D_MODEL));
                ASSERT_TRUE(PumpUntil([this] { return Settled(); }, kDeadlineMs));
            },
            [&] {
                EXPECT_EQ(ini::ReadInt(former.string(), "General", "SystemType", 0), 101);
                ASSERT_NE(cells.MainCellFrame(), nullptr);
                EXPECT_EQ(cells.MainCellFrame()->Document().CellPath(), shown);
            },
            0, folder.string());
        if (::testing::Test::HasFailure())
            return;
        ASSERT_TRUE(PumpUntil([this] { return Settled() && cells.IsCellWindowOpen(); },
                              kDeadlineMs));
        EXPECT_EQ(ini::ReadInt(former.string(), "General", "SystemType", 0), 100);
        EXPECT_EQ(cells.MainCellFrame()->Document().CellPath(), former.string());
    }
}

// The settings the close writes to the main settings file (the start mode,
// the reload choice, the last project), through the real close of a fresh
// start at each failing step, with both of the first two changed each time:
// a failure is said once with the file and the reason, and the file holds
// all of the close's settings or none of them.
TEST(SaveUnderFaults, TheSettingsAtClose)
{
    widgetApp();
    HermeticHome home;
    BoxRecorder boxes;
    for (const Failure &failure : kFailures) {
        SCOPED_TRACE(failure.name);
        bool through = false;
        for (int nth = 1; nth <= failing_disk::kMostSteps && !through; ++nth) {
            SCOPED_TRACE("failing step " + std::to_string(nth));
            RecordingDriver driver;
            CKestraneApp app(&driver);
            ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
            Pump(50);
            const std::string settings = g_iniService->GetMainIniPath();
            const auto stored = [&settings] {
                return ini::ReadString(settings, "GENERAL", "InitMode", "") + " "
                       + ini::ReadString(settings, "GENERAL", "StartUpProject", "");
            };
            const std::string old = stored();
            // The mode the driver is in as the program closes, and the
            // reload choice, both other than stored.
            driver.mode = old.rfind("1", 0) == 0 ? 2 : 1;
            ASSERT_TRUE(app.MainFrame()->Router().execute(cmd::ID_OPTIONS_STARTUP_PROJ));
            const std::string wanted =
                std::to_string(driver.mode) + (app.ReloadAtStart() ? " YES" : " NO");
            ASSERT_NE(old, wanted);
            const Snapshot before = Take(home.path());
            boxes.boxes.clear();
            FailAt plan(home.path(), nth, failure.error, failure.lasting);
            {
                PlanInForce inForce(plan);
                EXPECT_TRUE(app.MainFrame()->close());
            }
            const std::vector<std::string> texts = boxes.texts();
            if (!plan.Hit()) {
                EXPECT_EQ(texts, std::vector<std::string>{});
                EXPECT_EQ(stored(), wanted);
                through = true;
                continue;
            }
            SCOPED_TRACE(plan.First());
            ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
            EXPECT_NE(texts[0].find(std::strerror(failure.error)), std::string::npos) << texts[0];
            EXPECT_NE(texts[0].find(plan.FileName()), std::string::npos) << texts[0];
            EXPECT_TRUE(stored() == old || stored() == wanted) << "a part of the close's settings";
            EXPECT_EQ(failing_disk::LeftBroken(before, {Take(home.path())}, Take(home.path())),
                      std::vector<std::string>{});
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_TRUE(through) << "the close never wrote its settings";
    }
}

} // namespace
