#pragma once
// The controller's file types: which files may be downloaded or uploaded, and
// the block header each transfer starts with.
#include <string>

namespace tandrix {

// Bits of FileTypeRow::flags.
constexpr int kDownloadAllowed = 1;
constexpr int kUploadAllowed = 2;

struct FileTypeRow
{
    const char *pattern;
    const char *downloadHeader;
    const char *uploadHeader;
    int flags; // kDownloadAllowed, kUploadAllowed
};

// The row of a file (by its job extension, else by its whole name), or null.
const FileTypeRow *findFileType(const std::string &name);
// As above, with the default row for files found nowhere.
const FileTypeRow &fileTypeOrDefault(const std::string &name);

} // namespace tandrix
