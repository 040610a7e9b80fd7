#pragma once

#include <QString>

#include <optional>

namespace tarnwick {

// The project folders under ~/.claude/projects carry their project's path in an encoded form: every
// character other than an ASCII letter or digit becomes "-". These helpers turn such a folder name into the
// "project_path" the service receives: the path below the home folder, never the login name.
class ClaudeProjectFolder {
public:
    ClaudeProjectFolder() = delete;

    // Each Unicode scalar that is an ASCII letter or digit is kept, every other becomes one "-".
    static QString encodedFolderName(const QString &text);

    // The "project_path" of a project folder. `home` is this machine's home folder (Paths::home() in the app):
    // its encoded form followed by "-" (e.g. "-home-alice-") is dropped from the front, also without its
    // leading "-". The same login's home folder in the other platform's form ("-Users-alice-" on Linux,
    // "-home-alice-" on a Mac, from logs copied across) is dropped alike. A folder outside them goes out whole. The
    // home folder itself (nothing left after the prefix) goes out as "~", so the login name never does. With an empty
    // home the folder goes out whole.
    static QString relativeProjectPath(const QString &folderName, const QString &home);

    // The main project folder of a Claude Code worktree folder: the part of the name before the encoded form
    // of "/.claude/worktrees/", when the name holds it and does not start with it; nothing otherwise.
    static std::optional<QString> claudeWorktreeMainFolder(const QString &folderName);
};

} // namespace tarnwick
