// The dialogs of the vision, XtraDrive and controller-variable commands:
// their texts, what they show of a line, what OK writes, and the cut of texts
// longer than a parameter holds.
#include "EditorFixture.h"

#include "platform/core/Cp1252.h"
#include "programs/DlgVision.h"
#include "programs/DlgXtraDrive.h"
#include "programs/DlgYaskawaJob.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

using namespace testing_programs;

namespace {

// Both overloads turn the QString of a widget into code page 1252 bytes, so that it compares
// directly with the std::string texts of the service and the parameters of a line.
std::string Shown(const QLabel *label) { return platform::ToCp1252(label->text()); }
std::string Shown(const QLineEdit *edit) { return platform::ToCp1252(edit->text()); }

// Adds to the editor fixture a lookup of texts by section and key. Expected labels and captions
// come from the same service the dialogs run with, so a reworded text does not break these tests,
// while a wrong key does.
class DeviceDialogsTest : public EditorTest
{
protected:
    std::string Text(const char *section, const char *key) const
    {
        return service->GetText(section, key);
    }
};

TEST_F(DeviceDialogsTest, VisionDialogsShowTheirFieldsAndWriteEveryParameter)
{
    // Goes through the layout table itself, so a layout added there is tested without a change
    // here. The line starts with four parameters, the last of them "D4", and each field must show
    // the parameter of its own index.
    for (const CDlgVision::Layout &layout : CDlgVision::Layouts()) {
        SCOPED_TRACE(layout.dialogClass);
        ProgramLine line = Line(layout.code, {"A1", "B2", "C3", "D4"});
        CDlgVision dialog(&line, mainWindow.get(), layout);
        EXPECT_EQ(platform::ToCp1252(dialog.windowTitle()), Text(layout.section, "Caption"));
        // An assertion and not an expectation, because the loop below indexes layout.fields by the
        // dialog's own count and would run past the end if the two differed.
        ASSERT_EQ(dialog.FieldCount(), int(layout.fields.size()));
        for (int n = 0; n < dialog.FieldCount(); ++n) {
            EXPECT_EQ(Shown(dialog.FieldLabel(n)),
                      Text(layout.section, layout.fields[size_t(n)].labelKey));
            EXPECT_EQ(Shown(dialog.FieldEdit(n)), line.Parameter(n));
            EXPECT_EQ(dialog.FieldEdit(n)->property("controlId").toInt(),
                      layout.fields[size_t(n)].editId);
        }
        // Texts longer than a parameter are cut, never run over.
        const std::string longText(200, 'X');
        dialog.FieldEdit(0)->setText(QString::fromStdString(longText));
        // The last field is filled after the first, and both are checked below. A layout with a
        // single field would hold "LAST" in parameter 0 and fail the check on the X's, so the test
        // needs at least two fields in each layout.
        dialog.FieldEdit(dialog.FieldCount() - 1)->setText("LAST");
        // accept() is a public virtual slot of QDialog, so the call through the base class still
        // runs the dialog's own override, whatever access that override has.
        static_cast<QDialog &>(dialog).accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Of the 200 characters typed, 127 stay.
        EXPECT_EQ(line.Parameter(0), std::string(127, 'X'));
        EXPECT_EQ(line.Parameter(dialog.FieldCount() - 1), "LAST");
        // OK sets the count to the number of fields, whatever count the line came with.
        EXPECT_EQ(int(line.count), dialog.FieldCount());
    }
    // A code without a layout gives a null pointer, so a caller has to check before using the
    // result. Code 75 is dereferenced at once and must therefore keep its layout.
    EXPECT_EQ(CDlgVision::LayoutOf(71), nullptr);
    EXPECT_STREQ(CDlgVision::LayoutOf(75)->dialogClass, "CDlgRunProgram");
}

// Position, row and Z of the vision table typed in the digits of another
// script were refused as letters the program's code page lacks; they are
// written as their numbers, while a model name still refuses such a letter.
TEST_F(DeviceDialogsTest, VisionNumbersInOtherScriptsAreWrittenAsTheirNumbers)
{
    struct Case
    {
        int code;
        int field;
        QString typed;
        const char *written; // nullptr: refused
    };
    // The same character U+0664 is typed into field 0 of codes 74 and 72. It becomes "4" in the
    // first and is refused in the second, so the field decides and not the character. The minus
    // sign before a foreign digit is kept: "-" and U+0663 give "-3".
    const Case cases[] = {
        {74, 0, QStringLiteral("\u0664"), "4"},        // Position, Arabic-Indic
        {74, 1, QStringLiteral("\uFF11\uFF12"), "12"}, // Row, fullwidth
        {74, 2, QStringLiteral("-\u0663"), "-3"},      // Z
        {72, 0, QStringLiteral("\u0664"), nullptr},    // a model name
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.field);
        // The boxes are counted for each case, so those of the case before have to go first.
        boxes.clear();
        // The other fields hold a plain "1", which leaves the typed field as the one that can
        // cause a refusal.
        ProgramLine line = Line(int16_t(c.code), {"1", "1", "1"});
        CDlgVision dialog(&line, mainWindow.get(), *CDlgVision::LayoutOf(int16_t(c.code)));
        dialog.FieldEdit(c.field)->setText(c.typed);
        static_cast<QDialog &>(dialog).accept();
        if (c.written) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // The streamed boxes.front() is evaluated only when the expectation fails, which means
            // there is a box to read.
            EXPECT_TRUE(boxes.empty()) << boxes.front();
            EXPECT_EQ(line.Parameter(c.field), c.written);
        } else {
            // A refusal keeps accept() from ending the dialog as accepted, and the one box names
            // the letter by its code point.
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find("U+0664"), std::string::npos) << boxes[0];
        }
    }
}

