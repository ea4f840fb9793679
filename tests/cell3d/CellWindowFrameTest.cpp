// The 3D cell window: opening the project's cell, its commands and their
// states, the view-only kind, closing, and the project's cell services that
// decide whether programs may run.
#include "CellWindowFakes.h"
#include "tests/common/TestDir.h"

#include "cell3d/CellWindow.h"
#include "services/CommandIds.h"
#include "shell/CellServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

const std::string kSampleCell = std::string(CELL_SAMPLE_PROJECT) + "Sample.3DC";

QApplication &App()
{
    static int argc = 1;
    static char name[] = "test_cell_window";
    static char *argv[] = {name, nullptr};
    static QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance())
                                   ? qobject_cast<QApplication *>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return *app;
}

class CellWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { App(); }

    std::unique_ptr<CCellSimFrame> Open(bool viewOnly)
    {
        auto frame = std::make_unique<CCellSimFrame>(driver, host, viewOnly);
        frame->resize(640, 480);
        EXPECT_TRUE(frame->OnOpenDocument(kSampleCell));
        return frame;
    }

    FakeCellDriver driver;
    FakeCellHost host;
};

TEST_F(CellWindowTest, TheProjectsCellOpensWithItsPanesAndTheControllerMode)
{
    driver.mode = 2;
    auto frame = Open(false);
    CCellSimDoc &doc = frame->Document();
    EXPECT_NE(doc.TextLineWindow(), 0u);
    EXPECT_EQ(doc.Panes().size(), 2u);
    EXPECT_EQ(doc.CellPath(), kSampleCell);
    // INIT went straight to the control after the opening.
    EXPECT_EQ(doc.Control().Mode(), 2);
    EXPECT_TRUE(doc.Control().Robot() != nullptr);
    EXPECT_EQ(frame->property("windowTag").toString(), QStringLiteral("3D"));
}

// A copy of the shipped cell without [Scene] ObjectCount, or with one that
// is too small: the window shows every object of the file, the robot too.
TEST_F(CellWindowTest, EveryObjectOfTheCellIsShownWhateverItsCountSays)
{
    TempDir dir("cellwin");
    const std::string sample = ReadFile(kSampleCell);
    const std::string count = "ObjectCount=8\r\n";
    ASSERT_NE(sample.find(count), std::string::npos);
    driver.mode = 2;
    for (const std::string &line : {std::string(), std::string("ObjectCount=-1\r\n"),
                                     std::string("ObjectCount=2\r\n")}) {
        const std::string cell = dir / "Sample.3DC";
        WriteFile(cell, std::string(sample).replace(sample.find(count), count.size(), line));
        CCellSimFrame frame(driver, host, false);
        ASSERT_TRUE(frame.OnOpenDocument(cell)) << line;
        CDLx3DSim &control = frame.Document().Control();
        EXPECT_NE(control.Robot(), nullptr) << line;
        EXPECT_EQ(control.Objects().size(), 8u) << line;
        EXPECT_NE(control.ObjectByName("SENSOR2"), nullptr) << line;
    }
    EXPECT_EQ(host.boxes, std::vector<std::string>{});
}

// A copy of the shipped cell whose table has no name: the window shows the
// cell without it and says so, at the opening and at each reload of the cell
// (Reset Model, a cell handed back by the cell-setup program).
TEST_F(CellWindowTest, AnObjectLeftOutOfTheCellIsSaidAtEachLoading)
{
    TempDir dir("cellwin");
    const std::string sample = ReadFile(kSampleCell);
    const std::string name = "Name=TABLE1\r\n";
    ASSERT_NE(sample.find(name), std::string::npos);
    const std::string cell = dir / "Sample.3DC";
    WriteFile(cell, std::string(sample).replace(sample.find(name), name.size(), ""));
    driver.mode = 2;
    CCellSimFrame frame(driver, host, false);
    ASSERT_TRUE(frame.OnOpenDocument(cell));
    CDLx3DSim &control = frame.Document().Control();
    EXPECT_EQ(control.Objects().size(), 7u);
    EXPECT_EQ(control.LeftOutSections(), std::vector<std::string>{"SceneObject2"});
    // Without language files the text's key stands for it.
    EXPECT_EQ(host.boxes, std::vector<std::string>{"LeftOut"});
    host.busy = false;
    ASSERT_TRUE(frame.OnCommand(cmd::ID_IMAGE_RESET_MODEL));
    EXPECT_EQ(host.boxes, (std::vector<std::string>{"LeftOut", "LeftOut"}));
    // The shipped cell, whole again, is loaded without a word.
    WriteFile(cell, sample);
    ASSERT_TRUE(frame.OnCommand(cmd::ID_IMAGE_RESET_MODEL));
    EXPECT_EQ(control.Objects().size(), 8u);
    EXPECT_EQ(host.boxes.size(), 2u);
}

