/*
 * Prints texts, images, tables and pages drawn by the caller, on a printer or into a PDF file.
 * PrintText and PrintTable build a QTextDocument that printDocument cuts into pages, while
 * PrintImage draws its single page itself. Each passes a paint function to PrintPages, which runs
 * it on the printer or, for a named PDF file, on a writer in memory whose bytes are then saved.
 * Paint functions must therefore work on any QPagedPaintDevice. PreviewPrint uses PrintPages for
 * the real print only.
 */
#include "platform/ui/Printing.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/FileDialogSettings.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <cerrno>
#include <cstring>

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
    // Its button for an output file opens Qt's file dialog.
    SayFileDialogSettingsProblem(QCoreApplication::applicationName().toStdString());
    // The dialog works on this printer, so the user's choices are in it when it is returned; a
    // cancel destroys it.
    QPrintDialog dialog(printer.get(), parent);
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

bool PrintPages(QPrinter &printer, const std::function<bool(QPagedPaintDevice &)> &paint,
                std::string &problem)
{
    problem.clear();
    const QString file = printer.outputFileName();
    // Only a PDF with a file name takes the way through memory; everything else is painted
    // straight on the printer.
    if (printer.outputFormat() != QPrinter::PdfFormat || file.isEmpty())
        return paint(printer);
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer before the buffer is read, so the bytes are complete by
        // then.
        QPdfWriter writer(&pdf);
        // The writer takes over the printer's page and resolution, so paint finds the same page
        // size in pixels as on the printer itself.
        writer.setPageLayout(printer.pageLayout());
        writer.setResolution(printer.resolution());
        writer.setTitle(printer.docName());
        // Leaves before anything is saved: a failed paint does not touch the old file.
        if (!paint(writer))
            return false;
    }
    const std::string target = paths::FromQt(file);
    const std::string bytes = pdf.data().toStdString();
    // The shared save writes a device or pipe through and replaces a file
    // only once the new bytes are whole.
    errno = 0;
    const bool written = files::WriteReplacing(target, bytes, 0644);
    if (written)
        return true;
    // errno was cleared before the save, so a value other than 0 was set during it; with 0 only
    // the general text can be given.
    problem = errno != 0 ? std::strerror(errno) : "the file could not be written";
    return false;
}

namespace {

// Prints a document page by page; false when the printer cannot start.
bool printDocument(QPagedPaintDevice &printer, QTextDocument &document)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.logicalDpiX());
    // The layout must measure its fonts at the device's resolution, and the page size is in device
    // pixels too. Both have to be set before pageCount, which depends on them.
    document.documentLayout()->setPaintDevice(&printer);
    document.setPageSize(page.size());
    const int pages = document.pageCount();
    for (int i = 0; i < pages; ++i) {
        // A new page is started only between pages, so 3 pages take 2 calls and no blank sheet
        // follows the last.
        if (i > 0 && !printer.newPage())
            return false;
        painter.save();
        // The document is one tall strip. With pages 1000 high, page 2 (the third) begins at 2000
        // and is moved up by 2000 to the top of the sheet. save and restore keep the shifts from
        // adding up.
        painter.translate(0, -page.height() * i);
        const QRectF clip(0, page.height() * i, page.width(), page.height());
        document.drawContents(&painter, clip);
        painter.restore();
    }
    // end is part of the result, so a painter that cannot finish makes the print fail.
    return painter.end();
}

QTextDocument *titled(QTextDocument &document, const QString &title)
{
    QTextCursor cursor(&document);
    QTextCharFormat heading;
    heading.setFontWeight(QFont::Bold);
    heading.setFontPointSize(12);
    cursor.insertText(title, heading);
    // Starts a new paragraph, so what the caller adds at the end stands below the title.
    cursor.insertBlock();
    return &document;
}

bool printPages(QPrinter &printer, std::string *problem,
                const std::function<bool(QPagedPaintDevice &)> &paint)
{
    // PrintPages always needs a string for the reason; this one takes it when the caller passed
    // none.
    std::string ignored;
    return PrintPages(printer, paint, problem ? *problem : ignored);
}

} // namespace

