#include "usage/ClaudeScannerCache.h"

#include "service/WireJson.h"

#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

using Json = nlohmann::json;

} // namespace

QByteArray ClaudeScannerCache::encode() const {
    Json json = Json::object();
    if (version)
        json["version"] = *version;
    json["lastScanUnixMs"] = lastScanUnixMs;
    Json fileStates = Json::object();
    for (const auto &[path, state] : files)
        fileStates[path.toStdString()] = state;
    json["files"] = std::move(fileStates);
    if (worktreeProjects) {
        Json map = Json::object();
        for (const auto &[folder, project] : *worktreeProjects)
            map[folder.toStdString()] = project.toStdString();
        json["worktreeProjects"] = std::move(map);
    }
    return wire::encode(json);
}

ClaudeScannerCache ClaudeScannerCache::decode(const QByteArray &bytes) {
    const Json json = wire::parse(bytes);
    wire::expectObject(json);
    ClaudeScannerCache cache;
    cache.version = wire::optional(json, "version", wire::integer);
    cache.lastScanUnixMs = wire::required(json, "lastScanUnixMs", wire::integer);
    cache.files = wire::required(json, "files", [](const Json &value) {
        wire::expectObject(value);
        Files states;
        for (const auto &[path, state] : value.items()) {
            const QString key = QString::fromStdString(path);
            try {
                states.emplace(key, wire::record<ClaudeFileState>(state));
            } catch (const DecodingError &error) {
                throw error.insideKey(key);
            }
        }
        return states;
    });
    cache.worktreeProjects = wire::optional(json, "worktreeProjects", [](const Json &value) {
        wire::expectObject(value);
        WorktreeProjects map;
        for (const auto &[folder, project] : value.items()) {
            const QString key = QString::fromStdString(folder);
            try {
                map.emplace(key, wire::text(project));
            } catch (const DecodingError &error) {
                throw error.insideKey(key);
            }
        }
        return map;
    });
    return cache;
}

ClaudeScannerCache::Loaded ClaudeScannerCache::load(const std::optional<QByteArray> &bytes) {
    if (!bytes)
        return {};
    ClaudeScannerCache decoded;
    try {
        decoded = decode(*bytes);
    } catch (const DecodingError &) {
        return {};
    }
    if (!decoded.version || *decoded.version < currentVersion) {
        ClaudeScannerCache upgraded;
        upgraded.worktreeProjects = std::move(decoded.worktreeProjects);
        return {std::move(upgraded), true};
    }
    return {std::move(decoded), false};
}

} // namespace tarnwick
