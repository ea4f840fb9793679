// Sizing of the set-up windows' result grids and of the windows around them.
#include "operation/GridFit.h"

#include <QLayout>
#include <QMdiSubWindow>
#include <QTableWidget>

namespace gridfit {

void FitGrid(QTableWidget *grid)
{
    grid->resizeColumnsToContents();
    int width = 2 * grid->frameWidth(), height = 2 * grid->frameWidth();
    for (int column = 0; column < grid->columnCount(); ++column)
        if (!grid->isColumnHidden(column))
            width += grid->columnWidth(column);
    for (int row = 0; row < grid->rowCount(); ++row)
        height += grid->rowHeight(row);
    grid->setMinimumSize(width, height);
}

QWidget *HostOf(QWidget *window)
{
    if (!window)
        return nullptr;
    if (auto *host = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        return host;
    return window;
}

void GrowToContents(QWidget *window)
{
    if (!window)
        return;
    if (QLayout *layout = window->layout()) {
        layout->invalidate();
        layout->activate();
    }
    // A sub-window's frame does not follow its widget's minimum by itself.
    QWidget *host = HostOf(window);
    const QSize frame = host == window ? QSize(0, 0) : host->size() - window->size();
    const QSize needed = window->minimumSizeHint() + frame;
    if (host->width() < needed.width() || host->height() < needed.height())
        host->resize(host->size().expandedTo(needed));
}

} // namespace gridfit
