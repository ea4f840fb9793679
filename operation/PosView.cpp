/*
 * Shows the positions document as a table and turns mouse presses and menu choices into commands
 * on it. A registered view gets OnUpdate with a hint, which may change its display mode, and
 * FillGrid then rebuilds the whole table from the document's entries and the driver's point
 * values. The view keeps m_highlighted, the first row of the highlighted position's block, or 0
 * for none; the delegate's border is set with it, and the frame reads the selected number from
 * column 0 of that row. Commands go through the frame, which checks them and acts on the document
 * or the active view, so a pane has to be made active before its menu is built.
 */
#include "operation/PosView.h"

#include "operation/OperationDriver.h"
#include "operation/OperationTexts.h"
#include "operation/TextFormat.h"

#include "platform/core/Cp1252.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/GridAdapter.h"
#include "platform/ui/Printing.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

using operation::Text;

namespace {

// Windows colour values are 0x00BBGGRR.
QColor FromColorRef(uint32_t value)
{
    // The low byte is red, the reverse of the usual RRGGBB: 0xFFFFC0 gives red 0xC0, green 0xFF
    // and blue 0xFF, a light cyan rather than a light yellow.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

const QColor kFixedCells = FromColorRef(0xE0E0E0);
const QColor kGridLines = FromColorRef(0xC8C8C8);
// Pure blue, since the high byte of a Windows colour is the blue one.
const QColor kBorder = FromColorRef(0xFF0000);
constexpr int kBorderWidth = 2; // [pixels]

// Pads to at least seven characters, so 12.5 becomes "  12.50". Callers pass a 32-bit value
// divided by 1000, at most 11 characters long, which fits the buffer.
std::string Format2(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%7.2f", value);
    return text;
}

std::string Int(long value) { return std::to_string(value); }

// A robot or peripheral kind that the encoders row shows values for.
bool ShowsCounts(int32_t kind) { return !(kind == -32767 || (kind >= -32764 && kind <= -1)); }

} // namespace

// Draws the border around the highlighted position's cells.
class HighlightDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QRect block; // rows as y, columns as x; null when none

    // Each cell draws only those sides of the border that lie on the block's edge, so the cells
    // together form one frame. In a one-row block the top and bottom tests are both true and a
    // cell draws both lines.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        // The grid shows its own highlight; the view's selection stays quiet.
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, plain, index);
        if (block.isNull() || !block.contains(index.column(), index.row()))
            return;
        // The painter is shared with the cells drawn next, so the pen must not leak out of this
        // call.
        painter->save();
        painter->setPen(QPen(kBorder, kBorderWidth));
        // The line is two pixels wide and centred on its path; the inset of one pixel keeps it
        // inside the cell, where a neighbour's background cannot paint over half of it.
        const QRect r = option.rect.adjusted(1, 1, -1, -1);
        if (index.row() == block.top())
            painter->drawLine(r.topLeft(), r.topRight());
        if (index.row() == block.bottom())
            painter->drawLine(r.bottomLeft(), r.bottomRight());
        if (index.column() == block.left())
            painter->drawLine(r.topLeft(), r.bottomLeft());
        if (index.column() == block.right())
            painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
};

// --- view -------------------------------------------------------------------

CPosView::CPosView(CPosDoc &doc, CPosFrame &frame, QWidget *parent)
    : QWidget(parent)
    , m_doc(doc)
    , m_frame(frame)
{
    // Taken before anything can fail, so the toggle advances even for a view that ends up without
    // a grid, and a following view still gets the other role.
    m_watchPane = doc.TakePaneToggle();
    if (!ReadAxisCounts())
        return; // the view stays without a grid
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableWidget(this);
    m_table->setProperty("controlId", 1);
    QFont font = m_table->font();
    font.setPointSize(8);
    m_table->setFont(font);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Selection is off because the highlight is the view's own: the delegate's border plus
    // m_highlighted.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: %1; }")
                               .arg(kGridLines.name()));
    m_table->verticalHeader()->setDefaultSectionSize(18);
    m_grid = new platform::ui::GridAdapter(m_table, this);
    m_delegate = new HighlightDelegate(m_table);
    m_table->setItemDelegate(m_delegate);
    // Mouse and wheel events of a table arrive at its viewport, not at the table itself, so the
    // filter has to sit there.
    m_table->viewport()->installEventFilter(this);
    layout->addWidget(m_table);
    // A placeholder of one cell; the real contents come with the first OnUpdate or Refill, as the
    // constructor does not fill the grid.
    m_grid->setRowCount(1);
    m_grid->setColumnCount(1);
    m_doc.AddObserver(this);
}