// A copy of the shipped cell with a second [SceneObject5] section, of an
// object of its own: only the first section of a name is read, and the window
// says in one box that the second is left out.
TEST_F(CellWindowTest, ASecondSectionOfTheSameNameIsSaid)
{
    TempDir dir("cellwin");
    const std::string sample = ReadFile(kSampleCell);
    const std::string cell = dir / "Sample.3DC";
    WriteFile(cell, sample
                        + "[SceneObject5]\r\nName=EXTRA1\r\nType=BOX\r\n"
                          "Place=0.5000 0.0000 0.5000 0.00\r\n"
                          "Data=40 0.0600 0.0600 0.0600 0.0000 0 0 0 0 0 -1 255\r\n");
    driver.mode = 2;
    CCellSimFrame frame(driver, host, false);
    ASSERT_TRUE(frame.OnOpenDocument(cell));
    CDLx3DSim &control = frame.Document().Control();
    EXPECT_EQ(control.Objects().size(), 8u);
    EXPECT_EQ(control.ObjectByName("EXTRA1"), nullptr);
    EXPECT_EQ(control.LeftOutSections(), std::vector<std::string>{"SceneObject5"});
    EXPECT_EQ(host.boxes, std::vector<std::string>{"LeftOut"});
}

// Copies of the shipped cell: two sensors whose names are longer than an
// object's record holds and alike in their first 31 characters, and a key
// written twice in an object section. The window shows every object, each
// under a name of its own, and says in one box what the cell holds other
// than the file says. A number the cell cannot hold refuses the file.
TEST_F(CellWindowTest, WhatTheCellDoesNotKeepAsWrittenIsSaid)
{
    TempDir dir("cellwin");
    const std::string sample = ReadFile(kSampleCell);
    const std::string a = "PALLET_STATION_LEFT_SIDE_NUMBER_A",
                      b = "PALLET_STATION_LEFT_SIDE_NUMBER_B";
    std::string names = sample;
    for (const auto &[from, to] :
         {std::pair<std::string, std::string>{"SENSOR1", a}, {"SENSOR2", b}})
        for (size_t at; (at = names.find(from)) != std::string::npos;)
            names.replace(at, from.size(), to);
    const std::string tableName = "Name=TABLE1\r\n";
    ASSERT_NE(sample.find(tableName), std::string::npos);
    const std::string twice = std::string(sample).replace(sample.find(tableName), tableName.size(),
                                                          tableName + "Name=TABLE9\r\n");
    driver.mode = 2;
    const std::string cell = dir / "Sample.3DC";
    {
        WriteFile(cell, names);
        CCellSimFrame frame(driver, host, false);
        ASSERT_TRUE(frame.OnOpenDocument(cell));
        CDLx3DSim &control = frame.Document().Control();
        EXPECT_EQ(control.Objects().size(), 8u);
        EXPECT_NE(control.ObjectByName("PALLET_STATION_LEFT_SIDE_NUMBER"), nullptr);
        EXPECT_NE(control.ObjectByName("PALLET_STATION_LEFT_SIDE_NUMB~2"), nullptr);
        // Without language files the text's key stands for it.
        EXPECT_EQ(host.boxes, std::vector<std::string>{"NotAsWritten"});
    }
    {
        host.boxes.clear();
        WriteFile(cell, twice);
        CCellSimFrame frame(driver, host, false);
        ASSERT_TRUE(frame.OnOpenDocument(cell));
        CDLx3DSim &control = frame.Document().Control();
        EXPECT_NE(control.ObjectByName("TABLE1"), nullptr);
        EXPECT_EQ(control.ObjectByName("TABLE9"), nullptr);
        EXPECT_EQ(host.boxes, std::vector<std::string>{"NotAsWritten"});
    }
    {
        host.boxes.clear();
        const std::string data = "Data=2 ";
        ASSERT_NE(sample.find(data), std::string::npos);
        WriteFile(cell, std::string(sample).replace(sample.find(data), data.size(), "Data=2 nan "));
        CCellSimFrame frame(driver, host, false);
        EXPECT_FALSE(frame.OnOpenDocument(cell));
        EXPECT_EQ(host.boxes, std::vector<std::string>{"Damaged"});
    }
}

