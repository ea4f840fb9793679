/*
 * Runs a program view in an editor frame and compares its line list, grid texts and clipboard with
 * what the test host recorded. Each test opens a program, sets a selection or current line, calls
 * a command handler or sends a Qt event, and then reads the result back. The grid has one row more
 * than the program has lines, so most edge cases turn on that extra row at the end. Beeps,
 * modifications, status text and insert mode go through the shared host, and dialogs are answered
 * by a script, so counters must be reset between steps that check them.
 */
#include "EditorFixture.h"

#include "programs/FindDialog.h"
#include "platform/core/MessageTarget.h"

#include <QAction>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace testing_programs;

namespace {

std::string Cell(CProgramView *view, int row, int column)
{
    QTableWidgetItem *item = view->Grid()->item(row, column);
    return item ? item->text().toStdString() : std::string("<none>");
}

} // namespace

TEST_F(EditorTest, GridShowsOneRowPerLineAndAnExtraRow)
{
    CProgramView *view = Open(kMainProgram)->View();
    ASSERT_EQ(view->Grid()->rowCount(), 1);
    EXPECT_EQ(Cell(view, 0, 0), "1");
    EXPECT_EQ(Cell(view, 0, 1), "");
    EXPECT_FALSE(view->Grid()->isColumnHidden(0));
    // With no lines in the program there is nothing to copy, cut, remark, search or go to, so
    // these commands are disabled.
    for (int id : {CProgramView::IdCopy, CProgramView::IdCut, CProgramView::IdCommandRemark,
                   CProgramView::IdFind, CProgramView::IdGoToLine})
        EXPECT_FALSE(view->IsCommandEnabled(id)) << id;

    // The second line has active 0, which puts "* " before its text. Code 71 has no text of its
    // own here and shows as an illegal command. Three lines give four rows, so the extra row is
    // numbered 4.
    view->Lines() = {Line(50, {"X>3", "L1"}), Line(46, {}, 0), Line(71, {"1"})};
    view->OnUpdate();
    ASSERT_EQ(view->Grid()->rowCount(), 4);
    EXPECT_EQ(Cell(view, 0, 1), "IF  X>3  jump to  L1");
    EXPECT_EQ(Cell(view, 1, 1), "* Ring  Bell");
    EXPECT_EQ(Cell(view, 2, 1), "Illegal command");
    EXPECT_EQ(Cell(view, 3, 0), "4");
    // Line numbers are shown until the user turns them off.
    EXPECT_FALSE(view->Grid()->isColumnHidden(0));
    view->Frame().ToggleLineNumbers();
    EXPECT_TRUE(view->Grid()->isColumnHidden(0));
    // The toggle is also stored in the services, not just applied to this grid.
    EXPECT_EQ(services->LineNumberChoice(), 0);
}

// GetSelectedLines returns the first line and the count whichever way the rows were dragged, and
// counts program lines but not the extra row. With five lines, rows 2 to 5 give first 2 and count
// 3, because row 5 is no line.
TEST_F(EditorTest, SelectionIsClippedToTheProgram)
{
    CProgramView *view = Open(kMainProgram, Waits(5))->View();
    struct Case
    {
        int r1, r2, count, first, beeps;
    };
    // The fields are the two selected rows, then the expected count, first line and beeps. Only
    // the extra row on its own beeps; a selection that merely reaches into it is cut short
    // silently.
    const Case cases[] = {
        {1, 3, 3, 1, 0}, {3, 1, 3, 1, 0}, {2, 2, 1, 2, 0}, {5, 5, 0, 0, 1}, // the extra row alone
        {2, 5, 3, 2, 0},                                                    // through the extra row
        {5, 3, 2, 3, 0},
    };
    for (const Case &c : cases) {
        host.beeps = 0;
        view->SelectRows(c.r1, c.r2);
        // The -1 values show up if the call leaves its outputs unset, since the empty selection
        // must report 0 and 0.
        int count = -1, first = -1;
        view->GetSelectedLines(&count, &first);
        EXPECT_EQ(count, c.count) << c.r1 << "-" << c.r2;
        EXPECT_EQ(first, c.first) << c.r1 << "-" << c.r2;
        EXPECT_EQ(host.beeps, c.beeps) << c.r1 << "-" << c.r2;
    }
}

