#include "platform/ui/Printing.h"

#include <QAbstractTextDocumentLayout>
#include <QHeaderView>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace platform::ui {

std::unique_ptr<QPrinter> ChoosePrinter(QWidget *parent, const QString &title,
                                        const QString &pdfPath)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(title);
    if (!pdfPath.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfPath);
        return printer;
    }
    QPrintDialog dialog(printer.get(), parent);
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

namespace {

// Prints a document page by page; false when the printer cannot start.
bool printDocument(QPrinter &printer, QTextDocument &document)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    document.documentLayout()->setPaintDevice(&printer);
    document.setPageSize(page.size());
    const int pages = document.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !printer.newPage())
            return false;
        painter.save();
        painter.translate(0, -page.height() * i);
        const QRectF clip(0, page.height() * i, page.width(), page.height());
        document.drawContents(&painter, clip);
        painter.restore();
    }
    return painter.end();
}

QTextDocument *titled(QTextDocument &document, const QString &title)
{
    QTextCursor cursor(&document);
    QTextCharFormat heading;
    heading.setFontWeight(QFont::Bold);
    heading.setFontPointSize(12);
    cursor.insertText(title, heading);
    cursor.insertBlock();
    return &document;
}

} // namespace

bool PrintText(QPrinter &printer, const QString &title, const QString &text)
{
    QTextDocument document;
    titled(document, title);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat body;
    body.setFontFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    body.setFontPointSize(9);
    cursor.insertText(text, body);
    return printDocument(printer, document);
}

bool PrintImage(QPrinter &printer, const QString &title, const QImage &image)
{
    if (image.isNull())
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    QFont font = painter.font();
    font.setPointSize(12);
    font.setBold(true);
    painter.setFont(font);
    const int titleHeight = painter.fontMetrics().height() * 2;
    painter.drawText(QRect(0, 0, page.width(), titleHeight), Qt::AlignLeft | Qt::AlignTop, title);
    const QRect area(0, titleHeight, page.width(), page.height() - titleHeight);
    QSize size = image.size();
    size.scale(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(area.topLeft(), size), image);
    return painter.end();
}

bool PrintTable(QPrinter &printer, const QString &title, const QTableWidget &table)
{
    QTextDocument document;
    titled(document, title);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    const int rows = table.rowCount();
    const int columns = table.columnCount();
    if (columns == 0)
        return printDocument(printer, document);
    const bool header = table.horizontalHeader() && !table.horizontalHeader()->isHidden();
    QTextTableFormat format;
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setHeaderRowCount(header ? 1 : 0);
    QTextTable *out = cursor.insertTable(rows + (header ? 1 : 0), columns, format);
    int row = 0;
    if (header) {
        for (int c = 0; c < columns; ++c) {
            const QTableWidgetItem *h = table.horizontalHeaderItem(c);
            out->cellAt(0, c).firstCursorPosition().insertText(h ? h->text() : QString());
        }
        row = 1;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QTableWidgetItem *item = table.item(r, c);
            out->cellAt(row + r, c)
                .firstCursorPosition()
                .insertText(item ? item->text() : QString());
        }
    }
    return printDocument(printer, document);
}

void PreviewPrint(QWidget *parent, const QString &title,
                  const std::function<void(QPrinter &)> &print)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&print](QPrinter *p) { print(*p); });
    dialog.exec();
}

} // namespace platform::ui
