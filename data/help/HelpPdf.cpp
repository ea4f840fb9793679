// The build's maker of the shipped help PDFs: a Markdown text of the project
// laid out on A4 pages by Qt's text engine.
//   help_pdf <title> <input.md> <output.pdf>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: help_pdf <title> <input.md> <output.pdf>\n");
        return 2;
    }
    // Built on machines without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFile input(QString::fromLocal8Bit(argv[2]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "help_pdf: cannot read %s: %s\n", argv[2],
                     qPrintable(input.errorString()));
        return 1;
    }
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("Sans Serif"), 10));
    document.setMarkdown(QString::fromUtf8(input.readAll()));

    // Written aside and renamed: a failed build leaves no cut PDF behind.
    QSaveFile output(QString::fromLocal8Bit(argv[3]));
    if (!output.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "help_pdf: cannot write %s: %s\n", argv[3],
                     qPrintable(output.errorString()));
        return 1;
    }
    {
        QPdfWriter pdf(&output);
        pdf.setTitle(QString::fromLocal8Bit(argv[1]));
        pdf.setCreator(QStringLiteral("Tavmoren V10"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        document.print(&pdf);
    }
    if (!output.commit()) {
        std::fprintf(stderr, "help_pdf: cannot write %s: %s\n", argv[3],
                     qPrintable(output.errorString()));
        return 1;
    }
    return 0;
}
