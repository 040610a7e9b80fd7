#include "platform/DetachedProcess.h"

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
    return process.startDetached();
}

} // namespace tarnwick::platform
