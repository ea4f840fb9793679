#include "platform/core/Process.h"

#include <QProcess>

namespace platform {

bool StartProcess(const QString &program, const QStringList &arguments,
                  const QString &workingFolder, int64_t *pid)
{
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    qint64 started = 0;
    if (!process.startDetached(&started))
        return false;
    if (pid)
        *pid = started;
    return true;
}

} // namespace platform
