#pragma once
// Printing to a printer or to a PDF file, for program listings, position
// tables, the 3D image and charts.
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QImage;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QTableWidget;
class QWidget;

namespace platform::ui {

// A printer chosen by the user (nullptr when cancelled). With pdfPath set no
// dialog is shown: the output goes to that PDF file.
std::unique_ptr<QPrinter> ChoosePrinter(QWidget *parent, const QString &title,
                                        const QString &pdfPath = {});

// Runs paint on the printer. A PDF file is built in memory and written in one
// checked write that keeps the old file: Qt's own PDF output writes as it goes
// and says nothing of a write the disk refuses. On a failed write problem
// names the reason; it stays empty when paint itself failed.
bool PrintPages(QPrinter &printer, const std::function<bool(QPagedPaintDevice &)> &paint,
                std::string &problem);

// Each returns false when the printer could not start, a page failed or the
// file could not be written (problem then names the reason, if known).
bool PrintText(QPrinter &printer, const QString &title, const QString &text,
               std::string *problem = nullptr);
bool PrintImage(QPrinter &printer, const QString &title, const QImage &image,
                std::string *problem = nullptr);
bool PrintTable(QPrinter &printer, const QString &title, const QTableWidget &table,
                std::string *problem = nullptr);

// A page of one picture: draw runs on a painter begun on the device.
std::function<bool(QPagedPaintDevice &)> OnePage(std::function<bool(QPainter &)> draw);

// A print-preview dialog that renders through paint. Its Print goes through
// PrintPages, as every print does: false when that print failed, where then
// names the printer or the file and problem the reason (empty when paint
// itself failed). The preview closes either way; the caller says why.
bool PreviewPrint(QWidget *parent, const QString &title,
                  const std::function<bool(QPagedPaintDevice &)> &paint, QString &where,
                  std::string &problem);

} // namespace platform::ui
