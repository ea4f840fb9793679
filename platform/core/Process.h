#pragma once
// Starting another program: always an argument list, never a command line
// for a shell, so no argument can change what runs.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace platform {

// Starts program detached, in workingFolder when not empty. Returns false
// when it could not be started; pid, when given, receives its process id,
// and error, when given, the system's error code of a failure (ENOENT, EACCES...).
bool StartProcess(const QString &program, const QStringList &arguments,
                  const QString &workingFolder = {}, int64_t *pid = nullptr,
                  int *error = nullptr);

// Whether the process of that id still runs (a process that has ended and
// waits to be reaped does not).
bool ProcessRunning(int64_t pid);

// Why program could not be started from workingFolder, as a system error code;
// 0 when nothing is seen against it. A name without a slash is looked for on
// the search path, as the start does.
int ProgramStartError(const QString &program, const QString &workingFolder = {});

} // namespace platform
