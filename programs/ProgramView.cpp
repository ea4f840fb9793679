/*
 * Shows a program's lines in a two-column grid, number and text, with one empty row after the last
 * line, and carries out the editing commands on them. Keys, wheel and mouse events arrive in
 * eventFilter; accelerators and the context menu go through Execute, which asks IsCommandEnabled
 * first, while typed characters are posted to ProgramViewTarget and come back as messages. m_lines
 * holds the program and the grid is only its picture: an edit changes m_lines, shifts saved run
 * positions with KeepSavedLines when lines were added or removed, then calls OnUpdate to write
 * every cell again. m_currentLine serves both the editing and a run.
 */
#include "programs/ProgramView.h"

#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "platform/core/MessageTarget.h"
#include "platform/ui/GridAdapter.h"
#include "platform/ui/PaintPacer.h"
#include "programs/DlgEdit1.h"
#include "programs/ProgramDoc.h"
#include "programs/FindDialog.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramHost.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramWaits.h"
#include "programs/TaskManager.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The program's grid. Its text column can be wider than the window: moving
// to a line scrolls up or down only, so the line numbers stay in sight and a
// line the user scrolled across stays where it is.
class ProgramGrid final : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;
    void scrollTo(const QModelIndex &index, ScrollHint hint) override
    {
        // The base class also scrolls sideways to bring the cell into view, so the horizontal
        // position is read before the call and put back after it.
        const int across = horizontalScrollBar()->value();
        QTableWidget::scrollTo(index, hint);
        horizontalScrollBar()->setValue(across);
    }
};

// Works byte by byte on Windows-1252 text, so the length stays the same. The cast to unsigned char
// matters where char is signed: the byte 0xE4 would otherwise arrive as -28 instead of 228.
std::string UpperCase(std::string text)
{
    for (char &c : text)
        c = char(platform::UpperCase1252(static_cast<unsigned char>(c)));
    return text;
}

// An empty prefix matches nothing. RemoveMarkedBlock relies on this: with a marker text missing
// from the settings, each line it compares would otherwise count as a marker.
bool StartsWith(const std::string &text, const std::string &prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// The one-line prompt of Go to Line, with the program's line count.
int AskLineNumber(QWidget *parent, int lineCount)
{
    CDlgEdit1 prompt(parent);
    prompt.SetSection("GoToLine");
    prompt.SetNumber(lineCount);
    if (prompt.exec() != QDialog::Accepted)
        return -1;
    // Read as the field shows it: digits of other scripts are digits too.
    const platform::typed::Integer line =
        platform::typed::ReadInteger(prompt.EditField()->text(), 0, 999999999);
    // Text that is no number gives 0 and a cancelled prompt gives -1; OnGoToLine ignores both,
    // since it moves only for a value above 0.
    return line.ok() ? int(line.value) : 0;
}

// Turns the view's numbered messages and its timer ticks into calls on the view or the services,
// so that work can be queued instead of done inside an event handler. An id it does not know
// returns 0.
class ProgramViewTarget : public platform::MessageTarget
{
public:
    ProgramViewTarget(CProgramView &view, ProgramServices &services)
        : platform::MessageTarget(&view)
        , m_view(view)
        , m_services(services)
    {}

protected:
    intptr_t onMessage(const platform::Message &message) override
    {
        switch (message.id) {
        case CProgramView::kMsgTypedChar:
            // lparam 1: typed with Ctrl or Alt held.
            m_view.OnMnemonicChar(char(message.wparam), message.lparam != 0);
            return 1;
        case CProgramView::kMsgContinue:
            m_view.OnContinue(int(message.wparam), uint32_t(message.lparam));
            return 0;
        case CProgramView::kMsgStop:
            m_view.Stop(0);
            return 1;
        case CProgramView::kMsgEditCommand: {
            // The line travels as a copy of the record; none for a new line.
            ProgramLine line;
            // The payload size alone tells whether a line came along: only exactly one record's
            // size counts, and anything else is passed on as a null pointer. The bytes are copied
            // into a real ProgramLine because a payload buffer promises no alignment for that
            // type.
            const bool hasLine = message.payload.size() == qsizetype(sizeof line);
            if (hasLine)
                std::memcpy(&line, message.payload.constData(), sizeof line);
            m_services.EditCommand(int16_t(message.wparam), hasLine ? &line : nullptr);
            return 1;
        }
        default:
            return 0;
        }
    }

    void onTimer(uint32_t timerId) override
    {
        if (timerId == CProgramView::kWaitTimer)
            m_view.OnWaitTimer();
    }

private:
    CProgramView &m_view;
    ProgramServices &m_services;
};

// Evaluation errors go to the main frame's status line and message boxes.
class ViewReporter : public EvaluationReporter
{
public:
    explicit ViewReporter(ProgramServices &services)
        : m_services(services)
    {}
    void Beep() override { m_services.Host().beep(); }
    void ShowStatusMessage(const std::string &text) override
    {
        m_services.Host().setStatusText(0, text);
    }
    void BringMainWindowForward() override
    {
        if (QWidget *window = m_services.Host().mainWindow()) {
            window->raise();
            window->activateWindow();
        }
    }
    void ShowErrorBox(const std::string &text) override
    {
        AppMessageBox(text, m_services.Settings().GetApplicationName(), BoxIcon::Stop);
    }

private:
    ProgramServices &m_services;
};

} // namespace

