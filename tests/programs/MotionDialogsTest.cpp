// The motion, teach-position, wait-condition and run-subroutine dialogs,
// driven headless: field values in, program line out.
#include "EditorFixture.h"

#include "programs/DlgMove.h"
#include "programs/DlgStartConv.h"
#include "programs/DlgTool.h"
#include "programs/RunProgram.h"
#include "programs/TeachPositCmd.h"
#include "programs/WaitCondition.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QTimer>

#include <functional>
#include <map>

using namespace testing_programs;

namespace {

// A host with stored points in its two vectors.
class PointsHost : public FakeHost
{
public:
    // Any vector name other than "LDRXB" reads list a. The result is found by position in the
    // list: after point 3 in a, the search stops at index 1, at becomes 2 and *next gets 5. After
    // 7 the index is 4, the size of the list, so the walk ends with 0.
    int nextPoint(const char *vector, int16_t point, int16_t *next) const override
    {
        const std::vector<int16_t> &list = std::string(vector) == "LDRXB" ? b : a;
        // Point 0 asks for the first point; otherwise the one after point.
        size_t at = 0;
        if (point != 0) {
            // The next point is the next entry of the list, not the next higher number, so both
            // lists must stay in ascending order for a caller that expects sorted points.
            auto it = std::find(list.begin(), list.end(), point);
            // A point that is not in the list is given the index past the end, so it ends the walk
            // just as the last point does.
            at = it == list.end() ? list.size() : size_t(it - list.begin()) + 1;
        }
        // On this return *next keeps whatever the caller had in it; the result 0 is the sole sign
        // that there is no further point.
        if (at >= list.size())
            return 0;
        *next = list[at];
        return 1;
    }
    // The expected lists in the tests are built on these numbers. Point 5 stands in both lists on
    // purpose of the merge check, and 4 stands in neither, which the teach-position tests use as
    // an unlisted base.
    std::vector<int16_t> a{1, 3, 5, 7};
    std::vector<int16_t> b{2, 5, 9};
};

// Tests fill this by position, as in {kind, {joints}, {xyz}}, so the order of the fields matters.
// Values left out of the braces become zero.
struct StoredPoint
{
    int32_t kind;
    int32_t joints[8];
    int32_t xyz[8];
};

// Stands in for the store of taught points. Existence and contents are answered separately, so a
// test can have a point that exists but whose contents cannot be read.
class FakePoints : public TeachPointSource
{
public:
    // A point set as missingInfo still counts as existing here, as long as it is in the map; only
    // getPointInfo refuses it.
    int isPointExist(const char *, int16_t point) const override { return points.count(point); }
    int getPointInfo(const char *, int16_t point, int32_t (*joints)[8], int32_t (*xyz)[8],
                     int32_t *kind) const override
    {
        auto it = points.find(point);
        // Both failures return before anything is written, so the caller's arrays and kind stay as
        // they were.
        if (it == points.end() || point == missingInfo)
            return 0;
        // joints points to a whole array of eight, so *joints is its first element for the copy.
        // All eight values are handed over, though the dialog shows five.
        std::copy(it->second.joints, it->second.joints + 8, *joints);
        std::copy(it->second.xyz, it->second.xyz + 8, *xyz);
        *kind = it->second.kind;
        return 1;
    }
    std::map<int16_t, StoredPoint> points;
    // The default -1 matches no point used in the tests, so nothing is held back until a test sets
    // it.
    int16_t missingInfo = -1;
};

// For an editable combo box currentText() is the text in its edit field, so this also reads typed
// text that is no item of the list.
std::string Text(const QComboBox *combo) { return combo->currentText().toStdString(); }
std::string Text(const QLineEdit *edit) { return edit->text().toStdString(); }
std::string Text(const QLabel *label) { return label->text().toStdString(); }

// Holds the whole environment a dialog needs: settings, host, stored points and a message box that
// answers itself. Several of these are reached through globals or raw pointers, so what SetUp
// connects TearDown has to disconnect, in an order that keeps users from outliving what they use.
class MotionDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made, and the main window
        // below is a widget, so this stays first.
        App();
        service = folders.MakeService();
        ASSERT_TRUE(service->IsValid()) << service->FatalMessage();
        // The global is a plain pointer to the object the fixture owns. It is cleared in TearDown,
        // so that no later test finds the pointer to a service that is gone.
        g_iniService = service.get();
        // Type 100 is the starting point for each test; cases that need another type set it before
        // they build their dialog.
        service->SetSystemType(100);
        mainWindow = std::make_unique<QWidget>();
        host.window = mainWindow.get();
        // The services are built on the settings service and the host, so both must be ready
        // before this line and must live until services is reset.
        services = std::make_unique<ProgramServices>(*service, host);
        services->BuildCommandList();
        // No real box opens, which would wait for a user forever in a headless run. Each request
        // is recorded and answered with OK. The lambda holds this, while the box service is a
        // singleton that outlives the fixture, so TearDown must take it out again.
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.push_back(r.text);
            icons.push_back(r.icon);
            return int(platform::IDOK);
        });
        CTeachPositCmd::SetPointSource(&points);
    }
    void TearDown() override
    {
        // Runs even when the ASSERT in SetUp has failed, so each step here must also work when its
        // object was never made; resetting an empty pointer does nothing.
        CTeachPositCmd::SetPointSource(nullptr);
        // The frames were created by the services, so they go first, while the services still
        // exist.
        frames.clear();
        services.reset();
        g_iniService = nullptr;
        platform::MessageBoxService::instance().setBackend({});
    }

    // OK through the dialog's own path; true when it closed.
    static bool Confirm(QDialog &dialog)
    {
        // accept() is virtual, so the call through QDialog reaches the dialog's own checks. A
        // refusal leaves the dialog open and its result at the initial Rejected, which makes this
        // return false.
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    }
    // Expected texts are looked up in the same settings as the dialog's own, so the tests compare
    // by key and do not depend on the wording.
    std::string Message(const char *section, const char *key) const
    {
        return service->GetText(section, key);
    }
    static std::vector<std::string> Parameters(const ProgramLine &line)
    {
        // Takes the first count parameters. Text stored beyond count is left out, and a line with
        // count 0 gives an empty list.
        std::vector<std::string> parameters;
        for (int n = 0; n < line.count; ++n)
            parameters.push_back(line.Parameter(n));
        return parameters;
    }

    // Members are destroyed in reverse order, so the folders stay until the service that was made
    // from them is gone.
    TempFolders folders{"motion-dialogs"};
    std::unique_ptr<INIFileService> service;
    std::unique_ptr<QWidget> mainWindow;
    PointsHost host;
    FakePoints points;
    std::unique_ptr<ProgramServices> services;
    // Owns the frames that tests get as raw pointers from CreateProgramFrame. A test hands its
    // frame over here so that TearDown can free it before the services.
    std::vector<std::unique_ptr<CProgramFrame>> frames;
    // One entry per box, in order; icons grows in step with it. Tests that loop over cases clear
    // the list each round, otherwise an earlier refusal would count against the next case.
    std::vector<std::string> boxes;
    std::vector<platform::BoxIcon> icons;
};