// The document holds plain pointers to its observers, so a view that stayed registered would leave
// a dangling one. This also means the document must still be alive here.
CPosView::~CPosView() { m_doc.RemoveObserver(this); }

QTableWidget *CPosView::Table() const { return m_table; }

// A gripper counts as a robot axis in the configuration but gets no column: 6 axes with a gripper
// give 5 columns. On a failed read both counts keep their former values.
bool CPosView::ReadAxisCounts()
{
    ConfigData config;
    if (!m_doc.Driver().GetConfig(config))
        return false;
    m_robotColumns = config.robotAxes - (config.gripperAxis ? 1 : 0);
    m_peripheralColumns = config.groupBAxes;
    // A configuration with nonsense counts must not make a huge table.
    m_robotColumns = std::clamp(m_robotColumns, 0, 8);
    // Eight is also the size of FillGrid's value arrays, which are indexed by column, so raising
    // this limit means enlarging those arrays too.
    m_peripheralColumns = std::clamp(m_peripheralColumns, 0, 8);
    return true;
}

void CPosView::OnUpdate(int hint)
{
    if (m_doc.IsViewOnly() || !m_grid)
        return;
    // Only the watch pane's contents depend on the watch marks, so the pane that lists every
    // position skips a needless rebuild.
    if (hint >= kHintWatchAdded && hint <= kHintWatchesCleared && !m_watchPane)
        return;
    // Hints 1 to 4 have the same numbers as the display modes. A plain refresh (0) or a watch hint
    // rebuilds the table in the mode it already has.
    if (hint >= kHintEncoders && hint <= kHintAll)
        m_mode = int16_t(hint);
    // Hidden during the rebuild so that the half-filled table is not painted.
    m_table->hide();
    FillGrid();
    m_table->show();
}