CProgramView::CProgramView(ProgramServices &services, CProgramFrame &frame, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_frame(frame)
{
    switch (frame.Kind()) {
    // The main program has fixed vector names, sub-programs and task windows draw theirs from the
    // services, and other kinds keep both names empty.
    case kMainProgram:
        m_vectors[0] = "LDRXA";
        m_vectors[1] = "LDRXB";
        break;
    case kSubProgram:
    case kTaskWindow:
        m_vectors[0] = services.NextVectorName(0);
        m_vectors[1] = services.NextVectorName(1);
        break;
    default:
        break;
    }

    m_table = new ProgramGrid(this);
    m_grid = new platform::ui::GridAdapter(m_table, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    m_grid->setColumnCount(2);
    m_grid->setRowCount(1);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    // With per-item scrolling the vertical scroll bar counts rows, which the wheel handling in
    // eventFilter depends on.
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // A long line keeps one row; the text column is as wide as its longest
    // line (and at least the view), so the rest of it is scrolled to.
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideNone);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QColor background(255, 255, 255);
    if (frame.Kind() == kSubProgram || frame.Kind() == kTaskWindow)
        background = QColor(220, 240, 255);
    else if (frame.Kind() == kReadOnlyProgram)
        background = QColor(230, 230, 230);
    QPalette palette = m_table->palette();
    palette.setColor(QPalette::Base, background);
    m_table->setPalette(palette);
    // Key presses reach the table, which has the focus, while wheel and mouse events reach its
    // viewport, so the filter has to sit on both.
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    // Qt reports row -1 when the grid has no current cell, and m_currentLine must not take that
    // value. The flag shuts out cursor moves that only display an older line of a run; without it
    // they would throw the run back to that line.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row >= 0 && !m_showingPacedLine)
            m_currentLine = row;
    });
    // The run has moved on since the line was recorded: the cursor catches
    // up with it, the run's own line stays.
    m_gridCursor = new platform::ui::PacedUpdate(m_table, [this] {
        m_showingPacedLine = true;
        ShowLineInGrid(m_shownLine, true);
        m_showingPacedLine = false;
    });
    connect(m_grid, &platform::ui::GridAdapter::cellDoubleClicked, this,
            [this](int, int) { OnEditLine(); });

    m_target = new ProgramViewTarget(*this, services);
    m_target->setTimer(kWaitTimer, kWaitTimerPeriodMs);
    m_waits = std::make_unique<ProgramWaits>();
    // The evaluator is given a reference to the reporter, so the reporter is made first. Their
    // declaration order in the class also destroys the evaluator before it.
    m_reporter = std::make_unique<ViewReporter>(services);
    INIFileService &settings = services.Settings();
    m_evaluator = std::make_unique<ParameterEvaluator>(
        // "SCRIPT." parameters are expressions of the shared control's language.
        services.Variables(), &services.Computations(), *m_reporter,
        [&settings](const char *section, const char *key) {
            return settings.GetText(section, key);
        });
    // The texts the interpreter compares program words against.
    m_interpreterTexts.emplace_back(
        "Current", settings.GetText("ApplicationStrings", "Current").substr(0, 80));
    // These texts are filed under their bare key, while the script texts in the next loop get
    // "Script." in front, for example "Script.Error1". The prefix keeps the two groups apart in
    // the one list.
    for (const char *key :
         {"CIMManager", "DeviceDriver", "RobotDeviceDriver", "CNCDeviceDriver", "StartMessage",
          "FinishMessage", "EndMessage", "SetErrorMessage", "QCResult"})
        m_interpreterTexts.emplace_back(key, settings.GetText("Plexorn", key));
    for (const char *key : {"Error1", "Error2", "UnknownError", "ScriptErrorTitle"})
        m_interpreterTexts.emplace_back(std::string("Script.") + key,
                                        settings.GetText("Script", key));
    m_find = new CDlgFind(this, this);
    m_find->hide();
    // OnUpdate flushes m_gridCursor and writes through m_grid, so both must exist by now.
    OnUpdate();
    m_table->setCurrentCell(0, 1);
    ResetRunState();
}

