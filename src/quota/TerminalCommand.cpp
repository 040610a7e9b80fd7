/*
 * Turns a script path into a terminal launch: forScript asks findEmulator for a program, adds the
 * option executeOption picks for it, and start hands the result to DetachedProcess. The
 * environment is read again on each search, so nothing is remembered between calls.
 */
#include "quota/TerminalCommand.h"

#include "platform/DetachedProcess.h"
#include "platform/Paths.h"
#include "platform/ToolFinder.h"

#include <QFileInfo>

namespace tarnwick {

namespace {

std::optional<QString> inPath(const QString &name) {
    return platform::ToolFinder::searchPathVariable(name, qEnvironmentVariable("PATH"));
}

} // namespace

std::optional<QString> TerminalCommand::findEmulator() {
    const QString chosen = qEnvironmentVariable("TERMINAL").trimmed();
    // An absolute path is used as it stands, with no PATH search; when it is not an executable
    // file, the fixed list below is tried instead.
    if (chosen.startsWith(QLatin1Char('/'))) {
        if (platform::ToolFinder::isExecutableFile(chosen)) {
            return chosen;
        }
    } else if (!chosen.isEmpty()) {
        // Only a plain program name; anything else (options, a command line) is not looked up.
        if (auto found = inPath(chosen)) {
            return found;
        }
    }
    for (const QString &name : {QStringLiteral("x-terminal-emulator"), QStringLiteral("gnome-terminal"),
                                QStringLiteral("konsole"), QStringLiteral("xterm")}) {
        if (auto found = inPath(name)) {
            return found;
        }
    }
    return std::nullopt;
}

QString TerminalCommand::executeOption(const QString &program) {
    // gnome-terminal takes the command after "--"; its "-e" wants one string that it splits itself.
    if (QFileInfo(program).fileName() == QLatin1String("gnome-terminal")) {
        return QStringLiteral("--");
    }
    return QStringLiteral("-e");
}

std::optional<TerminalCommand> TerminalCommand::forScript(const QString &scriptPath) {
    const std::optional<QString> emulator = findEmulator();
    if (!emulator) {
        return std::nullopt;
    }
    return TerminalCommand{*emulator, {executeOption(*emulator), scriptPath}};
}

bool TerminalCommand::start() const {
    return platform::DetachedProcess::start({program, arguments, platform::Paths::home()});
}

} // namespace tarnwick
