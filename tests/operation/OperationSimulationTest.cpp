// The teach panel, the Teach Position dialog and the positions window on
// the driver's own code in simulation: record the robot's pose, teach from
// typed values, remove, and read the values back in each display mode.
#include "../drivertest_host/SimulatedDriverFixture.h"

#include "OperationFakes.h"

#include "operation/DlgEditPosition.h"
#include "operation/DlgMMove.h"
#include "operation/DlgTeachOnePos.h"
#include "operation/OperationDriver.h"
#include "operation/OperationTexts.h"
#include "operation/PosDoc.h"
#include "operation/PosView.h"

#include "platform/ui/GridAdapter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace {

class TeachOnDriver : public SimulatedDriver
{
protected:
    void SetUp() override
    {
        SimulatedDriver::SetUp();
        OperationTestApp();
        frame = std::make_unique<QWidget>();
        host.window = frame.get();
        operation::DefineVectors(OperationDriver::Library());
    }

    // Puts the simulated arm at a pose away from the wrist's singularity,
    // its base turned by the given angle.
    void MoveRobot(int32_t base) // [1/1000 deg]
    {
        int32_t joints[8] = {base, 0, 90000, 20000, 0, 0, 0, 0};
        ASSERT_EQ(SetJoint(&joints), 1);
        Passes(2);
    }

    FakeOperationHost host;
    BoxRecorder boxes;
    std::unique_ptr<QWidget> frame;
};

TEST_F(TeachOnDriver, RecordTeachAndRemoveThroughTheWindows)
{
    OperationDriver &driver = OperationDriver::Library();
    CPosDoc doc(driver, &host, false);
    CPosFrame positions(doc);
    CDlgEditPosition panel(driver, host);
    panel.SetDocumentReload([&] { doc.ReloadPositions(1); });
    doc.SetTeachPanelReload([&] { panel.ReloadPositions(); });
    doc.ReloadPositions(0);
    panel.ReloadPositions();

    // Three poses recorded under 1, 2 and 3.
    int32_t poses[3][8] = {};
    for (int n = 1; n <= 3; ++n) {
        MoveRobot(15000 * n);
        int32_t e[8], j[8], x[8];
        ASSERT_EQ(GetCurrentPosition(&e, &j, &x), 1);
        std::memcpy(poses[n - 1], e, sizeof e);
        panel.NumberBox()->setEditText(QString::number(n));
        panel.OnRecord();
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.back().text;
    }
    ASSERT_EQ(doc.GetPositionCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        int32_t e[8], j[8], x[8], kind = -1;
        ASSERT_EQ(GetPointInfo("LDRXA", int16_t(n), &e, &j, &x, &kind), 1);
        EXPECT_EQ(kind, 0);
        for (int axis = 0; axis < 6; ++axis)
            EXPECT_EQ(e[axis], poses[n - 1][axis]) << n << " " << axis;
    }
    EXPECT_NE(poses[0][0], poses[2][0]);

    // The window shows the driver's values in each mode.
    CPosView &view = *positions.UpperView();
    int32_t e[8], j[8], x[8], kind = 0;
    ASSERT_EQ(GetPointInfo("LDRXA", 2, &e, &j, &x, &kind), 1);
    int32_t shown[6];
    operation::MapJointsForDisplay(100, j, shown);
    char text[32];
    view.OnUpdate(1);
    EXPECT_EQ(view.Grid()->itemText(2, 1), std::to_string(e[0]));
    view.OnUpdate(2);
    std::snprintf(text, sizeof text, "%7.2f", shown[1] / 1000.0);
    EXPECT_EQ(view.Grid()->itemText(2, 2), text);
    view.OnUpdate(3);
    std::snprintf(text, sizeof text, "%7.2f", x[2] / 1000.0);
    EXPECT_EQ(view.Grid()->itemText(2, 3), text);

    // Position 2 taught from typed values: the driver stores that pose.
    panel.NumberBox()->setCurrentIndex(1);
    panel.OnTeach();
    CDlgTeachOnePos *dialog = panel.TeachDialog();
    ASSERT_NE(dialog, nullptr);
    const double typed[6] = {x[0] / 1000.0 - 5, x[1] / 1000.0, x[2] / 1000.0,
                             x[3] / 1000.0,     x[4] / 1000.0, x[5] / 1000.0};
    for (int i = 0; i < 6; ++i) {
        std::snprintf(text, sizeof text, "%.2f", typed[i]);
        dialog->Edit(i)->setText(QString::fromLatin1(text).left(7));
        dialog->OnCoordinateChange(i);
    }
    dialog->OnSave();
    std::string why;
    for (int i = 0; i < 6; ++i)
        why += dialog->Edit(i)->text().toStdString() + " ";
    for (const ErrorRecord &error : Recorded().errors)
        why += "error " + std::to_string(error.code) + " ";
    ASSERT_EQ(panel.TeachDialog(), nullptr) << "Teach refused: " << why;
    int32_t e2[8], j2[8], x2[8], kind2 = 0;
    ASSERT_EQ(GetPointInfo("LDRXA", 2, &e2, &j2, &x2, &kind2), 1);
    EXPECT_NEAR(x2[0], x[0] - 5000, 10);
    EXPECT_NEAR(x2[2], x[2], 10);

    // Remove 3: the panel shows 2 afterwards and the window lists two.
    panel.NumberBox()->setCurrentIndex(2);
    boxes.answers = {platform::IDOK};
    panel.OnRemove();
    EXPECT_EQ(IsPointExist("LDRXA", 3), 0);
    EXPECT_EQ(panel.NumberBox()->currentText(), "2");
    EXPECT_EQ(doc.GetPositionCount(), 2);
    EXPECT_GE(host.modified, 4);
}

