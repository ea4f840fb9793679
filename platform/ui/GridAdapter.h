#pragma once
// The one grid of the system: rows and columns of texts over a QTableWidget.
// Fixed rows and columns are ordinary cells at the top and left, shown like
// headers and never edited, so row and column numbers count them as the
// system's grids always have. Texts are Windows-1252.
#include <QColor>
#include <QObject>

#include <string>
#include <utility>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

namespace platform::ui {

class GridAdapter : public QObject
{
    Q_OBJECT
public:
    // The table belongs to its parent widget; the adapter only drives it.
    explicit GridAdapter(QTableWidget *table, QObject *parent = nullptr);

    QTableWidget *widget() const { return m_table; }

    void setRowCount(int rows);
    int rowCount() const;
    void setColumnCount(int columns);
    int columnCount() const;
    void setFixedRowCount(int rows);
    int fixedRowCount() const { return m_fixedRows; }
    void setFixedColumnCount(int columns);
    int fixedColumnCount() const { return m_fixedColumns; }

    // False for a cell outside the grid.
    bool setItemText(int row, int column, const std::string &text);
    std::string itemText(int row, int column) const;
    bool setItemColors(int row, int column, const QColor &background,
                       const QColor &foreground = QColor());
    bool setItemEditable(int row, int column, bool editable);
    bool isItemEditable(int row, int column) const;
    // Editing for all non-fixed cells; off by default.
    void setEditable(bool editable);

    // Inserts a row before the given one (-1: at the end); returns its index,
    // -1 when the position is outside the grid or among the fixed rows.
    int insertRow(int before = -1);
    bool deleteRow(int row);
    void deleteNonFixedRows();

    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    void autoSizeColumns();

    bool setFocusCell(int row, int column);
    std::pair<int, int> focusCell() const; // {-1, -1} when none
    std::vector<int> selectedRows() const;
    void ensureVisible(int row, int column);

signals:
    void cellEdited(int row, int column);
    void cellClicked(int row, int column);
    void cellDoubleClicked(int row, int column);

private:
    bool inside(int row, int column) const;
    bool isFixed(int row, int column) const;
    QTableWidgetItem *itemAt(int row, int column) const;
    void styleCell(int row, int column);
    void styleAll();

    QTableWidget *m_table;
    int m_fixedRows = 0;
    int m_fixedColumns = 0;
    bool m_editable = false;
    bool m_filling = false; // our own changes are not user edits
};

} // namespace platform::ui