// Defined here and not in the header because the unique_ptr members point to types the header only
// forward-declares, and deleting them needs the full types. m_services is a plain reference, so it
// is used only while the global pointer still names that same object.
CProgramView::~CProgramView()
{
    // No wait entry or task slot may keep pointing at a view that is gone.
    if (g_programServices == &m_services)
        m_services.TaskManager().ForgetView(this);
}

bool CProgramView::IsReadOnly() const { return m_frame.Kind() == kReadOnlyProgram; }

// This is the host's state, not this view's: it can be true while this view's own IsRunning is
// false.
bool CProgramView::Busy() const { return m_services.Host().isBusy(); }

void CProgramView::Beep() const { m_services.Host().beep(); }

// OnUpdate calls this before FitTextColumn, which counts a hidden number column as width 0 and
// gives its room to the text.
void CProgramView::ShowLineNumbers(bool show) { m_table->setColumnHidden(0, !show); }

int CProgramView::ContentWidth(int column) const
{
    // Qt sizes a column from the rows near the view only (its resize
    // precision): past line 1000 the longest line and the widest number
    // would be cut. The widest text of every row is found here, and Qt
    // measures that row as it measures any.
    const QFontMetrics metrics(m_table->font());
    // Starting at -1 lets a row with empty text (advance 0) still be chosen, while a row without
    // an item never is. If no row has an item, widest stays -1 and the width is 0.
    int widest = -1;
    int widestAdvance = -1;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *item = m_table->item(row, column);
        const int advance = item ? metrics.horizontalAdvance(item->text()) : -1;
        if (advance > widestAdvance) {
            widestAdvance = advance;
            widest = row;
        }
    }
    if (widest < 0)
        return 0;
    // The loop only compares plain text advances, which is cheap; the one size hint for the
    // winning row then adds the cell's margins.
    return m_table->sizeHintForIndex(m_table->model()->index(widest, column)).width();
}

// The text column takes the larger of its longest line and the room left beside the numbers. With
// a viewport of 800 and numbers of 40, a text width of 300 gives 760, and one of 1200 gives 1200
// and a horizontal scroll bar.
void CProgramView::FitTextColumn()
{
    const int numbers = m_table->isColumnHidden(0) ? 0 : m_table->columnWidth(0);
    const int view = m_table->viewport()->width() - numbers;
    m_table->setColumnWidth(1, std::max(m_textWidth, view));
}

void CProgramView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FitTextColumn();
}

void CProgramView::OnUpdate()
{
    // A cursor move still held back for the display's pace is settled first, because the row to
    // keep is read from the grid just below.
    m_gridCursor->flush();
    const int count = int(m_lines.size());
    // Read before the row count changes: shrinking the grid can move its cursor, and the
    // currentCellChanged handler would then overwrite m_currentLine.
    const int keep = m_table->currentRow() >= 0 ? m_table->currentRow() : m_currentLine;
    // Every cell is written again, so the cursor row stays where it was.
    m_grid->setRowCount(count + 1);
    ShowLineNumbers(m_frame.LineNumberFlag() == 1);
    for (int i = 0; i < count; ++i) {
        m_grid->setItemText(i, 0, std::to_string(i + 1));
        m_grid->setItemText(i, 1, m_services.LineText(m_lines[size_t(i)]));
    }
    m_grid->setItemText(count, 0, std::to_string(count + 1));
    m_grid->setItemText(count, 1, "");
    m_table->setColumnWidth(0, ContentWidth(0));
    // Only this writes the lines: measured once here, not on every resize.
    m_textWidth = ContentWidth(1);
    FitTextColumn();
    // After a removal the kept row may lie past the end; count itself is allowed, since it is the
    // empty row.
    m_currentLine = std::clamp(keep, 0, count);
    // Setting the current cell also replaces the selection, so it is skipped when the cursor
    // already stands on the right row.
    if (m_table->currentRow() != m_currentLine)
        m_table->setCurrentCell(m_currentLine, 1);
}

