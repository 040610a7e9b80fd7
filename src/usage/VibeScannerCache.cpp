#include "usage/VibeScannerCache.h"

#include "service/WireJson.h"

#include <nlohmann/json.hpp>

namespace tarnwick {

QByteArray VibeScannerCache::encode() const {
    nlohmann::json json = nlohmann::json::object();
    json["lastScanUnixMs"] = lastScanUnixMs;
    nlohmann::json states = nlohmann::json::object();
    for (const auto &[path, state] : folders) {
        states[path.toStdString()] = state;
    }
    json["folders"] = std::move(states);
    return wire::encode(json);
}

VibeScannerCache VibeScannerCache::decode(const QByteArray &bytes) {
    const nlohmann::json json = wire::parse(bytes);
    wire::expectObject(json);
    VibeScannerCache cache;
    cache.lastScanUnixMs = wire::required(json, "lastScanUnixMs", wire::integer);
    cache.folders = wire::required(json, "folders", [](const nlohmann::json &value) {
        wire::expectObject(value);
        Folders states;
        for (const auto &[path, state] : value.items()) {
            const QString key = QString::fromStdString(path);
            try {
                states.emplace(key, wire::record<VibeFolderState>(state));
            } catch (const DecodingError &error) {
                throw error.insideKey(key);
            }
        }
        return states;
    });
    return cache;
}

VibeScannerCache VibeScannerCache::load(const std::optional<QByteArray> &bytes) {
    if (!bytes) {
        return {};
    }
    try {
        return decode(*bytes);
    } catch (const DecodingError &) {
        return {};
    }
}

} // namespace tarnwick