TEST_F(TeachOnDriver, ARecordOutsideTheVectorIsRefused)
{
    OperationDriver &driver = OperationDriver::Library();
    CDlgEditPosition panel(driver, host);
    ConfigData config;
    ASSERT_EQ(GetConfig(config), 1);
    panel.NumberBox()->setEditText(QString::number(config.sizeA + 1));
    panel.OnRecord();
    EXPECT_TRUE(boxes.Shown(operation::FormatInts("ApplicationStrings",
                                                  "Maximal Point Number Is %d", config.sizeA + 1)));
    EXPECT_EQ(IsPointExist("LDRXA", config.sizeA + 1), 0);
}

// Teach refuses a number outside the vectors as Rec does: one past 65535
// would wrap to a 16-bit point number and overwrite position 1 or 2, and 0
// or a negative one would be refused by the driver without a word.
TEST_F(TeachOnDriver, TeachRefusesANumberOutsideTheVectorsAsRecDoes)
{
    OperationDriver &driver = OperationDriver::Library();
    CDlgEditPosition panel(driver, host);
    for (int n = 1; n <= 2; ++n) {
        MoveRobot(15000 * n);
        ASSERT_EQ(Here("LDRXA", int16_t(n), 0), 1);
    }
    int32_t before[2][8] = {}, e[8], j[8], x[8], kind = 0;
    for (int n = 1; n <= 2; ++n)
        ASSERT_EQ(GetPointInfo("LDRXA", int16_t(n), &e, &j, &before[n - 1], &kind), 1);
    panel.ReloadPositions();
    ConfigData config;
    ASSERT_EQ(GetConfig(config), 1);

    const std::string past =
        operation::FormatInts("ApplicationStrings", "Maximal Point Number Is %d", config.sizeA + 1);
    const std::string undefined = operation::Text("ApplicationStrings", "UndefPosNum");
    const std::pair<std::string, std::string> cases[] = {
        {"65537", past},  {"65538", past},   {std::to_string(config.sizeA + 1), past},
        {"0", undefined}, {"-1", undefined}, {"-65535", undefined}};
    for (const auto &[typed, text] : cases) {
        SCOPED_TRACE(typed);
        boxes.boxes.clear();
        panel.NumberBox()->setEditText(QString::fromStdString(typed));
        panel.OnTeach();
        // Where a dialog still opens, the user saves it with other values.
        if (CDlgTeachOnePos *dialog = panel.TeachDialog()) {
            dialog->Edit(0)->setText(QStringLiteral("400"));
            dialog->OnCoordinateChange(0);
            dialog->OnSave();
            if (panel.TeachDialog())
                panel.TeachDialog()->OnCancelButton();
        }
        ASSERT_EQ(boxes.boxes.size(), 1u) << "one refusal, the one Rec gives";
        EXPECT_EQ(boxes.boxes[0].text, text);
        for (int n = 1; n <= 2; ++n) {
            ASSERT_EQ(GetPointInfo("LDRXA", int16_t(n), &e, &j, &x, &kind), 1);
            for (int axis = 0; axis < 6; ++axis)
                EXPECT_EQ(x[axis], before[n - 1][axis]) << "position " << n << " changed";
        }
    }
    EXPECT_EQ(IsPointExist("LDRXA", 0), 0);
}

