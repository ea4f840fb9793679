#pragma once
// Qt's file dialogs keep their last folder and view in QtProject.conf of the
// user's configuration folder, read with a plain open the moment a dialog is
// made: a named pipe there holds the program for ever, a device feeds it
// without end. Every file dialog of the programs asks this first.
#include <string>

namespace platform {

// Empty when the file-dialog settings (and their lock file) are a file or
// nothing at all. Else, the first time, "<path>: <why it is no file>" for
// the caller's box: the file dialogs of this process then go without their
// settings (their own defaults serve, nothing is kept), and later calls give
// an empty text.
std::string CheckFileDialogSettings();

} // namespace platform