void CPosView::FillGrid()
{
    // The counts are read again for each fill, so a changed configuration changes the columns. If
    // the read fails, the table keeps its previous contents.
    if (!m_grid || !ReadAxisCounts())
        return;
    const int A = m_robotColumns;
    const int B = m_peripheralColumns;
    const bool all = m_mode == 4;
    const int rowsPer = RowsPerPosition();
    // Column order is number, coordinate name (mode 4 only), robot axes, peripheral axes, kind,
    // and a narrow last column. With A = 5 and B = 1, mode 4 has 10 columns: robot from 2,
    // peripheral at 7, kind at 8, last at 9.
    const int columns = A + B + (all ? 4 : 3);
    const int fixed = all ? 2 : 1;
    const int robot0 = all ? 2 : 1;
    const int periph0 = robot0 + A;
    const int kindColumn = periph0 + B;
    const int last = kindColumn + 1;
    QColor color;
    switch (m_mode) {
    case 1:
        color = FromColorRef(0xFFC0FF);
        break;
    case 3:
        color = FromColorRef(m_doc.IsViewOnly() ? 0xFFFFFF : 0xFFFFC0);
        break;
    default:
        color = m_doc.IsViewOnly() ? FromColorRef(0xE6E6E6)
                                   : m_table->palette().color(QPalette::ToolTipBase);
        break;
    }

    // The border and the spans refer to rows and columns of the previous fill, which may not exist
    // after this one, so both are dropped before the table is resized.
    m_delegate->block = QRect();
    m_table->clearSpans();
    m_grid->setColumnCount(0);
    m_grid->setRowCount(0);
    std::vector<PositionEntry> listed;
    for (const PositionEntry &e : m_doc.Entries())
        if (!m_watchPane || e.watched == 1)
            listed.push_back(e);
    // Mode 4 uses both extra rows as headers. The other modes have one header row, so one blank
    // row remains below the last position.
    m_grid->setRowCount(int(listed.size()) * rowsPer + 2);
    m_grid->setColumnCount(columns);
    m_grid->setFixedRowCount(fixed);
    m_grid->setFixedColumnCount(fixed);

    // Header rows.
    int headerRow = 0;
    // Writes one header row and moves on to the next. Labels stop at the shorter of the column
    // count and the label list, so surplus columns stay unlabelled.
    const auto header = [&](const std::vector<std::string> &robot,
                            const std::vector<std::string> &peripheral) {
        m_grid->setItemText(headerRow, 0, "#");
        if (all)
            m_grid->setItemText(headerRow, 1, Text("ListPosit", "Coor"));
        for (int i = 0; i < A && i < int(robot.size()); ++i)
            m_grid->setItemText(headerRow, robot0 + i, robot[i]);
        for (int i = 0; i < B && i < int(peripheral.size()); ++i)
            m_grid->setItemText(headerRow, periph0 + i, peripheral[i]);
        m_grid->setItemText(headerRow, kindColumn, Text("ListPosit", "Type"));
        m_grid->setItemText(headerRow, last, " ");
        ++headerRow;
    };
    // Modes 1 and 2 get only this axis header, mode 3 only the coordinate header below, and mode 4
    // both, in this order.
    if (m_mode != 3) {
        std::vector<std::string> robot;
        const std::string axis = Text("ListPosit", "Axis");
        for (int i = 1; i <= A; ++i)
            robot.push_back(operation::FormatInts("ListPosit", "Axis", i));
        std::vector<std::string> peripheral;
        // With one or two peripheral axes the labels start at "Axis7"; a third axis puts "Axis6"
        // in front. For B = 1 only "Axis7" is shown, because the header stops at B.
        if (B > 2)
            peripheral.push_back(Text("ListPosit", "Axis6"));
        peripheral.push_back(Text("ListPosit", "Axis7"));
        peripheral.push_back(Text("ListPosit", "Axis8"));
        header(robot, peripheral);
    }
    if (m_mode == 3 || all) {
        std::vector<std::string> robot = {Text("ListPosit", "X"), Text("ListPosit", "Y"),
                                          Text("ListPosit", "Z")};
        // Four robot columns read X, Y, Z, Roll, and five read X, Y, Z, Pitch, Roll. The value
        // loops below make the same exception for A = 4, so the two must change together.
        if (A > 4)
            robot.push_back(Text("ListPosit", "Pitch"));
        robot.push_back(Text("ListPosit", "Roll"));
        if (operation::SystemType() == 100)
            robot.push_back(Text("ListPosit", "Rz"));
        std::vector<std::string> peripheral(B > 2 ? 3 : 2, Text("ListPosit", "Counts"));
        header(robot, peripheral);
    }

    // Positions.
    const int16_t systemType = operation::SystemType();
    int row = fixed;
    for (const PositionEntry &entry : listed) {
        // Declared inside the loop so that each position starts from zeros and cannot show values
        // left over from the one before.
        int32_t encA[8] = {}, jointA[8] = {}, xyzA[8] = {};
        int32_t encB[8] = {}, jointB[8] = {}, xyzB[8] = {};
        int32_t kindA = 0, kindB = 0;
        OperationDriver &driver = m_doc.Driver();
        const bool readA = driver.GetPointInfo("LDRXA", entry.number, &encA, &jointA, &xyzA, &kindA);
        const bool readB = driver.GetPointInfo("LDRXB", entry.number, &encB, &jointB, &xyzB, &kindB);
        // A point that cannot be read has no kind: its values stay empty
        // and its kind text too.
        const bool inA = entry.group == 1 || entry.group == 3;
        const bool inB = entry.group == 2 || entry.group == 3;
        // Encoder and joint values need a successful read and a kind that passes ShowsCounts: 0,
        // positive kinds and, for instance, -32766 pass, while -32767 and -32764 to -1 do not.
        const bool countsA = readA && ShowsCounts(kindA);
        const bool countsB = readB && ShowsCounts(kindB);
        const auto numberAndCoor = [&](int r, const char *coor) {
            m_grid->setItemText(r, 0, Int(entry.number));
            if (all)
                m_grid->setItemText(r, 1, Text("ListPosit", coor));
        };
        // A row of -1 means the mode does not show that line. In mode 4 the second position starts
        // at row 5, with encoders in 5, joints in 6 and XYZ in 7; in the other modes the one line
        // shown is the position's only row.
        int encodersRow = -1, jointRow = -1, xyzRow = -1;
        if (m_mode == 1 || all)
            encodersRow = row + (all ? 0 : 0);
        if (m_mode == 2 || all)
            jointRow = row + (all ? 1 : 0);
        if (m_mode == 3 || all)
            xyzRow = row + (all ? 2 : 0);
        if (encodersRow >= 0) {
            numberAndCoor(encodersRow, "Encoders");
            for (int i = 0; inA && countsA && i < A; ++i)
                m_grid->setItemText(encodersRow, robot0 + i, Int(encA[i]));
            for (int i = 0; inB && countsB && i < B; ++i)
                m_grid->setItemText(encodersRow, periph0 + i, Int(encB[i]));
        }
        if (jointRow >= 0) {
            numberAndCoor(jointRow, "Joint");
            int32_t display[6];
            operation::MapJointsForDisplay(systemType, jointA, display);
            for (int i = 0; inA && countsA && i < A; ++i) {
                // With four robot columns the fourth shows element 4, the one under Roll, instead
                // of element 3. The display array has six elements, so the index is capped at 5
                // for wider robots.
                const int value = A == 4 && i == 3 ? display[4] : display[std::min(i, 5)];
                m_grid->setItemText(jointRow, robot0 + i, Format2(value / 1000.0));
            }
            for (int i = 0; inB && countsB && i < B; ++i)
                m_grid->setItemText(jointRow, periph0 + i, " ");
        }
        if (xyzRow >= 0) {
            numberAndCoor(xyzRow, "XYZ");
            // A positive kind leaves the XYZ row without robot values. This row tests readA and
            // not countsA, so a kind such as -5 still shows its XYZ values though its encoder and
            // joint cells stay empty.
            const bool joint = kindA >= 1 && kindA <= 32767;
            for (int i = 0; inA && readA && !joint && i < A; ++i) {
                const int value = A == 4 && i == 3 ? xyzA[4] : xyzA[i];
                m_grid->setItemText(xyzRow, robot0 + i, Format2(value / 1000.0));
            }
            for (int i = 0; inB && countsB && i < B; ++i)
                m_grid->setItemText(xyzRow, periph0 + i, " ");
        }
        // A position in both vectors (group 3) shows the robot's kind; the peripheral kind is used
        // only when the position is in "LDRXB" alone.
        const bool peripheralKind = entry.group == 2;
        const bool known = peripheralKind ? readB : readA;
        const int32_t kind = peripheralKind ? kindB : kindA;
        if (known) {
            // In mode 4 the kind stands beside the line it belongs to, the joint row or the XYZ
            // row; otherwise the position has a single row.
            const int kindRow = all ? (operation::IsJointKind(kind) ? jointRow : xyzRow) : row;
            m_grid->setItemText(kindRow, kindColumn, operation::KindText(kind));
        }
        // The spaces are there for the merging below, which joins equal texts but skips empty
        // ones. In mode 4 they join the lower two rows of each position, in the other modes the
        // last column of all positions.
        m_grid->setItemText(row + rowsPer - 1, last, " ");
        if (row + rowsPer - 2 >= fixed)
            m_grid->setItemText(row + rowsPer - 2, last, " ");
        row += rowsPer;
    }

    // Look: centred texts, the mode's colour, grey fixed cells, and equal
    // neighbours merged in the number, coordinate and last columns.
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
            if (m_grid->itemText(r, c).empty())
                m_grid->setItemText(r, c, "");
            const bool isFixed = r < fixed || c < fixed;
            m_grid->setItemColors(r, c, isFixed ? kFixedCells : color, Qt::black);
            if (QTableWidgetItem *item = m_table->item(r, c))
                item->setTextAlignment(Qt::AlignCenter);
        }
    }
    std::vector<int> merged = {0, last};
    // Merging the kind column is right only in mode 4, where kinds of different positions are
    // never in adjacent rows. In a one-row mode it would join neighbouring positions of the same
    // kind into one cell.
    if (all) {
        merged.push_back(1);
        merged.push_back(kindColumn);
    }
    for (int c : merged) {
        int start = 0;
        // Runs one step past the last row so that a run reaching the bottom is closed too. A run
        // also ends between header and body, even when the texts are equal.
        for (int r = 1; r <= m_grid->rowCount(); ++r) {
            if (r < m_grid->rowCount() && m_grid->itemText(r, c) == m_grid->itemText(start, c)
                && !m_grid->itemText(r, c).empty() && (r >= fixed) == (start >= fixed))
                continue;
            if (r - start > 1)
                m_table->setSpan(start, c, r - start, 1);
            start = r;
        }
    }
    m_grid->autoSizeColumns();
    m_highlighted = 0;
    // Each fill moves the highlight back to the first position. The border ends at columns - 2,
    // the kind column, and so leaves out the narrow last column.
    if (m_grid->rowCount() > fixed) {
        HighlightRows(fixed, fixed + rowsPer - 1, fixed, columns - 2, true);
        m_highlighted = fixed;
    }
}

