#pragma once
// Replacing a file so that the old one stays whole until the new one is
// complete: a temporary file in the same folder, synced, then a rename.
#include <string>
#include <sys/types.h>

namespace files {

// Writes bytes to target with the given permission bits. False when any step
// failed; the target is then unchanged and no temporary file is left.
bool WriteReplacing(const std::string &target, const std::string &bytes, mode_t mode);

} // namespace files
