/*
 * Reads and edits the list of folder names under `worktree.symlinkDirectories` in a repository's
 * Claude settings. Reading merges the local and the committed settings file through Qt's JSON
 * types, while editing changes only the local file, through nlohmann's types and
 * `ClaudeSettingsFile`. Both edits first refuse a linked `.claude` folder or settings file, then
 * hand a change callback to `edited`, which turns exceptions into text for the user. When sharing
 * finds no local settings file beforehand, the new one is also listed in git's exclude file. No
 * state is kept between calls.
 */
#include "worktrees/WorktreeSharing.h"

#include "worktrees/Worktree.h"
#include "worktrees/WorktreeGit.h"

#include "agents/ClaudeSettingsFile.h"
#include "agents/ConfigService.h"
#include "platform/AtomicFile.h"
#include "platform/ForeignFileEdit.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <sys/stat.h>

namespace tarnwick {

namespace {

// A settings file is a few kilobytes; a larger one is not read whole.
constexpr qint64 settingsLimit = 4 * 1024 * 1024;

// All or nothing: one item that is not a string voids the whole list, so `["a", 5]` gives an empty
// list, just as a value that is not an array does.
QStringList stringListOf(const QJsonValue &value) {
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

using json = nlohmann::json;

// Uses lstat, so the link itself is examined and a dangling one still counts. A missing path gives
// false.
bool isLink(const QString &path) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Relative to the repository root. It serves as a path on disk, as the argument to `git
// check-ignore` and as an exclude pattern; the slash inside it anchors that pattern to the root.
const QString localSettings = QStringLiteral(".claude/settings.local.json");

// The nlohmann twin of `stringListOf`, with the same rule. An empty result can therefore mean a
// malformed list, which a caller about to write has to tell apart from an empty one.
QStringList stringList(const json &value) {
    if (!value.is_array()) {
        return {};
    }
    QStringList list;
    for (const json &item : value) {
        if (!item.is_string()) {
            return {};
        }
        list.append(QString::fromStdString(item.get<std::string>()));
    }
    return list;
}

// Starts from `json::array()` so that an empty list becomes `[]`; a default-constructed value
// would be null.
json toJson(const QStringList &list) {
    json array = json::array();
    for (const QString &item : list) {
        array.push_back(item.toStdString());
    }
    return array;
}

// Returns nothing on success, otherwise the text to show. A `ConfigError` gets the fixed text
// about invalid JSON, while other exceptions pass on their own message.
std::optional<QString> edited(const QString &path, DebugLog &log, const ClaudeSettingsFile::Change &change) {
    try {
        ClaudeSettingsFile::at(path, log).update(change);
    } catch (const ConfigService::ConfigError &) {
        return WorktreeSharing::unreadableSettingsText();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

} // namespace

QString WorktreeSharing::unreadableSettingsText() {
    return QStringLiteral("This repository's .claude/settings.local.json is not valid JSON, so it was left alone.");
}

QString WorktreeSharing::linkedSettingsText() {
    return QStringLiteral("This repository's .claude/settings.local.json is a symbolic link, so it was left alone.");
}

QString WorktreeSharing::linkedClaudeFolderText() {
    return QStringLiteral("This repository's .claude folder is a symbolic link, so it was left alone.");
}

// True only for a real folder: lstat does not follow links, so a link to a folder gives false.
bool WorktreeSharing::isFolder(const QString &path) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Looks in the root and one level below it, no deeper. If `node_modules` is a dependency name, a
// root holding `node_modules` and `web/node_modules` yields both, as paths relative to the root,
// with those directly in the root first.
QStringList WorktreeSharing::shareableFolders(const QString &root) {
    QStringList result;
    const QStringList &names = Worktree::dependencyNames();
    for (const QString &name : names) {
        if (isFolder(root + QLatin1Char('/') + name)) {
            result.append(name);
        }
    }
    QStringList entries =
        QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        // Dependency folders were handled by the loop above, and skipping them here also keeps the
        // search from looking inside them.
        if (entry.startsWith(QLatin1Char('.')) || names.contains(entry) || !isFolder(root + QLatin1Char('/') + entry)) {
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

// Merges both files, local entries first, without duplicates: `[a, b]` locally and `[b, c]` in the
// other give `a, b, c`. A file that yields no settings is passed over.
QStringList WorktreeSharing::sharedFolders(const QString &root) {
    QStringList result;
    for (const QString &relative :
         {QStringLiteral(".claude/settings.local.json"), QStringLiteral(".claude/settings.json")}) {
        const std::optional<QJsonObject> settings = readSettings(root + QLatin1Char('/') + relative);
        if (!settings) {
            continue;
        }
        const QJsonValue worktree = settings->value(QStringLiteral("worktree"));
        if (!worktree.isObject()) {
            continue;
        }
        for (const QString &folder : stringListOf(worktree.toObject().value(QStringLiteral("symlinkDirectories")))) {
            if (!result.contains(folder)) {
                result.append(folder);
            }
        }
    }
    return result;
}

// `failed` becomes true only for content that is not a JSON object. A file that could not be read
// or is blank also returns nothing, but leaves it false.
std::optional<QJsonObject> WorktreeSharing::readSettings(const QString &path, bool *failed) {
    if (failed != nullptr) {
        *failed = false;
    }
    // A FIFO or a device in the file's place (a committed link to /dev/zero, say) is not read at all.
    const std::optional<QByteArray> read = platform::RegularFile::bytes(path, 0, settingsLimit);
    if (!read) {
        return std::nullopt;
    }
    const QByteArray &bytes = *read;
    // The parser reports an error for empty input, so a blank file has to be caught before it.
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

// The folder needs its own check: lstat follows links in the parent part of a path, so the file
// check alone would not notice a linked `.claude`.
std::optional<QString> WorktreeSharing::linkedSettings(const QString &root) {
    if (isLink(root + QStringLiteral("/.claude"))) {
        return linkedClaudeFolderText();
    }
    if (isLink(root + QLatin1Char('/') + localSettings)) {
        return linkedSettingsText();
    }
    return std::nullopt;
}

std::optional<QString> WorktreeSharing::share(const QStringList &folders, const QString &root, const WorktreeGit *git,
                                              DebugLog &log) {
    // An edit writes beside a link's target: through a committed link it would land in any file of the user's.
    if (const std::optional<QString> linked = linkedSettings(root)) {
        return linked;
    }
    const QString path = root + QLatin1Char('/') + localSettings;
    struct stat info = {};
    // Must be taken before the edit, which may create the file.
    const bool existed = ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    const std::optional<QString> problem = edited(path, log, [&folders](std::optional<json> &settings) {
        if (!settings) {
            settings = json::object();
        }
        // Works on a copy of the existing object, so the other keys under `worktree` survive when
        // it is written back.
        json worktree = settings->contains("worktree") && (*settings)["worktree"].is_object() ? (*settings)["worktree"]
                                                                                              : json::object();
        QStringList list =
            worktree.contains("symlinkDirectories") ? stringList(worktree["symlinkDirectories"]) : QStringList();
        for (const QString &folder : folders) {
            if (!list.contains(folder)) {
                list.append(folder);
            }
        }
        worktree["symlinkDirectories"] = toJson(list);
        (*settings)["worktree"] = worktree;
        return true;
    });
    if (!problem && !existed) {
        keepOutOfGit(root, git);
    }
    return problem;
}

// The callback returns false, before altering anything, when there is no well-formed list to
// remove from.
std::optional<QString> WorktreeSharing::stopSharing(const QStringList &folders, const QString &root, DebugLog &log) {
    if (const std::optional<QString> linked = linkedSettings(root)) {
        return linked;
    }
    const QString path = root + QLatin1Char('/') + localSettings;
    return edited(path, log, [&folders](std::optional<json> &settings) {
        if (!settings || !settings->contains("worktree") || !(*settings)["worktree"].is_object()) {
            return false;
        }
        json &worktree = (*settings)["worktree"];
        if (!worktree.contains("symlinkDirectories") || !worktree["symlinkDirectories"].is_array()) {
            return false;
        }
        const json &listed = worktree["symlinkDirectories"];
        // Without this test a mixed list such as `["a", 5]` would come back empty from
        // `stringList`, and the erase below would drop the user's entries.
        if (!std::all_of(listed.begin(), listed.end(), [](const json &item) { return item.is_string(); })) {
            return false;
        }
        // A copy, because `listed` refers into the element that is erased or replaced below.
        QStringList remaining = stringList(listed);
        for (const QString &folder : folders) {
            remaining.removeAll(folder);
        }
        if (remaining.isEmpty()) {
            worktree.erase("symlinkDirectories");
        } else {
            worktree["symlinkDirectories"] = toJson(remaining);
        }
        // Leaves no empty shell behind: removing `node_modules` from
        // `{"worktree":{"symlinkDirectories":["node_modules"]}}` empties the list, then
        // `worktree`, and ends as `{}`.
        if (worktree.empty()) {
            settings->erase("worktree");
        }
        return true;
    });
}

// Best effort, with no result to report. It acts only where `.git` is a real folder; in a linked
// worktree `.git` is a file, so nothing is done there.
void WorktreeSharing::keepOutOfGit(const QString &root, const WorktreeGit *git) {
    if (git == nullptr || !isFolder(root + QStringLiteral("/.git")) || git->refusal(root)) {
        return;
    }
    const std::optional<WorktreeGit::Result> ignored =
        git->run({QStringLiteral("check-ignore"), QStringLiteral("-q"), localSettings}, root);
    // `git check-ignore -q` exits with 0 when the path is already ignored, 1 when it is not, and
    // 128 on a fatal error. Only 1 calls for a new line.
    if (!ignored || ignored->status != 1) {
        return;
    }
    const QString exclude = root + QStringLiteral("/.git/info/exclude");
    QDir().mkpath(root + QStringLiteral("/.git/info"));
    platform::ForeignFileEdit::Options options;
    options.newFileMode = 0644;
    options.sizeLimit = settingsLimit;
    options.remember = false;
    try {
        // Only a missing file is an empty start; one that is there but cannot be read whole stays as it is.
        platform::ForeignFileEdit(exclude, options).edit([](const platform::ForeignFileEdit::Version &version, bool) {
            QByteArray text = version.bytes;
            // Without the newline a last line `*.log` would fuse with the added path into one
            // pattern, and both would stop working.
            if (!text.isEmpty() && !text.endsWith('\n')) {
                text += '\n';
            }
            text += localSettings.toUtf8() + '\n';
            return platform::ForeignFileEdit::Plan{platform::ForeignFileEdit::Plan::Action::write, text, false};
        });
    } catch (const std::exception &) {
        // Sharing still counts as done; the file may simply show in git status.
    }
}

} // namespace tarnwick
