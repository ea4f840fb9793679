// The program-flow, text, input/output, variable and parameter command
// dialogs, driven headless: field inputs -> the line written, refusals with
// their messages, and lines read back into the dialogs.
#include "EditorFixture.h"

#include "platform/core/Cp1252.h"
#include "programs/DlgEdit1.h"
#include "programs/DlgEnableIntr.h"
#include "programs/DlgIf.h"
#include "programs/DlgInput.h"
#include "programs/DlgNoUprEdit1.h"
#include "programs/DlgOutput.h"
#include "programs/DlgPrint.h"
#include "programs/DlgSetParam.h"
#include "programs/DlgSetParamValue.h"
#include "programs/DlgSetVar.h"
#include "programs/DlgWaitDigitalInput.h"
#include "programs/DlgWrite.h"
#include "programs/FlowIoDialogs.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace testing_programs;

namespace {

// A configuration with inputs and outputs, and a few positions.
class IoHost : public FakeHost
{
public:
    // The counts differ from one another so that a dialog that reads the wrong one shows it in its
    // list length. The structure is filled even when configOk is false; the return value alone
    // tells the failure.
    int getConfig(ConfigData &out) const override
    {
        out.rangeMM = 70;
        out.digitalInputs = 12;
        out.digitalOutputs = 8;
        out.analogInputs = 4;
        out.analogOutputs = 2;
        return configOk;
    }
    // Gives the first point above the one passed in, so a caller can walk the list: 3 leads to 7,
    // and after 7 the answer is 0. The vector name is ignored.
    int nextPoint(const char *, int16_t point, int16_t *next) const override
    {
        for (int16_t p : points)
            if (p > point) {
                *next = p;
                return 1;
            }
        return 0;
    }
    // Has to stay in rising order, because nextPoint takes the first larger number it meets.
    std::vector<int16_t> points{3, 7};
};

// Replaces the whole content the way typing does: insert obeys the field's validator and length
// limit, so the tests see what a user could enter. An empty text just deletes the old one.
void Type(QLineEdit *edit, const std::string &text)
{
    edit->selectAll();
    edit->insert(platform::FromCp1252(text));
}

// Clicks OK; true when the dialog closed with OK.
bool ClickOk(QDialog &dialog)
{
    // The button is found by its control number, since its caption depends on the language file.
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        if (button->property("controlId").toInt() == 1) {
            // The default button is the one Enter presses, so a dialog without it could not be
            // closed from the keyboard.
            EXPECT_TRUE(button->isDefault());
            button->click();
            // The dialog was not necessarily shown, so its visibility tells nothing; result()
            // stays 0 until the dialog accepts.
            return dialog.result() == QDialog::Accepted;
        }
    ADD_FAILURE() << "no OK button";
    return false;
}

// The texts are compared in Windows-1252, the form in which a program line holds them.
std::string Text(const QLineEdit *edit) { return platform::ToCp1252(edit->text()); }
std::string Text(const QComboBox *combo) { return platform::ToCp1252(combo->currentText()); }
std::string Text(const QLabel *label) { return platform::ToCp1252(label->text()); }

std::vector<std::string> Items(const QComboBox *combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(platform::ToCp1252(combo->itemText(i)));
    return items;
}

// Takes only the parameters that the line counts, so comparing the vectors also checks how many
// were written.
std::vector<std::string> Params(const ProgramLine &line)
{
    std::vector<std::string> params;
    for (int i = 0; i < line.count; ++i)
        params.push_back(line.Parameter(i));
    return params;
}

class FakeParameterEditor : public ParameterSetEditor
{
public:
    std::string GetUserParameterFolder() const override { return folder; }
    // A tab number without an entry in tabs gives an empty list, so a test describes only the axes
    // it needs.
    void GetParameterList(int tab, std::vector<ParameterRecord> &list) const override
    {
        list.clear();
        if (tab >= 0 && tab < int(tabs.size()))
            list = tabs[size_t(tab)];
    }
    std::string folder;
    std::vector<std::vector<ParameterRecord>> tabs;
};

} // namespace

class FlowIoDialogsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The fixture put scripted stand-ins in their place.
        RegisterFlowAndIoDialogs(*services);
        // Matches the default system type of Env, so the service and the dialogs agree.
        service->SetSystemType(100);
    }
    // The environment points to the member io, so setting io.configOk to false in the middle of a
    // test reaches each dialog built after it.
    DialogEnvironment Env(int16_t level = 2, int16_t type = 100) const
    {
        DialogEnvironment env;
        env.userLevel = level;
        env.systemType = type;
        env.rangeMM = 70;
        env.host = &io;
        return env;
    }
    // The language file with one line replaced, read again.
    void ReplaceText(const std::string &line, const std::string &by)
    {
        // The changed file is read back on a further call, so several replacements in one test add
        // up.
        const auto path = folders.program / "KSTR.ENG";
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::string text = all.str();
        const size_t at = text.find(line);
        // A text that is no longer in the language file fails here by name, instead of leaving the
        // file unchanged and the test without a meaning.
        ASSERT_NE(at, std::string::npos) << line;
        text.replace(at, line.size(), by);
        TempFolders::Write(path, text);
        // The program services keep the fixture's own settings service.
        replaced = folders.MakeService();
        // The global has to follow at once: the assignment before it frees the service of an
        // earlier call.
        g_iniService = replaced.get();
    }

    IoHost io;
    // Owns the service that g_iniService points to after ReplaceText, so it has to live as long as
    // the dialogs of the test.
    std::unique_ptr<INIFileService> replaced;
};

