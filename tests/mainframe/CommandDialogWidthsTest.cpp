// What the user types into the command dialogs of the shipped sample's
// program is what its line stores and its file keeps: a field takes no more
// than its parameter holds, and a longer text that comes in another way (a
// paste, a line made elsewhere) is refused at OK with a word, not stored cut.
#include "../programs/ProgramLineBuilder.h"
#include "tests/common/ShippedProgramTest.h"

#include "platform/core/Cp1252.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using real_driver::PassUntil;
using testing_programs::Line;

// A field of a command's dialog: its control id, the characters its
// parameter holds and the parameter (from 0) it is written to.
struct Field
{
    const char *what;
    int16_t code;
    int id;
    int width;
    int parameter;
    int other = 0; // a field that must not be empty, or 0
    const char *otherText = "";
};

// Every command dialog that writes what is typed, one or two fields each.
const Field kFields[] = {
    {"Label", 62, 1017, 32, 0},
    {"Stop Conveyor", 27, 1017, 32, 0},
    {"Snap", 71, 1017, 32, 0},
    {"Call Subroutine", 53, 1017, 127, 0},
    {"Set Subroutine", 51, 1017, 127, 0},
    {"Wait", 42, 1017, 127, 0},
    {"Jaw", 16, 1017, 127, 0},
    {"If Jump condition", 50, 1071, 32, 0, 1072, "START"},
    {"If Jump label", 50, 1072, 32, 1, 1071, "A"},
    {"Jump To label", 43, 1072, 32, 0},
    {"Set Variable expression", 48, 1026, 127, 1, 1023, "XSUM"},
    {"If Input input", 30, 1051, 32, 0, 1056, "START"},
    {"If Input label", 30, 1056, 32, 1, 1051, "1"},
    {"On Input Interrupt input", 36, 1051, 32, 0},
    {"Turn On Output", 40, 1062, 32, 0},
    {"Enable Interrupt", 39, 1051, 32, 0},
    {"Wait For Digital Input", 99, 1316, 32, 0},
    {"Set Parameter Value", 70, 1139, 32, 2},
    {"Go To Position target", 5, 1005, 32, 0},
    {"Remark", 44, 1017, 127, 0},
};

class CommandDialogWidthsTest : public ShippedProgramTest
{
protected:
    CommandDialogWidthsTest()
        : ShippedProgramTest({.project = ShippedProgram::Project::Sample,
                              .pacedDriver = true,
                              .forgetStartBoxes = true})
    {
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShippedProgramTest::SetUp());
        view = app.Programs()->GetProgramView();
        ASSERT_NE(view, nullptr) << "the sample's program";
        frame->SetLevel(3, 0); // every command offered
        Load({});
    }

    // The field of a control id: an edit, or the edit of a list.
    static QLineEdit *FieldOf(QDialog &dialog, int id)
    {
        for (QWidget *widget : dialog.findChildren<QWidget *>()) {
            if (widget->property("controlId").toInt() != id || !widget->isVisible())
                continue;
            if (auto *edit = qobject_cast<QLineEdit *>(widget))
                return edit;
            if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->lineEdit())
                return combo->lineEdit();
        }
        return nullptr;
    }

    // Replaces the field's text, letter by letter, as a keyboard sends it.
    static void Type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &release);
        }
    }

    // Replaces the field's text by pasting over it with the keyboard.
    static void Paste(QLineEdit *field, const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        field->setFocus();
        Type(field, "SHOWN");
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    }

    struct Outcome
    {
        bool shown = false;
        bool refused = false; // OK left the dialog open
        QString field;        // what the field showed when OK was pressed
    };

    // Opens the command's dialog (on `line`, else on a new line), lets `fill`
    // work in it and clicks OK; a dialog that OK leaves open is cancelled.
    Outcome Edit(int16_t code, ProgramLine *line,
                 const std::function<QString(QDialog &)> &fill)
    {
        Outcome outcome;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            outcome.shown = true;
            outcome.field = fill(*dialog);
            QPushButton *ok = nullptr;
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->property("controlId").toInt() == 1)
                    ok = button;
            if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                ADD_FAILURE() << "no OK button";
            if (dialog->isVisible()) {
                outcome.refused = true;
                dialog->reject();
            }
        });
        poll.start();
        app.EditCommand(code, line);
        poll.stop();
        return outcome;
    }

    // Fills the field of the row the way `enter` does, the other fields it
    // needs with their texts; gives the text the field then shows.
    std::function<QString(QDialog &)> Filling(const Field &f, const QString &text,
                                              void (*enter)(QLineEdit *, const QString &))
    {
        return [&f, text, enter](QDialog &dialog) {
            if (f.other) {
                QLineEdit *other = FieldOf(dialog, f.other);
                EXPECT_NE(other, nullptr) << f.other;
                if (other)
                    Type(other, QString::fromLatin1(f.otherText));
            }
            QLineEdit *field = FieldOf(dialog, f.id);
            EXPECT_NE(field, nullptr) << f.id;
            if (!field)
                return QString();
            enter(field, text);
            return field->text();
        };
    }

    // A text of n capitals that tells where it was cut.
    static QString Long(int n)
    {
        QString text;
        for (int i = 0; text.size() < n; ++i)
            text += QString::number(i % 10) + QChar(u'A' + i % 26);
        return text.left(n);
    }

    static std::string LongerThan(int width)
    {
        return "is longer than " + std::to_string(width) + " characters.";
    }
};

