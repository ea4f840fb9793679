#pragma once
// Qt's file dialogs keep their last folder and view in QtProject.conf of the
// user's configuration folder, read with a plain open the moment a dialog is
// made: a named pipe there holds the program for ever, a device feeds it
// without end. Every file dialog of the programs is made by AskFileName,
// which checks that file first; the print and colour dialogs check it too.
#include <QString>

#include <string>

class QWidget;

namespace platform {

// Empty when the file-dialog settings (and their lock file) are a file or
// nothing at all. Else, the first time, "<path>: <why it is no file>" for
// the caller's box: the file dialogs of this process then go without their
// settings (their own defaults serve, nothing is kept), and later calls give
// an empty text.
std::string CheckFileDialogSettings();

// What a file dialog asks for.
struct FileDialogAsk
{
    QWidget *parent = nullptr;
    QString caption;
    QString folder;
    QString filters;
    QString defaultSuffix;
    QString selectFile;      // a name to start with, when not empty
    bool save = false;       // Save As (any name) rather than Open (a file that exists)
    bool ignoreCase = false; // the filters match names of either case
};

// Before any dialog that reads Qt's settings (a file dialog, the print
// dialog with its file button, the colour dialog's own colours): one box
// under boxTitle, the first time, when they are no file; the dialog then
// goes without them.
void SayFileDialogSettingsProblem(const std::string &boxTitle);

// Checks the dialogs' settings (one box under boxTitle when they are no
// file), then runs a modal file dialog. The chosen path as the file system
// spells it, or empty when the user cancelled.
std::string AskFileName(const std::string &boxTitle, const FileDialogAsk &ask);

} // namespace platform
