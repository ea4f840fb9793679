/*
 * Drives a QTableWidget as a grid of Windows-1252 texts whose first rows and columns are fixed.
 * Writes find or create the cell's item through itemAt, and styleCell derives its flags from the
 * fixed counts and the grid-wide editable switch. The adapter raises m_filling around its own
 * changes to items, so that itemChanged is passed on as cellEdited only for other changes. Adding
 * rows or columns styles just the new cells; changing a fixed count or the editable switch styles
 * the whole table again.
 */
#include "platform/ui/GridAdapter.h"

#include "platform/core/Cp1252.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

namespace platform::ui {

namespace {
const QColor kFixedBackground(236, 236, 236);
}

GridAdapter::GridAdapter(QTableWidget *table, QObject *parent)
    : QObject(parent)
    , m_table(table)
{
    // The fixed cells are the headers.
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    // The table sends itemChanged for texts, colours and flags alike, whoever set them. Without
    // the m_filling test, filling the grid would look like user edits.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_filling)
            emit cellEdited(item->row(), item->column());
    });
    connect(m_table, &QTableWidget::cellClicked, this, &GridAdapter::cellClicked);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &GridAdapter::cellDoubleClicked);
}

void GridAdapter::setRowCount(int rows)
{
    const int old = m_table->rowCount();
    m_table->setRowCount(std::max(rows, 0));
    // Growing from 3 to 5 rows styles rows 3 and 4. When the grid shrinks the loop does not run,
    // so the remaining cells keep the colours and flags set on them.
    for (int r = old; r < m_table->rowCount(); ++r) {
        for (int c = 0; c < m_table->columnCount(); ++c)
            styleCell(r, c);
    }
}

int GridAdapter::rowCount() const { return m_table->rowCount(); }

void GridAdapter::setColumnCount(int columns)
{
    const int old = m_table->columnCount();
    m_table->setColumnCount(std::max(columns, 0));
    for (int r = 0; r < m_table->rowCount(); ++r) {
        for (int c = old; c < m_table->columnCount(); ++c)
            styleCell(r, c);
    }
}

int GridAdapter::columnCount() const { return m_table->columnCount(); }

void GridAdapter::setFixedRowCount(int rows)
{
    // Not capped by the present row count: rows added later are styled against this number.
    m_fixedRows = std::max(rows, 0);
    styleAll();
}

void GridAdapter::setFixedColumnCount(int columns)
{
    m_fixedColumns = std::max(columns, 0);
    styleAll();
}

bool GridAdapter::inside(int row, int column) const
{
    return row >= 0 && column >= 0 && row < m_table->rowCount() && column < m_table->columnCount();
}

bool GridAdapter::isFixed(int row, int column) const
{
    // With one fixed row and one fixed column, cells (0,5) and (5,0) are fixed and (1,1) is not.
    // The position is not range-checked here.
    return row < m_fixedRows || column < m_fixedColumns;
}

QTableWidgetItem *GridAdapter::itemAt(int row, int column) const
{
    if (!inside(row, column))
        return nullptr;
    QTableWidgetItem *item = m_table->item(row, column);
    // A cell of a QTableWidget has no item until one is set; the table owns the new one.
    if (!item) {
        item = new QTableWidgetItem;
        const_cast<GridAdapter *>(this)->m_filling = true;
        m_table->setItem(row, column, item);
        const_cast<GridAdapter *>(this)->m_filling = false;
    }
    return item;
}

void GridAdapter::styleCell(int row, int column)
{
    // Fetch the item before raising m_filling. The flag is not counted, and itemAt leaves it false
    // after creating an item.
    QTableWidgetItem *item = itemAt(row, column);
    if (!item)
        return;
    m_filling = true;
    // The flags are built from nothing, so what setItemEditable gave a cell lasts only until the
    // cell is styled again, as by setEditable.
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (isFixed(row, column)) {
        item->setBackground(kFixedBackground);
    } else {
        flags |= Qt::ItemIsSelectable;
        if (m_editable)
            flags |= Qt::ItemIsEditable;
    }
    item->setFlags(flags);
    m_filling = false;
}

void GridAdapter::styleAll()
{
    for (int r = 0; r < m_table->rowCount(); ++r) {
        for (int c = 0; c < m_table->columnCount(); ++c)
            styleCell(r, c);
    }
}