TEST_F(FlowIoDialogsTest, OneFieldDialogWritesItsWidthAndRefusesEmptyTexts)
{
    struct Case
    {
        int code;
        std::string typed;
        bool accepted;
        std::string p1;
        const char *box;
    };
    // Both are longer than the widest field they are typed into, so what is written shows the
    // limit itself.
    const std::string long40(40, 'a'), long200(200, 'b');
    // A row gives the command code, the typed text, whether OK is taken, the parameter written,
    // and the message when it is not. Command 62 keeps 32 of 40 letters; command 53 keeps 100 as
    // they are and cuts 200 to 127. All texts end up in upper case.
    const Case cases[] = {
        {62, long40, true, std::string(32, 'A'), nullptr}, // Label: 32
        {53, long200.substr(0, 100), true, std::string(100, 'B'), nullptr},
        {53, long200, true, std::string(127, 'B'), nullptr}, // CallSubroutine: 127
        {18, "p1", true, "P1", nullptr},
        {62, "", true, "", nullptr}, // empty Label is fine
        {42, "", false, "", "Type the time to wait."},
        {91, "", false, "", "Type the name of the script file."},
        {200, "", false, "", "Type the name of the job."},
        {201, "", false, "", "Type the name of the job."},
        {42, "t", true, "T", nullptr},
    };
    for (const Case &c : cases) {
        boxes.clear();
        ProgramLine copy = Line(c.code);
        // The dialog writes into the line it was given, so each case gets its own copy and a
        // refusal can be checked on it.
        CDlgEdit1 dialog(&copy, nullptr, Env());
        Type(dialog.EditField(), c.typed);
        EXPECT_EQ(ClickOk(dialog), c.accepted) << c.code;
        if (c.accepted) {
            EXPECT_EQ(copy.count, 1) << c.code;
            EXPECT_EQ(copy.Parameter(0), c.p1) << c.code;
            EXPECT_TRUE(boxes.empty());
        } else {
            // A refused text must leave the new line without parameters.
            EXPECT_EQ(copy.count, 0) << c.code;
            ASSERT_EQ(boxes.size(), 1u) << c.code;
            EXPECT_EQ(boxes[0], c.box);
        }
    }
    // Each command reads its line back and writes it unchanged.
    for (int code : {16, 18, 19, 27, 42, 51, 53, 62, 71, 91, 200, 201}) {
        const ProgramLine line = Line(code, {"X1"});
        ProgramLine copy = line;
        CDlgEdit1 dialog(&copy, nullptr, Env());
        EXPECT_EQ(Text(dialog.EditField()), "X1") << code;
        ASSERT_TRUE(ClickOk(dialog));
        // Comparing the bytes of the whole structure also covers what lies behind the end of the
        // texts, which a comparison of the parameters would miss.
        EXPECT_EQ(std::memcmp(&copy, &line, sizeof line), 0) << code;
    }
}

TEST_F(FlowIoDialogsTest, OneFieldDialogLabels)
{
    ProgramLine jaw = Line(16);
    CDlgEdit1 jawDialog(&jaw, nullptr, Env());
    // The 70 comes from the range in Env, put where the language file has its %d.
    EXPECT_EQ(Text(jawDialog.Label(CDlgEdit1::IdStr2)), "The gripper opens from 0 to 70 mm.");
    EXPECT_EQ(platform::ToCp1252(jawDialog.windowTitle()), "Jaw");

    ProgramLine call = Line(53);
    CDlgEdit1 callDialog(&call, nullptr, Env());
    EXPECT_EQ(Text(callDialog.Label(CDlgEdit1::IdExample)), "SCRIPT.MY_SUBROUTINE( 2, 4, 5 )");

    // A code of no row: no texts, the line is not read and nothing is written.
    ProgramLine other = Line(99, {"5"});
    CDlgEdit1 otherDialog(&other, nullptr, Env());
    EXPECT_EQ(Text(otherDialog.EditField()), "");
    EXPECT_TRUE(otherDialog.windowTitle().isEmpty());
    ASSERT_TRUE(ClickOk(otherDialog));
    EXPECT_EQ(Params(other), std::vector<std::string>{"5"});
}

TEST_F(FlowIoDialogsTest, LanguageFormatsWithStrayConversionsAreHarmless)
{
    // A translator's "%s" where a number belongs, and conversions beyond the
    // arguments, must neither crash nor read past them.
    ReplaceText("Str2=The gripper opens from 0 to %d mm.", "Str2=Open %s %s %n up to %d mm");
    ReplaceText("Str1=Line number (1 - %d):", "Str1=Line %s of %s");
    ReplaceText("SyntErr=Syntax error in expression: %s", "SyntErr=Bad %d text %s %s");
    ProgramLine jaw = Line(16);
    CDlgEdit1 jawDialog(&jaw, nullptr, Env());
    // The one number fills the first conversion, whatever its letter. The rest stay in the text as
    // they were written, so even %n is only shown.
    EXPECT_EQ(Text(jawDialog.Label(CDlgEdit1::IdStr2)), "Open 70 %s %n up to %d mm");
    CDlgEdit1 prompt(nullptr);
    prompt.SetSection("GoToLine");
    prompt.SetNumber(9);
    // The same rule with two conversions: 9 takes the first and the second is left standing.
    EXPECT_EQ(Text(prompt.Label(CDlgEdit1::IdStr1)), "Line 9 of %s");
    ProgramLine print = Line(66);
    CDlgPrint printDialog(&print, nullptr);
    // The quote is not closed, which makes the dialog ask for the syntax message that was changed
    // above.
    Type(printDialog.TextField(), "a 'b");
    EXPECT_FALSE(ClickOk(printDialog));
    ASSERT_EQ(boxes.size(), 1u);
    // Here a text meets %d: it is put in as text, and the two further conversions remain.
    EXPECT_EQ(boxes[0], "Bad a 'b text %s %s");
}

TEST_F(FlowIoDialogsTest, GoToLinePromptTakesDigitsOnly)
{
    // Without a program line the dialog is a plain prompt; the section chooses its texts and
    // SetNumber the upper limit shown.
    CDlgEdit1 prompt(nullptr);
    prompt.SetSection("GoToLine");
    prompt.SetNumber(12);
    EXPECT_EQ(Text(prompt.Label(CDlgEdit1::IdStr1)), "Line number (1 - 12):");
    EXPECT_EQ(platform::ToCp1252(prompt.windowTitle()), "Go to Line");
    Type(prompt.EditField(), "1");
    // The letter is refused by the field, so the "2" joins the "1" and the text reads "12".
    prompt.EditField()->insert("x");
    prompt.EditField()->insert("2");
    EXPECT_EQ(prompt.Text(), "12");
    EXPECT_TRUE(ClickOk(prompt)); // nothing to check or write
    EXPECT_TRUE(boxes.empty());

    // The editor's Go to Line goes through it.
    CProgramView *view = Open(kMainProgram, Waits(5))->View();
    // OnGoToLine does not return while its dialog is open. The timer is set before the call and
    // fires inside the dialog's own event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<CDlgEdit1 *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Section(), "GoToLine");
        dialog->EditField()->setText(QStringLiteral("\u0664")); // 4 in Arabic-Indic digits
        // Called through QDialog, where accept is public; it is virtual, so the dialog's own
        // checks still run.
        static_cast<QDialog *>(dialog)->accept();
    });
    view->OnGoToLine();
    EXPECT_EQ(view->GetCurrentLine(), 3);
}

TEST_F(FlowIoDialogsTest, RemarkKeepsCaseAndFitsItsField)
{
    ProgramLine copy = Line(44, {"old"});
    CDlgNoUprEdit1 dialog(&copy, nullptr);
    EXPECT_EQ(Text(dialog.EditField()), "old");
    Type(dialog.EditField(), "Mixed case " + std::string(200, 'r'));
    ASSERT_TRUE(ClickOk(dialog));
    EXPECT_EQ(copy.count, 1);
    // The first 11 characters and 116 of the 200 letters fit, 127 in all, and the capital M
    // survives.
    EXPECT_EQ(copy.Parameter(0), ("Mixed case " + std::string(200, 'r')).substr(0, 127));
}

