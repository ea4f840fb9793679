// What a user types into the Teach Panel, in the shipped program with the
// sample open and the real driver in simulation: a number the position
// vectors do not hold is refused with a word, and the robot moves only to a
// position the user named.
#include "tests/common/ShippedProgramTest.h"

#include "operation/DlgEditPosition.h"
#include "operation/DlgTeachOnePos.h"
#include "operation/TextFormat.h"
#include "services/INIFileService.h"
#include "shell/ToolWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <array>
#include <functional>

namespace {

using real_driver::Passes;
using real_driver::PassUntil;

constexpr int kGoToPosition = 1541;
constexpr int kLinear = 1543;
constexpr int kCircular = 1542;

class TeachPanelTypingTest : public ShippedProgramTest
{
protected:
    TeachPanelTypingTest()
        : ShippedProgramTest({.window = ShippedProgram::Window::Shown,
                              .project = ShippedProgram::Project::Sample,
                              .pacedDriver = true,
                              .forgetStartBoxes = true})
    {}

    void SetUp() override
    {
        ShippedProgramTest::SetUp();
        frame->SetLevel(3, 0); // the full panel: Linear and Circular too
        const int teach = static_cast<int>(NeighbourWindow::TeachPanel);
        frame->ShowToolWindow(teach, true);
        panel = qobject_cast<CDlgEditPosition *>(frame->ToolWindow(teach));
        ASSERT_NE(panel, nullptr);
        Pump(20);
        ASSERT_EQ(panel->NumberBox()->count(), 3) << "the sample's positions 2 to 4";
    }

    // Clicks into the field and replaces its text by typing, letter by
    // letter, each key with its text as a keyboard with them sends it.
    static void Type(QLineEdit *edit, const QString &text)
    {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &release);
        }
    }
    // The same in the box's field, then Enter.
    static void Type(QComboBox *box, const QString &text)
    {
        Type(box->lineEdit(), text);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    }

    void Click(int id)
    {
        auto *button = qobject_cast<QPushButton *>(panel->Control(id));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static std::array<int32_t, 8> Joints()
    {
        int32_t encoders[8], joints[8], pose[8];
        EXPECT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
        std::array<int32_t, 8> out{};
        std::copy(joints, joints + 8, out.begin());
        return out;
    }

    static std::string Text(const char *key)
    {
        return g_iniService->GetText("ApplicationStrings", key);
    }

    // The refusal of a number past the vectors, which names their range.
    static std::string Range()
    {
        ConfigData config;
        EXPECT_EQ(::GetConfig(config), 1);
        return charts::FormatText(Text("Maximal Point Number Is %d"),
                                  {long(std::min(config.sizeA, config.sizeB)) + 1});
    }

    CDlgEditPosition *panel = nullptr;
};

// The vectors hold 1 to their dimension, as the points file lays them out,
// but the panel refused the last one with "There is no such position.": it
// is recorded, and the number past it is refused with the range.
TEST_F(TeachPanelTypingTest, TheLastNumberOfTheVectorsIsRecordedAndTheNextNamesTheRange)
{
    ConfigData config;
    ASSERT_EQ(::GetConfig(config), 1);
    const int last = std::min(config.sizeA, config.sizeB);
    ASSERT_EQ(last, 1000) << "the sample's vectors";
    struct Case
    {
        int number;
        bool recorded;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {{last, true, {}}, {last + 1, false, {Range()}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        boxes.boxes.clear();
        Type(panel->NumberBox(), QString::number(c.number));
        Click(1539); // Rec
        Passes(5);
        EXPECT_EQ(boxes.texts(), c.boxes);
        EXPECT_EQ(::IsPointExist("LDRXA", int16_t(c.number)), c.recorded ? 1 : 0);
    }
    // The last one is a position like any other: listed, shown, removed.
    Type(panel->NumberBox(), QString::number(last));
    EXPECT_NE(panel->NumberBox()->findText(QString::number(last)), -1);
    EXPECT_NE(panel->FieldText(1), "");
    Click(1540); // Remove
    Passes(5);
    EXPECT_EQ(::IsPointExist("LDRXA", int16_t(last)), 0);
}

// The arc from 2 through 1 to 3 runs the long way round behind the robot and
// leaves the workspace, though the three positions lie inside it: its refusal
// said "The position is outside ...", which sent the user to the target.
TEST_F(TeachPanelTypingTest, AnArcRefusedForItsPathSaysThePathMayLeaveTheWorkspace)
{
    Type(panel->NumberBox(), QStringLiteral("2"));
    Click(kGoToPosition);
    ASSERT_TRUE(frame->IsBusy()) << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(PassUntil([this] { return !frame->IsBusy(); }));
    const std::array<int32_t, 8> atTwo = Joints();
    Type(panel->NumberBox(), QStringLiteral("3"));
    Type(panel->ViaBox(), QStringLiteral("1"));
    boxes.boxes.clear();
    Click(kCircular);
    Passes(20);
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_EQ(Joints(), atTwo) << "the refused arc moved the robot";
    const std::string text = g_iniService->GetText("ApplicationErrors", "PosNoCartWorksp");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"(908)  " + text});
    EXPECT_NE(text.find("path"), std::string::npos) << text;
}

