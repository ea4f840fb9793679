#include "celleditor/CellEditorApp.h"

#include <QApplication>

#include <clocale>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    CCellEditorApp app;
    if (!app.InitInstance(argc, argv))
        return 1;
    return QApplication::exec();
}