TEST_F(FlowIoDialogsTest, IfJumpDialog)
{
    struct Case
    {
        int16_t level;
        ProgramLine line;
        // A null pointer leaves the radio buttons as the dialog set them from the line.
        const char *click; // "if", "jump" or none
        std::string first, op;
        int code;
        std::vector<std::string> params;
    };
    // The click on "if" moves the label from the first parameter to the second, and the operator
    // is added to the condition with a blank on each side: "a" and ">=" give "A >= ". The click on
    // "jump" drops the condition and keeps the label.
    const Case cases[] = {
        // Round trips.
        {2, Line(50, {"X > 1", "L1"}), nullptr, "", "", 50, {"X > 1", "L1"}},
        {2, Line(43, {"L2"}), nullptr, "", "", 43, {"L2"}},
        {2, Line(17, {"3", "L3"}), nullptr, "", "", 17, {"3", "L3"}},
        {2, Line(202, {"1", "2"}), nullptr, "", "", 202, {"1", "2"}},
        // A jump made conditional: the condition in P1, the label in P2.
        {2, Line(43, {"L1"}), "if", "a", ">=", 50, {"A >= ", "L1"}},
        // And back: the label alone.
        {2, Line(50, {"X", "L4"}), "jump", "", "", 43, {"L4"}},
        // An XtraDrive program without an axis gets axis 0.
        {2, Line(250, {"PROG"}), nullptr, "", "", 250, {"PROG", "0"}},
        {2, Line(251, {"5", ""}), nullptr, "", "", 251, {"5", "0"}},
        // Each field keeps 32 characters.
        {2, Line(50), nullptr, std::string(40, 'c'), "", 50, {std::string(32, 'C'), ""}},
    };
    for (const Case &c : cases) {
        ProgramLine copy = c.line;
        CDlgIf dialog(&copy, nullptr, Env(c.level));
        if (c.click && std::string(c.click) == "if")
            dialog.IfRadio()->click();
        else if (c.click)
            dialog.JumpRadio()->click();
        if (!c.first.empty())
            Type(dialog.FirstField(), c.first);
        if (!c.op.empty()) {
            const int index = dialog.Operators()->findText(QString::fromStdString(c.op));
            // Qt sends activated only for a choice made by the user, so the test emits it to have
            // the operator added.
            emit dialog.Operators()->activated(index);
        }
        ASSERT_TRUE(ClickOk(dialog)) << c.line.code;
        EXPECT_EQ(copy.code, c.code) << c.line.code;
        EXPECT_EQ(Params(copy), c.params) << c.line.code;
    }
}

TEST_F(FlowIoDialogsTest, IfJumpDisplayRules)
{
    ProgramLine jump = Line(43, {"L1"});
    CDlgIf atLevel1(&jump, nullptr, Env(1));
    // At level 1 a jump cannot be made conditional, while the same line at level 2 offers it.
    EXPECT_FALSE(atLevel1.IfRadio()->isEnabled());
    EXPECT_TRUE(atLevel1.JumpRadio()->isChecked());
    EXPECT_EQ(platform::ToCp1252(atLevel1.windowTitle()), "Jump To");
    // The dialog is not shown, so isVisible would be false for everything in it. isVisibleTo tells
    // whether the field would appear once the dialog does.
    EXPECT_FALSE(atLevel1.FirstField()->isVisibleTo(&atLevel1));
    EXPECT_FALSE(atLevel1.Operators()->isVisibleTo(&atLevel1));

    // The line can serve a second dialog because the first was not closed with OK and wrote
    // nothing.
    CDlgIf atLevel2(&jump, nullptr, Env(2));
    atLevel2.IfRadio()->click();
    EXPECT_EQ(platform::ToCp1252(atLevel2.windowTitle()), "If Jump");
    EXPECT_TRUE(atLevel2.FirstField()->isVisibleTo(&atLevel2));
    EXPECT_TRUE(atLevel2.Operators()->isVisibleTo(&atLevel2));
    EXPECT_EQ(Items(atLevel2.Operators()).size(), 6u);
    EXPECT_EQ(atLevel2.Operators()->currentIndex(), 0);

    // For this code the first field holds a limit switch and no condition, so the operators and
    // the choice between the two kinds of jump disappear.
    ProgramLine limit = Line(17);
    CDlgIf limitDialog(&limit, nullptr, Env(2));
    EXPECT_FALSE(limitDialog.IfRadio()->isVisibleTo(&limitDialog));
    EXPECT_FALSE(limitDialog.Operators()->isVisibleTo(&limitDialog));
    EXPECT_EQ(Text(limitDialog.FirstLabel()), "Limit switch:");
}

TEST_F(FlowIoDialogsTest, PrintDialog)
{
    struct Case
    {
        int16_t code;
        int radio;
        std::string typed;
        std::string p1;
        std::string box;
    };
    // Text between quotes is a variable name and is raised to upper case, the rest keeps its case:
    // "a 'b' c 'd'" becomes "a 'B' c 'D'". An open quote is refused. 127 characters are taken and
    // 128 are refused with a message, not cut.
    const Case cases[] = {
        {66, 66, "Value 'x'", "Value 'X'", ""},
        {66, 67, "a 'b' c 'd'", "a 'B' c 'D'", ""},
        {68, 68, "plain", "plain", ""},
        {66, 66, "Value 'x", "", "Syntax error in expression: Value 'x"},
        {66, 66, std::string(127, 'p'), std::string(127, 'p'), ""},
        {67, 67, std::string(128, 'p'), "", "The text is too long: at most 127 characters."},
        {66, 66, std::string(500, 'p'), "", "The text is too long: at most 127 characters."},
    };
    for (const Case &c : cases) {
        boxes.clear();
        ProgramLine copy = Line(c.code, {"old"});
        CDlgPrint dialog(&copy, nullptr);
        EXPECT_TRUE(dialog.Radio(c.code)->isChecked());
        EXPECT_EQ(Text(dialog.TextField()), "old");
        // Clicking another radio button changes the command code: the line with code 66 comes back
        // as 67 when that button is chosen.
        dialog.Radio(int16_t(c.radio))->click();
        Type(dialog.TextField(), c.typed);
        const bool accepted = ClickOk(dialog);
        // An empty message in the row stands for a text that is accepted.
        EXPECT_EQ(accepted, c.box.empty()) << c.typed;
        if (accepted) {
            EXPECT_EQ(copy.code, c.radio);
            EXPECT_EQ(Params(copy), std::vector<std::string>{c.p1});
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.box);
            EXPECT_EQ(copy.Parameter(0), "old"); // nothing written
        }
    }
}

