#pragma once
// What stands at a path the programs read or write in place of a file, and
// opens that a pipe, a device or a socket there cannot block. Every reader of
// a settings, text, parameter, job, project or cell file asks this first, and
// every log opens through it.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

namespace files {

// Empty when path names a regular file (through its links) or nothing at
// all (the caller says "missing" its own way); else why it cannot be read
// as a file, naming what is there: "it is not a file but a named pipe".
std::string NotAFile(const std::string &path);

// Empty when path names a folder (through its links) or nothing at all;
// else what stands there in its place: "it is not a folder but a file".
std::string NotAFolder(const std::string &path);

// Opens path to be read, refusing anything but a regular file without
// waiting on it. -1 when refused, with errno set and *why (when asked) the
// reason: the system's, or NotAFile's.
int OpenToRead(const std::string &path, std::string *why = nullptr);

// Opens path to be written with the open flags given (O_WRONLY or O_RDWR
// among them; O_CREAT makes a missing file), refusing anything but a regular
// file without waiting on it: a named pipe nobody reads holds a plain open
// for ever. -1 when refused, with errno set and *why (when asked) the
// reason: the system's, or NotAFile's.
int OpenToWrite(const std::string &path, int flags, mode_t mode, std::string *why = nullptr);

// The whole of the regular file at path. False (errno set, *why the reason)
// when it is not one or cannot be read, or holds more than limit bytes
// (EFBIG: "it is too large (... bytes; at most ...)").
bool ReadWhole(const std::string &path, std::string *out, std::string *why = nullptr,
               size_t limit = SIZE_MAX);

// The same from a descriptor OpenToRead gave, read from where it stands.
bool ReadWhole(int fd, std::string *out, std::string *why = nullptr, size_t limit = SIZE_MAX);

} // namespace files