// A host that keeps the groups of each window-started move.
class GroupsHost : public FakeOperationHost
{
public:
    void setBusyForGroups(const char *g) override
    {
        groups.push_back(g);
        FakeOperationHost::setBusyForGroups(g);
    }
    std::vector<std::string> groups;
};

TEST_F(TeachOnDriver, APanelMoveOfBothGroupsIsBusyForBoth)
{
    // A rotary table on axis 7.
    const std::string conf = folders->data + "MHJF_CONF.INI";
    std::string text;
    for (const std::string &line : ReadLines(conf))
        text += (line == "AxFile_7=NOC.INI" ? std::string("AxFile_7=ROTTBL.INI") : line) + "\r\n";
    WriteFile(conf, text);
    ASSERT_EQ(Initialization(2, 100, &CallbackRecorder::OnInitEnd, &CallbackRecorder::OnError), 1);
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0xFF;
    }
    operation::DefineVectors(OperationDriver::Library());
    CallbackRecorder::registerEverything();
    MoveRobot(10000);
    ASSERT_EQ(Here("LDRXA", 1, 0), 1);
    ASSERT_EQ(Here("LDRXB", 1, 0), 1);
    int32_t away[8] = {30000, 0, 90000, 20000, 0, 0, 20000, 0}; // [1/1000 deg]
    ASSERT_EQ(SetJoint(&away), 1);
    Passes(2);
    int32_t e[8], j[8], x[8];
    ASSERT_EQ(GetCurrentPosition(&e, &j, &x), 1);
    ASSERT_NE(e[6], 0) << "the table stands away from position 1";

    GroupsHost groupsHost;
    groupsHost.window = frame.get();
    CDlgEditPosition panel(OperationDriver::Library(), groupsHost);
    panel.ReloadPositions();
    ASSERT_EQ(panel.LoadPosition(1), 1);
    ASSERT_TRUE(panel.IncludeRobot());
    ASSERT_TRUE(panel.IncludePeripherals());
    CallbackRecorder::instance().clear();
    panel.OnGoToPosition();
    EXPECT_EQ(groupsHost.groups, std::vector<std::string>{"AB"});
    // Both groups arrive, each with its own end.
    for (int i = 0; i < 2000 && Recorded().ends.size() < 2; ++i)
        Passes(1);
    std::vector<char> ends = Recorded().ends;
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<char>{'A', 'B'}));
    ASSERT_EQ(GetCurrentPosition(&e, &j, &x), 1);
    EXPECT_NEAR(e[6], 0, 2);

    // Without the robot the move is the table's alone.
    ASSERT_EQ(SetJoint(&away), 1);
    Passes(2);
    static_cast<QCheckBox *>(panel.Control(1576))->setChecked(false);
    panel.OnRobotClicked();
    groupsHost.groups.clear();
    panel.OnGoToPosition();
    EXPECT_EQ(groupsHost.groups, std::vector<std::string>{"B"});
    Passes(200);
}

// --- Jogging ---------------------------------------------------------------

class JogOnDriver : public SimulatedDriver
{
protected:
    void SetUp() override
    {
        SimulatedDriver::SetUp();
        OperationTestApp();
        frame = std::make_unique<QWidget>();
        host.window = frame.get();
        jog = std::make_unique<CDlgMMove>(OperationDriver::Library(), host);
        jog->show();
        // The simulated arm keeps its pose through a new start of the driver,
        // so an earlier test in this process may have left it on the edge of
        // the Cartesian workspace, where a jog rightly stops at once. Every
        // jog here starts from the pose of a first start.
        int32_t firstStart[8] = {}; // [1/1000 deg]
        ASSERT_EQ(SetJoint(&firstStart), 1);
        Passes(2);
        CallbackRecorder::instance().clear();
    }
    void TearDown() override
    {
        jog.reset();
        SimulatedDriver::TearDown();
    }