// What a case expects: a refusal with its message, or the line written.
struct Expect
{
    // Refusal cases fill section and key by position. Accepted cases name code and parameters
    // instead, which leaves section null, and that null is what the tests branch on.
    const char *section = nullptr; // set: refused with this message
    const char *key = nullptr;
    int code = 0;
    std::vector<std::string> parameters = {};
};

} // namespace

// Each case opens the dialog on a line, edits fields if it has an edit, and presses OK. The code
// written follows from the chosen path and kind: joint with speed gives 5, linear with metric
// speed 98, circular with speed 11. A refusal must leave the line as it was.
TEST_F(MotionDialogsTest, MoveDialogWritesTheLineOfPathAndKind)
{
    struct Case
    {
        const char *name;
        int16_t systemType;
        ProgramLine line;
        // May be nullptr, which makes an empty function; the loop checks for it, since calling an
        // empty std::function throws.
        std::function<void(CDlgMove &)> edit;
        Expect expect;
    };
    // Keeps just the pointer, which is enough because the targets passed in are string literals
    // and live as long as the program.
    const auto target = [](const char *t) {
        return [t](CDlgMove &d) { d.Target()->setEditText(t); };
    };
    // Limits shown by the cases: a plain speed of 99 is accepted, while 0, -5 and 100 are refused,
    // as is a twenty-digit number too big for 64 bits. Durations of 0 and below are refused. A
    // metric speed is refused when empty, but 500 passes. Letters pass as a variable, and blanks
    // are dropped, so "1 2" becomes 12 and "V 1" becomes V1.
    const Case cases[] = {
        {"new speed move",
         100,
         Line(5, {"", "50"}, 1),
         target("1 2"),
         {.code = 5, .parameters = {"12", "50"}}},
        {"empty target", 100, Line(5), target(" "), {"ApplicationStrings", "UndefPoint"}},
        {"circular with speed",
         41,
         Line(11, {"", "", "50"}),
         [](CDlgMove &d) {
             // The line keeps target, via point and speed in this order, so 3 and 4 end up before
             // the 50 it was opened with. The blank after the 4 is dropped.
             d.Target()->setEditText("3");
             d.Via()->setEditText("4 ");
         },
         {.code = 11, .parameters = {"3", "4", "50"}}},
        {"fast joint", 100, Line(4), target("7"), {.code = 4, .parameters = {"7"}}},
        {"circular fast",
         41,
         Line(10, {"1", "2"}),
         nullptr,
         {.code = 10, .parameters = {"1", "2"}}},
        {"speed 100", 100, Line(5, {"1", "100"}), nullptr, {"GoPosDialog", "ImpropSpeed"}},
        {"speed 0", 100, Line(5, {"1", "0"}), nullptr, {"GoPosDialog", "ImpropSpeed"}},
        {"speed -5", 100, Line(5, {"1", "-5"}), nullptr, {"GoPosDialog", "ImpropSpeed"}},
        {"huge speed",
         100,
         Line(5, {"1", "99999999999999999999"}),
         nullptr,
         {"GoPosDialog", "ImpropSpeed"}},
        {"speed 99", 100, Line(8, {"1", "99"}), nullptr, {.code = 8, .parameters = {"1", "99"}}},
        {"speed variable",
         100,
         Line(5, {"1", "V 1"}),
         nullptr,
         {.code = 5, .parameters = {"1", "V1"}}},
        {"empty speed", 100, Line(5, {"1", ""}), nullptr, {"GoPosDialog", "UndefSpeed"}},
        {"duration 0", 41, Line(6, {"1", "0"}), nullptr, {"ApplicationErrors", "InvalMoveDur"}},
        {"duration -3", 41, Line(9, {"1", "-3"}), nullptr, {"ApplicationErrors", "InvalMoveDur"}},
        {"duration variable",
         41,
         Line(12, {"1", "2", "T"}),
         nullptr,
         {.code = 12, .parameters = {"1", "2", "T"}}},
        {"empty duration", 41, Line(6, {"1", ""}), nullptr, {"GoPosDialog", "UndefTime"}},
        {"empty metric speed", 100, Line(98, {"1", ""}), nullptr, {"GoPosDialog", "UndefSpeed"}},
        {"metric speed unchecked",
         100,
         Line(103, {"1", "2", "500"}),
         nullptr,
         {.code = 103, .parameters = {"1", "2", "500"}}},
        {"Yaskawa linear click",
         100,
         Line(5, {"4", "30"}),
         [](CDlgMove &d) {
             // On type 100 a linear path goes with metric speed, so the click alone changes the
             // kind. The target 4 stays, the old speed 30 is not carried over, and code 5 becomes
             // 98.
             d.ClickPath(CDlgMove::Linear);
             d.MetricSpeedEdit()->setText("120");
         },
         {.code = 98, .parameters = {"4", "120"}}},
        {"other type circular drops metric",
         41,
         Line(98, {"4", "120"}),
         [](CDlgMove &d) {
             // Under type 41 the click leaves metric speed for plain speed, so the 120 is dropped
             // and the new 40 is written. The path now needs a via point as well, hence three
             // parameters.
             d.ClickPath(CDlgMove::Circular);
             d.Via()->setEditText("6");
             d.SpeedEdit()->setText("40");
         },
         {.code = 11, .parameters = {"4", "6", "40"}}},
        // Numbers in the digits of other scripts are read as typed, and the
        // dialog's own checks then see their value.
        {"speed in Arabic-Indic digits",
         100,
         Line(5, {"1", "50"}),
         [](CDlgMove &d) { d.SpeedEdit()->setText(QStringLiteral("\u0664\u0660")); },
         {.code = 5, .parameters = {"1", "40"}}},
        {"target in fullwidth digits",
         100,
         Line(5, {"1", "50"}),
         [](CDlgMove &d) { d.Target()->setEditText(QStringLiteral("\uFF13")); },
         {.code = 5, .parameters = {"3", "50"}}},
        {"speed 100 in Arabic-Indic digits",
         100,
         Line(5, {"1", "50"}),
         [](CDlgMove &d) { d.SpeedEdit()->setText(QStringLiteral("\u0661\u0660\u0660")); },
         {"GoPosDialog", "ImpropSpeed"}},
        {"duration 0 in Devanagari digits",
         41,
         Line(6, {"1", "5"}),
         [](CDlgMove &d) { d.DurationEdit()->setText(QStringLiteral("\u0966")); },
         {"ApplicationErrors", "InvalMoveDur"}},
        {"Yaskawa joint click",
         100,
         Line(98, {"4", "23"}),
         [](CDlgMove &d) {
             // The way back from the linear click: a joint path has no metric speed, so code 98
             // turns into 5 and the value comes from the plain speed field.
             d.ClickPath(CDlgMove::Joint);
             d.SpeedEdit()->setText("30");
         },
         {.code = 5, .parameters = {"4", "30"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the dialog is built, because the paths and kinds it offers depend on the
        // type. The setting lasts until the next call, so each case sets its own.
        service->SetSystemType(c.systemType);
        boxes.clear();
        // The dialog writes through the pointer it is given. Working on a copy keeps c.line as the
        // reference for the refusal checks.
        ProgramLine copy = c.line;
        CDlgMove dialog(&copy, nullptr, services.get());
        if (c.edit)
            c.edit(dialog);
        const bool closed = Confirm(dialog);
        if (c.expect.section) {
            EXPECT_FALSE(closed);
            // Comparing the whole list also proves that exactly one box was shown, not one for
            // each failed check.
            EXPECT_EQ(boxes, std::vector<std::string>{Message(c.expect.section, c.expect.key)});
            EXPECT_EQ(int(copy.code), int(c.line.code));
            EXPECT_EQ(Parameters(copy), Parameters(c.line));
        } else {
            EXPECT_TRUE(closed);
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(int(copy.code), int(c.expect.code));
            EXPECT_EQ(Parameters(copy), c.expect.parameters);
        }
    }
}

TEST_F(MotionDialogsTest, MoveDialogShowsWhatThePathAndSystemAllow)
{
    // Lists: group A with the group B numbers it lacks; the via list group A only.
    ProgramLine copy = Line(5, {"", "50"});
    // With count 0 the line holds no parameters yet, whatever text is still stored in it. The
    // dialog must treat it as new and still show a speed of 50.
    copy.count = 0;
    {
        CDlgMove dialog(&copy, nullptr, services.get());
        std::vector<std::string> targets, vias;
        for (int i = 0; i < dialog.Target()->count(); ++i)
            targets.push_back(dialog.Target()->itemText(i).toStdString());
        for (int i = 0; i < dialog.Via()->count(); ++i)
            vias.push_back(dialog.Via()->itemText(i).toStdString());
        // The lists 1 3 5 7 and 2 5 9 are merged in ascending order, and 5, which is in both,
        // appears once.
        EXPECT_EQ(targets, (std::vector<std::string>{"1", "2", "3", "5", "7", "9"}));
        EXPECT_EQ(vias, (std::vector<std::string>{"1", "3", "5", "7"}));
        EXPECT_EQ(Text(dialog.SpeedEdit()), "50");
        // The dialog is never shown here, so isVisible() would be false for all its fields.
        // isHidden() tells whether a field was hidden explicitly, which is what the dialog
        // controls.
        EXPECT_TRUE(dialog.Via()->isHidden());
        EXPECT_TRUE(dialog.KindRadio(CDlgMove::Duration)->isHidden());
        // Disabled but not hidden: a joint path cannot use metric speed.
        EXPECT_FALSE(dialog.KindRadio(CDlgMove::MetricSpeed)->isEnabled());
        // Linear on the Yaskawa arm: metric speed only.
        dialog.ClickPath(CDlgMove::Linear);
        EXPECT_EQ(dialog.SelectedKind(), CDlgMove::MetricSpeed);
        EXPECT_TRUE(dialog.KindRadio(CDlgMove::Fast)->isHidden());
        EXPECT_TRUE(dialog.KindRadio(CDlgMove::Speed)->isHidden());
        EXPECT_FALSE(dialog.MetricSpeedEdit()->isHidden());
        dialog.ClickPath(CDlgMove::Circular);
        EXPECT_FALSE(dialog.Via()->isHidden());
        dialog.ClickPath(CDlgMove::Joint);
        // Metric speed was the chosen kind until this click and does not exist for a joint path,
        // so the dialog has to move the choice to a kind that does.
        EXPECT_EQ(dialog.SelectedKind(), CDlgMove::Speed);
        EXPECT_FALSE(dialog.KindRadio(CDlgMove::Speed)->isHidden());
        EXPECT_TRUE(dialog.MetricSpeedEdit()->isHidden());
    }
    // Another system type: durations, and a metric-speed line keeps its kind
    // with the plain speeds out of reach.
    service->SetSystemType(41);
    copy = Line(98, {"3", "200"});
    {
        CDlgMove dialog(&copy, nullptr, services.get());
        EXPECT_EQ(dialog.SelectedPath(), CDlgMove::Linear);
        // Under this type the plain speed stays in sight and is greyed out, while on type 100 a
        // linear path hid it altogether.
        EXPECT_FALSE(dialog.KindRadio(CDlgMove::Speed)->isEnabled());
        EXPECT_FALSE(dialog.KindRadio(CDlgMove::Speed)->isHidden());
        EXPECT_TRUE(dialog.KindRadio(CDlgMove::Duration)->isEnabled());
        EXPECT_EQ(Text(dialog.MetricSpeedEdit()), "200");
        // The fields share one place in the dialog's logic: choosing a kind shows its own edit and
        // hides that of the kind before.
        dialog.ClickKind(CDlgMove::Duration);
        EXPECT_FALSE(dialog.DurationEdit()->isHidden());
        EXPECT_TRUE(dialog.MetricSpeedEdit()->isHidden());
    }
    // A low user level and a cylindrical arm: no linear paths, no durations.
    host.level = 1;
    // The type is still 41, under which a duration could be chosen above, so what is missing now
    // comes from the user level.
    copy = Line(4, {"1"});
    {
        CDlgMove dialog(&copy, nullptr, services.get());
        EXPECT_FALSE(dialog.PathRadio(CDlgMove::Linear)->isEnabled());
        EXPECT_FALSE(dialog.KindRadio(CDlgMove::Duration)->isEnabled());
    }
    // With the level raised again durations come back, so the circular path that remains disabled
    // is due to type 36 alone.
    host.level = 2;
    service->SetSystemType(36);
    {
        CDlgMove dialog(&copy, nullptr, services.get());
        EXPECT_FALSE(dialog.PathRadio(CDlgMove::Circular)->isEnabled());
        EXPECT_TRUE(dialog.KindRadio(CDlgMove::Duration)->isEnabled());
    }
}

// Opening a line and pressing OK without a change must not alter it, whatever its command. This
// guards against a dialog that loads a field one way and stores it another.
TEST_F(MotionDialogsTest, EveryDialogGivesBackTheLineItWasOpenedOn)
{
    struct Case
    {
        int16_t systemType;
        ProgramLine line;
    };
    const Case cases[] = {
        {100, Line(4, {"1"})},
        {100, Line(5, {"2", "30"})},
        {41, Line(6, {"3", "15"})},
        {100, Line(7, {"4"})},
        {100, Line(8, {"5", "V"})},
        {41, Line(9, {"6", "7"})},
        {100, Line(10, {"1", "2"})},
        {100, Line(11, {"1", "2", "3"})},
        {41, Line(12, {"1", "2", "3"})},
        {100, Line(98, {"1", "250"})},
        {100, Line(103, {"1", "2", "250"})},
        {41, Line(98, {"1", "250"})},
        {100, Line(26, {"8", "SPD", "Minus"})},
        {100, Line(26, {"7", "20", "Plus"})},
        {100, Line(102, {"1", "-2", "x3"})},
        {100, Line(81, {"5", "1", "2", "3", "4", "5"})},
        {100, Line(82, {"5", "CURRENT", "1", "2", "3", "4", "5"})},
        {100, Line(83, {"5", "-1", "2", "3", "4", "5"})},
        {100, Line(84, {"7", "3", "1", "2", "3", "4", "V"})},
        {100, Line(63, {"PICK"})},
        {100, Line(101, {"I1 == 1"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.code);
        service->SetSystemType(c.systemType);
        ProgramLine copy = c.line;
        std::unique_ptr<CommandDialog> dialog;
        const int code = c.line.code;
        // Picks the dialog by command code, for the codes in the table above. The last branch
        // takes what remains, which is 101, so a new code in the table needs a branch of its own
        // unless it is a wait condition.
        if (code <= 15 || code == 98 || code == 103)
            dialog = std::make_unique<CDlgMove>(&copy, nullptr, services.get());
        else if (code == 26)
            dialog = std::make_unique<CDlgStartConv>(&copy, nullptr);
        else if (code == 102)
            dialog = std::make_unique<CDlgTool>(&copy, nullptr);
        else if (code >= 81 && code <= 84)
            dialog = std::make_unique<CTeachPositCmd>(&copy, nullptr, services.get());
        else if (code == 63)
            dialog = std::make_unique<CRunProgram>(&copy, nullptr, services.get());
        else
            dialog = std::make_unique<CWaitCondition>(&copy, nullptr);
        // Stops the whole test at the first refusal, since the comparisons below mean nothing for
        // a dialog that did not close.
        ASSERT_TRUE(Confirm(*dialog));
        EXPECT_EQ(int(copy.code), int(c.line.code));
        EXPECT_EQ(Parameters(copy), Parameters(c.line));
        // Stricter than the two checks before it: the bytes behind a terminator and the parameters
        // beyond count must match too, so a dialog may not leave remains of its work in the line.
        EXPECT_EQ(std::memcmp(&copy, &c.line, sizeof copy), 0);
    }
    // One check for the whole loop, as the list is not cleared between the cases.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MotionDialogsTest, StartConveyorDialog)
{
    struct Case
    {
        ProgramLine line;
        const char *axis; // shown
        const char *speed;
        bool minus;
    };
    // A new line shows axis 7, speed 50 and the plus direction. When the direction is not
    // recognised, the stored axis 8 and speed 30 are given up for these defaults as well.
    const Case cases[] = {
        {Line(26), "7", "50", false},
        {Line(26, {"8", "30", "Minus"}), "8", "30", true},
        {Line(26, {"8", "30", "Plus"}), "8", "30", false},
        // The direction compares case and all: anything else is a new line.
        {Line(26, {"8", "30", "MINUS"}), "7", "50", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.Parameter(2));
        ProgramLine copy = c.line;
        CDlgStartConv dialog(&copy, nullptr);
        EXPECT_EQ(Text(dialog.AxisEdit()), c.axis);
        EXPECT_EQ(Text(dialog.SpeedEdit()), c.speed);
        EXPECT_EQ(dialog.MinusRadio()->isChecked(), c.minus);
        EXPECT_EQ(dialog.PlusRadio()->isChecked(), !c.minus);
    }
    // Typed letters become capitals; the direction keeps the language's case.
    ProgramLine copy = Line(26);
    CDlgStartConv dialog(&copy, nullptr);
    dialog.AxisEdit()->clear();
    // Inserted at the cursor as typing would do, into the field emptied the line before; otherwise
    // the letters would join the default 7.
    dialog.AxisEdit()->insert("ax");
    dialog.MinusRadio()->setChecked(true);
    ASSERT_TRUE(Confirm(dialog));
    // The speed was not touched, so the default 50 is written along with the typed axis.
    EXPECT_EQ(Parameters(copy), (std::vector<std::string>{"AX", "50", "Minus"}));

    // A long axis or speed is cut to what the parameter holds, terminated.
    ProgramLine longCopy = Line(26);
    CDlgStartConv longDialog(&longCopy, nullptr);
    // 300 letters and 200 digits both come out as 127 characters, with the terminator at index
    // 127. The speed is not checked for its range here, unlike in the move dialog.
    longDialog.AxisEdit()->setText(QString(300, 'A'));
    longDialog.SpeedEdit()->setText(QString(200, '9'));
    ASSERT_TRUE(Confirm(longDialog));
    EXPECT_EQ(longCopy.Parameter(0), std::string(127, 'A'));
    EXPECT_EQ(longCopy.Parameter(1), std::string(127, '9'));
    // Looks at the stored byte itself, since a missing terminator would let a reader run on into
    // the memory behind the parameter.
    EXPECT_EQ(longCopy.parameters[0][127], '\0');
    EXPECT_EQ(int(longCopy.count), 3);
}

TEST_F(MotionDialogsTest, ToolDialog)
{
    struct Case
    {
        ProgramLine line;
        std::vector<std::string> shown;
    };
    // Offsets are taken over when all three are there. With two, the dialog shows three zeros
    // rather than 10, -20 and a gap.
    const Case cases[] = {
        {Line(102, {"10", "-20", "30"}), {"10", "-20", "30"}},
        {Line(102, {"10", "-20"}), {"0", "0", "0"}},
        {Line(102), {"0", "0", "0"}},
    };
    for (const Case &c : cases) {
        ProgramLine copy = c.line;
        CDlgTool dialog(&copy, nullptr);
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(Text(dialog.Offset(n)), c.shown[size_t(n)]) << int(c.line.count);
    }
    ProgramLine copy = Line(102, {"1", "2", "3"});
    CDlgTool dialog(&copy, nullptr);
    // Puts all offsets back to 0, which is why the first two are written as 0 at the end although
    // the line had 1 and 2.
    dialog.OnClear();
    EXPECT_EQ(Text(dialog.Offset(1)), "0");
    // Offsets are not upper-cased.
    dialog.Offset(2)->clear();
    dialog.Offset(2)->insert("len");
    ASSERT_TRUE(Confirm(dialog));
    EXPECT_EQ(Parameters(copy), (std::vector<std::string>{"0", "0", "len"}));
}

TEST_F(MotionDialogsTest, TeachPositionOpensOnItsLine)
{
    struct Case
    {
        int16_t systemType;
        ProgramLine line;
        bool xyz, relative;
        const char *base;
        std::vector<std::string> values;
        std::vector<std::string> labels;
    };
    const std::vector<std::string> zeros(5, "0");
    const std::vector<std::string> xyzLabels = {
        "X (0.01 mm):", "Y (0.01 mm):", "Z (0.01 mm):", "Pitch (0.01 deg):", "Roll (0.01 deg):"};
    // The code sets both choices: 81 and 82 are joints, 83 and 84 XYZ, and the even ones are
    // relative. A relative line has the base as its second parameter, so in the 82 case the 3 is
    // the base and the values start one place later than in the 83 case.
    const Case cases[] = {
        {100, Line(84), true, true, "", zeros, xyzLabels},
        {100,
         Line(81),
         false,
         false,
         "",
         zeros,
         {"Base (0.01 deg):", "Shoulder (0.01 deg):", "Elbow (0.01 deg):", "Pitch (0.01 deg):",
          "Roll (0.01 deg):"}},
        {36,
         Line(81),
         false,
         false,
         "",
         zeros,
         {"Base (0.01 mm):", "Shoulder (0.01 mm):", "Elbow (0.01 mm):", "Pitch (0.01 deg):",
          "Theta (0.01 deg):"}},
        {141,
         Line(82, {"9", "3", "1", "2", "3", "4", "5"}),
         false,
         true,
         "3",
         {"1", "2", "3", "4", "5"},
         {"Base (0.01 deg):", "Shoulder (0.01 deg):", "Elbow (0.01 mm):", "Pitch (0.01 deg):",
          "Roll (0.01 deg):"}},
        {100,
         Line(83, {"9", "1", "2", "3", "4", "5"}),
         true,
         false,
         "",
         {"1", "2", "3", "4", "5"},
         xyzLabels},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.code);
        service->SetSystemType(c.systemType);
        ProgramLine copy = c.line;
        CTeachPositCmd dialog(&copy, nullptr, services.get());
        EXPECT_EQ(dialog.XYZRadio()->isChecked(), c.xyz);
        EXPECT_EQ(dialog.RelativeRadio()->isChecked(), c.relative);
        // The base belongs to relative positions, so the field is hidden for absolute ones.
        EXPECT_EQ(dialog.Base()->isHidden(), !c.relative);
        EXPECT_EQ(Text(dialog.Base()), c.base);
        // The first item is CURRENT even while the field itself is empty: being in the list does
        // not make it the chosen base.
        EXPECT_EQ(dialog.Base()->itemText(0).toStdString(), "CURRENT");
        for (int n = 0; n < 5; ++n) {
            EXPECT_EQ(Text(dialog.Value(n)), c.values[size_t(n)]);
            EXPECT_EQ(Text(dialog.ValueLabel(n)), c.labels[size_t(n)]);
        }
        // On these two types the fourth value is hidden, yet it keeps its text and label, as the
        // loop above has checked for all five. The line therefore keeps five values on each type.
        const bool noPitch = c.systemType == 36 || c.systemType == 141;
        EXPECT_EQ(dialog.Value(3)->isHidden(), noPitch);
    }
}

TEST_F(MotionDialogsTest, TeachPositionFollowsTheChosenPoint)
{
    struct Case
    {
        int16_t point;
        int32_t kind;
        bool relative;
        const char *base;
        bool xyz;
    };
    // The kind packs three facts into one number. A negative sign means XYZ. 0 and -32766 are
    // absolute, 32767 and -32767 are relative to CURRENT, and other numbers name the base point:
    // -3 is XYZ relative to point 3. Kind 4 shows CURRENT because the host does not list a point
    // 4.
    const Case cases[] = {
        {7, -3, true, "3", true},
        {8, 0, false, "", false},
        {9, -32766, false, "", true},
        {10, 32767, true, "CURRENT", false},
        {11, -32767, true, "CURRENT", true},
        {12, 5, true, "5", false},
        {13, 4, true, "CURRENT", false},
    };
    // All points are stored before the first dialog opens. Their coordinates are zero, as this
    // test is about the choices and not the values.
    for (const Case &c : cases)
        points.points[c.point] = {c.kind, {}, {}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.point);
        // Opens on absolute joints, so any other choice seen below must come from the stored
        // point.
        ProgramLine copy = Line(81);
        copy.count = 0;
        CTeachPositCmd dialog(&copy, nullptr, services.get());
        // Chosen point numbers arrive as typed text.
        dialog.Position()->setEditText(QString::number(c.point));
        // The handler is called directly, so the test does not depend on which signal the combo
        // box sends for text set by code.
        dialog.OnPositionChanged();
        EXPECT_EQ(dialog.RelativeRadio()->isChecked(), c.relative);
        EXPECT_EQ(dialog.Base()->isHidden(), !c.relative);
        if (c.relative) {
            EXPECT_EQ(Text(dialog.Base()), c.base);
        }
        EXPECT_EQ(dialog.XYZRadio()->isChecked(), c.xyz);
        EXPECT_EQ(Text(dialog.Value(0)), "0");
    }
    // Unknown points and point 0 change nothing.
    ProgramLine copy = Line(84);
    CTeachPositCmd dialog(&copy, nullptr, services.get());
    // Point 0, a number that is not stored, and text that is no number. The line was opened as XYZ
    // relative, so a wrong match would show as a changed radio button.
    for (const char *text : {"0", "44", "X"}) {
        dialog.Position()->setEditText(text);
        dialog.OnPositionChanged();
        EXPECT_TRUE(dialog.XYZRadio()->isChecked());
        EXPECT_TRUE(dialog.RelativeRadio()->isChecked());
    }
}

TEST_F(MotionDialogsTest, TeachPositionGetsStoredValues)
{
    // Stored values are ten times as fine as those shown, and the division cuts toward zero:
    // 123456 becomes 12345, 19 becomes 1 and -19 becomes -1. The kind is absolute, so both joints
    // and XYZ can be read from this point.
    points.points[3] = {-32766, {123456, -123456, 19, -19, 90000}, {1000, 2000, 3000, 4000, 5000}};
    // A point relative to point 5 in XYZ. Its XYZ values can be fetched, but asking for joints is
    // refused with InvalOper.
    points.points[4] = {-5, {}, {10, 20, 30, 40, 50}};
    points.points[6] = {0, {}, {}};
    // Point 6 exists but its contents cannot be read, which gives UndefPosNum; point 99, which
    // does not exist at all, gives InvalPosNum.
    points.missingInfo = 6;
    struct Case
    {
        const char *position;
        bool joints;
        const char *key; // refused with this ApplicationStrings message
        std::vector<std::string> values;
    };
    // In the 65540 case, cutting the number to 16 bits would leave 65540 - 65536 = 4, a point that
    // is stored and would deliver values without any complaint.
    const Case cases[] = {
        {"3", true, nullptr, {"12345", "-12345", "1", "-1", "9000"}},
        {"3", false, nullptr, {"100", "200", "300", "400", "500"}},
        {"4", false, nullptr, {"1", "2", "3", "4", "5"}},
        {"4", true, "InvalOper", {}},
        {"", true, "UndefPosNum", {}},
        {"A", true, "UndefPosNum", {}},
        {"0", true, "UndefPosNum", {}},
        // Beyond a point number: refused, not wrapped onto point 4.
        {"65540", false, "UndefPosNum", {}},
        {"99", true, "InvalPosNum", {}},
        {"6", true, "UndefPosNum", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.position) + (c.joints ? " joints" : " xyz"));
        boxes.clear();
        icons.clear();
        ProgramLine copy = Line(c.joints ? 81 : 83);
        copy.count = 0;
        CTeachPositCmd dialog(&copy, nullptr, services.get());
        // A mark that no stored point produces. If it is still there after a refusal, the dialog
        // did not touch the values.
        dialog.Value(0)->setText("77");
        dialog.Position()->setEditText(c.position);
        dialog.OnGetPosition();
        if (c.key) {
            EXPECT_EQ(boxes, std::vector<std::string>{Message("ApplicationStrings", c.key)});
            EXPECT_EQ(icons, std::vector<platform::BoxIcon>{platform::BoxIcon::Stop});
            EXPECT_EQ(Text(dialog.Value(0)), "77");
        } else {
            EXPECT_TRUE(boxes.empty());
            for (int n = 0; n < 5; ++n)
                EXPECT_EQ(Text(dialog.Value(n)), c.values[size_t(n)]);
        }
    }
}

TEST_F(MotionDialogsTest, TeachPositionWritesItsLine)
{
    struct Case
    {
        const char *name;
        int code; // opened on
        std::function<void(CTeachPositCmd &)> edit;
        Expect expect;
    };
    // Fills the fields with "1 0" to "5 0", so the expected 10 to 50 also show that blanks inside
    // a value are removed.
    const auto values = [](CTeachPositCmd &d) {
        for (int n = 0; n < 5; ++n)
            d.Value(n)->setText(QString("%1 0").arg(n + 1));
    };
    const Case cases[] = {
        {"joints absolute",
         81,
         [&](CTeachPositCmd &d) {
             d.Position()->setEditText("1 0");
             values(d);
         },
         {.code = 81, .parameters = {"10", "10", "20", "30", "40", "50"}}},
        {"joints relative",
         81,
         [&](CTeachPositCmd &d) {
             // Index 2 of the base list is point 3: CURRENT comes first, then point 1. Group B's
             // point 2 is not offered as a base. The relative click turns code 81 into 82 and adds
             // the base as a parameter.
             d.Position()->setEditText("4");
             d.RelativeRadio()->click();
             d.Base()->setCurrentIndex(2);
             values(d);
         },
         {.code = 82, .parameters = {"4", "3", "10", "20", "30", "40", "50"}}},
        {"xyz relative to current",
         83,
         [](CTeachPositCmd &d) {
             d.Position()->setEditText("4");
             d.RelativeRadio()->click();
             // The first item is written as the word CURRENT in the place of a point number. The
             // values were not edited and go out as zeros.
             d.Base()->setCurrentIndex(0);
         },
         {.code = 84, .parameters = {"4", "CURRENT", "0", "0", "0", "0", "0"}}},
        {"xyz absolute after a click",
         82,
         [](CTeachPositCmd &d) {
             d.Position()->setEditText("2");
             // The two choices are independent, so it takes both clicks to get from 82, relative
             // joints, to 83, absolute XYZ.
             d.XYZRadio()->click();
             d.AbsoluteRadio()->click();
         },
         {.code = 83, .parameters = {"2", "0", "0", "0", "0", "0"}}},
        {"no position", 81, nullptr, {"ApplicationStrings", "UndefPosNum"}},
        {"relative without base",
         84,
         [](CTeachPositCmd &d) { d.Position()->setEditText("4"); },
         {"ApplicationStrings", "UndefPosNum"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        ProgramLine copy = Line(c.code);
        copy.count = 0;
        CTeachPositCmd dialog(&copy, nullptr, services.get());
        if (c.edit)
            c.edit(dialog);
        const bool closed = Confirm(dialog);
        if (c.expect.section) {
            EXPECT_FALSE(closed);
            EXPECT_EQ(boxes, std::vector<std::string>{Message(c.expect.section, c.expect.key)});
            // A refusal must leave the line new, with its old code, so that the user can correct
            // the fields and press OK again.
            EXPECT_EQ(int(copy.count), 0);
            EXPECT_EQ(int(copy.code), int(c.code));
        } else {
            EXPECT_TRUE(closed);
            EXPECT_EQ(int(copy.code), int(c.expect.code));
            EXPECT_EQ(Parameters(copy), c.expect.parameters);
        }
    }
}

TEST_F(MotionDialogsTest, RunSubroutineOffersTheMainProgramsSubroutines)
{
    CProgramFrame *main = services->CreateProgramFrame(kMainProgram);
    ASSERT_NE(main, nullptr);
    // Ownership passes to the fixture here, while main stays usable as a plain pointer until
    // TearDown.
    frames.emplace_back(main);
    // The list is made from the 51 lines. PLACE comes before PICK in the program but after it in
    // the dialog, as the names are sorted. The 42 line is no subroutine, and OLD is not offered
    // either, which leaves two items.
    main->View()->Lines() = {Line(51, {"PLACE"}), Line(42, {"1"}), Line(51, {"OLD"}, 0),
                             Line(51, {"PICK"})};
    struct Case
    {
        const char *p1;
        int index;
        const char *written;
    };
    // A name that is not in the list, even an empty one, gives index -1 but stays in the field and
    // is written as it stands. The dialog does not refuse it.
    const Case cases[] = {{"PICK", 0, "PICK"}, {"OTHER", -1, "OTHER"}, {"", -1, ""}};
    for (const Case &c : cases) {
        ProgramLine copy = Line(63, {c.p1});
        CRunProgram dialog(&copy, nullptr, services.get());
        ASSERT_EQ(dialog.Subroutines()->count(), 2);
        EXPECT_EQ(dialog.Subroutines()->itemText(0).toStdString(), "PICK");
        EXPECT_EQ(dialog.Subroutines()->itemText(1).toStdString(), "PLACE");
        EXPECT_EQ(dialog.Subroutines()->currentIndex(), c.index);
        EXPECT_EQ(Text(dialog.Subroutines()), c.p1);
        EXPECT_TRUE(dialog.ExecuteButton()->isEnabled());
        ASSERT_TRUE(Confirm(dialog));
        EXPECT_EQ(int(copy.count), 1);
        EXPECT_EQ(copy.Parameter(0), c.written);
    }
    // Chosen from the list.
    ProgramLine copy = Line(63);
    copy.count = 0;
    CRunProgram dialog(&copy, nullptr, services.get());
    // Index 1 is PLACE in the sorted list, although it is the first subroutine in the program.
    dialog.Subroutines()->setCurrentIndex(1);
    ASSERT_TRUE(Confirm(dialog));
    EXPECT_EQ(copy.Parameter(0), "PLACE");

    // Execute writes no line: the main frame runs the chosen subroutine at
    // once, in a task window.
    ProgramLine executed = Line(63, {"PLACE"});
    CRunProgram runNow(&executed, nullptr, services.get());
    runNow.Subroutines()->setCurrentIndex(0);
    // open() shows the dialog and returns at once, where exec() would wait for an answer and the
    // click below would never be reached.
    runNow.open();
    runNow.ExecuteButton()->click();
    // Rejected tells the caller that there is no line to store, although the subroutine was
    // started.
    EXPECT_EQ(runNow.result(), QDialog::Rejected);
    EXPECT_FALSE(runNow.isVisible());
    // The list was set to PICK before the click, so the PLACE still in the line proves that the
    // choice went to the host and not into the line.
    EXPECT_EQ(executed.Parameter(0), "PLACE");
    EXPECT_EQ(host.runRequests, std::vector<std::string>{"9 PICK 0"});
}

TEST_F(MotionDialogsTest, WaitConditionRefusesWhatItCannotKeep)
{
    const std::string limit = "I1 == 1 AND I2 == 0 AND V1 > 100"; // 32 characters
    // Guards the test itself: the limit case and the one-too-long case lose their meaning if
    // someone edits the text and changes its length.
    ASSERT_EQ(limit.size(), 32u);
    const std::string tooLong = limit + "0";
    struct Case
    {
        ProgramLine line;
        const char *typed;
        bool refused;
        std::string written;
    };
    // 32 characters are kept and 33 are refused as a whole, not cut, since a shortened condition
    // could still be valid and mean something else. Typed letters become capitals. The cases point
    // into limit and tooLong, so these must outlive the table.
    const Case cases[] = {
        {Line(101, {"V1 > 3"}), nullptr, false, "V1 > 3"},
        {Line(101), "v2 <> 4", false, "V2 <> 4"},
        {Line(101), limit.c_str(), false, limit},
        {Line(101), tooLong.c_str(), true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "as opened");
        boxes.clear();
        ProgramLine copy = c.line;
        CWaitCondition dialog(&copy, nullptr);
        EXPECT_EQ(Text(dialog.Expression()), c.line.Parameter(0));
        if (c.typed) {
            dialog.Expression()->clear();
            dialog.Expression()->insert(c.typed);
        }
        EXPECT_EQ(Confirm(dialog), !c.refused);
        if (c.refused) {
            EXPECT_EQ(boxes, std::vector<std::string>{Message("WaitConditionDialog", "TooLong")});
            // The line was opened empty, so count 0 shows that nothing of the long text was
            // stored.
            EXPECT_EQ(int(copy.count), 0);
        } else {
            EXPECT_EQ(int(copy.count), 1);
            EXPECT_EQ(copy.Parameter(0), c.written);
        }
    }
    // Operators are appended, again and again.
    ProgramLine copy = Line(101);
    CWaitCondition dialog(&copy, nullptr);
    dialog.Expression()->setText("V1");
    EXPECT_EQ(dialog.Operators()->count(), 6);
    // The signal is sent by hand because Qt sends activated() for a user's choice, not for
    // setCurrentIndex(). It also comes when the same item is chosen twice, which is what lets one
    // operator be added again.
    emit dialog.Operators()->activated(3);
    dialog.Expression()->insert("2");
    emit dialog.Operators()->activated(3);
    // Built up as "V1", then " >= ", "2" and " >= ". The 2 lands at the end because the cursor
    // follows the appended operator.
    EXPECT_EQ(Text(dialog.Expression()), "V1 >= 2 >= ");
}

// Goes through EditCommand as the editor does: the command code selects the dialog, the dialog
// runs modally, and an accepted one adds its line to the main program.
TEST_F(MotionDialogsTest, DispatcherOpensTheRealDialogs)
{
    CProgramFrame *main = services->CreateProgramFrame(kMainProgram);
    ASSERT_NE(main, nullptr);
    frames.emplace_back(main);
    // Answers the modal dialog once it runs.
    const auto answer = [](std::function<void(QDialog *)> act) {
        // EditCommand does not return until its dialog closes, so the answer has to be queued
        // before that call. The timer fires inside the dialog's own event loop. act is copied into
        // the inner lambda, as the outer one has returned by then.
        QTimer::singleShot(0, [act] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                act(dialog);
        });
    };
    answer([](QDialog *d) {
        d->findChild<QLineEdit *>()->setText("V1 == 2");
        d->accept();
    });
    services->EditCommand(101, nullptr);
    answer([](QDialog *d) {
        // The cast relies on code 5 opening a CDlgMove. The speed is left alone, which is how the
        // default 50 gets into the line checked below.
        static_cast<CDlgMove *>(d)->Target()->setEditText("5");
        d->accept();
    });
    services->EditCommand(5, nullptr);
    // Enter in the list takes the default button, Program.
    answer([](QDialog *d) {
        auto *list = static_cast<CRunProgram *>(d)->Subroutines();
        list->setEditText("PICK");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Sent to the edit field inside the combo box, where the key would arrive from a keyboard,
        // so the test covers its whole way up to the default button.
        QApplication::sendEvent(list->lineEdit(), &enter);
    });
    services->EditCommand(63, nullptr);
    // Escape cancels.
    answer([](QDialog *d) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(static_cast<CDlgTool *>(d)->Offset(0), &escape);
    });
    services->EditCommand(102, nullptr);
    // Accepted without an edit, so the tool line is written with its three default zeros.
    answer([](QDialog *d) { d->accept(); });
    services->EditCommand(102, nullptr);

    const ProgramLineList &lines = main->View()->Lines();
    // Five commands give four lines, since the cancelled tool dialog adds none. An ASSERT, because
    // the checks below index into the list.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(int(lines[0].code), 101);
    EXPECT_EQ(lines[0].Parameter(0), "V1 == 2");
    EXPECT_EQ(int(lines[1].code), 5);
    EXPECT_EQ(Parameters(lines[1]), (std::vector<std::string>{"5", "50"}));
    EXPECT_EQ(int(lines[2].code), 63);
    EXPECT_EQ(Parameters(lines[2]), std::vector<std::string>{"PICK"});
    EXPECT_EQ(int(lines[3].code), 102);
    EXPECT_EQ(Parameters(lines[3]), (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_EQ(services->LineText(lines[1]).empty(), false);
}

// Not a test: writes a picture of each dialog for a look by eye. Run with
// --gtest_also_run_disabled_tests --gtest_filter=*Pictures*.
TEST_F(MotionDialogsTest, DISABLED_Pictures)
{
    // The variable is tested first because getenv() returns null when it is not set, and a
    // std::string may not be built from null.
    const std::string folder =
        std::getenv("DIALOG_PICTURES") ? std::getenv("DIALOG_PICTURES") : "/tmp";
    CProgramFrame *main = services->CreateProgramFrame(kMainProgram);
    frames.emplace_back(main);
    main->View()->Lines() = {Line(51, {"PICK"}), Line(51, {"PLACE"})};
    const auto save = [&](QDialog &dialog, const char *name) {
        dialog.show();
        // Lets Qt handle the pending layout and paint events before the picture is taken; without
        // it the dialog might not be drawn in full.
        QApplication::processEvents();
        dialog.grab().save(QString::fromStdString(folder + "/" + name + ".png"));
        dialog.hide();
    };
    struct Shot
    {
        int16_t type;
        ProgramLine line;
        const char *name;
    };
    const Shot moves[] = {{100, Line(5, {"1", "50"}), "move-joint-100"},
                          {100, Line(103, {"1", "3", "23"}), "move-circular-100"},
                          {41, Line(12, {"1", "3", "20"}), "move-circular-41"}};
    for (const Shot &s : moves) {
        service->SetSystemType(s.type);
        // The dialog keeps a pointer to the line, and the table is const, so each shot gets a copy
        // of its own that lives as long as the dialog.
        ProgramLine copy = s.line;
        CDlgMove dialog(&copy, nullptr, services.get());
        save(dialog, s.name);
    }
    // The last move picture was taken under type 41; the teach-position labels below depend on the
    // type, so it is put back.
    service->SetSystemType(100);
    ProgramLine conv = Line(26);
    CDlgStartConv startConv(&conv, nullptr);
    save(startConv, "start-conveyor");
    ProgramLine tool = Line(102);
    CDlgTool toolDialog(&tool, nullptr);
    save(toolDialog, "tool");
    ProgramLine teach = Line(84);
    CTeachPositCmd teachDialog(&teach, nullptr, services.get());
    save(teachDialog, "teach-position");
    ProgramLine run = Line(63, {"PICK"});
    CRunProgram runDialog(&run, nullptr, services.get());
    save(runDialog, "run-subroutine");
    ProgramLine wait = Line(101, {"I1 == 1"});
    CWaitCondition waitDialog(&wait, nullptr);
    save(waitDialog, "wait-condition");
}
