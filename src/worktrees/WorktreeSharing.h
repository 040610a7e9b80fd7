#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

class DebugLog;
class WorktreeGit;

// The dependency folders a repository's main checkout could hand to new Claude Code worktrees as symbolic links,
// and those its Claude Code settings already name. Stateless; blocks on the disk: workers only.
class WorktreeSharing {
public:
    WorktreeSharing() = delete;

    static QString unreadableSettingsText(); // "This repository's .claude/settings.local.json is not valid ..."
    static QString linkedSettingsText();     // "This repository's .claude/settings.local.json is a symbolic ..."
    static QString linkedClaudeFolderText(); // "This repository's .claude folder is a symbolic link, so ..."

    // The folder itself, not a link to one.
    static bool isFolder(const QString &path);
    // Top-level dependency folders first, then those one level down (hidden entries and dependency folders
    // themselves not looked into), each in name order, relative to `root`.
    static QStringList shareableFolders(const QString &root);
    // The union of the "worktree"/"symlinkDirectories" lists of settings.local.json and settings.json, first
    // seen first; unreadable files count as naming none.
    static QStringList sharedFolders(const QString &root);
    // None for a missing, unreadable or blank file, and for anything but a regular file of at most a few
    // megabytes (a FIFO, a device); the object otherwise. Throws nothing: `failed` is set when the file holds
    // something that is not a JSON object.
    static std::optional<QJsonObject> readSettings(const QString &path, bool *failed = nullptr);

    // Why the repository's local settings may not be edited: a ".claude" folder or a settings.local.json that is a
    // symbolic link (an edit would write to wherever it leads). None when they may.
    static std::optional<QString> linkedSettings(const QString &root);
    // Adds `folders` to settings.local.json's "worktree"/"symlinkDirectories" list (existing entries keep their
    // place, every other key its value) through Claude Code's own careful edit, which re-reads and merges once
    // when Claude Code rewrote the file meanwhile. A file that did not exist is then kept out of git. Nothing is
    // written through a link (linkedSettings()). The problem text, or none.
    static std::optional<QString> share(const QStringList &folders, const QString &root, const WorktreeGit *git,
                                        DebugLog &log);
    // Takes `folders` out of that list, dropping the list and the "worktree" object once empty.
    static std::optional<QString> stopSharing(const QStringList &folders, const QString &root, DebugLog &log);
    // Appends ".claude/settings.local.json" to .git/info/exclude of a main checkout when git says the file is
    // not ignored. Fails silently.
    static void keepOutOfGit(const QString &root, const WorktreeGit *git);
};

} // namespace tarnwick