TEST_F(CellWindowTest, AMissingCellFailsOnlyTheOpening)
{
    CCellSimFrame frame(driver, host, false);
    EXPECT_FALSE(frame.OnOpenDocument("/no/such/folder/cell.3DC"));
    ASSERT_EQ(host.boxes.size(), 1u);
    // The missing file is said so, not that the 3D view failed (here without
    // language files, the text's key stands for it).
    EXPECT_EQ(host.boxes[0], "Missing");
}

TEST_F(CellWindowTest, AViewOnlyWindowTakesNoCommandsAndRelaysNothing)
{
    driver.mode = 2;
    auto frame = Open(true);
    EXPECT_EQ(frame->Document().Control().Mode(), 0); // no INIT
    bool enabled = true, checked = true;
    for (int id : {cmd::ID_IMAGE_RESET_MODEL, cmd::ID_CAMERA_SAVE_POSIT, cmd::ID_IMAGE_SHOW_PATH,
                   cmd::ID_IMAGE_CLEAR_PATH, cmd::ID_CAMERA_FOLLOW_ME, cmd::ID_SEND_ROB_TO_OBJECT,
                   cmd::ID_SEND_ROB_OPTIONS}) {
        ASSERT_TRUE(frame->UpdateCommand(id, enabled, checked)) << id;
        EXPECT_FALSE(enabled) << id;
    }
    EXPECT_FALSE(frame->OnCommand(cmd::ID_IMAGE_RESET_MODEL));
    frame->LoadCellFile();
    frame->ResetModel();
    const int32_t joints[8] = {10000, 0, 0, 0, 0, 0, 0, 0};
    frame->OnSendCellCommand("JOINT", reinterpret_cast<intptr_t>(joints));
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_TRUE(host.handed.empty());
    EXPECT_DOUBLE_EQ(frame->Document().Control().Joints()[0], 0.0);
    EXPECT_EQ(frame->Document().ReadCellHardware(), CellHardwareResult::Stopped);
    // Looking around stays possible.
    for (int id : {cmd::ID_IMAGE_TOP_VIEW, cmd::ID_IMAGE_SCENE_ORIGIN, cmd::ID_CAMERA_RESTORE_POSIT,
                   cmd::ID_LABELS_OBJECT_NAMES, cmd::ID_IMAGE_DRAG}) {
        ASSERT_TRUE(frame->UpdateCommand(id, enabled, checked)) << id;
        EXPECT_TRUE(enabled) << id;
    }
}