// There is one block for each view, so switching off clears it whatever rows are given. Columns
// and rows are inclusive at both ends, which the edge tests in the delegate rely on.
void CPosView::HighlightRows(int firstRow, int lastRow, int firstColumn, int lastColumn, bool on)
{
    if (!m_grid)
        return;
    m_delegate->block = on ? QRect(QPoint(firstColumn, firstRow), QPoint(lastColumn, lastRow))
                           : QRect();
    // NoUpdate moves the current cell without touching the selection.
    if (on)
        m_table->setCurrentCell(firstRow, firstColumn, QItemSelectionModel::NoUpdate);
    m_table->viewport()->update();
}

void CPosView::OnGridMouseDown(int button, int row)
{
    if (button == 4 || !m_grid)
        return;
    m_frame.SetActiveView(this);
    // Moves the row to the first of its block of three: rows 2, 3 and 4 all give 2, and row 5
    // gives 5. Header rows 0 and 1 give -1 and are turned away by the next test. It has to come
    // before that test, since m_highlighted holds first rows only.
    if (m_mode == 4)
        row = row - (row + 1) % 3;
    if (row < m_grid->fixedRowCount() || row == m_highlighted || m_highlighted == 0)
        return;
    if (row >= m_grid->rowCount())
        return;
    const int columns = m_grid->columnCount();
    const int fixed = m_grid->fixedColumnCount();
    HighlightRows(m_highlighted, m_highlighted + RowsPerPosition() - 1, fixed, columns - 2, false);
    HighlightRows(row, row + RowsPerPosition() - 1, fixed, columns - 2, true);
    m_highlighted = row;
}

