#pragma once
// The well-known folders on Linux. Paths are the file system's own bytes and
// end with '/'; an empty result means the folder cannot be determined.
#include <string>

namespace platform {

enum class ShellFolderKind {
    Program,         // folder of the running executable, or of this shared library
    CommonFiles,     // $KESTRANE_COMMON_FILES, else <program folder>CommonFiles/
    UserDocuments,   // $XDG_DOCUMENTS_DIR, else the desktop's documents folder
    UserAppData,     // $XDG_DATA_HOME, else ~/.local/share/
    CommonDocuments, // $KESTRANE_COMMON_DOCUMENTS, else /srv/
    CommonAppData,   // $KESTRANE_COMMON_APPDATA, else /var/lib/
};

std::string ShellFolder(ShellFolderKind kind);

} // namespace platform