TEST_F(CellWindowTest, ModeCommandsToggle)
{
    auto frame = Open(false);
    CDLx3DSim &control = frame->Document().Control();
    const sim3d::PaneHandle pane = control.PaneHandleOf(frame->View());
    bool enabled = false, checked = false;
    struct Case
    {
        int id;
        int16_t mode;
        bool label;
    };
    const Case cases[] = {
        {cmd::ID_IMAGE_DRAG, sim3d::MouseDragImage, false},
        {cmd::ID_CAMERA_REDIRECT, sim3d::MouseRedirectCamera, false},
        {cmd::ID_CAMERA_FOLLOW_ME, sim3d::MouseFollowMe, false},
        {cmd::ID_LABELS_OBJECT_NAMES, sim3d::LabelNames, true},
        {cmd::ID_LABELS_OBJECT_POSIT_REL_ROB, sim3d::LabelRobotPositions, true},
        {cmd::ID_LABELS_PARTS_IN_FEEDER, sim3d::LabelFeederParts, true},
    };
    for (const Case &c : cases) {
        auto current = [&] {
            return c.label ? control.GetLabelMode(pane) : control.GetMouseMode(pane);
        };
        ASSERT_TRUE(frame->OnCommand(c.id)) << c.id;
        EXPECT_EQ(current(), c.mode) << c.id;
        frame->UpdateCommand(c.id, enabled, checked);
        EXPECT_TRUE(checked) << c.id;
        // Chosen twice: back to none.
        ASSERT_TRUE(frame->OnCommand(c.id));
        EXPECT_EQ(current(), 0) << c.id;
        frame->UpdateCommand(c.id, enabled, checked);
        EXPECT_FALSE(checked) << c.id;
    }
    // Show Origin and Show Path follow the control's state.
    frame->OnCommand(cmd::ID_IMAGE_SCENE_ORIGIN);
    frame->UpdateCommand(cmd::ID_IMAGE_SCENE_ORIGIN, enabled, checked);
    EXPECT_EQ(checked, control.IsOriginShown() == 1);
    const bool before = control.IsPathShown(1) == 1;
    frame->OnCommand(cmd::ID_IMAGE_SHOW_PATH);
    EXPECT_NE(control.IsPathShown(1) == 1, before);
    frame->OnCommand(cmd::ID_IMAGE_ROBOT_WORKSPACE);
    frame->UpdateCommand(cmd::ID_IMAGE_ROBOT_WORKSPACE, enabled, checked);
    EXPECT_TRUE(checked);
}

TEST_F(CellWindowTest, SendingTheRobotNeedsSimulationAndAnIdleFrame)
{
    auto frame = Open(false);
    struct Case
    {
        int16_t mode;
        bool busy;
        bool enabled;
    };
    const Case cases[] = {{2, false, true}, {2, true, false}, {1, false, false}, {3, false, false}};
    for (const Case &c : cases) {
        driver.mode = c.mode;
        host.busy = c.busy;
        for (int id : {cmd::ID_SEND_ROB_TO_OBJECT, cmd::ID_SEND_ROB_TO_POINT,
                       cmd::ID_SEND_ROB_ABOVE_POINT, cmd::ID_SEND_ROB_OPTIONS}) {
            bool enabled = false, checked = false;
            frame->UpdateCommand(id, enabled, checked);
            EXPECT_EQ(enabled, c.enabled) << id << " mode " << c.mode << " busy " << c.busy;
        }
    }
    // The sample cell has no welding machine: Welding Setting stays off.
    driver.mode = 2;
    host.busy = false;
    bool enabled = true, checked = false;
    frame->UpdateCommand(cmd::ID_IMAGE_WELD_SETTING, enabled, checked);
    EXPECT_FALSE(enabled);
}

TEST_F(CellWindowTest, ResetModelReloadsTheCellAndHandsItsHardwareToTheDriver)
{
    driver.mode = 2;
    auto frame = Open(false);
    driver.calls.clear(); // the inputs the opening cell reported
    ASSERT_TRUE(frame->OnCommand(cmd::ID_IMAGE_RESET_MODEL));
    EXPECT_EQ(driver.calls.front(), "clear 1 1");
    EXPECT_EQ(driver.calls.at(1), "home &");
    ASSERT_EQ(host.handed.size(), 1u);
    EXPECT_EQ(host.handedModes[0], 2);
    EXPECT_STREQ(host.handed[0].outputDrivenDevices[0], "GRIPPER 1");
    EXPECT_EQ(host.watchRegistrations, 1);
    // Busy: Reset Model is refused.
    host.busy = true;
    EXPECT_FALSE(frame->OnCommand(cmd::ID_IMAGE_RESET_MODEL));
    EXPECT_EQ(host.handed.size(), 1u);
}