    void Press(int id)
    {
        host.now += 1000; // presses closer than 300 ms are ignored
        QTest::mousePress(jog->Button(id), Qt::LeftButton);
    }
    void Release(int id) { QTest::mouseRelease(jog->Button(id), Qt::LeftButton); }
    // Held for a while: the window's repeat keeps the driver's jog alive.
    void Hold(int repeats)
    {
        for (int i = 0; i < repeats; ++i) {
            Passes(3);
            jog->OnTimer();
        }
    }
    static EncoderVector Encoders()
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        return motion.m_encActual;
    }
    // Passes until the jog's ramp down is over; then nothing moves any more.
    void ExpectStopped(const char *what)
    {
        Passes(10);
        const EncoderVector stopped = Encoders();
        Passes(5);
        for (int a = 0; a < 8; ++a)
            EXPECT_EQ(Encoders().values[a], stopped.values[a]) << what << " axis " << a;
        EXPECT_EQ(StatusA(), 0) << what;
    }

    FakeOperationHost host;
    BoxRecorder boxes;
    std::unique_ptr<QWidget> frame;
    std::unique_ptr<CDlgMMove> jog;
};

TEST_F(JogOnDriver, EveryJointButtonMovesItsAxisItsWayUntilReleased)
{
    struct Case
    {
        int control;
        int axis;
        int sign; // of the encoder's change
    };
    // The arm's "-" buttons jog with positive velocity.
    const Case cases[] = {{1133, 0, +1}, {1135, 0, -1}, {1136, 1, +1}, {1137, 1, -1},
                          {1138, 2, +1}, {1139, 2, -1}, {1142, 3, +1}, {1143, 3, -1},
                          {1144, 4, +1}, {1145, 4, -1}, {1146, 5, +1}, {1147, 5, -1}};
    for (const Case &c : cases) {
        const EncoderVector before = Encoders();
        Press(c.control);
        ASSERT_EQ(jog->State().held, 1) << c.control;
        Hold(4);
        const EncoderVector moved = Encoders();
        for (int a = 0; a < 8; ++a) {
            const int32_t delta = moved.values[a] - before.values[a];
            if (a == c.axis)
                EXPECT_GT(delta * c.sign, 0) << c.control;
            else
                EXPECT_EQ(delta, 0) << c.control << " moved axis " << a;
        }
        Release(c.control);
        EXPECT_FALSE(jog->IsRepeating());
        ExpectStopped(std::to_string(c.control).c_str());
    }
    std::string errors;
    for (const ErrorRecord &e : Recorded().errors)
        errors += std::to_string(e.code) + " " + e.text + "; ";
    EXPECT_TRUE(errors.empty()) << errors;
}

TEST_F(JogOnDriver, EveryLostReleaseStopsTheRobot)
{
    struct Case
    {
        const char *name;
        std::function<void()> lose;
    };
    const Case cases[] = {
        {"window hidden", [&] { jog->hide(); }},
        {"grab lost",
         [&] {
             QEvent ungrab(QEvent::UngrabMouse);
             QApplication::sendEvent(jog->Button(1133), &ungrab);
         }},
        {"window deactivated",
         [&] {
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(jog->Button(1133), &deactivate);
         }},
        // What the frame's busy state does to the window's controls.
        {"controls disabled by the frame",
         [&] {
             for (QObject *child : jog->children())
                 if (auto *widget = qobject_cast<QWidget *>(child))
                     widget->setEnabled(false);
         }},
    };
    for (const Case &c : cases) {
        jog = std::make_unique<CDlgMMove>(OperationDriver::Library(), host);
        jog->show();
        const int32_t before = Encoders().values[0];
        Press(1133);
        Hold(2);
        ASSERT_GT(Encoders().values[0], before) << c.name;
        c.lose();
        EXPECT_EQ(jog->State().held, 0) << c.name;
        // Nothing refreshes the jog any more: the robot stops.
        jog->OnTimer();
        ExpectStopped(c.name);
    }
}

TEST_F(JogOnDriver, HigherSpeedLevelsJogFarther)
{
    std::vector<int32_t> distances;
    for (int level : {1, 33, 66, 100}) {
        while (jog->SpeedLevel() > level)
            jog->OnDecreaseSpeed();
        while (jog->SpeedLevel() < level)
            jog->OnIncreaseSpeed();
        ASSERT_EQ(jog->SpeedLevel(), level);
        const int32_t before = Encoders().values[2];
        Press(1138);
        Hold(3);
        distances.push_back(Encoders().values[2] - before);
        Release(1138);
        ExpectStopped("speed level");
    }
    for (size_t i = 1; i < distances.size(); ++i)
        EXPECT_GT(distances[i], distances[i - 1]) << i;
    EXPECT_GT(distances[0], 0);
}