// Covers the cases in which Delete must leave the program alone: the extra row by itself, a busy
// host and a read-only program.
TEST_F(EditorTest, DeleteRemovesTheSelectedLines)
{
    CProgramView *view = Open(kMainProgram, Waits(5))->View();
    view->SelectRows(5, 5);
    view->OnDelete();
    EXPECT_EQ(view->Lines().size(), 5u);
    EXPECT_EQ(host.beeps, 1);
    EXPECT_EQ(host.modified, 0);

    view->SelectRows(2, 5);
    view->OnDelete();
    EXPECT_EQ(Firsts(view->Lines()), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(host.modified, 1);
    EXPECT_EQ(view->GetCurrentLine(), 2);

    host.busy = true;
    view->SelectRows(0, 0);
    view->OnDelete();
    EXPECT_EQ(view->Lines().size(), 2u);
    // While busy every key is swallowed; otherwise Delete deletes.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(view->Grid(), &del);
    EXPECT_EQ(view->Lines().size(), 2u);
    host.busy = false;
    // Row 0 is still selected from the busy part, so the same key event now removes "1" and leaves
    // "2".
    QApplication::sendEvent(view->Grid(), &del);
    EXPECT_EQ(Firsts(view->Lines()), (std::vector<std::string>{"2"}));

    CProgramView *readOnly = Open(kReadOnlyProgram, Waits(2))->View();
    readOnly->SelectRows(0, 1);
    readOnly->OnDelete();
    EXPECT_EQ(readOnly->Lines().size(), 2u);
}

// Copy and cut fill two stores: the line list in the services, which paste in every program window
// reads, and the system clipboard, which gets the shown texts with CRLF after each line.
TEST_F(EditorTest, CopyCutAndPasteShareOneClipboard)
{
    CProgramFrame *main = Open(kMainProgram, Waits(4));
    CProgramView *view = main->View();
    view->SelectRows(1, 2);
    view->OnCopy();
    EXPECT_EQ(Firsts(services->Clipboard()), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "Wait  2  ( 10 ths of seconds )\r\nWait  3  ( 10 ths of seconds )\r\n");
    EXPECT_EQ(view->Lines().size(), 4u);

    // Paste before the RowSel row, the same lines again on each use.
    view->SelectRows(0, 0);
    view->OnPaste();
    // Row 0 is selected again, so the second copy lands in front of the first and the program
    // starts 2, 3, 2, 3. Pasting doesn't use up the clipboard.
    view->SelectRows(0, 0);
    view->OnPaste();
    EXPECT_EQ(Firsts(view->Lines()),
              (std::vector<std::string>{"2", "3", "2", "3", "1", "2", "3", "4"}));

    // Into another program window, after its end from the extra row.
    CProgramView *other = Open(kTaskWindow, Waits(1))->View();
    // This program has one line, so row 1 is its extra row, and pasting before it appends.
    other->SelectRows(1, 1);
    other->OnPaste();
    EXPECT_EQ(Firsts(other->Lines()), (std::vector<std::string>{"1", "2", "3"}));

    // The two pastes made eight lines, so rows 6 and 7 are the original "3" and "4". After the
    // cut, six lines are left and row 6 becomes the extra row used below.
    view->SelectRows(6, 7);
    view->OnCut();
    EXPECT_EQ(Firsts(services->Clipboard()), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(view->Lines().size(), 6u);

    // Copy of the extra row alone: beep, empty clipboard list and text.
    view->SelectRows(6, 6);
    view->OnCopy();
    EXPECT_TRUE(services->Clipboard().empty());
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "");
    EXPECT_FALSE(view->IsCommandEnabled(CProgramView::IdPaste));
    // Copying the extra row has already beeped, so the counter is cleared to isolate the beep of a
    // paste with nothing to insert.
    host.beeps = 0;
    view->OnPaste();
    EXPECT_EQ(host.beeps, 1);
    EXPECT_EQ(view->Lines().size(), 6u);
}

// Each line is flipped by its own state, not set to a common one: active values 1, 0, 1 become 0,
// 1, 0. The three changes count as one modification.
TEST_F(EditorTest, RemarkInvertsEachLine)
{
    ProgramLineList lines = Waits(3);
    lines[1].active = 0;
    CProgramView *view = Open(kMainProgram, lines)->View();
    view->SelectRows(0, 2);
    view->OnCommandRemark();
    EXPECT_EQ(int(view->Lines()[0].active), 0);
    EXPECT_EQ(int(view->Lines()[1].active), 1);
    EXPECT_EQ(int(view->Lines()[2].active), 0);
    // A result of 0 from rfind with start position 0 means that the text begins with "* ".
    EXPECT_EQ(Cell(view, 0, 1).rfind("* ", 0), 0u);
    EXPECT_EQ(host.modified, 1);
}

// An edited line goes in before the current one in insert mode and otherwise replaces it. After an
// insert, the current line moves on by one and so stays on the line it was on before.
TEST_F(EditorTest, EditedLineIsInsertedOrReplacesTheCurrentOne)
{
    CProgramView *view = Open(kMainProgram, Waits(3))->View();
    struct Case
    {
        bool insert;
        int current;
        std::vector<std::string> firsts;
        int after;
    };
    const Case cases[] = {
        {false, 1, {"1", "X", "3"}, 1},
        {true, 1, {"1", "X", "2", "3"}, 2},
        {false, 3, {"1", "2", "3", "X"}, 4},
    };
    for (const Case &c : cases) {
        view->Lines() = Waits(3);
        view->OnUpdate();
        view->SetCurrentLine(c.current);
        host.insert = c.insert;
        services->InsertEditedLine(Line(42, {"X"}));
        EXPECT_EQ(Firsts(view->Lines()), c.firsts) << c.insert << c.current;
        EXPECT_EQ(view->GetCurrentLine(), c.after) << c.insert << c.current;
    }
    // One modification per case: assigning the list and calling OnUpdate don't count as changes.
    EXPECT_EQ(host.modified, 3);
}

// Enter opens the dialog with the current line's parameters and writes the answer back over the
// same line, even when the host is in insert mode.
TEST_F(EditorTest, EnterEditsTheCurrentLineInPlace)
{
    CProgramView *view = Open(kMainProgram, {Line(44, {"old"}), Line(42, {"1"})})->View();
    view->SetCurrentLine(0);
    host.insert = true;
    // The script supplies the parameters the dialog returns, while "seen" keeps the line each
    // dialog was opened with.
    ScriptedDialog::next.params = {"new text"};
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view->Grid(), &enter);
    ASSERT_EQ(ScriptedDialog::seen.size(), 1u);
    EXPECT_EQ(ScriptedDialog::seen[0].Parameter(0), "old");
    EXPECT_EQ(Firsts(view->Lines()), (std::vector<std::string>{"new text", "1"}));
    // Insert mode is switched off for the edit and then put back. If it stayed on, "new text"
    // would be added in front of "old" instead of replacing it.
    EXPECT_EQ(host.insertModes, (std::vector<bool>{false, true}));
    EXPECT_TRUE(host.insert);

    // A command the level does not offer.
    view->Lines() = {Line(71, {"1"})};
    view->OnUpdate();
    view->SetCurrentLine(0);
    view->OnEditLine();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "This Command is not Available in this Level!\n Select advanced Level "
                        "for this.");
    // Sub-program windows and the extra row edit nothing.
    CProgramView *sub = Open(kSubProgram, Waits(1))->View();
    sub->SetCurrentLine(0);
    sub->OnEditLine();
    view->SetCurrentLine(1);
    view->OnEditLine();
    EXPECT_EQ(ScriptedDialog::seen.size(), 1u);
}