// Reset Model (or a cell handed back) on a cell file that is gone or damaged
// since the cell opened: one box names the file, and the cell shown, the
// robot's place and the driver's hardware stay as they were.
TEST_F(CellWindowTest, ResetModelOnAFileGoneOrDamagedSaysSoAndChangesNothing)
{
    TempDir dir("cellwin");
    const std::string sample = ReadFile(kSampleCell);
    const std::string cell = dir / "Sample.3DC";
    struct Case
    {
        const char *name;
        std::function<void()> damage;
        const char *box; // without language files the text's key stands for it
    } cases[] = {
        {"gone", [&] { std::remove(cell.c_str()); }, "Missing"},
        {"section not closed", [&] { WriteFile(cell, "[Scene\r\nObjectCount=1\r\n"); },
         "Damaged"},
        {"cut before its robot type", [&] { WriteFile(cell, sample.substr(0, 400)); }, "Cut"},
    };
    driver.mode = 2;
    host.busy = false;
    for (const Case &c : cases) {
        WriteFile(cell, sample);
        CCellSimFrame frame(driver, host, false);
        ASSERT_TRUE(frame.OnOpenDocument(cell)) << c.name;
        host.boxes.clear();
        driver.calls.clear();
        const size_t handed = host.handed.size();
        c.damage();
        ASSERT_TRUE(frame.OnCommand(cmd::ID_IMAGE_RESET_MODEL)) << c.name;
        EXPECT_EQ(host.boxes, std::vector<std::string>{c.box}) << c.name;
        EXPECT_EQ(driver.calls, std::vector<std::string>{}) << c.name << ": not sent home";
        EXPECT_EQ(host.handed.size(), handed) << c.name << ": no hardware handed";
        EXPECT_EQ(frame.Document().Control().Objects().size(), 8u) << c.name;
    }
}

TEST_F(CellWindowTest, EveryEndOfInitialisationResendsTheMode)
{
    driver.mode = 2;
    auto frame = Open(false);
    driver.mode = 1;
    frame->ResetModel();
    EXPECT_EQ(frame->Document().Control().Mode(), 1);
    driver.mode = 3; // off-line: INIT is not relayed, the model keeps its mode
    frame->ResetModel();
    EXPECT_EQ(frame->Document().Control().Mode(), 1);
}

// The driver reports joints only when they change: after every opening,
// reset and reload of the cell the model's robot stands where the driver has
// it, not at home. Standing in an object there is no new impact; a move
// further in is, and it puts the robot back where it stood.
TEST_F(CellWindowTest, AfterEveryOpeningAndResetTheRobotStandsWhereTheDriverHasIt)
{
    const auto shown = [](CCellSimFrame &frame) {
        std::array<int32_t, 8> out{};
        const auto &joints = frame.Document().Control().Joints();
        for (size_t i = 0; i < joints.size(); ++i)
            out[i] = int32_t(std::lround(joints[i] * 1000)); // [1/1000 degree]
        return out;
    };
    driver.mode = 1;
    driver.joints = {0, -1092, 24319, 0, -79477, 0, 0, 0};
    auto frame = Open(false);
    EXPECT_EQ(shown(*frame), driver.joints) << "opening";
    driver.joints = {15000, -1092, 24319, 0, -79477, 0, 0, 0};
    frame->ResetModel();
    EXPECT_EQ(shown(*frame), driver.joints) << "reset";

    driver.joints = {-15000, -1092, 24319, 0, -79477, 0, 0, 0};
    frame->LoadCellFile();
    EXPECT_EQ(shown(*frame), driver.joints) << "reload";

    // In simulation, L at 30 degrees puts the lower arm into the table.
    driver.mode = 2;
    driver.joints = {0, 30000, 0, 0, 0, 0, 0, 0};
    frame->ResetModel();
    EXPECT_EQ(shown(*frame), driver.joints) << "reset in simulation";
    EXPECT_TRUE(driver.impacts.empty());
    std::array<int32_t, 8> deeper = driver.joints;
    deeper[1] = 32000;
    frame->OnSendCellCommand("JOINT", reinterpret_cast<intptr_t>(deeper.data()));
    ASSERT_EQ(driver.impacts.size(), 1u) << "the move further in met nothing";
    EXPECT_EQ(driver.impacts[0], driver.joints) << "not put back where it stood";

    // The driver not yet started, off-line, or a robot the cell does not
    // follow yet: the model keeps its home.
    const std::array<int32_t, 8> home{};
    driver.joints = {5000, 0, 0, 0, 0, 0, 0, 0};
    driver.jointsOk = false;
    frame->ResetModel();
    EXPECT_EQ(shown(*frame), home) << "no joints";
    driver.jointsOk = true;
    host.followsJoints = false;
    frame->ResetModel();
    EXPECT_EQ(shown(*frame), home) << "not followed";
    host.followsJoints = true;
    driver.mode = 3;
    frame->ResetModel();
    EXPECT_EQ(shown(*frame), home) << "off-line";
    // A view-only window shows the file, not the robot.
    driver.mode = 1;
    EXPECT_EQ(shown(*Open(true)), home) << "view-only";
}

