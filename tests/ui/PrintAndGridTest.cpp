/*
 * Prints to PDF files and drives a table through GridAdapter. The print cases share one shape:
 * choose a printer for a path, print, release the printer, then read the start of the file. The
 * grid tests set sizes first, then check what the adapter lets a program or a user change and
 * which changes it reports.
 */
#include "platform/ui/GridAdapter.h"
#include "platform/ui/Printing.h"

#include "UiTestSupport.h"

#include <QImage>
#include <QPrinter>
#include <QSignalSpy>
#include <QTableWidget>

#include <filesystem>
#include <fstream>

using namespace platform::ui;

namespace {

// Returns up to n bytes: a shorter file gives what it has, and one that cannot be opened gives an
// empty string.
std::string head(const std::filesystem::path &file, size_t n)
{
    std::ifstream in(file, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), std::streamsize(n));
    return s.substr(0, size_t(in.gcount()));
}

TEST(Printing, TextImageAndTableToPdf)
{
    uiApp();
    const auto dir = std::filesystem::temp_directory_path()
                     / ("kestrane-ui-print-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    QTableWidget table(3, 2);
    // One cell of six has an item; the others are null in the table, which PrintTable has to bear.
    table.setItem(1, 1, new QTableWidgetItem(QStringLiteral("LDRXA 12")));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QString longText;
    for (int i = 0; i < 400; ++i)
        longText += QStringLiteral("%1 MOVE LDRXA %1\n").arg(i);

    const struct
    {
        const char *file;
        std::function<bool(QPrinter &)> print;
    } cases[] = {
        {"text.pdf", [&](QPrinter &p) { return PrintText(p, "Program", longText); }},
        {"image.pdf", [&](QPrinter &p) { return PrintImage(p, "Cell", image); }},
        {"table.pdf", [&](QPrinter &p) { return PrintTable(p, "Positions", table); }},
    };
    for (const auto &c : cases) {
        const auto path = dir / c.file;
        auto printer =
            ChoosePrinter(nullptr, QStringLiteral("t"), QString::fromStdString(path.string()));
        ASSERT_TRUE(printer);
        EXPECT_TRUE(c.print(*printer)) << c.file;
        // The printer goes before the file is read, so that the PDF is finished by then.
        printer.reset();
        EXPECT_EQ(head(path, 5), "%PDF-") << c.file;
    }
    // A null image or a printer that cannot start is a failure, not a blank page.
    auto printer = ChoosePrinter(nullptr, QStringLiteral("t"),
                                 QString::fromStdString((dir / "none.pdf").string()));
    EXPECT_FALSE(PrintImage(*printer, QStringLiteral("x"), QImage()));
    auto bad = ChoosePrinter(nullptr, QStringLiteral("t"),
                             QStringLiteral("/nonexistent-folder/x/out.pdf"));
    EXPECT_FALSE(PrintText(*bad, QStringLiteral("x"), QStringLiteral("y")));
    std::filesystem::remove_all(dir);
}

TEST(GridAdapter, FixedCellsTextsAndRows)
{
    uiApp();
    QTableWidget table;
    GridAdapter grid(&table);
    grid.setColumnCount(3);
    grid.setRowCount(4);
    grid.setFixedRowCount(1);
    grid.setFixedColumnCount(1);
    grid.setEditable(true);
    EXPECT_TRUE(grid.setItemText(0, 1, "Name"));
    EXPECT_TRUE(grid.setItemText(2, 2, "caf\xE9"));
    EXPECT_EQ(grid.itemText(2, 2), "caf\xE9");
    EXPECT_EQ(table.item(2, 2)->text(), QString::fromUtf8("café"));
    // Fixed cells take text from the program but are not editable; cells outside the 4 by 3 grid
    // refuse both.
    const struct
    {
        int row, column;
        bool inside, editable;
    } cells[] = {{0, 1, true, false},  {2, 0, true, false},   {2, 2, true, true},
                 {4, 0, false, false}, {-1, 1, false, false}, {1, 3, false, false}};
    for (const auto &c : cells) {
        // This also overwrites Name at 0,1, which is why the last check finds x there.
        EXPECT_EQ(grid.setItemText(c.row, c.column, "x"), c.inside) << c.row << "," << c.column;
        EXPECT_EQ(grid.isItemEditable(c.row, c.column), c.editable) << c.row << "," << c.column;
    }
    EXPECT_EQ(grid.itemText(9, 9), "");

    EXPECT_EQ(grid.insertRow(0), -1); // not among the fixed rows
    EXPECT_EQ(grid.insertRow(2), 2);
    EXPECT_EQ(grid.rowCount(), 5);
    EXPECT_TRUE(grid.isItemEditable(2, 1));
    EXPECT_FALSE(grid.isItemEditable(2, 0));
    EXPECT_FALSE(grid.deleteRow(0));
    // The insert made five rows, so row 4 is the last one; clearing the rest then leaves the one
    // fixed row.
    EXPECT_TRUE(grid.deleteRow(4));
    grid.deleteNonFixedRows();
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.itemText(0, 1), "x");
}

TEST(GridAdapter, OnlyUserEditsAreReported)
{
    uiApp();
    QTableWidget table;
    GridAdapter grid(&table);
    grid.setColumnCount(2);
    grid.setRowCount(2);
    grid.setEditable(true);
    QSignalSpy edits(&grid, &GridAdapter::cellEdited);
    grid.setItemText(1, 1, "by program");
    grid.setItemColors(1, 1, Qt::yellow);
    EXPECT_EQ(edits.count(), 0);
    // Writing to the item goes past the adapter, so it is reported as an edit. Code that fills the
    // grid must use setItemText to stay silent.
    table.item(1, 1)->setText(QStringLiteral("by user")); // as the editor does
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits[0][0].toInt(), 1);
    EXPECT_TRUE(grid.setFocusCell(1, 0));
    EXPECT_EQ(grid.focusCell(), std::make_pair(1, 0));
    EXPECT_FALSE(grid.setFocusCell(5, 0));
}

} // namespace