// A text typed past the field's width: the field stops taking letters at
// what its parameter holds, and the line stores what the field shows. The
// fields took every letter and the line kept the first 32 or 127: a label or
// condition other than the one shown.
TEST_F(CommandDialogWidthsTest, ATypedTextIsStoredAsTheFieldShowsIt)
{
    for (const Field &f : kFields) {
        SCOPED_TRACE(f.what);
        Load({});
        boxes.boxes.clear();
        const QString typed = Long(f.width + 9);
        const Outcome outcome = Edit(f.code, nullptr, Filling(f, typed, Type));
        ASSERT_TRUE(outcome.shown);
        EXPECT_FALSE(outcome.refused);
        EXPECT_EQ(outcome.field.toStdString(), typed.left(f.width).toStdString())
            << "the field took more than it stores";
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        ASSERT_EQ(view->Lines().size(), 1u);
        EXPECT_EQ(view->Lines()[0].Parameter(f.parameter), platform::ToCp1252(outcome.field));
    }
}

// A pasted text longer than the parameter holds stays whole in the field,
// and OK refuses it by name: no line is written. Qt's own paste cut it to
// the field's width without a word, or the line stored it cut.
TEST_F(CommandDialogWidthsTest, ALongerPastedTextIsRefusedWithAWord)
{
    for (const Field &f : kFields) {
        SCOPED_TRACE(f.what);
        Load({});
        boxes.boxes.clear();
        const QString pasted = Long(f.width + 9);
        const Outcome outcome = Edit(f.code, nullptr, Filling(f, pasted, Paste));
        ASSERT_TRUE(outcome.shown);
        EXPECT_EQ(outcome.field.toStdString(), pasted.toStdString()) << "the paste was cut";
        EXPECT_TRUE(outcome.refused);
        EXPECT_EQ(boxes.texts().size(), 1u);
        for (const std::string &text : boxes.texts())
            EXPECT_NE(text.find(LongerThan(f.width)), std::string::npos) << text;
        EXPECT_TRUE(view->Lines().empty()) << view->Lines()[0].Parameter(f.parameter);
    }
}