// Position 3 chosen after Robot was unticked ticked it again, but left
// Linear, Circular, their speeds and the via list greyed: they follow the
// box whoever ticks it.
TEST_F(TeachPanelTypingTest, TheRobotMovesFollowTheRobotBoxWhoeverTicksIt)
{
    auto *robot = qobject_cast<QCheckBox *>(panel->Control(1576));
    ASSERT_NE(robot, nullptr);
    const auto movesEnabled = [this] {
        std::vector<bool> enabled;
        for (int id : {kLinear, kCircular, 1139, 1140, 1317})
            enabled.push_back(panel->Control(id)->isEnabled());
        return enabled;
    };
    const std::vector<bool> all(5, true), none(5, false);
    const std::function<void()> paths[] = {
        [this] { Type(panel->NumberBox(), QStringLiteral("3")); },  // another position typed
        [this] { Type(panel->NumberBox(), QStringLiteral("77")); }, // a number not listed
        [this] { panel->NumberBox()->setCurrentIndex(2); },         // chosen in the list
    };
    for (size_t i = 0; i < std::size(paths); ++i) {
        SCOPED_TRACE(i);
        Type(panel->NumberBox(), QStringLiteral("2"));
        QTest::mouseClick(robot, Qt::LeftButton, {}, QPoint(8, robot->height() / 2));
        ASSERT_FALSE(robot->isChecked());
        ASSERT_EQ(movesEnabled(), none);
        paths[i]();
        EXPECT_TRUE(robot->isChecked());
        EXPECT_EQ(movesEnabled(), all);
    }
}

// 65538 typed and Enter pressed showed position 2's values under 65538, and
// Go 2 pos, Linear and Circular then moved the robot to position 2: the
// typed text became an entry of the list and its number was cut to 16 bits.
TEST_F(TeachPanelTypingTest, ANumberPastTheVectorsMovesNothing)
{
    const std::array<int32_t, 8> before = Joints();
    struct Case
    {
        const char *typed;
        const char *box;
    };
    const Case cases[] = {{"65538", nullptr},
                          {"65539", nullptr},
                          {"65536", nullptr},
                          {"-65534", "UndefPosNum"},
                          {"0", "UndefPosNum"}};
    for (const Case &c : cases) {
        for (int button : {kGoToPosition, kLinear, kCircular}) {
            SCOPED_TRACE(std::string(c.typed) + " then button " + std::to_string(button));
            boxes.boxes.clear();
            Type(panel->NumberBox(), QString::fromLatin1(c.typed));
            EXPECT_EQ(panel->NumberBox()->count(), 3) << "the typed text became an entry";
            EXPECT_EQ(panel->FieldText(1), "") << "another position's values are shown";
            Click(button);
            Passes(20);
            EXPECT_FALSE(frame->IsBusy());
            EXPECT_EQ(Joints(), before) << "the robot moved";
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.box ? Text(c.box) : Range()});
        }
    }

    // An empty field did nothing and said nothing.
    for (const char *typed : {"", "   "}) {
        for (int button : {kGoToPosition, kLinear, kCircular}) {
            SCOPED_TRACE(std::string("'") + typed + "' then button " + std::to_string(button));
            boxes.boxes.clear();
            Type(panel->NumberBox(), QString::fromLatin1(typed));
            Click(button);
            Passes(20);
            EXPECT_FALSE(frame->IsBusy());
            EXPECT_EQ(Joints(), before) << "the robot moved";
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{Text("UndefPosNum")});
        }
    }

    // The via list of the circular move likewise.
    Type(panel->NumberBox(), QStringLiteral("3"));
    ASSERT_EQ(panel->NumberBox()->currentText(), "3");
    ASSERT_NE(panel->FieldText(1), "");
    boxes.boxes.clear();
    Type(panel->ViaBox(), QStringLiteral("65538"));
    EXPECT_EQ(panel->ViaBox()->count(), 3);
    Click(kCircular);
    Passes(20);
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_EQ(Joints(), before) << "the robot moved through a position not named";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{Range()});

    // A number the user names is still reached.
    boxes.boxes.clear();
    Type(panel->NumberBox(), QStringLiteral("2"));
    Click(kGoToPosition);
    EXPECT_TRUE(frame->IsBusy()) << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(PassUntil([this] { return !frame->IsBusy(); }));
    EXPECT_NE(Joints(), before);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// Digits of other scripts typed into the Teach Position dialog were taught