// A character the program cannot keep is named where it is typed, not
// printed as "?" later; one it can keep goes in as it is.
TEST_F(FlowIoDialogsTest, PrintDialogRefusesCharactersItCannotKeep)
{
    // The umlaut and the euro sign become the single bytes FC and 80. The last letter lies above
    // U+FFFF, where a QString needs two units, and the message still names it as one: U+1F642.
    const struct
    {
        const char *typed; // UTF-8
        std::string p1;    // Windows-1252
        const char *letter; // the one refused
    } cases[] = {
        {"Zelle \xC3\xBC \xE2\x82\xAC 5?", "Zelle \xFC \x80 5?", ""},
        {"Zelle \xE4\xB8\xAD", "", "U+4E2D"},
        {"\xF0\x9F\x99\x82 done", "", "U+1F642"},
    };
    for (const auto &c : cases) {
        boxes.clear();
        ProgramLine copy = Line(66, {"old"});
        CDlgPrint dialog(&copy, nullptr);
        dialog.TextField()->selectAll();
        // Type takes Windows-1252 and could not carry the refused letters, so the text goes in
        // from UTF-8 here.
        dialog.TextField()->insert(QString::fromUtf8(c.typed));
        const bool accepted = ClickOk(dialog);
        // An empty p1 marks the rows that are expected to be refused.
        EXPECT_EQ(accepted, !c.p1.empty()) << c.typed;
        if (accepted) {
            EXPECT_EQ(copy.Parameter(0), c.p1);
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.typed;
        EXPECT_EQ(boxes[0], std::string("The text cannot hold the letter ") + c.letter
                                + ": its file keeps the letters of Windows-1252 only.");
        EXPECT_EQ(copy.Parameter(0), "old");
    }
}

TEST_F(FlowIoDialogsTest, WriteDialog)
{
    struct Case
    {
        ProgramLine line;
        int shownScale; // index, -1 none
        std::string typed;
        // Keeping the choice needs its own mark, because -1 is the index of a box with nothing
        // chosen.
        int chosen; // index to choose, -2 keep
        std::vector<std::string> params;
        std::string box;
    };
    // The index is the scale less one: "3" shows index 2, and choosing index 9 writes "10". A new
    // line starts at index 4, scale 5. A scale of 12 has no entry, so the box shows none and OK
    // writes "0".
    const Case cases[] = {
        {Line(45), 4, "abc", -2, {"ABC", "5"}, ""},
        {Line(45, {"HI", "3"}), 2, "", -2, {"HI", "3"}, ""},
        {Line(45, {"HI", "12"}), -1, "", -2, {"HI", "0"}, ""},
        {Line(45, {"HI", "7"}), 6, "", 9, {"HI", "10"}, ""},
        {Line(45, {"", ""}), 4, "", -2, {}, "Type the text to write."},
        {Line(45),
         4,
         std::string(128, 'w'),
         -2,
         {},
         "The text is too long: at most 127 characters."},
    };
    for (const Case &c : cases) {
        boxes.clear();
        ProgramLine copy = c.line;
        CDlgWrite dialog(&copy, nullptr);
        EXPECT_EQ(dialog.Scale()->currentIndex(), c.shownScale) << c.line.Parameter(1);
        // An empty typed text leaves the field as the dialog filled it, so the row with an empty
        // line reaches OK without any text.
        if (!c.typed.empty())
            Type(dialog.TextField(), c.typed);
        if (c.chosen != -2)
            dialog.Scale()->setCurrentIndex(c.chosen);
        const bool accepted = ClickOk(dialog);
        EXPECT_EQ(accepted, c.box.empty());
        if (accepted) {
            EXPECT_EQ(Params(copy), c.params);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.box);
        }
    }
}

TEST_F(FlowIoDialogsTest, InputDialog)
{
    struct Case
    {
        int16_t level;
        ProgramLine line;
        // What the dialog has to show when it opens, before any click.
        bool on, choice1; // shown
        int clickChoice;  // -1 none
        int clickState;   // -1 none, 0 off, 1 on
        std::string typedFirst;
        int code;
        std::vector<std::string> params;
    };
    // The code follows from the two choices. For an input, 30 and 31 jump on and off, and 32 and
    // 33 call a subroutine on and off. For an interrupt, 36 and 37 jump, and 93 and 94 run a
    // subroutine. So 31 with "on" clicked becomes 30, and 94 becomes 93.
    const Case cases[] = {
        {2, Line(32, {"3", "SUB"}), true, true, -1, -1, "", 32, {"3", "SUB"}},
        {2, Line(32, {"3", "SUB"}), true, true, 0, -1, "lbl", 30, {"3", "LBL"}},
        {2, Line(31, {"1", "L"}), false, false, -1, 1, "", 30, {"1", "L"}},
        {2, Line(33, {"2", "S"}), false, true, -1, -1, "", 33, {"2", "S"}},
        {2, Line(94, {"ANY", "S"}), false, true, -1, 1, "", 93, {"ANY", "S"}},
        {2, Line(36, {"4", "S"}), true, false, -1, -1, "", 36, {"4", "S"}},
        {2, Line(37, {"4", "S"}), false, false, 1, -1, "", 94, {"4", ""}},
    };
    for (const Case &c : cases) {
        ProgramLine copy = c.line;
        CDlgInput dialog(&copy, nullptr, Env(c.level));
        EXPECT_EQ(dialog.On()->isChecked(), c.on) << c.line.code;
        // Choice 1 is the subroutine and choice 0 the jump. Each has its own target field: the
        // last row switches from one to the other, and its old target "S" is not carried over.
        EXPECT_EQ(dialog.Choice(1)->isChecked(), c.choice1) << c.line.code;
        EXPECT_EQ(Text(dialog.Inputs()), c.line.Parameter(0));
        if (c.clickChoice >= 0)
            dialog.Choice(c.clickChoice)->click();
        if (c.clickState >= 0)
            (c.clickState ? dialog.On() : dialog.Off())->click();
        if (!c.typedFirst.empty())
            Type(dialog.FirstTarget(), c.typedFirst);
        ASSERT_TRUE(ClickOk(dialog));
        EXPECT_EQ(copy.code, c.code) << c.line.code;
        EXPECT_EQ(Params(copy), c.params) << c.line.code;
    }

    ProgramLine interrupt = Line(36);
    CDlgInput interruptDialog(&interrupt, nullptr, Env(1));
    EXPECT_EQ(Items(interruptDialog.Inputs()).front(), "ANY");
    // Twelve inputs of the configuration and the entry "ANY".
    EXPECT_EQ(interruptDialog.Inputs()->count(), 13);
    EXPECT_EQ(platform::ToCp1252(interruptDialog.windowTitle()), "On Input Interrupt");
    EXPECT_EQ(platform::ToCp1252(interruptDialog.Choice(1)->text()), "Run subroutine");
    EXPECT_FALSE(interruptDialog.Choice(1)->isEnabled()); // level 1
    EXPECT_TRUE(interruptDialog.FirstTarget()->isVisibleTo(&interruptDialog));
    EXPECT_FALSE(interruptDialog.SecondTarget()->isVisibleTo(&interruptDialog));
    // The plain input test has no "ANY"; its list starts with input 1.
    ProgramLine ifInput = Line(30);
    CDlgInput ifDialog(&ifInput, nullptr, Env(2));
    EXPECT_EQ(Items(ifDialog.Inputs()).front(), "1");
    EXPECT_EQ(platform::ToCp1252(ifDialog.Choice(0)->text()), "Jump to label");
}