bool PrintText(QPrinter &printer, const QString &title, const QString &text, std::string *problem)
{
    QTextDocument document;
    titled(document, title);
    QTextCursor cursor(&document);
    // A new cursor stands at the start of the document; without this move the text would come
    // before the title.
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat body;
    body.setFontFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    body.setFontPointSize(9);
    cursor.insertText(text, body);
    return printPages(printer, problem,
                      [&](QPagedPaintDevice &device) { return printDocument(device, document); });
}

bool PrintImage(QPrinter &printer, const QString &title, const QImage &image, std::string *problem)
{
    if (image.isNull())
        return false;
    return printPages(printer, problem, [&](QPagedPaintDevice &device) {
        QPainter painter;
        if (!painter.begin(&device))
            return false;
        const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
        QFont font = painter.font();
        font.setPointSize(12);
        font.setBold(true);
        painter.setFont(font);
        // The title gets a strip two text lines high, measured in the device's pixels; the picture
        // has the rest of the page.
        const int titleHeight = painter.fontMetrics().height() * 2;
        painter.drawText(QRect(0, 0, page.width(), titleHeight), Qt::AlignLeft | Qt::AlignTop,
                         title);
        const QRect area(0, titleHeight, page.width(), page.height() - titleHeight);
        QSize size = image.size();
        // Fits the picture into the area without distortion, enlarging small ones too: 800 x 400
        // in an area of 1000 x 1000 becomes 1000 x 500, placed at the top left.
        size.scale(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(area.topLeft(), size), image);
        return painter.end();
    });
}

bool PrintTable(QPrinter &printer, const QString &title, const QTableWidget &table,
                std::string *problem)
{
    QTextDocument document;
    titled(document, title);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    const int rows = table.rowCount();
    const int columns = table.columnCount();
    const auto print = [&](QPagedPaintDevice &device) { return printDocument(device, document); };
    // There is no table to build without columns, so the title is printed alone.
    if (columns == 0)
        return printPages(printer, problem, print);
    // Hidden headers are not printed. A grid run by GridAdapter hides them, and its fixed rows
    // come out as ordinary rows.
    const bool header = table.horizontalHeader() && !table.horizontalHeader()->isHidden();
    QTextTableFormat format;
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    // Qt repeats the header rows at the top of each page the table runs on to.
    format.setHeaderRowCount(header ? 1 : 0);
    QTextTable *out = cursor.insertTable(rows + (header ? 1 : 0), columns, format);
    int row = 0;
    if (header) {
        for (int c = 0; c < columns; ++c) {
            const QTableWidgetItem *h = table.horizontalHeaderItem(c);
            out->cellAt(0, c).firstCursorPosition().insertText(h ? h->text() : QString());
        }
        // Moves the data down past the header: table row 0 goes to printed row 1.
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
    return printPages(printer, problem, print);
}

std::function<bool(QPagedPaintDevice &)> OnePage(std::function<bool(QPainter &)> draw)
{
    return [draw = std::move(draw)](QPagedPaintDevice &device) {
        QPainter painter;
        if (!painter.begin(&device))
            return false;
        const bool drawn = draw(painter);
        // end comes first, so the painter is closed and the page finished even when draw reported
        // a failure.
        return painter.end() && drawn;
    };
}

bool PreviewPrint(QWidget *parent, const QString &title,
                  const std::function<bool(QPagedPaintDevice &)> &paint, QString &where,
                  std::string &problem)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    // Stays true when the user closes the preview without printing; only a failed print clears it.
    bool printed = true;
    problem.clear();
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *p) {
        // The preview paints the pages into its own engine; the print the
        // user asks for runs on the printer's, and goes to its file only
        // whole.
        const QPaintEngine *engine = p->paintEngine();
        // An engine of another type than Pdf is taken for the preview's own. The result of paint
        // is dropped there, as nothing is being printed.
        if (!engine || engine->type() != QPaintEngine::Pdf) {
            paint(*p);
            return;
        }
        if (PrintPages(*p, paint, problem))
            return;
        printed = false;
        where = p->outputFileName().isEmpty() ? p->printerName() : p->outputFileName();
    });
    // The preview asks for its pages while exec runs, so the locals and arguments the handler
    // holds by reference are still alive.
    dialog.exec();
    return printed;
}

} // namespace platform::ui