// A line made elsewhere (its file holds 127 characters in every parameter)
// is shown whole when edited, and OK refuses what the field cannot store: the
// line stays as it was. The field cut it on opening and OK stored the cut.
TEST_F(CommandDialogWidthsTest, ALongerStoredTextIsShownWholeAndTheLineKept)
{
    const std::string label = platform::ToCp1252(Long(40));
    const std::string condition = "FEEDER_PARTS_COUNTED_TODAY < 1000000";
    const ProgramLine lines[] = {Line(62, {label}), Line(43, {label}),
                                 Line(50, {condition, "START"})};
    for (const ProgramLine &stored : lines) {
        SCOPED_TRACE(stored.Parameter(0));
        Load({stored});
        boxes.boxes.clear();
        ProgramLine line = stored;
        const Outcome outcome = Edit(line.code, &line, [&](QDialog &dialog) {
            QLineEdit *field = FieldOf(dialog, line.code == 50 ? 1071 : line.code == 43 ? 1072
                                                                                          : 1017);
            return field ? field->text() : QString();
        });
        ASSERT_TRUE(outcome.shown);
        EXPECT_EQ(outcome.field.toStdString(), stored.Parameter(0));
        EXPECT_TRUE(outcome.refused);
        ASSERT_EQ(boxes.texts().size(), 1u);
        EXPECT_NE(boxes.texts()[0].find(LongerThan(32)), std::string::npos) << boxes.texts()[0];
        ASSERT_EQ(view->Lines().size(), 1u);
        EXPECT_EQ(view->Lines()[0].Parameter(0), stored.Parameter(0));
        EXPECT_EQ(view->Lines()[0].Parameter(1), stored.Parameter(1));
    }
}

// Set Variable with an expression the parameter just holds, and one typed
// on past it: the saved program holds the whole expression the field shows.
// The field took 141 characters and the file kept 127 of them: another sum.
TEST_F(CommandDialogWidthsTest, SetVariableSavesTheWholeExpressionShown)
{
    const Field setVariable = kFields[10];
    ASSERT_EQ(setVariable.code, 48);
    QString ones = "1";
    while (ones.size() < 127)
        ones += "+1"; // 64 ones
    for (const QString &typed : {ones, ones + "+1+1+1+1+1+1+1"}) {
        SCOPED_TRACE(typed.size());
        Load({});
        boxes.boxes.clear();
        const Outcome outcome = Edit(48, nullptr, Filling(setVariable, typed, Type));
        ASSERT_TRUE(outcome.shown);
        EXPECT_FALSE(outcome.refused);
        EXPECT_EQ(outcome.field.toStdString(), ones.toStdString());
        ASSERT_EQ(app.SaveProject(), 1) << ::testing::PrintToString(boxes.texts());
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});

        std::ifstream file(std::filesystem::path(home.path()) / "work" / "Sample" / "Sample.KRP",
                           std::ios::binary);
        const std::string saved{std::istreambuf_iterator<char>(file), {}};
        EXPECT_NE(saved.find(std::string("XSUM") + '\0'), std::string::npos);
        EXPECT_NE(saved.find(platform::ToCp1252(ones) + '\0'), std::string::npos)
            << "the saved expression is not the one shown";
    }
}

// A circular move whose via position was left empty: the run stops before
// anything moves and says the via position is missing. It said "Invalid
// position number: 0", a number the user never gave.
TEST_F(CommandDialogWidthsTest, ACircularMoveWithoutViaSaysTheViaIsMissing)
{
    int32_t encoders[8], before[8], after[8], pose[8];
    ASSERT_EQ(::GetCurrentPosition(&encoders, &before, &pose), 1);
    // The sample's circular move, in mm/s, as the dialog writes it with the
    // via left empty.
    Load({Line(103, {"3", "", "23"}), Line(95)});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([this] { return RunEnded(); }, 2000));
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{g_iniService->GetText("ApplicationStrings", "UndefVia")});
    ASSERT_EQ(::GetCurrentPosition(&encoders, &after, &pose), 1);
    EXPECT_TRUE(std::equal(before, before + 8, after)) << "the robot moved";
}

} // namespace