TEST_F(FlowIoDialogsTest, EnableInterruptAndWaitForInput)
{
    ProgramLine copy = Line(38, {"5"});
    CDlgEnableIntr dialog(&copy, nullptr, Env());
    const std::vector<std::string> items = Items(dialog.Inputs());
    // "ALL" and the twelve inputs. This list is sorted as text, so 10, 11 and 12 come before 2.
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ((std::vector<std::string>(items.begin(), items.begin() + 5)),
              (std::vector<std::string>{"ALL", "1", "10", "11", "12"}));
    EXPECT_TRUE(dialog.Disable()->isChecked());
    EXPECT_EQ(Text(dialog.Inputs()), "5");
    // The two buttons decide the code, 38 for disable and 39 for enable, and the input stays.
    dialog.Enable()->click();
    ASSERT_TRUE(ClickOk(dialog));
    EXPECT_EQ(copy.code, 39);
    EXPECT_EQ(Params(copy), std::vector<std::string>{"5"});

    struct Case
    {
        ProgramLine line;
        bool off;
        int index;
        int click;
        int code;
        std::string p1;
    };
    // Code 100 waits for off and 99 for on. The entries are in number order here, so input 4 sits
    // at index 3 and input 2 at index 1.
    const Case cases[] = {
        {Line(100, {"4"}), true, 3, -1, 100, "4"},
        {Line(99, {"X9"}), false, -1, -1, 99, "X9"}, // no such entry: typed in
        {Line(99, {"2"}), false, 1, 0, 100, "2"},
        {Line(100), true, 0, 1, 99, "1"}, // a new line: the first entry
    };
    for (const Case &c : cases) {
        ProgramLine line = c.line;
        CDlgWaitDigitalInput wait(&line, nullptr, Env());
        EXPECT_EQ(wait.Off()->isChecked(), c.off);
        // An index of -1 means that the text is in the edit field without a matching entry, and OK
        // writes it back unchanged.
        EXPECT_EQ(wait.Inputs()->currentIndex(), c.index) << c.line.Parameter(0);
        if (c.click >= 0)
            (c.click ? wait.On() : wait.Off())->click();
        ASSERT_TRUE(ClickOk(wait));
        EXPECT_EQ(line.code, c.code);
        EXPECT_EQ(Params(line), std::vector<std::string>{c.p1});
    }
}

TEST_F(FlowIoDialogsTest, OutputDialog)
{
    // System type 100: digital outputs only, one parameter.
    for (int16_t code : {40, 41, 64}) {
        // The second parameter is there to be dropped: a digital output has no value.
        ProgramLine copy = Line(code, {"3", "9"});
        CDlgOutput dialog(&copy, nullptr, Env(2, 100));
        EXPECT_FALSE(dialog.Analog()->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.Value()->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.Outputs()->count(), 8);
        ASSERT_TRUE(ClickOk(dialog));
        // With this system type the analog command 64 has no place and turns into the digital
        // command for on, 40.
        EXPECT_EQ(copy.code, code == 41 ? 41 : 40);
        EXPECT_EQ(Params(copy), std::vector<std::string>{"3"});
    }
    // Other types: the analog outputs with a value.
    ProgramLine analog = Line(64, {"2", "500"});
    CDlgOutput dialog(&analog, nullptr, Env(2, 41));
    EXPECT_TRUE(dialog.Analog()->isChecked());
    // The list follows the kind of output: two analog ones here, eight once the digital kind is
    // chosen.
    EXPECT_EQ(dialog.Outputs()->count(), 2);
    EXPECT_EQ(Text(dialog.Value()), "500");
    EXPECT_EQ(platform::ToCp1252(dialog.windowTitle()), "Analog Output");
    EXPECT_FALSE(dialog.On()->isVisibleTo(&dialog));
    ASSERT_TRUE(ClickOk(dialog));
    EXPECT_EQ(analog.code, 64);
    EXPECT_EQ(Params(analog), (std::vector<std::string>{"2", "500"}));

    // Going from analog to digital sets the value to 0 but keeps output 2, since the longer list
    // has that number as well. The click on "off" then makes the code 41.
    ProgramLine toDigital = Line(64, {"2", "500"});
    CDlgOutput back(&toDigital, nullptr, Env(2, 41));
    back.Digital()->click();
    EXPECT_EQ(Text(back.Value()), "0");
    EXPECT_EQ(back.Outputs()->count(), 8);
    EXPECT_EQ(Text(back.Outputs()), "2");
    EXPECT_EQ(platform::ToCp1252(back.windowTitle()), "Digital Output");
    back.Off()->click();
    ASSERT_TRUE(ClickOk(back));
    EXPECT_EQ(toDigital.code, 41);
    EXPECT_EQ(Params(toDigital), std::vector<std::string>{"2"});

    // At level 1 the choice of an analog output is greyed out, even for a system type that has
    // them.
    ProgramLine level1 = Line(40);
    CDlgOutput limited(&level1, nullptr, Env(1, 41));
    EXPECT_FALSE(limited.Analog()->isEnabled());
    // The host now answers that it has no configuration, and the dialog comes up with an empty
    // list instead of invented numbers.
    io.configOk = false;
    CDlgOutput noConfig(&level1, nullptr, Env(2, 41));
    EXPECT_EQ(noConfig.Outputs()->count(), 0);
}

