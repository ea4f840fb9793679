#pragma once
// Stored paths come from files written on a system with '\' separators and
// case-blind file names. These helpers map them onto this file system.
#include <string>
#include <vector>

class QString;

namespace paths {

// Paths inside the programs are byte strings in the file system's own
// encoding (UTF-8): from the command line, a dialog or the environment they
// reach stat and open unchanged. The files we read and write hold Windows-1252
// text, so a path stored in one is converted when it is read and again when it
// is written, and a path shown in a message becomes text the same way.
std::string FromStored(const std::string &cp1252);
// Characters that Windows-1252 cannot hold become '?'.
std::string ToStored(const std::string &path);
// A path kept in a settings file (the recent projects, the last project, the
// project folder). The plain Windows-1252 form when the file gives it back
// exactly, so older versions read it as before; otherwise (letters the code
// page lacks, control characters, bytes that are not UTF-8, blanks or quotes
// at its ends that the file would drop) a file URL: "file://" followed by the
// path's own bytes, each byte outside printable ASCII and every '%' and blank
// as %XX. Never cut: a cut path names another file.
std::string ToSetting(const std::string &path);
// Either form back to the path; a value older versions wrote is plain.
std::string FromSetting(const std::string &stored);

// At the Qt boundary (dialogs, QFile, QDir, QProcess).
QString ToQt(const std::string &path);
std::string FromQt(const QString &path);

// A path for a message: spelled as the file system has it (UTF-8 decoded
// into Windows-1252 text), control characters made visible, letters the code
// page lacks marked (platform::kLetterMark), so that the box shows each as
// itself and a file or log as U+XXXX (PlainMessageText).
std::string ForMessage(const std::string &path);
// The same for a widget (a tool tip, a label), whose text is Unicode: every
// letter as itself, control characters made visible.
QString ForWidget(const std::string &path);
// ForWidget for a menu entry: '&' kept from turning into a shortcut.
QString ForMenu(const std::string &path);

// '\' -> '/'.
std::string Native(std::string path);

// The existing file or folder whose components match the path without
// letter case, or Native(path) unchanged when there is none.
std::string FindExisting(const std::string &path);

// For a file about to be written: the existing one when there is one, else
// the longest existing folder prefix (found without case) followed by the rest
// of the path spelled as given. New files get the caller's spelling.
std::string FindForWrite(const std::string &path);

// While one lives on a thread, FindForWrite gives each of these paths under
// its own last name (its folders still found without case), also where a
// file whose name differs only in case is there: a Save As writes every file
// under the one name the user typed, never into another project's files.
class ExactNames
{
public:
    explicit ExactNames(const std::vector<std::string> &paths);
    ~ExactNames();
    ExactNames(const ExactNames &) = delete;
    ExactNames &operator=(const ExactNames &) = delete;

private:
    std::vector<std::string> m_paths;
    const ExactNames *m_outer;
    friend std::string FindForWrite(const std::string &path);
};

// Whether a file or folder of exactly this name is there (its folders found
// without case).
bool ExistsExactly(const std::string &path);

// A regular file (found without case).
bool FileExists(const std::string &path);
// A folder (found without case).
bool IsDirectory(const std::string &path);

// The path from the root: a relative one (a name typed without its folder)
// is put after the current folder, which a later change of the current
// folder would otherwise swap for another. Its "./" steps go; nothing else
// changes, so it names the same file.
std::string Absolute(const std::string &path);

// Appends '/' unless the path already ends with a separator.
std::string AddSlash(std::string path);

} // namespace paths