bool GridAdapter::setItemText(int row, int column, const std::string &text)
{
    QTableWidgetItem *item = itemAt(row, column);
    if (!item)
        return false;
    m_filling = true;
    item->setText(FromCp1252(text));
    m_filling = false;
    return true;
}

std::string GridAdapter::itemText(int row, int column) const
{
    if (!inside(row, column))
        return {};
    // Asks the table directly rather than through itemAt, so reading creates no items; a cell
    // without one reads as an empty text.
    const QTableWidgetItem *item = m_table->item(row, column);
    return item ? ToCp1252(item->text()) : std::string();
}

bool GridAdapter::setItemColors(int row, int column, const QColor &background,
                                const QColor &foreground)
{
    QTableWidgetItem *item = itemAt(row, column);
    if (!item)
        return false;
    m_filling = true;
    // An invalid colour keeps what the cell has. The default foreground is invalid, so a call with
    // a background alone leaves the text colour as it is.
    if (background.isValid())
        item->setBackground(background);
    if (foreground.isValid())
        item->setForeground(foreground);
    m_filling = false;
    return true;
}

bool GridAdapter::setItemEditable(int row, int column, bool editable)
{
    QTableWidgetItem *item = itemAt(row, column);
    if (!item || isFixed(row, column))
        return false;
    m_filling = true;
    item->setFlags(editable ? item->flags() | Qt::ItemIsEditable
                            : item->flags() & ~Qt::ItemIsEditable);
    m_filling = false;
    return true;
}

bool GridAdapter::isItemEditable(int row, int column) const
{
    if (!inside(row, column))
        return false;
    const QTableWidgetItem *item = m_table->item(row, column);
    return item && (item->flags() & Qt::ItemIsEditable);
}

void GridAdapter::setEditable(bool editable)
{
    m_editable = editable;
    styleAll();
}

int GridAdapter::insertRow(int before)
{
    const int rows = m_table->rowCount();
    const int at = before < 0 ? rows : before;
    // With 5 rows and 1 fixed, -1 becomes 5 and appends, 1 is accepted, and 0 and 6 are refused.
    // While there are fewer rows than the fixed count, any place up to the end is allowed; the
    // grid then still has no more rows than are fixed.
    if (at > rows || (at < m_fixedRows && rows >= m_fixedRows))
        return -1;
    m_table->insertRow(at);
    for (int c = 0; c < m_table->columnCount(); ++c)
        styleCell(at, c);
    return at;
}

bool GridAdapter::deleteRow(int row)
{
    // m_fixedRows is at least 0, so the first test also refuses negative rows.
    if (row < m_fixedRows || row >= m_table->rowCount())
        return false;
    m_table->removeRow(row);
    return true;
}

void GridAdapter::deleteNonFixedRows()
{
    // The smaller number wins: 10 rows with 2 fixed leave 2, but a grid of 1 row is not grown to
    // 2.
    m_table->setRowCount(std::min(m_fixedRows, m_table->rowCount()));
}

void GridAdapter::setColumnWidth(int column, int width) { m_table->setColumnWidth(column, width); }

int GridAdapter::columnWidth(int column) const { return m_table->columnWidth(column); }

void GridAdapter::autoSizeColumns() { m_table->resizeColumnsToContents(); }

bool GridAdapter::setFocusCell(int row, int column)
{
    if (!inside(row, column))
        return false;
    m_table->setCurrentCell(row, column);
    return true;
}

std::pair<int, int> GridAdapter::focusCell() const
{
    const int row = m_table->currentRow();
    const int column = m_table->currentColumn();
    // With no current cell Qt gives -1 for both, which inside refuses.
    if (!inside(row, column))
        return {-1, -1};
    return {row, column};
}

std::vector<int> GridAdapter::selectedRows() const
{
    std::vector<int> rows;
    // There is one index for each selected cell, so a row with three selected cells comes up three
    // times and is kept once.
    for (const QModelIndex &index : m_table->selectionModel()->selectedIndexes()) {
        if (std::find(rows.begin(), rows.end(), index.row()) == rows.end())
            rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void GridAdapter::ensureVisible(int row, int column)
{
    // Scrolling needs an item, so a bare cell gets an empty one here.
    if (QTableWidgetItem *item = itemAt(row, column))
        m_table->scrollToItem(item);
}

} // namespace platform::ui
