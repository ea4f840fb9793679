#include "platform/ui/QtMessageBoxBackend.h"
#include "shell/CellServices.h"
#include "shell/DeviceServices.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "shell/OutsideServices.h"

#include <QApplication>
#include <QGuiApplication>

#include <clocale>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // Numbers in files and texts are read and written the same way everywhere.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(CKestraneApp::kApplicationName);
    // Headless, nobody could answer a box: each then takes its default button
    // and is still written to the box journal.
    const QString platformName = QGuiApplication::platformName();
    if (platformName != QLatin1String("offscreen") && platformName != QLatin1String("minimal"))
        platform::ui::InstallQtMessageBoxBackend();

    // Made first: the frame finds the operation windows while it is built.
    OperationServices operations;
    CellServices cells;
    OutsideServices outsideControllers;
    DeviceServices devices;
    CKestraneApp app;
    if (!app.InitInstance(argc, argv))
        return app.ExitCode();
    const int result = QApplication::exec();
    app.ExitInstance();
    return result != 0 ? result : app.ExitCode();
}