TEST_F(DeviceDialogsTest, TheXtraDriveDialogFollowsTheDirectionAndSetsTheCommand)
{
    const char *section = "XTRADRIVEVarInterchangeDialog";
    struct Case
    {
        int16_t code;
        const char *nameKey;
        const char *numberKey;
    };
    // The name label depends on the direction, 252 and 253 against 254 and 255. The number label
    // depends on the kind of target, 252 and 254 against 253 and 255.
    const Case cases[] = {{252, "KSTRVarNameOrConst", "XtraDriveVarNumber"},
                          {253, "KSTRVarNameOrConst", "XtraDriveArrayIndex"},
                          {254, "KSTRVarName", "XtraDriveVarNumber"},
                          {255, "KSTRVarName", "XtraDriveArrayIndex"}};
    // Opening on a line of each code.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // The direction also sets the order of the parameters: name, number, axis from 254 on, and
        // number, axis, name below it. Both lines built here must fill the three edits alike, with
        // NAME, 12 and 1.
        const bool reads = c.code >= 254;
        ProgramLine line = reads ? Line(c.code, {"NAME", "12", "1"})
                                 : Line(c.code, {"12", "1", "NAME"});
        DlgXtraDriveKSTRVarInterchange dialog(&line, mainWindow.get());
        EXPECT_TRUE(dialog.Radio(c.code)->isChecked());
        EXPECT_EQ(Shown(dialog.NameEdit()), "NAME");
        EXPECT_EQ(Shown(dialog.NumberEdit()), "12");
        EXPECT_EQ(Shown(dialog.AxisEdit()), "1");
        EXPECT_EQ(Shown(dialog.NameLabel()), Text(section, c.nameKey));
        EXPECT_EQ(Shown(dialog.NumberLabel()), Text(section, c.numberKey));
    }
    // Choosing another direction changes the labels and the written order.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Each case starts from code 254, so the case of 254 itself checks a button that is
        // already checked. No change is signalled then, and the labels must be right from the
        // opening.
        ProgramLine line = Line(254, {});
        line.count = 0;
        DlgXtraDriveKSTRVarInterchange dialog(&line, mainWindow.get());
        // With a count of 0 there is no axis to show, and the edit starts with "0".
        EXPECT_EQ(Shown(dialog.AxisEdit()), "0");
        dialog.Radio(c.code)->setChecked(true);
        EXPECT_EQ(Shown(dialog.NameLabel()), Text(section, c.nameKey));
        dialog.NameEdit()->setText(QString(40, 'V'));
        dialog.NumberEdit()->setText("7");
        // An emptied axis is written as "0" and not as an empty parameter, as the expected lists
        // below show.
        dialog.AxisEdit()->setText("");
        static_cast<QDialog &>(dialog).accept();
        EXPECT_EQ(line.code, c.code);
        EXPECT_EQ(int(line.count), 3);
        // The name is held shorter than other parameters: of 40 characters 32 are written.
        const std::string name(32, 'V');
        const std::vector<std::string> expected =
            c.code >= 254 ? std::vector<std::string>{name, "7", "0"}
                          : std::vector<std::string>{"7", "0", name};
        EXPECT_EQ(Firsts({line}), std::vector<std::string>{expected[0]});
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(line.Parameter(n), expected[size_t(n)]) << n;
    }
}

