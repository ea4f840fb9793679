// The program editor's keys on the sample program's window in the main frame:
// Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+R and Ctrl+F typed in the program do what
// their menu items do, and the find dialog's label leads to its text field.
#include "FrameTestSupport.h"

#include "platform/ui/CommandRouter.h"
#include "programs/FindDialog.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {

class ProgramEditorKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        Pump(50); // the first mode command's box
        boxes.boxes.clear();
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        program = qobject_cast<CProgramFrame *>(
            app.OpenProgramDocument(app.Folders().project + "Sample/Sample.KRP"));
        ASSERT_NE(program, nullptr);
        frame->SetLevel(2, 0);
        view = program->View();
        ASSERT_NE(view, nullptr);
        original = view->Lines();
        ASSERT_GT(original.size(), 4u);
    }

    // The key as the user types it into the program's grid.
    void Type(int key)
    {
        QTableWidget *grid = view->Grid();
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier,
                        QString(QChar(char16_t((key - Qt::Key_A) + 1))));
        QCoreApplication::sendEvent(grid, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(grid, &release);
        Pump(10);
    }

    struct State
    {
        std::vector<std::string> lines;
        std::vector<int> active;
        size_t clipboard = 0;
        bool findShown = false;
        bool operator==(const State &) const = default;
    };
    State Now() const
    {
        State s;
        for (const ProgramLine &line : view->Lines()) {
            s.lines.push_back(view->Grid() ? std::to_string(line.code) + ":" + line.Parameter(0)
                                           : std::string());
            s.active.push_back(line.active);
        }
        s.clipboard = app.Programs()->Clipboard().size();
        s.findShown = view->FindDialog() && view->FindDialog()->isVisible();
        return s;
    }
    // The program as it was opened, lines 2 and 3 selected, the clipboard
    // holding one line, the find dialog hidden.
    void Reset()
    {
        view->Lines() = original;
        view->OnUpdate();
        app.Programs()->Clipboard().assign(1, original.back());
        if (view->FindDialog())
            view->FindDialog()->hide();
        view->SelectRows(1, 2);
    }

    HermeticHome home;
    BoxRecorder boxes;
    RecordingDriver driver;
    CKestraneApp app{&driver};
    CMainFrame *frame = nullptr;
    CProgramFrame *program = nullptr;
    CProgramView *view = nullptr;
    ProgramLineList original;
};

TEST_F(ProgramEditorKeysTest, EachKeyDoesWhatItsMenuItemDoes)
{
    const std::pair<int, int> keys[] = {{Qt::Key_C, cmd::ID_EDIT_COPY},
                                        {Qt::Key_X, cmd::ID_EDIT_CUT},
                                        {Qt::Key_V, cmd::ID_EDIT_PASTE},
                                        {Qt::Key_R, cmd::ID_EDIT_COMMENT},
                                        {Qt::Key_F, cmd::ID_EDIT_FIND}};
    for (const auto &[key, id] : keys) {
        SCOPED_TRACE("Ctrl+" + std::string(1, char('A' + (key - Qt::Key_A))));
        Reset();
        const State before = Now();
        ASSERT_TRUE(frame->Router().execute(id));
        Pump(10);
        const State byMenu = Now();
        ASSERT_NE(byMenu, before) << "the menu item did nothing";

        Reset();
        Type(key);
        EXPECT_TRUE(Now() == byMenu) << "the key did not do what the menu item does";
    }
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// Alt+N (the "&" of "Fi&nd what:") leads to the text field; the label shows
// no "&".
TEST_F(ProgramEditorKeysTest, TheFindLabelLeadsToItsTextField)
{
    CDlgFind *find = view->FindDialog();
    ASSERT_NE(find, nullptr);
    QLabel *label = nullptr;
    for (QLabel *l : find->findChildren<QLabel *>())
        if (l->property("controlId").toInt() == CDlgFind::IdTextLabel)
            label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), g_iniService->GetText("FindDialog", "FindWhat"));
    auto *text = qobject_cast<QLineEdit *>(label->buddy());
    ASSERT_NE(text, nullptr) << "no buddy: the label shows its \"&\"";
    EXPECT_EQ(text->property("controlId").toInt(), CDlgFind::IdText);
}

} // namespace
