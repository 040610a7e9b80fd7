/*
 * Converts the scanner cache to and from JSON. decode is strict and throws, while load wraps it
 * and falls back to an empty cache, so a damaged file costs the saved progress but does not stop
 * the scanner.
 */
#include "usage/CodexScannerCache.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <stdexcept>

namespace tarnwick {

QByteArray CodexScannerCache::encode() const {
    nlohmann::json files_ = nlohmann::json::object();
    for (const auto &[path, state] : files)
        files_[path.toStdString()] = state;
    const nlohmann::json json{{"lastScanUnixMs", lastScanUnixMs}, {"files", std::move(files_)}};
    return QByteArray::fromStdString(json.dump());
}

CodexScannerCache CodexScannerCache::decode(const QByteArray &bytes) {
    // Malformed JSON throws here, as a std::exception that load catches.
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end());
    if (!json.is_object())
        throw std::invalid_argument("cache: not an object");
    const auto stamp = json.find("lastScanUnixMs");
    const auto files = json.find("files");
    if (stamp == json.end() || !stamp->is_number_integer() || files == json.end() || !files->is_object())
        throw std::invalid_argument("cache: required key missing");
    CodexScannerCache cache;
    cache.lastScanUnixMs = stamp->get<std::int64_t>();
    // One entry whose state fails to convert makes the whole decode throw; no partly filled cache
    // is returned.
    for (const auto &[path, state] : files->items())
        cache.files.emplace(QString::fromStdString(path), state.get<CodexFileState>());
    return cache;
}

CodexScannerCache CodexScannerCache::load(const std::optional<QByteArray> &bytes) {
    if (!bytes)
        return {};
    try {
        return decode(*bytes);
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace tarnwick