TEST_F(DeviceDialogsTest, TheControllerVariableDialogWritesInTheOrderOfItsCommand)
{
    const char *section = "VarInterchageDialog";
    // Code 203 stores number, type, value, and code 204 stores name, number, type. Turning this
    // line round with type 2 chosen therefore gives VALUE, 12, 2.
    ProgramLine set = Line(203, {"12", "1", "VALUE"});
    {
        // The dialog keeps working on the line it was given, so the line must outlive it. The
        // block ends the dialog before the line is checked.
        CDlgVarInterchage dialog(&set, mainWindow.get());
        EXPECT_TRUE(dialog.ToController()->isChecked());
        EXPECT_EQ(Shown(dialog.NameLabel()), Text(section, "KSTRVarNameConst"));
        EXPECT_EQ(Shown(dialog.NameEdit()), "VALUE");
        EXPECT_EQ(Shown(dialog.NumberEdit()), "12");
        ASSERT_EQ(dialog.TypeCombo()->count(), 3);
        EXPECT_EQ(platform::ToCp1252(dialog.TypeCombo()->itemText(2)),
                  Text(section, "DoubleInteger"));
        // The stored type is the index in the combo box: "1" selects entry 1, and choosing entry 2
        // writes "2".
        EXPECT_EQ(dialog.TypeCombo()->currentIndex(), 1);
        // To a program variable: the other order, and the other label.
        dialog.FromController()->setChecked(true);
        EXPECT_EQ(Shown(dialog.NameLabel()), Text(section, "KSTRVarName"));
        dialog.TypeCombo()->setCurrentIndex(2);
        static_cast<QDialog &>(dialog).accept();
    }
    EXPECT_EQ(set.code, 204);
    EXPECT_EQ(set.Parameter(0), "VALUE");
    EXPECT_EQ(set.Parameter(1), "12");
    EXPECT_EQ(set.Parameter(2), "2");
    EXPECT_EQ(int(set.count), 3);

    // No type chosen, and a stored type that is none: empty.
    ProgramLine odd = Line(204, {"X", "3", "9"});
    CDlgVarInterchage dialog(&odd, mainWindow.get());
    EXPECT_TRUE(dialog.FromController()->isChecked());
    // The stored "9" lies outside the three entries, so nothing is selected. OK then writes an
    // empty type: X, 3, 9 of code 204 becomes 3, "", X of code 203.
    EXPECT_EQ(dialog.TypeCombo()->currentIndex(), -1);
    dialog.ToController()->setChecked(true);
    static_cast<QDialog &>(dialog).accept();
    EXPECT_EQ(odd.code, 203);
    EXPECT_EQ(odd.Parameter(0), "3");
    EXPECT_EQ(odd.Parameter(1), "");
    EXPECT_EQ(odd.Parameter(2), "X");
}

TEST_F(DeviceDialogsTest, TheDispatcherOpensTheDeviceDialogsAndInsertsTheirLines)
{
    CProgramFrame *frame = Open(kMainProgram, {Line(44, {"X"})});
    services->SetMainProgramFrame(frame);
    frame->View()->SetCurrentLine(0);
    // With this flag a confirmed line is added beside the current one and does not replace it,
    // which the line count below relies on.
    host.insert = true;
    struct Case
    {
        int16_t code;
        const char *className;
    };
    for (const Case &c : {Case{72, "CDlgVision"}, Case{254, "DlgXtraDriveKSTRVarInterchange"},
                          Case{203, "CDlgVarInterchage"}}) {
        SCOPED_TRACE(c.code);
        // Stays empty if no command dialog came up, so the comparison of class names fails in that
        // case too. The timer writes to it by reference while EditCommand runs.
        std::string opened;
        // Accepts the dialog as soon as it runs.
        QTimer::singleShot(0, [&opened] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<CommandDialog *>(w); dialog && dialog->isVisible()) {
                    opened = dialog->metaObject()->className();
                    static_cast<QDialog *>(dialog)->accept();
                }
        });
        const size_t before = frame->View()->Lines().size();
        // The dialog runs its own event loop inside this call, and the timer fires there. It has
        // to be set beforehand, or nothing would close the dialog.
        services->EditCommand(c.code, nullptr);
        EXPECT_EQ(opened, c.className);
        EXPECT_EQ(frame->View()->Lines().size(), before + 1);
    }
}

// Pictures of the dialogs for a look by eye; run with
// --gtest_also_run_disabled_tests and KESTRANE_SHOT_DIR naming a folder.
TEST_F(DeviceDialogsTest, DISABLED_Screenshots)
{
    const char *folder = std::getenv("KESTRANE_SHOT_DIR");
    // Stops the test when the variable is not set, before the null pointer reaches the path.
    ASSERT_NE(folder, nullptr);
    const auto shoot = [folder](QDialog &dialog, const std::string &name) {
        // The dialog is shown and its events are processed before the grab, so that layout and
        // painting are done when the picture is taken.
        dialog.show();
        QApplication::processEvents();
        dialog.grab().save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
        dialog.hide();
    };
    for (const CDlgVision::Layout &layout : CDlgVision::Layouts()) {
        ProgramLine line = Line(layout.code, {"MODEL1", "COUNT", "12.5", "RET"});
        CDlgVision dialog(&line, nullptr, layout);
        // The class name becomes the file name, so two layouts with the same class name would
        // overwrite each other's picture.
        shoot(dialog, layout.dialogClass);
    }
    ProgramLine xtra = Line(253, {"4", "1", "VALUE"});
    DlgXtraDriveKSTRVarInterchange xtraDialog(&xtra, nullptr);
    shoot(xtraDialog, "xtradrive-variables");
    ProgramLine controller = Line(203, {"12", "1", "VALUE"});
    CDlgVarInterchage controllerDialog(&controller, nullptr);
    shoot(controllerDialog, "controller-variables");
}

} // namespace