// Enabled and checked states come from the frame and refer to its active view, so this view should
// be the active one when the menu is built.
QMenu *CPosView::BuildPopupMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const auto text = [](const char *key) {
        return platform::FromCp1252(Text("PositViewPopupMenu", key));
    };
    const int current = m_highlighted;
    QAction *title = menu->addAction(
        text("PositionNumber") + platform::FromCp1252(m_grid->itemText(current, 0)));
    // Command 0 marks the title as no command; choosing it does nothing.
    title->setData(0);
    const auto add = [&](const char *key, int command) {
        QAction *action = menu->addAction(text(key));
        action->setData(command);
        action->setEnabled(m_frame.IsCommandEnabled(command));
        if (m_frame.IsCommandChecked(command)) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    };
    menu->addSeparator();
    if (m_watchPane) {
        add("Remove", kCmdRemoveWatch);
        add("RemoveAll", kCmdRemoveAllWatches);
    } else {
        add("Delete", kCmdDelete);
        add("DeleteAll", kCmdDeleteAll);
        menu->addSeparator();
        add("AddWatch", kCmdAddWatch);
    }
    menu->addSeparator();
    add("ShowEnc", kCmdShowEncoders);
    add("ShowJoint", kCmdShowJoints);
    add("ShowXYZ", kCmdShowXyz);
    add("ShowBoth", kCmdShowBoth);
    return menu;
}

void CPosView::OnGridMouseUp(int button, const QPoint &globalPos)
{
    // Only the right button opens the menu, and only when there are rows below the header. The
    // press before it has already moved the highlight, so the menu concerns the row under the
    // mouse.
    if (button != 2 || m_doc.IsViewOnly() || !m_grid
        || m_grid->rowCount() <= m_grid->fixedRowCount())
        return;
    m_frame.SetActiveView(this);
    QMenu *menu = BuildPopupMenu(this);
    QAction *chosen = menu->exec(globalPos);
    // The command is read before the menu is deleted, because the chosen action belongs to the
    // menu and goes with it.
    const int command = chosen ? chosen->data().toInt() : 0;
    delete menu;
    if (command)
        m_frame.OnCommand(command);
}

