#pragma once
// Sizing of the small result grids of the set-up windows, and of the window
// (or the main window's sub-window frame) that holds them.
class QTableWidget;
class QWidget;

namespace gridfit {

// Columns as wide as their texts, and the grid at least as large as its
// cells, so that no value is cut and no scroll bar hides one.
void FitGrid(QTableWidget *grid);

// The frame the user sees around a window: its sub-window frame inside the
// main window, or the window itself.
QWidget *HostOf(QWidget *window);

// The window grows until its contents fit; it never shrinks under the user.
void GrowToContents(QWidget *window);

} // namespace gridfit