// The last two letters form a sliding pair. Typing p, g, p goes through " P" and "PG" to "GP",
// which opens command 5. Opening a command resets the previous letter to a blank, so its second
// letter can't start another pair.
TEST_F(EditorTest, TwoTypedLettersOpenACommand)
{
    CProgramView *view = Open(kMainProgram)->View();
    view->OnMnemonicChar('p', false);
    EXPECT_EQ(host.status, " P");
    EXPECT_TRUE(ScriptedDialog::seen.empty());
    view->OnMnemonicChar('g', false);
    view->OnMnemonicChar('p', false);
    EXPECT_EQ(host.status, "GP");
    ASSERT_EQ(ScriptedDialog::seen.size(), 1u);
    EXPECT_EQ(int(ScriptedDialog::seen[0].code), 5);
    EXPECT_EQ(services->PreviousLetter(), ' ');
    // Ctrl and non-letters count as blanks.
    view->OnMnemonicChar('g', true);
    view->OnMnemonicChar('p', false);
    EXPECT_EQ(host.status, " P");
    // Outside the stopped mode, letters are ignored and the status text stays as it was.
    view->SetRunMode(3);
    view->OnMnemonicChar('x', false);
    EXPECT_EQ(host.status, " P");
    view->SetRunMode(CProgramView::kStopped);

    // Typed keys reach the view as posted messages.
    ScriptedDialog::seen.clear();
    // "P" is still the previous letter, so O makes "PO", which opens nothing, and N then makes
    // "ON", which opens command 40.
    for (Qt::Key key : {Qt::Key_O, Qt::Key_N}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key)).toLower());
        QApplication::sendEvent(view->Grid(), &press);
    }
    // Sending the key event only queues the message; the dialog opens once the event loop delivers
    // it.
    EXPECT_TRUE(ScriptedDialog::seen.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(ScriptedDialog::seen.size(), 1u);
    EXPECT_EQ(int(ScriptedDialog::seen[0].code), 40);

    // The edit message carries a copy of the line.
    const ProgramLine wait = Line(42, {"9"});
    // The message holds the raw bytes of the line, so this works only while ProgramLine can be
    // copied byte by byte. QByteArray makes its own copy of them.
    view->Target().send(CProgramView::kMsgEditCommand, 42, 0,
                        QByteArray(reinterpret_cast<const char *>(&wait), sizeof wait));
    ASSERT_EQ(ScriptedDialog::seen.size(), 2u);
    EXPECT_EQ(ScriptedDialog::seen[1].Parameter(0), "9");
}

