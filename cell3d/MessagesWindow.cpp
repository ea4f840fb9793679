/*
 * Shows dated messages as a three-column table and turns a right click or the Delete key into
 * commands for the owner. The constructor builds the table and lays a grid adapter over it; grid
 * row 0 holds the titles and stays hidden, so messages start at row 1. Nothing is deleted here:
 * the popup and the key only hand a command id to the callback given at construction.
 */
#include "cell3d/MessagesWindow.h"

#include "platform/core/Cp1252.h"
#include "platform/ui/GridAdapter.h"
#include "services/CommandIds.h"

#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTableWidget>

CDlgMessages::CDlgMessages(TextLookup texts, CommandPost post, QWidget *parent)
    : QWidget(parent)
    , m_texts(std::move(texts))
    , m_post(std::move(post))
{
    setObjectName(QStringLiteral("227"));
    setProperty("windowTag", QString::fromLatin1(Tag()));
    setWindowTitle(platform::FromCp1252(m_texts("ProgramMessagesDialog", "Caption")));
    m_table = new QTableWidget(this);
    m_table->setObjectName(QString::number(kGridId));
    m_table->verticalHeader()->hide();
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setStyleSheet(QStringLiteral("QTableWidget { background: white; }"));
    // An item view gets its mouse events at the viewport and its key events at the table itself,
    // so the filter has to sit on both.
    m_table->viewport()->installEventFilter(this);
    m_table->installEventFilter(this);
    m_grid = std::make_unique<platform::ui::GridAdapter>(m_table);
    m_grid->setRowCount(1);
    m_grid->setColumnCount(3);
    m_grid->setFixedRowCount(1);
    m_grid->setItemText(0, 0, m_texts("ProgramMessagesDialog", "Date"));
    m_grid->setItemText(0, 1, m_texts("ProgramMessagesDialog", "Time"));
    m_grid->setItemText(0, 2, m_texts("ProgramMessagesDialog", "Message"));
    for (int c = 0; c < 3; ++c)
        if (QTableWidgetItem *item = m_table->item(0, c))
            item->setTextAlignment(Qt::AlignCenter);
    // The grid's fixed row would scroll away with the lines: its texts are
    // shown by the table's own header, which stays at the top.
    QStringList titles;
    for (int c = 0; c < 3; ++c)
        titles << (m_table->item(0, c) ? m_table->item(0, c)->text() : QString());
    m_table->setHorizontalHeaderLabels(titles);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView { background: white; }"
                       " QHeaderView::section { background: white; border: none;"
                       " border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8;"
                       " padding: 4px; }"));
    m_table->horizontalHeader()->show();
    // Row 0 is hidden, not removed: row numbers and the rowCount() > 1 test in MakePopup still
    // count it.
    m_table->setRowHidden(0, true);
    m_grid->autoSizeColumns();
    resize(480, 200);
}

CDlgMessages::~CDlgMessages() = default;

QSize CDlgMessages::sizeHint() const
{
    // Sized from the font: with a height of 16 px the eight lines need 8 * (16 + 8) = 192 px. The
    // width is the date and time text, 60 average characters and 40 px to spare.
    const QFontMetrics metrics(m_table->font());
    const int width = metrics.horizontalAdvance(QStringLiteral("00/00/0000  00:00:00"))
                      + 60 * metrics.averageCharWidth() + 40;
    return {width, 8 * (metrics.height() + 8)};
}

void CDlgMessages::AddMessage(const std::string &date, const std::string &time,
                              const std::string &text)
{
    // A negative row means that none was inserted; the message is then dropped.
    const int row = m_grid->insertRow();
    if (row < 0)
        return;
    m_grid->setItemText(row, 0, date);
    m_grid->setItemText(row, 1, time);
    m_grid->setItemText(row, 2, text);
    for (int c = 0; c < 3; ++c)
        if (QTableWidgetItem *item = m_table->item(row, c))
            item->setTextAlignment(Qt::AlignCenter);
    m_grid->autoSizeColumns();
    m_grid->ensureVisible(row, 0);
}

void CDlgMessages::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_table->setGeometry(rect());
}

std::unique_ptr<QMenu> CDlgMessages::MakePopup()
{
    // The window is the menu's parent, but the returned pointer owns it. Deleting a QObject takes
    // it off its parent, so it is not deleted twice.
    auto menu = std::make_unique<QMenu>(window());
    const bool rows = m_grid->rowCount() > 1;
    const auto add = [&](int id, const char *key) {
        QAction *action = menu->addAction(platform::FromCp1252(m_texts("MessagesPopupMenu", key)));
        action->setData(id);
        // Nothing to delete with the header alone.
        action->setEnabled(rows);
        // The id is captured by value because the parameter is gone when the action fires; with
        // this as context, Qt drops the connection when the window is destroyed.
        connect(action, &QAction::triggered, this, [this, id] { m_post(id); });
    };
    add(cmd::ID_DELETE_ALL_MES, "DeleteAll");
    add(cmd::ID_DELETE_MES, "Delete");
    return menu;
}

bool CDlgMessages::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        // exec returns only when the menu has closed, and the temporary pointer keeps the menu
        // alive until then.
        MakePopup()->exec(QCursor::pos());
        return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete)
        m_post(cmd::ID_DELETE_MES); // then the normal key handling
    return QWidget::eventFilter(watched, event);
}
