// The file dialogs of both programs, made after a check of Qt's own settings.
#include "platform/ui/FileDialogSettings.h"

#include "platform/core/MessageBoxService.h"
#include "platform/files/FileKind.h"
#include "platform/files/PathHelper.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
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
    return paths::ForMessage(named) + ": " + why;
}

void SayFileDialogSettingsProblem(const std::string &boxTitle)
{
    // The dialog reads Qt's own settings file as it is made: something there
    // that is no file is said once, and the dialogs do without it.
    if (const std::string problem = CheckFileDialogSettings(); !problem.empty())
        MessageBox(boxTitle,
                   "The file dialogs' settings cannot be read: " + problem
                       + ". The dialogs do not keep their folder and view until the program ends.",
                   BoxIcon::Warning);
}

std::string AskFileName(const std::string &boxTitle, const FileDialogAsk &ask)
{
    SayFileDialogSettingsProblem(boxTitle);
    QFileDialog dialog(ask.parent, ask.caption, ask.folder, ask.filters);
    if (ask.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // Without the name field's list of completions: on a busy machine, that
    // list coming and going while a name was typed left the dialog deaf to
    // every key and click for good, the program's only way out a kill.
    if (auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        edit->setCompleter(nullptr);
    if (!ask.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(ask.defaultSuffix);
    if (ask.ignoreCase)
        dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!ask.selectFile.isEmpty())
        dialog.selectFile(ask.selectFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return paths::FromQt(dialog.selectedFiles().first());
}

} // namespace platform
