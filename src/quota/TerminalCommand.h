#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

// How to open the user's terminal emulator on a script: a program and its arguments, started directly
// (no shell ever sees them). The emulator is $TERMINAL (a path, or a name looked up in PATH), else
// x-terminal-emulator, else the first of gnome-terminal, konsole and xterm found in PATH. Each gets the
// script after its own "run this" option: "--" for gnome-terminal, "-e" for the others.
struct TerminalCommand {
    QString program;       // an absolute path to an executable file
    QStringList arguments; // the option, then the script's path

    // Nothing when no terminal emulator is found.
    static std::optional<TerminalCommand> forScript(const QString &scriptPath);
    // The emulator's executable, chosen as above; nothing when none is found.
    static std::optional<QString> findEmulator();
    // The option before the command for the emulator at `program` (judged by its file name).
    static QString executeOption(const QString &program);

    // Starts the emulator, detached, in the home folder (as a new terminal window would open); whether it
    // could be started.
    bool start() const;

    bool operator==(const TerminalCommand &) const = default;
};

} // namespace tarnwick