TEST_F(JogOnDriver, CartesianButtonsMoveTheToolAlongTheirAxis)
{
    int32_t joints[8] = {0, 0, 90000, 20000, 0, 0, 0, 0}; // [1/1000 deg]
    ASSERT_EQ(SetJoint(&joints), 1);
    Passes(2);
    jog->SetXYZMode();
    ASSERT_EQ(jog->JogMode(), 4);
    // Up from the floor of the workspace first, so that no jog meets it.
    Press(1161);
    Hold(8);
    Release(1161);
    ExpectStopped("lift");
    struct Case
    {
        int control;
        int coordinate; // X, Y, Z
        int sign;
    };
    for (const Case &c : {Case{1161, 2, +1}, Case{1160, 2, -1}, Case{1157, 0, +1},
                          Case{1156, 0, -1}, Case{1159, 1, +1}, Case{1158, 1, -1}}) {
        int32_t e[8], j[8], before[8], after[8];
        ASSERT_EQ(GetCurrentPosition(&e, &j, &before), 1);
        Press(c.control);
        Hold(3);
        Release(c.control);
        ExpectStopped(std::to_string(c.control).c_str());
        ASSERT_EQ(GetCurrentPosition(&e, &j, &after), 1);
        for (int k = 0; k < 3; ++k) {
            const int32_t delta = after[k] - before[k]; // [um]
            if (k == c.coordinate)
                EXPECT_GT(delta * c.sign, 1000) << c.control;
            else
                EXPECT_NEAR(delta, 0, 500) << c.control << " coordinate " << k;
        }
    }
    std::string errors;
    for (const ErrorRecord &e : Recorded().errors)
        errors += std::to_string(e.code) + " " + e.text + "; ";
    EXPECT_TRUE(errors.empty()) << errors;
}

// A Cartesian jog that nears the straight wrist asks the wrist's roll to turn
// ever faster for the same path speed: the jog's pace slows ahead of it, so
// that no axis goes beyond its top speed and the jog needs no stop.
TEST_F(JogOnDriver, ACartesianJogNearTheStraightWristKeepsEveryAxisWithinItsTopSpeed)
{
    // Encoder counts S L U R B T with B 2254 counts off straight.
    EncoderVector start;
    const int32_t counts[6] = {28160, 18643, 126060, -27043, 2254, -4738};
    std::copy(counts, counts + 6, start.values);
    EncoderVector top;
    int32_t joints[8] = {}; // [1/1000 deg] S L U R B T
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        const JointVector j = start.ToJoints();
        const int order[6] = {0, 1, 2, 4, 3, 5}; // the export names R before B
        for (int i = 0; i < 6; ++i)
            joints[i] = int32_t(std::lround(j.values[order[i]] * 180000 / M_PI));
        top = motion.m_encMaxSpeed;
    }
    ASSERT_EQ(SetJoint(&joints), 1);
    Passes(2);
    jog->SetXYZMode();
    CallbackRecorder::instance().clear();
    Press(1159); // Y+
    EncoderVector last = Encoders();
    for (int repeat = 0; repeat < 10; ++repeat) {
        for (int pass = 0; pass < 3; ++pass) {
            Passes(1);
            const EncoderVector now = Encoders();
            // A pass is six ticks.
            for (int a = 0; a < 6; ++a)
                EXPECT_LE(std::abs(now.values[a] - last.values[a]),
                          int64_t(top.values[a]) * 6 * 16384 / 1000000 + 1)
                    << "axis " << a + 1 << " in pass " << repeat * 3 + pass;
            last = now;
        }
        jog->OnTimer();
    }
    Release(1159);
    ExpectStopped("Y+");
    std::vector<std::pair<int, int>> errors;
    for (const ErrorRecord &e : Recorded().errors)
        errors.emplace_back(int(e.code), int(e.axis));
    EXPECT_EQ(errors, (std::vector<std::pair<int, int>>{}));
}

} // namespace
