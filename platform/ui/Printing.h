#pragma once
// Printing to a printer or to a PDF file, for program listings, position
// tables, the 3D image and charts.
#include <QString>

#include <functional>
#include <memory>

class QImage;
class QPrinter;
class QTableWidget;
class QWidget;

namespace platform::ui {

// A printer chosen by the user (nullptr when cancelled). With pdfPath set no
// dialog is shown: the output goes to that PDF file.
std::unique_ptr<QPrinter> ChoosePrinter(QWidget *parent, const QString &title,
                                        const QString &pdfPath = {});

// Each returns false when the printer could not start or a page failed.
bool PrintText(QPrinter &printer, const QString &title, const QString &text);
bool PrintImage(QPrinter &printer, const QString &title, const QImage &image);
bool PrintTable(QPrinter &printer, const QString &title, const QTableWidget &table);

// A print-preview dialog that renders through the given print function.
void PreviewPrint(QWidget *parent, const QString &title,
                  const std::function<void(QPrinter &)> &print);

} // namespace platform::ui
