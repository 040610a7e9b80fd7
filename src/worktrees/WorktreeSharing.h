#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

// The dependency folders a repository's main checkout could hand to new Claude Code worktrees as symbolic links,
// and those its Claude Code settings already name. Stateless; blocks on the disk: workers only.
class WorktreeSharing {
public:
    WorktreeSharing() = delete;

    static QString unreadableSettingsText(); // "This repository's .claude/settings.local.json is not valid ..."

    // The folder itself, not a link to one.
    static bool isFolder(const QString &path);
    // Top-level dependency folders first, then those one level down (hidden entries and dependency folders
    // themselves not looked into), each in name order, relative to `root`.
    static QStringList shareableFolders(const QString &root);
    // The union of the "worktree"/"symlinkDirectories" lists of settings.local.json and settings.json, first
    // seen first; unreadable files count as naming none.
    static QStringList sharedFolders(const QString &root);
    // None for a missing, unreadable or blank file; the object otherwise. Throws nothing: `failed` is set when
    // the file holds something that is not a JSON object.
    static std::optional<QJsonObject> readSettings(const QString &path, bool *failed = nullptr);
};

} // namespace tarnwick
