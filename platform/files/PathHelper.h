#pragma once
// Stored paths come from files written on a system with '\' separators and
// case-blind file names. These helpers map them onto this file system.
#include <string>

namespace paths {

// '\' -> '/'.
std::string Native(std::string path);

// The existing file or folder whose components match the path without
// letter case, or Native(path) unchanged when there is none.
std::string FindExisting(const std::string &path);

// For a file about to be written: the existing one when there is one, else
// the longest existing folder prefix (found without case) followed by the rest
// of the path spelled as given. New files get the caller's spelling.
std::string FindForWrite(const std::string &path);

// A regular file (found without case).
bool FileExists(const std::string &path);
// A folder (found without case).
bool IsDirectory(const std::string &path);

// Appends '/' unless the path already ends with a separator.
std::string AddSlash(std::string path);

} // namespace paths
