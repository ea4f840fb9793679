#include "shell/KestraneApp.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Numbers in files and texts are read and written the same way everywhere.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(CKestraneApp::kApplicationName);

    CKestraneApp app;
    if (!app.InitInstance(argc, argv))
        return app.ExitCode();
    const int result = QApplication::exec();
    app.ExitInstance();
    return result != 0 ? result : app.ExitCode();
}