void CProgramView::SelectRows(int r1, int r2)
{
    const int last = m_table->rowCount() - 1;
    r1 = std::clamp(r1, 0, last);
    r2 = std::clamp(r2, 0, last);
    // A paced cursor move still pending would otherwise run later and replace this selection.
    m_gridCursor->cancel();
    // NoUpdate moves the cursor without touching the selection. m_currentLine is then set by hand,
    // because no change signal comes when the cursor was already on that cell.
    m_table->setCurrentCell(r1, 1, QItemSelectionModel::NoUpdate);
    m_currentLine = r1;
    m_table->clearSelection();
    // The range needs its top row first, but r1 may be the lower one. With r1 = 7 and r2 = 3, rows
    // 3 to 7 are selected and the cursor stays on 7.
    m_table->setRangeSelected(QTableWidgetSelectionRange(std::min(r1, r2), 0, std::max(r1, r2), 1),
                              true);
}

// Returns the cursor row first and the opposite end of the selected range holding it second. With
// rows 3 to 7 selected, a cursor on 7 gives {7, 3} and one on 3 gives {3, 7}. A cursor outside the
// selection gives its own row twice.
std::pair<int, int> CProgramView::SelectionEnds() const
{
    const int r1 = GridLine() < 0 ? m_currentLine : GridLine();
    int r2 = r1;
    const auto ranges = m_table->selectedRanges();
    for (const QTableWidgetSelectionRange &range : ranges) {
        if (r1 < range.topRow() || r1 > range.bottomRow())
            continue;
        r2 = r1 == range.topRow() ? range.bottomRow() : range.topRow();
    }
    return {r1, r2};
}

// Converts the selection into a first line and a count that lie inside m_lines. The caller must
// check for a count of 0, which comes with a beep and means there is nothing to act on.
void CProgramView::GetSelectedLines(int *count, int *first) const
{
    const int n = int(m_lines.size());
    *count = 0;
    *first = 0;
    if (n == 0) {
        Beep();
        return;
    }
    auto [r1, r2] = SelectionEnds();
    // Row n is the empty one. Alone it selects no line, but as the end of a larger selection it is
    // trimmed: with 5 lines and rows 3 to 5 selected, 5 becomes 4, giving count 2 and first 3.
    if (r1 >= n || r2 >= n) {
        if (r1 == r2) {
            Beep();
            return;
        }
        if (r1 >= n)
            r1 = n - 1;
        else
            r2 = n - 1;
    }
    *count = std::abs(r2 - r1) + 1;
    *first = std::min(r1, r2);
}

// Called once lines have been inserted or removed: the project counts as modified and the frame
// fills its subroutine list anew.
void CProgramView::AfterListChange()
{
    m_services.Host().setProjectModified();
    m_frame.FillSubroutineList();
}

void CProgramView::OnDelete()
{
    if (IsReadOnly())
        return;
    if (Busy()) {
        Beep();
        return;
    }
    int count = 0, first = 0;
    GetSelectedLines(&count, &first);
    if (count == 0)
        return;
    m_lines.erase(m_lines.begin() + first, m_lines.begin() + first + count);
    KeepSavedLines(first, -count);
    m_table->clearSelection();
    // The grid still has its old rows here, so row first exists. OnUpdate keeps the cursor there,
    // on the line that followed the deleted ones or on the empty row.
    m_table->setCurrentCell(first, 0);
    OnUpdate();
    AfterListChange();
}