TEST_F(FlowIoDialogsTest, SetVariableFunctionsFollowLevelAndSystemType)
{
    struct Case
    {
        int16_t level, type;
        std::vector<int> functions;
    };
    // Level 1 offers one function whatever the system type. At level 2 type 100 adds only function
    // 1, type 36 leaves out function 2, and type 41 has all six.
    const Case cases[] = {
        {1, 41, {0}},
        {2, 100, {0, 1}},
        {2, 36, {0, 1, 3, 4, 5}},
        {2, 41, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        ProgramLine copy = Line(48);
        CDlgSetVar dialog(&copy, nullptr, Env(c.level, c.type));
        std::vector<int> offered;
        // The function number is kept as the item's data, because left-out functions shift the
        // rows: with type 36 row 2 holds function 3.
        for (int i = 0; i < dialog.Functions()->count(); ++i)
            offered.push_back(dialog.Functions()->itemData(i).toInt());
        EXPECT_EQ(offered, c.functions) << c.level << " " << c.type;
    }
}

TEST_F(FlowIoDialogsTest, SetVariableDialog)
{
    struct Case
    {
        int16_t type;
        ProgramLine line;
        int choose; // a function, -1 none
        std::string name, value, op;
        int code;
        std::vector<std::string> params;
    };
    // Blanks in a name are removed, so "a b" becomes "AB". Changing a timer to a computation keeps
    // the name "T" and gives the value "X MOD ". Changing code 65 to a timer keeps only the name,
    // as a timer has no second parameter.
    const Case cases[] = {
        {41, Line(48, {"V", "1 + 2"}), -1, "", "", "", 48, {"V", "1 + 2"}},
        {41, Line(48), -1, "a b", "x", "", 48, {"AB", "X"}},
        {41, Line(49, {"T"}), CDlgSetVar::Computation, "", "x", "MOD", 48, {"T", "X MOD "}},
        {41, Line(85, {"J", "2", "CURRENT"}), -1, "", "", "", 85, {"J", "2", "CURRENT"}},
        {41, Line(86, {"C", "1", "7"}), -1, "", "", "", 86, {"C", "1", "7"}},
        {41, Line(65, {"A", "3"}), CDlgSetVar::Timer, "", "", "", 49, {"A"}},
        {41, Line(28, {"S"}), -1, "", "", "", 28, {"S"}},
        // The sensor is not offered here: no function chosen, the code stays.
        {100, Line(28, {"S"}), -1, "", "", "", 28, {"S"}},
    };
    for (const Case &c : cases) {
        ProgramLine copy = c.line;
        CDlgSetVar dialog(&copy, nullptr, Env(2, c.type));
        if (c.choose >= 0) {
            // Fails when the dialog does not offer the function, so a row cannot pass with another
            // function still chosen.
            ASSERT_TRUE(dialog.ChooseFunction(CDlgSetVar::Function(c.choose)));
        }
        if (!c.name.empty())
            Type(dialog.Name(), c.name);
        if (!c.value.empty())
            Type(dialog.Value(), c.value);
        // Comes after the value is typed, since the operator is added to the text and Type would
        // replace both.
        if (!c.op.empty())
            emit dialog.Operators()->activated(
                dialog.Operators()->findText(QString::fromStdString(c.op)));
        ASSERT_TRUE(ClickOk(dialog)) << c.line.code;
        EXPECT_EQ(copy.code, c.code) << c.line.code;
        EXPECT_EQ(Params(copy), c.params) << c.line.code;
    }

    ProgramLine position = Line(85, {"J", "2", "3"});
    CDlgSetVar dialog(&position, nullptr, Env(2, 41));
    // "CURRENT" comes first, followed by the points that the host's nextPoint gives, so stored
    // point 3 is at index 1.
    EXPECT_EQ(Items(dialog.Positions()), (std::vector<std::string>{"CURRENT", "3", "7"}));
    EXPECT_EQ(dialog.Positions()->currentIndex(), 1);
    EXPECT_EQ(Text(dialog.ValueLabel()), "Axis number (1 - 5):");
    EXPECT_TRUE(dialog.Positions()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.Operators()->isVisibleTo(&dialog));
    dialog.ChooseFunction(CDlgSetVar::Timer);
    EXPECT_FALSE(dialog.Value()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.Positions()->isVisibleTo(&dialog));
    // The operator goes nowhere while the timer is chosen.
    emit dialog.Operators()->activated(0);
    // Still the axis number from the line: the operator was not added to the hidden field.
    EXPECT_EQ(Text(dialog.Value()), "2");
}

TEST_F(FlowIoDialogsTest, SetVariableNamesKeepToTheVariableWidth)
{
    ProgramLine copy = Line(48, {std::string(40, 'N'), "1"});
    CDlgSetVar dialog(&copy, nullptr, Env(2, 41));
    // A name of 40 letters from an existing line is cut when the dialog reads it, and typing 40
    // letters stops at 32 as well.
    EXPECT_EQ(Text(dialog.Name()).size(), 32u);
    Type(dialog.Name(), std::string(40, 'm'));
    EXPECT_EQ(Text(dialog.Name()), std::string(32, 'M'));
    ASSERT_TRUE(ClickOk(dialog));
    EXPECT_EQ(copy.Parameter(0), std::string(32, 'M'));

    // Should a longer name reach OK all the same, it is refused, not cut.
    ProgramLine other = Line(48, {"OLD", "1"});
    CDlgSetVar wide(&other, nullptr, Env(2, 41));
    // Lifts the limit of the field so that the check behind OK can be reached at all.
    wide.Name()->setMaxLength(100);
    Type(wide.Name(), std::string(33, 'w'));
    EXPECT_FALSE(ClickOk(wide));
    EXPECT_EQ(boxes,
              std::vector<std::string>{"The variable name is too long: at most 32 characters."});
    EXPECT_EQ(other.Parameter(0), "OLD");
    // Spaces do not count: they are removed first.
    Type(wide.Name(), std::string(16, 'a') + " " + std::string(16, 'b'));
    // The typed text has 33 characters, and 32 are left once the blank is gone. The same dialog is
    // used again, which shows that a refusal leaves it usable.
    ASSERT_TRUE(ClickOk(wide));
    EXPECT_EQ(other.Parameter(0), std::string(16, 'A') + std::string(16, 'B'));
}

TEST_F(FlowIoDialogsTest, UseParameterSetDialog)
{
    FakeParameterEditor editor;
    editor.folder = (folders.root / "params").string();
    // The sets are folders. Those that begin with "$" are expected to be left out, as is the plain
    // file below, and the other two to appear sorted and in upper case.
    for (const char *set : {"beta", "$BACKUP", "Alpha", "$CURRENT"})
        std::filesystem::create_directories(folders.root / "params" / set);
    TempFolders::Write(folders.root / "params" / "file.txt", "");

    struct Case
    {
        std::string p1;
        int index;
        bool box;
        std::string written;
    };
    // An empty name chooses the first set and a known one its own entry. An unknown one chooses
    // nothing and brings a message.
    const Case cases[] = {
        {"", 0, false, "ALPHA"}, {"BETA", 1, false, "BETA"}, {"GONE", -1, true, ""}};
    for (const Case &c : cases) {
        boxes.clear();
        ProgramLine copy = Line(69, {c.p1});
        CDlgSetParam dialog(&copy, nullptr, &editor);
        EXPECT_EQ(Items(dialog.Sets()), (std::vector<std::string>{"ALPHA", "BETA"}));
        EXPECT_EQ(dialog.Sets()->currentIndex(), c.index) << c.p1;
        // The message appears while the dialog is built, before OK, so it is checked here.
        EXPECT_EQ(boxes, c.box ? std::vector<std::string>{"Error Name of the Parameter Set"}
                               : std::vector<std::string>{});
        // Even without a choice OK closes the dialog, and an empty name is written in place of the
        // unknown one.
        ASSERT_TRUE(ClickOk(dialog));
        EXPECT_EQ(Params(copy), std::vector<std::string>{c.written});
    }
    // A null editor is allowed and gives an empty list.
    ProgramLine none = Line(69);
    CDlgSetParam without(&none, nullptr, nullptr);
    EXPECT_EQ(without.Sets()->count(), 0);
}

TEST_F(FlowIoDialogsTest, SetParameterValueDialog)
{
    FakeParameterEditor editor;
    // Longer than the 127 characters a parameter holds.
    const std::string longKey(200, 'K');
    // One list for each entry of the axis box, in the same order; the empty one in the middle puts
    // "AXIS2" at index 2. The record whose last number is 1 is not offered by the dialog, while
    // those with 2 are.
    editor.tabs = {
        {{"first", "ROBOT", "K0", "1", 2},
         {"hidden", "ROBOT", "H", "0", 1},
         {"second", "ROBOT", "K1", "5", 2}},
        {},
        {{"axis two", "AXIS2", "A2", "9", 2}, {"long", "AXIS2", longKey, "4", 2}},
    };
    struct Case
    {
        ProgramLine line;
        std::string axis, name, value;
        std::vector<std::string> names;
        int pickAxis, pickName; // -1 none
        std::vector<std::string> params;
    };
    // A value in the line wins over the one in the record: "7" stays although K1 has 5. An empty
    // value is filled from the record, and an unknown axis or key falls back to the first entry,
    // K0 with 1.
    const Case cases[] = {
        {Line(70, {"K1", "Robot", "7"}),
         "Robot",
         "K1",
         "7",
         {"K0", "K1"},
         -1,
         -1,
         {"K1", "Robot", "7"}},
        {Line(70, {"K1", "Robot", ""}),
         "Robot",
         "K1",
         "5",
         {"K0", "K1"},
         -1,
         -1,
         {"K1", "Robot", "5"}},
        {Line(70, {"NONE", "Nowhere", ""}),
         "Robot",
         "K0",
         "1",
         {"K0", "K1"},
         -1,
         -1,
         {"K0", "Robot", "1"}},
        // A key longer than the parameter holds is refused by name, not
        // stored cut to another key.
        {Line(70), "Robot", "K0", "1", {"K0", "K1"}, 2, 1, {}},
    };
    for (const Case &c : cases) {
        ProgramLine copy = c.line;
        CDlgSetParamValue dialog(&copy, nullptr, Env(), &editor);
        EXPECT_EQ(Items(dialog.Axes()).size(), 9u);
        EXPECT_EQ(Text(dialog.Axes()), c.axis);
        EXPECT_EQ(Text(dialog.Names()), c.name);
        EXPECT_EQ(Text(dialog.Value()), c.value);
        EXPECT_EQ(Items(dialog.Names()), c.names);
        if (c.pickAxis >= 0) {
            dialog.Axes()->setCurrentIndex(c.pickAxis);
            // setCurrentIndex does not send activated, so the signal is emitted as well. The axis
            // comes first because its choice decides which names the second box holds.
            emit dialog.Axes()->activated(c.pickAxis);
            dialog.Names()->setCurrentIndex(c.pickName);
            emit dialog.Names()->activated(c.pickName);
        }
        // From here on only a message caused by OK counts.
        boxes.clear();
        if (c.params.empty()) {
            EXPECT_FALSE(ClickOk(dialog));
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find("is longer than 127 characters."), std::string::npos)
                << boxes[0];
            // The refused line keeps its old parameter count and texts.
            EXPECT_EQ(copy.count, c.line.count);
            EXPECT_EQ(Params(copy), Params(c.line));
            continue;
        }
        ASSERT_TRUE(ClickOk(dialog));
        EXPECT_EQ(copy.count, 3);
        EXPECT_EQ(Params(copy), c.params);
    }
    ProgramLine line = Line(70, {"K1", "Robot", "7"});
    CDlgSetParamValue dialog(&line, nullptr, Env(), &editor);
    // The section is taken from the record, "ROBOT", not from the axis text "Robot" in the line.
    EXPECT_EQ(platform::ToCp1252(dialog.Description()->toPlainText()),
              "Section:  ROBOT\nKey:  K1\nDescription:  second");
    // Without a configuration the dialog stays empty, down to its title.
    io.configOk = false;
    CDlgSetParamValue noConfig(&line, nullptr, Env(), &editor);
    EXPECT_EQ(noConfig.Axes()->count(), 0);
    EXPECT_TRUE(noConfig.windowTitle().isEmpty());
}