// RemoveMarkedBlock removes the lines from an active begin marker through the next end marker,
// both markers included, and returns 1, or 0 if it finds no such block.
TEST_F(EditorTest, MarkedBlockEndsAtTheFirstEndMarker)
{
    const std::string begin = service->GetRemarkBeginAutoCode();
    const std::string end = service->GetRemarkEndAutoCode();
    ASSERT_FALSE(begin.empty());
    // Generated blocks still read as '$' remarks to anyone who looks for those.
    EXPECT_EQ(begin[0], '$');
    EXPECT_EQ(end[0], '$');
    CProgramView *view = Open(kMainProgram)->View();
    ProgramLineList lines = {Line(42, {"1"}), Line(44, {begin}), Line(40, {"2"}),
                             Line(44, {end}), Line(42, {"5"}),   Line(44, {"$ user remark"}),
                             Line(44, {end}), Line(42, {"8"})};
    ProgramLineList copy = lines;
    EXPECT_EQ(view->RemoveMarkedBlock(&copy), 1);
    EXPECT_EQ(Firsts(copy), (std::vector<std::string>{"1", "5", "$ user remark", end, "8"}));

    // An inactive begin marker, or no end marker: nothing is removed.
    copy = lines;
    copy[1].active = 0;
    EXPECT_EQ(view->RemoveMarkedBlock(&copy), 0);
    copy = {Line(44, {begin}), Line(42, {"1"})};
    EXPECT_EQ(view->RemoveMarkedBlock(&copy), 0);
    EXPECT_EQ(copy.size(), 2u);

    // Without an argument, the call works on the view's own lines and refreshes the grid itself:
    // five lines are left, so there are six rows.
    view->Lines() = lines;
    EXPECT_EQ(view->RemoveMarkedBlock(), 1);
    EXPECT_EQ(view->Grid()->rowCount(), 6);
}