// Puts the display texts on the system clipboard, each line ended by CR LF; a count of 0 leaves an
// empty text there. The texts come from the grid, so the rows must still match the lines when this
// is called. OnPaste does not read them: it takes the records from the services' clipboard.
void CProgramView::PutOnClipboard(int first, int count)
{
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += m_grid->itemText(i, 1) + "\r\n";
    if (QClipboard *clipboard = QApplication::clipboard())
        clipboard->setText(platform::FromCp1252(text));
}

void CProgramView::KeepSavedLines(int at, int change)
{
    // A paused run comes back to saved lines: the returns of its calls and
    // interrupts, the line a paused Write resumes its caller after. An edit
    // above them keeps each on the line it meant; one that removes such a
    // line leaves it on the line before, so the run goes on after the gap.
    const auto moved = [at, change](int line) {
        // Inserting 2 lines at 5 moves a saved 5 to 7 and leaves 4 alone.
        if (change >= 0)
            return line >= at ? line + change : line;
        const int removed = -change;
        if (line >= at + removed)
            return line - removed;
        return line >= at ? at - 1 : line;
    };
    for (int &line : m_returnStack)
        line = moved(line);
    m_closedWrite.line = moved(m_closedWrite.line);
    for (InterruptLoss &loss : m_interruptLosses)
        loss.line = moved(loss.line);
    // Other views can hold line numbers of this program as well: a task that stands in for one of
    // its lines keeps that line in its own caller records. They are found through the task table,
    // and entries without a program view are skipped.
    for (const CTaskManager::Task &task : m_services.TaskManager().Tasks()) {
        auto *view = dynamic_cast<CProgramView *>(task.view);
        if (!view)
            continue;
        for (Caller *caller : {&view->m_caller, &view->m_pausedCaller})
            if (caller->view == this)
                caller->line = moved(caller->line);
    }
}

// With nothing to copy, the count is 0 and both clipboards end up empty rather than keeping their
// earlier contents.
void CProgramView::OnCopy()
{
    int count = 0, first = 0;
    GetSelectedLines(&count, &first);
    ProgramLineList &clipboard = m_services.Clipboard();
    clipboard.clear();
    clipboard.insert(clipboard.end(), m_lines.begin() + first, m_lines.begin() + first + count);
    PutOnClipboard(first, count);
}

void CProgramView::OnCut()
{
    if (IsReadOnly())
        return;
    int count = 0, first = 0;
    GetSelectedLines(&count, &first);
    ProgramLineList &clipboard = m_services.Clipboard();
    clipboard.clear();
    if (count == 0) {
        PutOnClipboard(first, 0);
        return;
    }
    m_table->clearSelection();
    m_table->setCurrentCell(first, 1);
    // The records must be copied before the erase, and the display texts taken before OnUpdate,
    // while the grid rows still show the cut lines.
    clipboard.insert(clipboard.end(), m_lines.begin() + first, m_lines.begin() + first + count);
    PutOnClipboard(first, count);
    m_lines.erase(m_lines.begin() + first, m_lines.begin() + first + count);
    KeepSavedLines(first, -count);
    OnUpdate();
    AfterListChange();
}

void CProgramView::OnPaste()
{
    if (IsReadOnly())
        return;
    const ProgramLineList &clipboard = m_services.Clipboard();
    if (clipboard.empty()) {
        Beep();
        return;
    }
    if (!ProgramHasRoomFor(m_lines, clipboard.size()))
        return;
    // Copies first: the clipboard may hold this very program's lines.
    const ProgramLineList pasted = clipboard;
    // Pasted lines go in before the end of the selection opposite the cursor, or before the cursor
    // row when only that is selected. From the empty last row this appends.
    const int at = std::min(SelectionEnds().second, int(m_lines.size()));
    m_lines.insert(m_lines.begin() + at, pasted.begin(), pasted.end());
    KeepSavedLines(at, int(pasted.size()));
    OnUpdate();
    // The cursor row does not follow the paste, so the last new line is scrolled into view. Three
    // lines pasted at 4 take rows 4 to 6.
    const int last = at + int(pasted.size()) - 1;
    m_table->scrollTo(m_table->model()->index(last, 1));
    AfterListChange();
}

