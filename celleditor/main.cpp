#include "celleditor/TolVanderApp.h"

#include "platform/files/InfoSwitches.h"
#include "platform/sim3d/view/ShaderCacheRoom.h"
#include "platform/ui/QtMessageBoxBackend.h"

#include <QApplication>

#include <clocale>

namespace {

constexpr const char *kUsage =
    "Usage: tolvander [<cell file>.3DC | NEW] [HWND<window>] [SYSTEMTYPE<robot type>]\n"
    "  <cell file>.3DC               open the cell file\n"
    "  NEW                           a new cell\n"
    "  HWND<window>                  the calling program's window\n"
    "  SYSTEMTYPE<robot type>        the robot type of the cell\n"
    "  --help                        this text\n"
    "  --version                     the version\n";

} // namespace

int main(int argc, char **argv)
{
    if (const int code = platform::AnswerInfoSwitches(argc, argv, "tolvander", kUsage); code >= 0)
        return code;
    // Before any thread: it may set the GL driver's environment.
    sim3d::KeepShaderCacheOffAFullDisk();
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tolvander V10"));
    // Headless, nobody could answer a box: each then takes its default button
    // and is still written to the box journal.
    const QString platformName = QGuiApplication::platformName();
    if (platformName != QLatin1String("offscreen") && platformName != QLatin1String("minimal"))
        platform::ui::InstallQtMessageBoxBackend();
    std::vector<std::string> args;
    // The arguments that Qt left: its own options are gone by now.
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    CTolVanderApp app;
    if (!app.InitInstance(args))
        return 0;
    return QApplication::exec();
}
