#pragma once
// Starting another program: always an argument list, never a command line
// for a shell, so no argument can change what runs.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace platform {

// Starts program detached, in workingFolder when not empty. Returns false
// when it could not be started; pid, when given, receives its process id.
bool StartProcess(const QString &program, const QStringList &arguments,
                  const QString &workingFolder = {}, int64_t *pid = nullptr);

} // namespace platform