// Each selected line is switched on its own, so a mixed selection of active 1, 0, 1 becomes 0, 1,
// 0. The number of lines stays the same, so no saved positions need to move.
void CProgramView::OnCommandRemark()
{
    if (IsReadOnly())
        return;
    int count = 0, first = 0;
    GetSelectedLines(&count, &first);
    if (count == 0)
        return;
    m_table->clearSelection();
    m_table->setCurrentCell(first, 1);
    for (int i = first; i < first + count; ++i)
        m_lines[size_t(i)].active = m_lines[size_t(i)].active ? 0 : 1;
    OnUpdate();
    m_services.Host().setProjectModified();
}

void CProgramView::OnEditLine()
{
    const int16_t kind = m_frame.Kind();
    if (Busy() || kind == kReadOnlyProgram || kind == kSubProgram)
        return;
    // The grid's empty last row passes as a current line but has no record to edit.
    if (m_currentLine < 0 || m_currentLine >= int(m_lines.size()))
        return;
    // A copy and not a reference: the edit works on m_lines, and a change of the list could move
    // or free its elements while the pointer is in use.
    const ProgramLine line = m_lines[size_t(m_currentLine)];
    if (!m_services.IsCommandRegistered(line.code)) {
        AppMessageBox("This Command is not Available in this Level!\n Select advanced Level "
                      "for this.",
                      m_services.Settings().GetApplicationName(), BoxIcon::None);
        return;
    }
    ProgramHost &host = m_services.Host();
    // The edited line replaces this one even in insert mode.
    const bool insertMode = host.isInsertMode();
    if (insertMode)
        host.toggleInsertMode();
    m_services.EditCommand(line.code, &line);
    if (insertMode)
        host.toggleInsertMode();
}

void CProgramView::OnFind()
{
    // Settings texts are Windows-1252 bytes, so the window title is brought to the same encoding
    // for joining, and the whole is converted back for Qt.
    const std::string caption = m_services.Settings().GetText("FindDialog", "FindIn")
                                + platform::ToCp1252(m_frame.windowTitle());
    m_find->setWindowTitle(platform::FromCp1252(caption));
    m_find->show();
    m_find->raise();
}

void CProgramView::OnFindNext() { m_find->OnFindNext(); }

void CProgramView::OnGoToLine()
{
    if (m_lines.empty())
        return;
    const int n = AskLineNumber(this, int(m_lines.size()));
    if (n > 0)
        GoToLine(n);
}

// Takes the number as shown in the grid, from 1, and passes on the index from 0. The row count is
// checked too, since Lines() hands out the list for changing and the grid follows only at the next
// OnUpdate.
bool CProgramView::GoToLine(int n)
{
    if (n < 1 || n > int(m_lines.size()) || n > m_table->rowCount())
        return false;
    SetCurrentLine(n - 1);
    return true;
}

// Compares against the texts shown in the grid, not the stored records. A busy host or a hidden
// view gives false without a message, an empty text beeps, and a fruitless search shows the box.
bool CProgramView::Search(const std::string &text, bool matchCase, bool down)
{
    if (Busy() || !isVisible())
        return false;
    if (text.empty()) {
        Beep();
        return false;
    }
    const std::string wanted = matchCase ? text : UpperCase(text);
    // The search begins on the row next to the upper end of the selection, so repeating it moves
    // on from the last hit. It stops at the first or last row and does not wrap around.
    const int start = std::min(SelectionEnds().first, SelectionEnds().second);
    const int rows = m_table->rowCount();
    const int step = down ? 1 : -1;
    for (int row = start + step; row >= 0 && row < rows; row += step) {
        std::string shown = m_grid->itemText(row, 1);
        if (!matchCase)
            shown = UpperCase(shown);
        if (shown.find(wanted) != std::string::npos) {
            SetCurrentLine(row);
            return true;
        }
    }
    SayNotFound(text);
    return false;
}

void CProgramView::SayNotFound(const std::string &shown)
{
    const std::string &text = shown;
    const std::string format = m_services.Settings().GetText("FindDialog", "CannotFind");
    // The language text is a format with one %s; anything else is shown as it is.
    std::string message = format;
    const size_t at = format.find("%s");
    // Accepts the format only if its first % begins the %s and no other % follows. "No %s here"
    // with "abc" becomes "No abc here", while "100% of %s" is shown unchanged. Joining strings,
    // instead of formatting, keeps any % in the searched text literal.
    if (at != std::string::npos && format.find('%', at + 2) == std::string::npos
        && format.find('%') == at)
        message = format.substr(0, at) + text + format.substr(at + 2);
    AppMessageBox(message, m_services.Settings().GetApplicationName(), BoxIcon::None);
}

