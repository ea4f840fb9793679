/*
 * Starts detached programs, tells whether a process id still runs, and finds an error code for a
 * failed start. StartProcess leaves the start to Qt, which reports only success or failure; after
 * a failure ProgramStartError examines the program's path and the working folder, so the code
 * describes what the file system shows at that later moment.
 */
#include "platform/core/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

#include <unistd.h>

namespace platform {

bool ProcessRunning(int64_t pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the name may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    // The last ')' ends the name even when the name holds one: in "42 (a) b) S 1" it is at index
    // 8, so the state 'S' is at 10.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

int ProgramStartError(const QString &program, const QString &workingFolder)
{
    if (program.isEmpty())
        return ENOENT;
    QString path;
    // With the folder "/opt/x", "bin/tool" is checked as "/opt/x/bin/tool".
    if (program.contains(QLatin1Char('/')))
        path = workingFolder.isEmpty() || QDir::isAbsolutePath(program)
                   ? program
                   : QDir(workingFolder).filePath(program);
    else
        path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return ENOENT;
    if (!workingFolder.isEmpty() && !QFileInfo(workingFolder).isDir())
        return ENOENT; // the start fails changing into it
    const QByteArray native = QFile::encodeName(path);
    if (::access(native.constData(), F_OK) != 0)
        return errno;
    // A folder can pass the X_OK test below, where the permission means entering it, so it is
    // refused first.
    if (QFileInfo(path).isDir())
        return EACCES;
    if (::access(native.constData(), X_OK) != 0)
        return errno;
    return 0;
}

bool StartProcess(const QString &program, const QStringList &arguments,
                  const QString &workingFolder, int64_t *pid, int *error)
{
    const auto failed = [&](int code) {
        if (error)
            *error = code;
        return false;
    };
    if (program.isEmpty())
        return failed(ENOENT);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    qint64 started = 0;
    if (!process.startDetached(&started)) {
        // The start says only that it failed: the cause is found from the
        // file it was to run.
        const int code = ProgramStartError(program, workingFolder);
        // EIO stands for a failure without a visible cause, so a failed start never reports 0.
        return failed(code != 0 ? code : EIO);
    }
    if (pid)
        *pid = started;
    if (error)
        *error = 0;
    return true;
}

} // namespace platform