TEST_F(FlowIoDialogsTest, DispatcherRunsTheRealDialogs)
{
    CProgramView *view = Open(kMainProgram)->View();
    // Has to be called before EditCommand, which waits for the dialog. The text is captured by
    // value because the timer fires after this call has returned.
    const auto answer = [](const std::string &text) {
        QTimer::singleShot(0, [text] {
            QWidget *modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            // The text goes into the first line edit that the dialog displays, skipping hidden
            // ones, and that is enough for the three commands used here.
            for (QLineEdit *edit : modal->findChildren<QLineEdit *>())
                if (edit->isVisibleTo(modal)) {
                    Type(edit, text);
                    break;
                }
            static_cast<QDialog *>(modal)->accept();
        });
    };
    answer("Some remark");
    services->EditCommand(44, nullptr);
    answer("lbl");
    services->EditCommand(62, nullptr);
    answer("hello");
    services->EditCommand(45, nullptr);
    ASSERT_EQ(Codes(view->Lines()), (std::vector<int>{44, 62, 45}));
    EXPECT_EQ(Params(view->Lines()[0]), std::vector<std::string>{"Some remark"});
    EXPECT_EQ(Params(view->Lines()[1]), std::vector<std::string>{"LBL"});
    // The scale was not touched, so the line gets the 5 of a new line.
    EXPECT_EQ(Params(view->Lines()[2]), (std::vector<std::string>{"HELLO", "5"}));
    // Escape cancels: nothing is added.
    QTimer::singleShot(0, [] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The key goes to the dialog itself, and QDialog answers Escape by rejecting.
        QApplication::sendEvent(modal, &escape);
    });
    services->EditCommand(42, nullptr);
    EXPECT_EQ(view->Lines().size(), 3u);
}