// A read-only program can still be copied and searched. Paste is the one command here that works
// in a program without lines.
bool CProgramView::IsCommandEnabled(int id) const
{
    const bool busy = Busy();
    const bool empty = m_lines.empty();
    const bool readOnly = IsReadOnly();
    const bool visible = isVisible();
    switch (id) {
    case IdCopy:
        return !busy && !empty;
    case IdCut:
        return !readOnly && !busy && !empty;
    case IdPaste:
        return !readOnly && !busy && !m_services.Clipboard().empty();
    case IdCommandRemark:
    case IdEditLine:
        return !readOnly && !busy && visible && !empty;
    case IdFind:
    case IdFindNext:
    case IdGoToLine:
        return !busy && visible && !empty;
    default:
        return false;
    }
}

bool CProgramView::Execute(int id)
{
    // Asked again at the moment of use: accelerators come here directly, and the state may have
    // changed since the context menu was built.
    if (!IsCommandEnabled(id))
        return false;
    switch (id) {
    case IdCopy:
        OnCopy();
        break;
    case IdCut:
        OnCut();
        break;
    case IdPaste:
        OnPaste();
        break;
    case IdCommandRemark:
        OnCommandRemark();
        break;
    case IdEditLine:
        OnEditLine();
        break;
    case IdFind:
        OnFind();
        break;
    case IdFindNext:
        OnFindNext();
        break;
    case IdGoToLine:
        OnGoToLine();
        break;
    default:
        return false;
    }
    return true;
}

// Pairs each character with the one before it. Typing X, M, O tries "XM" and, if that is no
// command, "MO". After a hit the stored letter becomes a blank, so the next letter starts a new
// pair; a non-letter or a Ctrl or Alt character counts as a blank too.
void CProgramView::OnMnemonicChar(char c, bool ctrlOrAlt)
{
    if (IsReadOnly() || Busy() || IsRunning() || !isVisible())
        return;
    if (ctrlOrAlt || !std::isalpha(static_cast<unsigned char>(c)))
        c = ' ';
    char &previous = m_services.PreviousLetter();
    const std::string typed = UpperCase(std::string{previous, c});
    m_services.Host().setStatusText(0, typed);
    if (m_services.InsertCommandByName(typed))
        previous = ' ';
    else
        previous = c;
}

QMenu *CProgramView::CreateContextMenu()
{
    auto *menu = new QMenu(this);
    const INIFileService &s = m_services.Settings();
    const auto add = [&](const char *key, int id) {
        QAction *action =
            menu->addAction(platform::FromCp1252(s.GetText("ProgramViewPopupMenu", key)));
        action->setData(id);
        action->setEnabled(IsCommandEnabled(id));
        connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    };
    add("Cut", IdCut);
    add("Copy", IdCopy);
    add("Paste", IdPaste);
    add("CommandRemark", IdCommandRemark);
    // Edit is left out altogether, not just disabled, on the empty last row and for codes that are
    // not registered or that IsLineEditable refuses.
    if (m_currentLine >= 0 && m_currentLine < int(m_lines.size())) {
        const int code = m_lines[size_t(m_currentLine)].code;
        if (m_services.IsCommandRegistered(code) && IsLineEditable(code))
            add("Edit", IdEditLine);
    }
    menu->addSeparator();
    add("Find", IdFind);
    add("FindNext", IdFindNext);
    menu->addSeparator();
    add("GotoLine", IdGoToLine);
    return menu;
}

