#pragma once
// The positions window: a child frame of the main window whose views show
// the positions document as a table, in encoder counts, joints, Cartesian
// values or all three. The project's window has two panes (every position
// above, the watched ones below); a view-only document has one pane.
#include "operation/PosDoc.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QSplitter;
class QTableWidget;
class CPosFrame;
class HighlightDelegate;

namespace platform::ui {
class GridAdapter;
}

// Commands of the popup menu, handled by the frame.
enum PositionsCommand : int {
    kCmdShowEncoders = 32813,
    kCmdShowJoints = 32816,
    kCmdShowXyz = 32815,
    kCmdShowBoth = 32817,
    kCmdDelete = 32818,
    kCmdDeleteAll = 32819,
    kCmdAddWatch = 32822,
    kCmdRemoveWatch = 32823,
    kCmdRemoveAllWatches = 32824,
};

class CPosView final : public QWidget, public PositionsObserver
{
    Q_OBJECT
public:
    // The view registers with the document; a failed configuration read
    // leaves it without a grid (IsCreated false).
    CPosView(CPosDoc &doc, CPosFrame &frame, QWidget *parent = nullptr);
    ~CPosView() override;

    bool IsCreated() const { return m_grid != nullptr; }
    int DisplayMode() const { return m_mode; }
    bool IsWatchPane() const { return m_watchPane != 0; }
    int HighlightedRow() const { return m_highlighted; }
    platform::ui::GridAdapter *Grid() const { return m_grid; }
    QTableWidget *Table() const;

    void OnUpdate(int hint) override;
    void Refill() override { FillGrid(); }
    void FillGrid();
    // A press and a release of a mouse button on the grid (1 left, 2 right,
    // 4 middle) at a cell row.
    void OnGridMouseDown(int button, int row);
    void OnGridMouseUp(int button, const QPoint &globalPos);
    // The popup menu as it would open (the caller owns it).
    QMenu *BuildPopupMenu(QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void HighlightRows(int firstRow, int lastRow, int firstColumn, int lastColumn, bool on);
    int RowsPerPosition() const { return m_mode == 4 ? 3 : 1; }
    bool ReadAxisCounts();

    CPosDoc &m_doc;
    CPosFrame &m_frame;
    int16_t m_mode = 4;
    int m_watchPane = 0;
    int m_highlighted = 0;
    int m_robotColumns = 0;      // A
    int m_peripheralColumns = 0; // B
    QTableWidget *m_table = nullptr;
    platform::ui::GridAdapter *m_grid = nullptr;
    HighlightDelegate *m_delegate = nullptr;
};

class CPosFrame final : public QWidget
{
    Q_OBJECT
public:
    // The project's window gets two panes, a view-only one a single pane.
    CPosFrame(CPosDoc &doc, QWidget *parent = nullptr);
    ~CPosFrame() override;

    // Every column of the list and a dozen of its rows.
    QSize sizeHint() const override;

    CPosDoc &Document() const { return m_doc; }
    CPosView *UpperView() const { return m_upper; }
    CPosView *WatchView() const { return m_lower; }
    CPosView *ActiveView() const;
    void SetActiveView(CPosView *view) { m_active = view; }
    // The number in column 0 of the active view's highlighted row; 0 when
    // there is none or it is not a number.
    int GetSelectedPosition() const;
    // Prints the upper pane; pdfPath set: to that file without a dialog.
    bool PrintPositions(const QString &pdfPath = {});

    // The popup menu's commands; false when the command is disabled now.
    bool IsCommandEnabled(int command) const;
    bool IsCommandChecked(int command) const;
    bool OnCommand(int command);

    // A view-only document lives as long as its window.
    void AdoptDocument(std::unique_ptr<CPosDoc> doc) { m_owned = std::move(doc); }

    // Whether the main frame is busy (Delete is refused then).
    void SetBusyTest(std::function<bool()> busy) { m_busy = std::move(busy); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    CPosDoc &m_doc;
    QSplitter *m_splitter = nullptr;
    CPosView *m_upper = nullptr;
    CPosView *m_lower = nullptr;
    CPosView *m_active = nullptr;
    std::function<bool()> m_busy;
    std::unique_ptr<CPosDoc> m_owned;
};
