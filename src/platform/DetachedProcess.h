#pragma once

#include <QString>
#include <QStringList>

namespace tarnwick::platform {

// Starts another program that is left to run on its own: a URL opener, a terminal, a settings panel,
// `gio launch`. The program gets exactly the arguments given (no shell ever sees them), its input and
// output go to /dev/null (openers and terminals print addresses and paths, which can carry tokens), and
// it keeps running when this process ends. Nothing waits for it: start() answers whether the program
// could be started, never how it ran.
class DetachedProcess {
public:
    struct Command {
        QString program;       // a name looked up in PATH, or a path
        QStringList arguments; // passed as they are
        QString workingFolder; // empty: this process's working folder
    };

    // Whether `command` was started. A working folder that is not an existing folder is left out rather
    // than failing the start.
    static bool start(const Command &command);
};

} // namespace tarnwick::platform