// Removes at most one block per call. A begin marker counts only on an active line, an end marker
// on any line of code 44; without an end marker nothing is removed and the result is 0. Only the
// view's own list needs its saved positions and grid brought up to date, so a list passed in is
// just shortened.
int CProgramView::RemoveMarkedBlock(ProgramLineList *lines)
{
    ProgramLineList &list = lines ? *lines : m_lines;
    const INIFileService &s = m_services.Settings();
    const std::string &begin = s.GetRemarkBeginAutoCode();
    const std::string &end = s.GetRemarkEndAutoCode();
    // The block runs from its begin marker to the first end marker after it;
    // a user's remark further down never widens it.
    int start = -1;
    for (int i = 0; i < int(list.size()); ++i) {
        const ProgramLine &line = list[size_t(i)];
        if (line.code != 44)
            continue;
        if (start < 0) {
            if (line.active == 1 && StartsWith(line.Parameter(0), begin))
                start = i;
        } else if (StartsWith(line.Parameter(0), end)) {
            list.erase(list.begin() + start, list.begin() + i + 1);
            if (!lines) {
                KeepSavedLines(start, start - i - 1);
                OnUpdate();
            }
            return 1;
        }
    }
    return 0;
}

// A code not listed counts as editable, so a new command that the context menu must not offer for
// editing has to be added here.
int CProgramView::IsLineEditable(int code)
{
    switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 24:
    case 25:
    case 46:
    case 47:
    case 52:
    case 88:
    case 89:
    case 90:
    case 92:
    case 95:
        return 0;
    default:
        return 1;
    }
}

bool CProgramView::eventFilter(QObject *watched, QEvent *event)
{
    // The table takes its new size after the view's own resize (a layout
    // that widens the window): the text column follows the room it has.
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        FitTextColumn();
    if (!m_services.Host().mainWindow())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // While the host is busy, key presses are swallowed here, so neither the commands nor the
        // grid's own cursor keys can act.
        if (Busy())
            return true;
        // The editing accelerators run what their menu items run; the grid's
        // own copy of one cell's text never gets them.
        static const std::pair<Qt::Key, int> kAccelerators[] = {
            {Qt::Key_C, IdCopy},           {Qt::Key_X, IdCut}, {Qt::Key_V, IdPaste},
            {Qt::Key_R, IdCommandRemark}, {Qt::Key_F, IdFind}};
        // The modifiers must be Ctrl exactly, so Ctrl+Shift+C does not copy. A matching key is
        // used up even when Execute refuses the command.
        if (key->modifiers() == Qt::ControlModifier)
            for (const auto &[accelerator, id] : kAccelerators)
                if (key->key() == accelerator) {
                    Execute(id);
                    return true;
                }
        if (key->key() == Qt::Key_Delete) {
            OnDelete();
            return false;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OnEditLine();
            return true;
        }
        const std::string typed = platform::ToCp1252(key->text());
        // Control characters such as Tab (0x09) and Escape (0x1B) go on to the grid. The
        // comparison is unsigned because Windows-1252 letters from 0x80 up may be negative as
        // char.
        if (typed.size() == 1 && static_cast<unsigned char>(typed[0]) >= 0x20) {
            const bool ctrlOrAlt = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
            // The modifier state travels with the message, as the keys may have been released by
            // the time it is handled.
            m_target->post(kMsgTypedChar, static_cast<unsigned char>(typed[0]), ctrlOrAlt ? 1 : 0);
            // The grid's own type-to-search would move the cursor.
            return true;
        }
    } else if (watched == m_table->viewport()) {
        if (event->type() == QEvent::Wheel) {
            // One line per notch, whatever the desktop's wheel setting.
            const int notches = static_cast<QWheelEvent *>(event)->angleDelta().y() / 120;
            QScrollBar *bar = m_table->verticalScrollBar();
            bar->setValue(bar->value() - notches * bar->singleStep());
            return notches != 0;
        }
        // A double click is a press too: the grid would move its cursor, and
        // with it the line a run stands on.
        if ((event->type() == QEvent::MouseButtonPress
             || event->type() == QEvent::MouseButtonDblClick)
            && Busy())
            return true;
        // The menu waits for the release because the press has by then moved the grid's cursor, so
        // m_currentLine is the clicked line when the menu is built.
        if (event->type() == QEvent::MouseButtonRelease && !Busy()) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::RightButton) {
                // The menu is a child of this view and exec runs its own event loop, in which the
                // view may be destroyed along with the menu. The QPointer is then null and the
                // delete does nothing.
                QPointer<QMenu> menu = CreateContextMenu();
                menu->exec(mouse->globalPosition().toPoint());
                delete menu;
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