TEST_F(CellWindowTest, ControlMessagesShowInTheStatusBar)
{
    auto frame = Open(false);
    frame->Document().Relay().HandleLine("LINEMSG Part picked from FEEDER1");
    EXPECT_EQ(frame->StatusText(), QStringLiteral("Part picked from FEEDER1"));
}

TEST_F(CellWindowTest, TheSecondControlGetsWindowIdTwo)
{
    CCellSimFrame::ResetControlCount();
    CCellSimFrame first(driver, host, false);
    CCellSimFrame second(driver, host, true);
    EXPECT_EQ(first.Document().Control().WindowId(), 1);
    EXPECT_EQ(second.Document().Control().WindowId(), 2);
}

TEST_F(CellWindowTest, ClosingTheProjectsWindowOnlyHidesIt)
{
    auto frame = Open(false);
    frame->show();
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isHidden());
    auto viewer = Open(true);
    viewer->show();
    EXPECT_TRUE(viewer->close());
}

TEST_F(CellWindowTest, ProgramsRunOnlyWhileTheProjectsCellWindowIsOpen)
{
    driver.mode = 2;
    CellServices cells(&driver, &host);
    EXPECT_FALSE(cells.IsCellWindowOpen());
    EXPECT_FALSE(cells.HasCellWindow());
    EXPECT_EQ(&ProjectSide(), &cells);

    ASSERT_TRUE(cells.Cell().Open(kSampleCell));
    EXPECT_TRUE(cells.IsCellWindowOpen());
    EXPECT_TRUE(cells.Cell().IsOpen());
    EXPECT_EQ(cells.Cell().Window(), cells.MainCellFrame());

    // The driver's notices reach the scene.
    const int32_t joints[8] = {15000, 0, 0, 0, 0, 0, 0, 0};
    cells.SendCellNotice("JOINT", reinterpret_cast<intptr_t>(joints));
    EXPECT_DOUBLE_EQ(cells.MainCellFrame()->Document().Control().Joints()[0], 15.0);
    // Handed on once the opening of the project is done.
    cells.ReadCellHardware();
    EXPECT_TRUE(host.handed.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(host.handed.size(), 1u);

    // A cell that cannot be opened leaves no window: runs are refused.
    EXPECT_FALSE(cells.Cell().Open("/no/such/cell.3DC"));
    EXPECT_FALSE(cells.IsCellWindowOpen());

    ASSERT_TRUE(cells.Cell().Open(kSampleCell));
    cells.Cell().Close();
    EXPECT_FALSE(cells.IsCellWindowOpen());
    EXPECT_EQ(cells.Cell().Window(), nullptr);
    cells.SendCellNotice("JOINT", reinterpret_cast<intptr_t>(joints)); // nothing to reach
}

} // namespace
