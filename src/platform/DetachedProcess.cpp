#include "platform/DetachedProcess.h"

#include "platform/ProcessRunner.h"

#include <QFileInfo>
#include <QProcess>

namespace tarnwick::platform {

bool DetachedProcess::start(const Command &command) {
    if (command.program.isEmpty()) {
        return false;
    }
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!command.workingFolder.isEmpty() && QFileInfo(command.workingFolder).isDir()) {
        process.setWorkingDirectory(command.workingFolder);
    }
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        return false;
    }
    // Started through a parent that exits at once, it comes to the app (a child subreaper) and nothing else
    // would reap it when it ends.
    if (pid > 0) {
        ProcessRunner::reapWhenOrphaned(pid);
    }
    return true;
}

} // namespace tarnwick::platform
