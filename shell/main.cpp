/*
 * Brings the program up, runs its event loop and turns the outcome into the process exit code.
 * Information switches are answered before anything is built; then the GL environment, the Qt
 * application, the number locale and the message boxes are prepared. The service objects come next
 * and the application object last, and InitInstance decides whether the loop runs at all.
 * ExitInstance is called only after a successful InitInstance and a finished loop.
 */
#include "platform/core/Pump.h"
#include "platform/files/InfoSwitches.h"
#include "platform/sim3d/view/ShaderCacheRoom.h"
#include "platform/ui/QtMessageBoxBackend.h"
#include "shell/CellServices.h"
#include "shell/DeviceServices.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "shell/OutsideServices.h"

#include <QApplication>
#include <QGuiApplication>

#include <clocale>

namespace {

// Adjacent literals join into one string, so each line must bring its own \n.
constexpr const char *kUsage =
    "Usage: kestrane [INI base name] [switches]; a switch starts with / or -\n"
    "  /O                            on-line\n"
    "  /S                            simulation\n"
    "  /A:<robot type>               robot type (2, 4, 9, 36 or 236)\n"
    "  /D:<folder>                   project folder\n"
    "  /L:<project>                  load a project\n"
    "  /R:<project>                  load a project and run it\n"
    "  /H                            search home, all axes\n"
    "  /F:NEW                        new project\n"
    "  /F:NEWP                       new project\n"
    "  /F:NEW1                       new project at user level 1\n"
    "  /F:NEW2                       new project at user level 2\n"
    "  /P:left,top,width,height      window placement\n"
    "  /T                            always on top\n"
    "  /U                            not always on top\n"
    "  /M                            minimise the running instance\n"
    "  /E                            restore the running instance\n"
    "  /B                            stop\n"
    "  /C                            close the running instance\n"
    "  /N:<station>                  station driver of the cell manager, on port station + 700\n"
    "  /I:<station settings file>    the station driver's settings file\n"
    "  /CIMDD_ONLINE                 station driver on-line\n"
    "  /CIMDD_SIMUL_AUTO             station driver in simulation, automatic\n"
    "  /CIMDD_SIMUL_MANUAL           station driver in simulation, manual\n"
    "  /CIMDD_STANDALONE             station driver standing alone\n"
    "  /CIMDD_STANDALONE_ONLY        station driver standing alone only\n"
    "  --help                        this text\n"
    "  --version                     the version\n"
    "A second start hands its switches to the running instance and ends.\n";

} // namespace

int main(int argc, char **argv)
{
    // A negative code means no information switch was given and the start goes on; zero or above
    // ends the process with that code, before any window system is needed.
    if (const int code = platform::AnswerInfoSwitches(argc, argv, "kestrane", kUsage); code >= 0)
        return code;
    // Before any thread: it may set the GL driver's environment.
    sim3d::KeepShaderCacheOffAFullDisk();
    // On Unix this constructor adopts the user's locale, so the LC_NUMERIC reset has to come after
    // it. It also removes Qt's own options from argc and argv, so InitInstance sees only the rest.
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
    // Declared last, so it is destroyed first, while the services and the Qt application still
    // exist.
    CKestraneApp app;
    // A start that ends here skips both the loop and ExitInstance; the exit code comes from the
    // application object.
    if (!app.InitInstance(argc, argv))
        return app.ExitCode();
    const int result = platform::ExecOutermostLoop();
    app.ExitInstance();
    // A non-zero loop result wins: loop 2 and application 3 give 2, loop 0 and application 3 give
    // 3.
    return result != 0 ? result : app.ExitCode();
}
