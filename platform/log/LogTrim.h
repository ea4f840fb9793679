#pragma once
// Bounding a log file: past its limit a log keeps only its newest lines, so
// that a program left running for days cannot fill the disk. The station's
// protocol file and the driver's trace share it.
#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// The newest part of a log text: at most keep bytes, beginning at the start
// of a line (a line longer than keep is dropped whole).
std::string NewestLines(const std::string &text, size_t keep);

// Replaces the log file at path by its newest lines (NewestLines). The old
// file stays whole until the new one is complete (a temporary file beside
// it, then a rename). With kept set, it receives the new file's size. False
// when the file could not be read or replaced; it is then unchanged.
bool KeepNewestLines(const std::string &path, size_t keep, size_t *kept = nullptr);

// Appends one line to a log file open for appending and flushes it. A disk
// that refuses it (full, failing) may have taken a part: the file is cut back
// to where it ended, so that it holds whole lines only and nothing of the line
// is written later behind the next. False with errno set when refused.
bool AppendWholeLine(FILE *file, const std::string &line);

} // namespace platform
