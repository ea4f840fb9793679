// Names with letters outside ASCII typed into the command dialogs of the
// shipped sample's program, found again with Find and printed by a run: the
// capitals are the program's own (Windows-1252), so ä and Ä are one letter
// and ß and µ, which have no capital there, stay as typed.
#include "../programs/ProgramLineBuilder.h"
#include "tests/common/ShippedProgramTest.h"

#include "cell3d/MessagesWindow.h"
#include "platform/core/Cp1252.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/GridAdapter.h"
#include "programs/DlgEdit1.h"
#include "programs/DlgPrint.h"
#include "programs/DlgSetVar.h"
#include "programs/FindDialog.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/MonitorWindows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace {

using real_driver::PassUntil;
using testing_programs::Line;

constexpr int16_t kSetVariable = 48;
constexpr int16_t kLabel = 62;
constexpr int16_t kPrintToScreenLog = 68;

class ProgramLettersOutsideAsciiTest : public ShippedProgramTest
{
protected:
    ProgramLettersOutsideAsciiTest()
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
        frame->SetLevel(2, 0);
    }

    // A new line of the command, typed into its dialog as the user types
    // and confirmed with OK; false when no such dialog came.
    template <class Dialog>
    bool TypeNewLine(int16_t code, const std::function<void(Dialog &)> &type)
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
                poll.stop();
                seen = true;
                type(*dialog);
                static_cast<QDialog *>(dialog)->accept(); // OK, its checks included
            }
        });
        poll.start();
        app.EditCommand(code, nullptr);
        poll.stop();
        return seen;
    }
    static void Type(QLineEdit *field, const char *utf8)
    {
        field->selectAll();
        // Letter by letter, each key with its text, as a keyboard with them sends it.
        for (QChar c : QString::fromUtf8(utf8)) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &release);
        }
    }

    // The three lines the user types into the sample's program, in front of
    // its End line.
    void TypeTheLines()
    {
        Load({Line(95)});
        ASSERT_TRUE(TypeNewLine<CDlgSetVar>(kSetVariable, [](CDlgSetVar &d) {
            Type(d.Name(), "zähler");
            Type(d.Value(), "7");
        }));
        ASSERT_TRUE(TypeNewLine<CDlgPrint>(kPrintToScreenLog, [](CDlgPrint &d) {
            Type(d.TextField(), "N = 'zähler' µm");
        }));
        ASSERT_TRUE(TypeNewLine<CDlgEdit1>(kLabel, [](CDlgEdit1 &d) {
            Type(d.EditField(), "maß");
        }));
        ASSERT_EQ(view->Lines().size(), 4u);
    }
};

TEST_F(ProgramLettersOutsideAsciiTest, TypedNamesKeepTheirLettersAndARunPrintsTheValue)
{
    ASSERT_NO_FATAL_FAILURE(TypeTheLines());
    const ProgramLineList &lines = view->Lines();
    EXPECT_EQ(int(lines[0].code), kSetVariable);
    EXPECT_EQ(lines[0].Parameter(0), "Z\xC4HLER");
    EXPECT_EQ(int(lines[1].code), kPrintToScreenLog);
    EXPECT_EQ(lines[1].Parameter(0), "N = 'Z\xC4HLER' \xB5m") << "µ stays, not ?";
    EXPECT_EQ(int(lines[2].code), kLabel);
    EXPECT_EQ(lines[2].Parameter(0), "MA\xDF") << "ß stays, not SS";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});

    view->SetCurrentLine(0);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([this] { return RunEnded(); }, 2000));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{}) << "the print found its variable";
    CDlgMessages *messages = TheMessagesWindow();
    ASSERT_NE(messages, nullptr);
    const int last = messages->Grid().rowCount() - 1;
    ASSERT_GE(last, 1);
    EXPECT_EQ(messages->Grid().itemText(last, 2), "N = 7 \xB5m");
}

// Find without Match case: the text typed in small letters finds the line
// that shows it in capitals, letters outside ASCII included.
TEST_F(ProgramLettersOutsideAsciiTest, FindInSmallLettersFindsTheCapitals)
{
    ASSERT_NO_FATAL_FAILURE(TypeTheLines());
    ASSERT_TRUE(frame->Router().execute(cmd::ID_EDIT_FIND));
    CDlgFind *find = view->FindDialog();
    ASSERT_NE(find, nullptr);
    struct Case
    {
        const char *typed; // UTF-8
        int from;
        bool down;
        int found;
    };
    const Case cases[] = {
        {"zähler", 0, true, 1},
        {"zÄhler", 3, false, 1},
        {"maß:", 0, true, 2},
        {"ÄHLER' µ", 0, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.boxes.clear();
        view->SetCurrentLine(c.from);
        find->SetSearch(QString::fromUtf8(c.typed), false, c.down);
        find->OnFindNext();
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        EXPECT_EQ(view->GetCurrentLine(), c.found);
    }
}

// Find of a letter the program file cannot hold (it keeps Windows-1252):
// it was looked for as the '?' that stands in for it, and found a line
// showing a question mark. No line can hold it: "cannot find", naming it.
TEST_F(ProgramLettersOutsideAsciiTest, FindOfALetterTheFileCannotHoldFindsNoLine)
{
    ASSERT_NO_FATAL_FAILURE(TypeTheLines());
    ASSERT_TRUE(TypeNewLine<CDlgPrint>(kPrintToScreenLog,
                                       [](CDlgPrint &d) { Type(d.TextField(), "Ready?"); }));
    ASSERT_TRUE(frame->Router().execute(cmd::ID_EDIT_FIND));
    CDlgFind *find = view->FindDialog();
    ASSERT_NE(find, nullptr);
    for (const char *typed : {"\u03A9", "Ready\u4E2D"}) {
        SCOPED_TRACE(typed);
        boxes.boxes.clear();
        view->SetCurrentLine(0);
        find->SetSearch(QString::fromUtf8(typed), false, true);
        find->OnFindNext();
        EXPECT_EQ(view->GetCurrentLine(), 0);
        ASSERT_EQ(boxes.texts().size(), 1u);
        EXPECT_EQ(boxes.texts()[0].rfind("Cannot find \"", 0), 0u) << boxes.texts()[0];
        EXPECT_NE(boxes.texts()[0].find("U+"), std::string::npos) << boxes.texts()[0];
        EXPECT_EQ(boxes.texts()[0].find('?'), std::string::npos) << boxes.texts()[0];
    }
    // The question mark itself is still found.
    boxes.boxes.clear();
    view->SetCurrentLine(0);
    find->SetSearch(QStringLiteral("?"), false, true);
    find->OnFindNext();
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(view->GetCurrentLine(), 3);
}

} // namespace
