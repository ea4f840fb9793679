#pragma once
// Replacing a file so that the old one stays whole until the new one is
// complete: a temporary file in the same folder, synced, then a rename.
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace files {

// Writes bytes to target with the given permission bits. False when any step
// failed; the target is then unchanged, no temporary file is left and errno
// holds the first failure's reason. A temporary file that an interrupted save
// left beside the target is removed.
// With written set, it receives the new file's status, and the file's time
// stamp is set a nanosecond before the one the write gave it: any later
// change of the file, even within the same tick of the file system's clock,
// then gives it another time stamp, so what was written may be cached
// against it.
// A target that exists and is not a regular file (a device, a pipe) is
// written through in place, never replaced; a pipe without a reader fails
// at once (ENXIO). A symbolic link to a file stays a link: the file it names
// is replaced.
bool WriteReplacing(const std::string &target, const std::string &bytes, mode_t mode,
                    struct stat *written = nullptr);

// The file a save of target replaces: the one a symbolic link there names
// (the link stays), else target itself.
std::string FileToReplace(const std::string &target);

// The temporary name of a save of target: "." + its name + "." + six
// characters, in its folder.
std::string TemporaryPattern(const std::string &target);

// Removes what saves of target that never finished left behind: temporary
// files of its pattern untouched for a minute or more (a save still under
// way elsewhere keeps its own).
void RemoveStaleTemporaries(const std::string &target);

// Removes every temporary file of target and of its temporaries, whatever
// their age: for a save known to be dead (its process was killed).
void RemoveTemporaries(const std::string &target);

} // namespace files
