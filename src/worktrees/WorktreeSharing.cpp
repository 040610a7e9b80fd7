#include "worktrees/WorktreeSharing.h"

#include "worktrees/Worktree.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <sys/stat.h>

namespace tarnwick {

namespace {

// A settings file is a few kilobytes; a larger one is not read whole.
constexpr qint64 settingsLimit = 4 * 1024 * 1024;

QStringList stringList(const QJsonValue &value) {
    if (!value.isArray()) {
        return {};
    }
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString()) {
            return {};
        }
        list.append(item.toString());
    }
    return list;
}

} // namespace

QString WorktreeSharing::unreadableSettingsText() {
    return QStringLiteral("This repository's .claude/settings.local.json is not valid JSON, so it was left alone.");
}

bool WorktreeSharing::isFolder(const QString &path) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QStringList WorktreeSharing::shareableFolders(const QString &root) {
    QStringList result;
    const QStringList &names = Worktree::dependencyNames();
    for (const QString &name : names) {
        if (isFolder(root + QLatin1Char('/') + name)) {
            result.append(name);
        }
    }
    QStringList entries = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name);
    for (const QString &entry : entries) {
        if (entry.startsWith(QLatin1Char('.')) || names.contains(entry) ||
            !isFolder(root + QLatin1Char('/') + entry)) {
            continue;
        }
        for (const QString &name : names) {
            if (isFolder(root + QLatin1Char('/') + entry + QLatin1Char('/') + name)) {
                result.append(entry + QLatin1Char('/') + name);
            }
        }
    }
    return result;
}

QStringList WorktreeSharing::sharedFolders(const QString &root) {
    QStringList result;
    for (const QString relative : {QStringLiteral(".claude/settings.local.json"), QStringLiteral(".claude/settings.json")}) {
        const std::optional<QJsonObject> settings = readSettings(root + QLatin1Char('/') + relative);
        if (!settings) {
            continue;
        }
        const QJsonValue worktree = settings->value(QStringLiteral("worktree"));
        if (!worktree.isObject()) {
            continue;
        }
        for (const QString &folder : stringList(worktree.toObject().value(QStringLiteral("symlinkDirectories")))) {
            if (!result.contains(folder)) {
                result.append(folder);
            }
        }
    }
    return result;
}

std::optional<QJsonObject> WorktreeSharing::readSettings(const QString &path, bool *failed) {
    if (failed != nullptr) {
        *failed = false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > settingsLimit) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (failed != nullptr) {
            *failed = true;
        }
        return std::nullopt;
    }
    return document.object();
}

} // namespace tarnwick
