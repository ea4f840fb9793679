// The check of Qt's file-dialog settings before a dialog is made.
#include "platform/ui/FileDialogSettings.h"

#include "platform/files/FileKind.h"
#include "platform/files/PathHelper.h"

#include <QSettings>
#include <QStandardPaths>

namespace platform {

std::string CheckFileDialogSettings()
{
    static bool elsewhere = false;
    if (elsewhere)
        return {};
    // Where QSettings puts the user's "QtProject" settings on this system.
    const std::string folder = paths::FromQt(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    const std::string settings = folder + "/QtProject.conf";
    std::string named = settings;
    std::string why = files::NotAFile(named);
    if (why.empty()) {
        // Qt's writer waits on a lock file it reads first.
        named = settings + ".lock";
        why = files::NotAFile(named);
    }
    if (why.empty())
        return {};
    // A folder that no file can be in: the dialogs read nothing at once and
    // write nothing, and their own defaults serve.
    const QString nowhere = QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
    elsewhere = true;
    return named + ": " + why;
}

} // namespace platform