bool CPosView::eventFilter(QObject *watched, QEvent *event)
{
    if (m_table && watched == m_table->viewport()) {
        const auto buttonOf = [](Qt::MouseButton b) {
            return b == Qt::LeftButton ? 1 : b == Qt::RightButton ? 2 : b == Qt::MiddleButton ? 4 : 0;
        };
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // rowAt gives -1 below the last row; such a press only makes the pane active and
            // leaves the highlight alone.
            const int row = m_table->rowAt(int(mouse->position().y()));
            if (row >= 0)
                OnGridMouseDown(buttonOf(mouse->button()), row);
            else
                m_frame.SetActiveView(this);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            OnGridMouseUp(buttonOf(mouse->button()), mouse->globalPosition().toPoint());
        } else if (event->type() == QEvent::Wheel) {
            // One line per notch, as the grid has always scrolled.
            auto *wheel = static_cast<QWheelEvent *>(event);
            QScrollBar *bar = m_table->verticalScrollBar();
            bar->setValue(bar->value() + (wheel->angleDelta().y() > 0 ? -1 : 1));
            // Swallows the event, otherwise the table would scroll by its own step as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- frame ------------------------------------------------------------------

CPosFrame::CPosFrame(CPosDoc &doc, QWidget *parent)
    : QWidget(parent)
    , m_doc(doc)
{
    setWindowIcon(QIcon(QStringLiteral(":/icons/371.png")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (doc.IsViewOnly()) {
        m_upper = new CPosView(doc, *this, this);
        layout->addWidget(m_upper);
        // Closing a view-only window destroys it, and with it a document handed over through
        // AdoptDocument.
        setAttribute(Qt::WA_DeleteOnClose);
    } else {
        setProperty("windowTag", QStringLiteral("POS"));
        m_splitter = new QSplitter(Qt::Vertical, this);
        // The order matters: each view takes the document's pane toggle as it is constructed, so
        // the first one lists every position and the second the watched ones.
        m_upper = new CPosView(doc, *this, m_splitter);
        m_lower = new CPosView(doc, *this, m_splitter);
        m_splitter->addWidget(m_upper);
        m_splitter->addWidget(m_lower);
        layout->addWidget(m_splitter);
        // The upper pane takes two thirds.
        m_splitter->setStretchFactor(0, 2);
        m_splitter->setStretchFactor(1, 1);
    }
    // Set from the start so that commands have a target before the user has clicked in a pane.
    m_active = m_upper;
    resize(520, 420);
}

// Left to Qt, the child views would be deleted in the QWidget destructor, after the members and so
// after m_owned. Their destructors would then call RemoveObserver on a destroyed document, hence
// the explicit deletion here.
CPosFrame::~CPosFrame()
{
    // The views leave the document before an owned document goes.
    if (m_splitter)
        delete m_splitter; // with both views
    else
        delete m_upper;
    m_upper = m_lower = m_active = nullptr;
}

QSize CPosFrame::sizeHint() const
{
    const QTableWidget *table = m_upper ? m_upper->Table() : nullptr;
    if (!table)
        return QWidget::sizeHint();
    int width = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width() + 4;
    for (int c = 0; c < table->columnCount(); ++c)
        width += table->columnWidth(c);
    const int rows = table->rowCount() > 0 ? table->rowHeight(0) : fontMetrics().height() + 8;
    // The minimum usually decides the height: twelve rows of 18 pixels make 216, so the hint is
    // 420; only rows of more than 35 pixels exceed it.
    return {std::max(width, 520), std::max(rows * 12, 420)};
}

CPosView *CPosFrame::ActiveView() const { return m_active ? m_active : m_upper; }

int CPosFrame::GetSelectedPosition() const
{
    const CPosView *view = ActiveView();
    // Row 0 is a header row, so a highlight of 0 can stand for no selection.
    if (!view || !view->Grid() || view->HighlightedRow() <= 0)
        return 0;
    return int(operation::ReadNumber(view->Grid()->itemText(view->HighlightedRow(), 0)));
}

bool CPosFrame::PrintPositions(const QString &pdfPath)
{
    if (!m_upper || !m_upper->Table())
        return false;
    auto printer = platform::ui::ChoosePrinter(this, windowTitle(), pdfPath);
    // Without a printer the method returns false and shows no message; the error box below is only
    // for a print that was started and failed.
    if (!printer)
        return false;
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setPageMargins(QMarginsF(25.4, 25.4, 25.4, 25.4), QPageLayout::Millimeter);
    std::string problem;
    if (platform::ui::PrintTable(*printer, windowTitle(), *m_upper->Table(), &problem))
        return true;
    // A full disk or a missing folder would otherwise leave a cut PDF unsaid.
    const QString file = printer->outputFileName();
    // The message names the output file when printing to one, and the printer otherwise.
    const std::string target = file.isEmpty() ? platform::ToCp1252(printer->printerName())
                                              : paths::ForMessage(paths::FromQt(file));
    if (problem.empty())
        problem = Text("ApplicationStrings", "PrintListNotDrawn");
    operation::Box(charts::FormatText(Text("ApplicationStrings", "PrintListFailed"),
                                      {platform::ToCp1252(windowTitle()), target, problem}),
                   operation::Icon::Error);
    return false;
}

bool CPosFrame::IsCommandEnabled(int command) const
{
    // With no busy test installed the frame counts as not busy. Only the two delete commands
    // depend on it; watch marks and display modes can be changed at any time.
    const bool busy = m_busy && m_busy();
    switch (command) {
    case kCmdDelete:
        return !busy;
    case kCmdDeleteAll:
        return m_doc.GetPositionCount() > 0 && !busy;
    case kCmdAddWatch:
        return !m_doc.IsWatched(GetSelectedPosition());
    case kCmdRemoveAllWatches:
        return m_doc.GetWatchedCount() > 0;
    default:
        return true;
    }
}

bool CPosFrame::IsCommandChecked(int command) const
{
    const CPosView *view = ActiveView();
    const int mode = view ? view->DisplayMode() : 0;
    return (command == kCmdShowEncoders && mode == 1) || (command == kCmdShowJoints && mode == 2)
           || (command == kCmdShowXyz && mode == 3) || (command == kCmdShowBoth && mode == 4);
}

bool CPosFrame::OnCommand(int command)
{
    // Checked again here because the state can change while the menu is open, and because callers
    // may pass a command without going through the menu.
    if (!IsCommandEnabled(command))
        return false;
    CPosView *view = ActiveView();
    switch (command) {
    case kCmdShowEncoders:
    case kCmdShowJoints:
    case kCmdShowXyz:
    case kCmdShowBoth: {
        // The number serves as hint and display mode alike. It goes straight to the active view
        // and not through UpdateAllViews, so the other pane keeps its own mode.
        const int hint = command == kCmdShowEncoders ? 1
                         : command == kCmdShowJoints ? 2
                         : command == kCmdShowXyz    ? 3
                                                     : 4;
        if (view)
            view->OnUpdate(hint);
        return true;
    }
    case kCmdDelete:
        m_doc.DeletePosition(GetSelectedPosition());
        return true;
    case kCmdDeleteAll:
        m_doc.DeletePosition(-1);
        return true;
    case kCmdAddWatch:
        m_doc.AddWatch(GetSelectedPosition());
        return true;
    case kCmdRemoveWatch:
        m_doc.RemoveWatch(GetSelectedPosition());
        return true;
    case kCmdRemoveAllWatches:
        m_doc.RemoveAllWatches();
        return true;
    default:
        return false;
    }
}

void CPosFrame::closeEvent(QCloseEvent *event)
{
    if (m_doc.IsViewOnly()) {
        event->accept();
        return;
    }
    // The project's window is only hidden: the project still owns it.
    event->ignore();
    // Inside an MDI area the subwindow has to be hidden, since hiding only this widget would leave
    // an empty frame behind.
    QWidget *host = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
    // Leaves a minimised or maximised state first, so the window comes back at its normal size.
    // showNormal also shows the window, so hide has to come last.
    host->showNormal();
    host->hide();
}