// as 0: the field let any Unicode digit in and then read ASCII only. The
// value taught is the value the field shows.
TEST_F(TeachPanelTypingTest, OtherScriptsDigitsAreTaughtAsTyped)
{
    Type(panel->NumberBox(), QStringLiteral("2"));
    ASSERT_NE(panel->FieldText(1), "");
    Click(1538); // Teach
    CDlgTeachOnePos *dialog = panel->TeachDialog();
    ASSERT_NE(dialog, nullptr);
    int32_t encoders[8], joints[8], before[8], kind = 0;
    ASSERT_EQ(::GetPointInfo("LDRXA", 2, &encoders, &joints, &before, &kind), 1);

    // X 5 mm less in fullwidth digits, Y 5 mm more in Arabic-Indic ones.
    const auto script = [](double value, char16_t zero) {
        QString text = QString::number(value, 'f', 2);
        for (QChar &c : text)
            if (c.isDigit())
                c = QChar(char16_t(zero + c.digitValue()));
        return text;
    };
    const double x = before[0] / 1000.0 - 5, y = before[1] / 1000.0 + 5;
    Type(dialog->Edit(0), script(x, u'\uFF10'));
    Type(dialog->Edit(1), script(y, u'\u0660'));
    boxes.boxes.clear();
    QPushButton *save = nullptr;
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Save"))
            save = button;
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    Passes(5);
    ASSERT_EQ(panel->TeachDialog(), nullptr) << ::testing::PrintToString(boxes.texts());
    int32_t after[8];
    ASSERT_EQ(::GetPointInfo("LDRXA", 2, &encoders, &joints, &after, &kind), 1);
    EXPECT_NEAR(after[0], before[0] - 5000, 20);
    EXPECT_NEAR(after[1], before[1] + 5000, 20);
    EXPECT_NEAR(after[2], before[2], 20);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A number typed key by key past the vectors is refused once and put back
// selected: the field shows the position the dialog teaches, and the next
// key starts a new number instead of making another one too large.
TEST_F(TeachPanelTypingTest, ATeachNumberPastTheVectorsIsPutBackSelected)
{
    Type(panel->NumberBox(), QStringLiteral("2"));
    Click(1538); // Teach
    CDlgTeachOnePos *dialog = panel->TeachDialog();
    ASSERT_NE(dialog, nullptr);
    QLineEdit *number = dialog->NumberEdit();
    QTest::mouseClick(number, Qt::LeftButton);
    QTest::keyClick(number, Qt::Key_A, Qt::ControlModifier);
    boxes.boxes.clear();
    QTest::keyClicks(number, QStringLiteral("1234"));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{Range()});
    EXPECT_EQ(number->text(), QStringLiteral("123"));
    EXPECT_EQ(number->selectedText(), QStringLiteral("123"));
    EXPECT_EQ(dialog->PositionNumber(), 123);
    EXPECT_TRUE(dialog->windowTitle().endsWith(QStringLiteral("#123")))
        << dialog->windowTitle().toStdString();

    QTest::keyClicks(number, QStringLiteral("4"));
    EXPECT_EQ(number->text(), QStringLiteral("4"));
    EXPECT_EQ(dialog->PositionNumber(), 4);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

} // namespace

// A coordinate erased, or left as a sign or a point alone, was taught with
// the value the field held before, without a word: what is taught is what
// the field shows, or nothing with a box.
TEST_F(TeachPanelTypingTest, AnUnfinishedCoordinateIsNotTaught)
{
    for (const QString &typed :
         {QString(), QStringLiteral("   "), QStringLiteral("-"), QStringLiteral(".")}) {
        SCOPED_TRACE(typed.toStdString());
        Type(panel->NumberBox(), QStringLiteral("2"));
        Click(1538); // Teach
        CDlgTeachOnePos *dialog = panel->TeachDialog();
        ASSERT_NE(dialog, nullptr);
        int32_t encoders[8], joints[8], before[8], kind = 0;
        ASSERT_EQ(::GetPointInfo("LDRXA", 2, &encoders, &joints, &before, &kind), 1);
        Type(dialog->Edit(1), QStringLiteral("1"));
        Type(dialog->Edit(1), typed);
        ASSERT_EQ(dialog->Edit(1)->text(), typed);
        boxes.boxes.clear();
        QPushButton *save = nullptr;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Save"))
                save = button;
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
        Passes(5);
        EXPECT_EQ(boxes.boxes.size(), 1u);
        int32_t after[8];
        ASSERT_EQ(::GetPointInfo("LDRXA", 2, &encoders, &joints, &after, &kind), 1);
        EXPECT_EQ(std::vector<int32_t>(after, after + 6), std::vector<int32_t>(before, before + 6));
        ASSERT_EQ(panel->TeachDialog(), dialog) << "the dialog stays for another try";
        QPushButton *cancel = nullptr;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Cancel"))
                cancel = button;
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        Passes(5);
        ASSERT_EQ(panel->TeachDialog(), nullptr);
    }
}