TEST_F(EditorTest, ContextMenuOffersEditOnlyForEditableLines)
{
    CProgramView *view = Open(kMainProgram, {Line(46), Line(42, {"1"})})->View();
    // Lists a menu's command ids for a given current line, with 0 for a separator. The caller owns
    // the menu, hence the unique_ptr.
    const auto ids = [&](int line) {
        view->SetCurrentLine(line);
        std::unique_ptr<QMenu> menu(view->CreateContextMenu());
        std::vector<int> result;
        for (QAction *action : menu->actions())
            result.push_back(action->isSeparator() ? 0 : action->data().toInt());
        return result;
    };
    using V = CProgramView;
    EXPECT_EQ(ids(0), (std::vector<int>{V::IdCut, V::IdCopy, V::IdPaste, V::IdCommandRemark, 0,
                                        V::IdFind, V::IdFindNext, 0, V::IdGoToLine}));
    EXPECT_EQ(ids(1),
              (std::vector<int>{V::IdCut, V::IdCopy, V::IdPaste, V::IdCommandRemark, V::IdEditLine,
                                0, V::IdFind, V::IdFindNext, 0, V::IdGoToLine}));
    struct Code
    {
        int code;
        int editable;
    };
    for (const Code c : {Code{0, 0}, Code{3, 0}, Code{52, 0}, Code{95, 0}, Code{92, 0}, Code{4, 1},
                         Code{44, 1}, Code{300, 1}})
        EXPECT_EQ(CProgramView::IsLineEditable(c.code), c.editable) << c.code;
}

// The search runs over the texts as the grid shows them, not over the parameters, and starts next
// to the current line in the chosen direction.
TEST_F(EditorTest, FindSearchesTheShownTexts)
{
    ProgramLineList lines = {Line(42, {"1"}), Line(44, {"Look here"}), Line(43, {"LOOP"}),
                             Line(44, {"look again"}, 0)};
    CProgramView *view = Open(kMainProgram, lines)->View();
    struct Case
    {
        int from;
        const char *text;
        bool matchCase;
        bool down;
        int found;
    };
    const Case cases[] = {
        {0, "LOOK", false, true, 1},  {1, "LOOK", false, true, 3},    {0, "LOOK", true, true, -1},
        {3, "jump", false, false, 2}, {0, "* Remark", true, true, 3}, {0, "Wait", false, false, -1},
    };
    for (const Case &c : cases) {
        // A failed search adds a message box, so the list is emptied to keep the count at one per
        // case.
        boxes.clear();
        view->SetCurrentLine(c.from);
        view->SelectRows(c.from, c.from);
        const bool found = view->Search(c.text, c.matchCase, c.down);
        EXPECT_EQ(found, c.found >= 0) << c.text;
        if (c.found >= 0) {
            EXPECT_EQ(view->GetCurrentLine(), c.found) << c.text;
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], "Cannot find \"" + std::string(c.text) + "\"");
        }
    }
    host.beeps = 0;
    EXPECT_FALSE(view->Search("", false, true));
    EXPECT_EQ(host.beeps, 1);

    // Find Next repeats the dialog's search, also while it is hidden.
    view->SelectRows(0, 0);
    view->FindDialog()->SetSearch("loop", false, true);
    view->OnFindNext();
    EXPECT_EQ(view->GetCurrentLine(), 2);
    view->OnFind();
    EXPECT_EQ(view->FindDialog()->windowTitle().toStdString(), "Find in MAIN.KRP");

    EXPECT_TRUE(view->GoToLine(4));
    EXPECT_EQ(view->GetCurrentLine(), 3);
    EXPECT_FALSE(view->GoToLine(5));
    EXPECT_FALSE(view->GoToLine(0));
}

TEST_F(EditorTest, WheelScrollsOneLinePerNotch)
{
    // The small frame and 200 lines give the scroll bar enough range; QScrollBar would otherwise
    // clamp the start value of 10.
    CProgramFrame *frame = Open(kMainProgram, Waits(200));
    frame->resize(300, 200);
    QScrollBar *bar = frame->View()->Grid()->verticalScrollBar();
    bar->setValue(10);
    QWidget *viewport = frame->View()->Grid()->viewport();
    // Qt reports 120 units for one notch of a usual wheel, and negative values scroll down. So
    // -120 moves from 10 to 11, and 240 is two notches back, to 9.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    wheel(-120);
    EXPECT_EQ(bar->value(), 11);
    wheel(240);
    EXPECT_EQ(bar->value(), 9);
}
