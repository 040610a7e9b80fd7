#include "agents/SourceList.h"

#include "agents/AgentFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DamagedFile.h"
#include "service/DebugLog.h"
#include "service/ServiceConfig.h"

#include <QFile>
#include <QLocale>
#include <QMetaObject>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarnwick {

namespace {

using json = nlohmann::json;
using platform::AtomicFile;
using platform::DamagedFile;

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

const std::string sourcesKey = "sources";
const std::string apiKeyKey = "apiKey";
const std::string configuredAtKey = "configuredAt";

// The list as an object, or nothing when there is none that can be used (missing, unreadable, blank, not
// valid JSON, not an object).
std::optional<json> readObject(const QString &path) {
    const AgentFiles::ReadResult result = AgentFiles::read(path);
    if (result.state != AgentFiles::ReadState::readable || AgentFiles::isBlank(result.bytes)) {
        return std::nullopt;
    }
    std::optional<json> value = AgentFiles::parseJson(result.bytes);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    return value;
}

const json *member(const json &object, const std::string &name) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> prefixed(std::optional<QString> key) {
    if (key && key->startsWith(ServiceConfig::apiKeyPrefix())) {
        return key;
    }
    return std::nullopt;
}

// A folder that holds keys is for the owner only, whatever made it before.
void tighten(const QString &folder) {
    const QByteArray name = QFile::encodeName(folder);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0) {
        throw AtomicFile::Error(AtomicFile::Error::Kind::folder, folder, errno);
    }
    if ((info.st_mode & 07777) != folderMode && ::chmod(name.constData(), folderMode) != 0) {
        throw AtomicFile::Error(AtomicFile::Error::Kind::folder, folder, errno);
    }
}

} // namespace

SourceList::SourceList(QString homeDirectory, platform::Clock &clock, DebugLog &log)
    : homeDirectory_(std::move(homeDirectory))
    , clock_(clock)
    , log_(log) {}

QString SourceList::folderPath() const {
    return homeDirectory_ + QStringLiteral("/.tarnwick");
}

QString SourceList::filePath() const {
    return folderPath() + QStringLiteral("/config.json");
}

void SourceList::save(const QString &type, const QString &apiKey) const {
    AgentFiles::makeFolder(folderPath(), folderMode);
    tighten(folderPath());

    json sources = json::object();
    bool unusable = false;
    AgentFiles::ReadResult current = AgentFiles::read(filePath());
    switch (current.state) {
    case AgentFiles::ReadState::missing:
    case AgentFiles::ReadState::notAFile: // not ours to move; the write below reports it
        break;
    case AgentFiles::ReadState::unreadable:
        unusable = true;
        break;
    case AgentFiles::ReadState::readable:
        if (AgentFiles::isBlank(current.bytes)) {
            break; // nothing in it worth keeping
        }
        if (std::optional<json> root = AgentFiles::parseJson(current.bytes); root && root->is_object()) {
            if (const auto it = root->find(sourcesKey); it != root->end() && it->is_object()) {
                sources = std::move(*it);
            } else if (const json *oldKey = member(*root, apiKeyKey); oldKey && oldKey->is_string()) {
                // The older layout: Claude Code's key at the top level moves under "sources".
                const json *oldStamp = member(*root, configuredAtKey);
                sources["claude-code"] = json{{apiKeyKey, *oldKey}, {configuredAtKey, oldStamp ? *oldStamp : json("")}};
            }
        } else {
            unusable = true;
        }
        break;
    }
    if (unusable) {
        moveAside(type);
    }

    const QString stamp = clock_.now().toUTC().toString(Qt::ISODate);
    sources[AgentFiles::toUtf8(type)] =
        json{{apiKeyKey, AgentFiles::toUtf8(apiKey)}, {configuredAtKey, AgentFiles::toUtf8(stamp)}};
    json root = json::object();
    root[sourcesKey] = std::move(sources);
    AtomicFile::write(filePath(), AgentFiles::serialiseJson(root),
                      AtomicFile::Options{
                          .mode = fileMode, .createFolders = true, .folderMode = folderMode, .createLinkTarget = true});
}

void SourceList::remove(const QString &type) const noexcept {
    try {
        std::optional<json> root = readObject(filePath());
        if (!root) {
            return;
        }
        if (const auto sources = root->find(sourcesKey); sources != root->end() && sources->is_object()) {
            sources->erase(AgentFiles::toUtf8(type));
        } else if (type == QStringLiteral("claude-code")) {
            root->erase(apiKeyKey);
            root->erase(configuredAtKey);
        } else {
            return;
        }
        // Still the keys of the other sources: owner-only, whatever mode an older writer left.
        AtomicFile::write(filePath(), AgentFiles::serialiseJson(*root),
                          AtomicFile::Options{.mode = fileMode, .createLinkTarget = true});
    } catch (...) {
        // Removing a source never fails; the list stays as it was.
    }
}

std::optional<QString> SourceList::storedKey(const QString &type) const {
    const std::optional<json> root = readObject(filePath());
    if (!root) {
        return std::nullopt;
    }
    const json *sources = member(*root, sourcesKey);
    const json *entry = sources ? member(*sources, AgentFiles::toUtf8(type)) : nullptr;
    const json *key = entry ? member(*entry, apiKeyKey) : nullptr;
    return key ? AgentFiles::stringValue(*key) : std::nullopt;
}

std::optional<QString> SourceList::claudeCodeKey() const {
    const std::optional<json> root = readObject(filePath());
    if (!root) {
        return std::nullopt;
    }
    const json *sources = member(*root, sourcesKey);
    const json *entry = sources ? member(*sources, "claude-code") : nullptr;
    const json *key = entry ? member(*entry, apiKeyKey) : nullptr;
    if (std::optional<QString> found = prefixed(key ? AgentFiles::stringValue(*key) : std::nullopt)) {
        return found;
    }
    const json *oldKey = member(*root, apiKeyKey);
    return prefixed(oldKey ? AgentFiles::stringValue(*oldKey) : std::nullopt);
}

void SourceList::moveAside(const QString &type) const {
    const QString target = AtomicFile::resolvedTarget(filePath());
    const QByteArray from = QFile::encodeName(target);
    // The copy can hold keys: owner-only before it moves, whatever mode the damaged list had.
    if (::chmod(from.constData(), fileMode) != 0) {
        if (errno == ENOENT) {
            return; // gone meanwhile: nothing left to keep
        }
        throw AtomicFile::Error(AtomicFile::Error::Kind::backup, target, errno);
    }
    const DamagedFile::Result kept = DamagedFile::keepAside(target, clock_.now());
    switch (kept.outcome) {
    case DamagedFile::Result::Outcome::gone:
        return; // gone meanwhile: nothing left to keep
    case DamagedFile::Result::Outcome::failed:
        throw AtomicFile::Error(AtomicFile::Error::Kind::backup, kept.aside.isEmpty() ? target : kept.aside,
                                kept.error);
    case DamagedFile::Result::Outcome::keptAside:
        break;
    }
    const QString line =
        QStringLiteral("[Config] %1 was not a readable source list; moved it to %2 before saving the %3 source")
            .arg(filePath(), kept.aside, type);
    // The list is saved on a worker when it goes with an edit of an agent's file; the log stays on its own thread.
    if (QThread::currentThread() == log_.thread()) {
        log_.log(line);
        return;
    }
    DebugLog *log = &log_;
    QMetaObject::invokeMethod(
        log, [log, line] { log->log(line); }, Qt::QueuedConnection);
}

} // namespace tarnwick