// A number typed in the digits of another script into a field of a command
// dialog that takes a number (or a variable), through the editor's command
// as the user adds a line: it was refused as a letter the program's code page
// lacks; it is written in the digits the program reads, one past 32 bits is
// refused with a word, and a field that takes a name still refuses it.
TEST_F(FlowIoDialogsTest, OtherScriptsDigitsInNumberFieldsAreWrittenAsTheirNumber)
{
    CProgramView *view = Open(kMainProgram)->View();
    struct Case
    {
        int code;
        QString typed;
        std::vector<std::string> written; // empty: refused
        const char *refusal = nullptr;
    };
    // The digits are turned into their values: the first row types Arabic-Indic 5 and 0 and gets
    // "50". Blanks around a number are dropped. Eleven nines make 99999999999, far above
    // 2147483647, so the range message appears.
    const Case cases[] = {
        {42, QStringLiteral("\u0665\u0660"), {"50"}}, // Wait, Arabic-Indic
        {16, QStringLiteral("\uFF11\uFF12"), {"12"}}, // Jaw, fullwidth
        {18, QStringLiteral("\u06F3"), {"3"}},        // Record Position
        {99, QStringLiteral("\u0967"), {"1"}},        // Wait for Input, Devanagari
        {40, QStringLiteral(" \u0662 "), {"2"}},      // Output on
        {42,
         QStringLiteral("\u0669\u0669\u0669\u0669\u0669\u0669\u0669\u0669\u0669\u0669\u0669"),
         {},
         "must be from"},
        {62, QStringLiteral("\u0665"), {}, "U+0665"}, // a Label is a name, not a number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.typed.toStdString());
        boxes.clear();
        // The lines of earlier cases stay in the program, so success is measured by growth.
        const size_t before = view->Lines().size();
        bool stayedOpen = false;
        // Capturing by reference works because the timer runs inside EditCommand, while the
        // variables of this case still exist.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QLineEdit *field = nullptr;
            for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
                if (edit->isVisibleTo(dialog) && edit->isEnabled()) {
                    field = edit;
                    break;
                }
            ASSERT_NE(field, nullptr);
            field->setFocus();
            field->selectAll();
            field->del();
            // The characters are sent one key at a time, so a validator that refuses a single
            // digit would show in the check below.
            for (QChar ch : c.typed) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(field, &press);
            }
            ASSERT_EQ(field->text(), c.typed) << "the field refused a key";
            stayedOpen = !ClickOk(*dialog);
            // A refused dialog is still open and EditCommand is waiting for it, so it has to be
            // closed here for the test to go on.
            if (stayedOpen)
                dialog->reject();
        });
        services->EditCommand(c.code, nullptr);
        if (!c.written.empty()) {
            EXPECT_FALSE(stayedOpen);
            EXPECT_TRUE(boxes.empty()) << boxes.front();
            // A missing line is reported without leaving the loop, and back() is not asked for a
            // line that was not added.
            if (view->Lines().size() == before + 1) {
                EXPECT_EQ(Params(view->Lines().back()), c.written);
            } else {
                ADD_FAILURE() << "no line was added";
            }
        } else {
            EXPECT_TRUE(stayedOpen);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(c.refusal), std::string::npos) << boxes[0];
            // A refusal followed by a cancel must leave the program as it was.
            EXPECT_EQ(view->Lines().size(), before);
        }
    }
}

// Pictures of every dialog for a look by eye; run with
// --gtest_also_run_disabled_tests and KESTRANE_SHOT_DIR naming a folder.
TEST_F(FlowIoDialogsTest, DISABLED_Screenshots)
{
    const char *folder = std::getenv("KESTRANE_SHOT_DIR");
    // Stops at once when the folder is not set, as every picture needs it.
    ASSERT_NE(folder, nullptr);
    FakeParameterEditor editor;
    editor.tabs = {{{"Largest speed of the robot axes", "ROBOT", "MaxSpeed", "100", 2}}};
    // The events are processed between show and grab so that the dialog is laid out and painted
    // before its picture is taken.
    const auto shoot = [folder](QDialog &dialog, const char *name) {
        dialog.show();
        QApplication::processEvents();
        dialog.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        dialog.hide();
    };
    // The dialogs below refer to these lines by index, so a line added in the middle shifts every
    // later one.
    ProgramLine lines[] = {Line(16, {"20"}),
                           Line(53, {"SUB1"}),
                           Line(44, {"A remark"}),
                           Line(50, {"X > 1", "L1"}),
                           Line(43, {"L1"}),
                           Line(250, {"P"}),
                           Line(66, {"Value 'X'"}),
                           Line(45, {"HELLO", "5"}),
                           Line(32, {"3", "SUB"}),
                           Line(38, {"ALL"}),
                           Line(64, {"1", "50"}),
                           Line(40, {"2"}),
                           Line(99, {"4"}),
                           Line(48, {"V", "1 + 2"}),
                           Line(85, {"J", "2", "CURRENT"}),
                           Line(69),
                           Line(70)};
    CDlgEdit1 jaw(&lines[0], nullptr, Env());
    shoot(jaw, "edit1-jaw");
    CDlgEdit1 call(&lines[1], nullptr, Env());
    shoot(call, "edit1-call");
    CDlgEdit1 prompt(nullptr);
    prompt.SetSection("GoToLine");
    prompt.SetNumber(42);
    shoot(prompt, "edit1-gotoline");
    CDlgNoUprEdit1 remark(&lines[2], nullptr);
    shoot(remark, "remark");
    CDlgIf ifJump(&lines[3], nullptr, Env());
    shoot(ifJump, "if-ifjump");
    CDlgIf jump(&lines[4], nullptr, Env());
    shoot(jump, "if-jump");
    CDlgIf xtra(&lines[5], nullptr, Env());
    shoot(xtra, "if-xtradrive");
    CDlgPrint print(&lines[6], nullptr);
    shoot(print, "print");
    CDlgWrite write(&lines[7], nullptr);
    shoot(write, "write");
    CDlgInput input(&lines[8], nullptr, Env());
    shoot(input, "input");
    CDlgEnableIntr enable(&lines[9], nullptr, Env());
    shoot(enable, "enableintr");
    // The two output pictures use different system types: 41 shows the analog choice and the
    // value, and 100 hides both.
    CDlgOutput analog(&lines[10], nullptr, Env(2, 41));
    shoot(analog, "output-analog");
    CDlgOutput digital(&lines[11], nullptr, Env(2, 100));
    shoot(digital, "output-100");
    CDlgWaitDigitalInput wait(&lines[12], nullptr, Env());
    shoot(wait, "waitinput");
    CDlgSetVar computation(&lines[13], nullptr, Env(2, 41));
    shoot(computation, "setvar-computation");
    CDlgSetVar joint(&lines[14], nullptr, Env(2, 41));
    shoot(joint, "setvar-joint");
    CDlgSetParam set(&lines[15], nullptr, &editor);
    shoot(set, "setparam");
    CDlgSetParamValue value(&lines[16], nullptr, Env(), &editor);
    shoot(value, "setparamvalue");
}
