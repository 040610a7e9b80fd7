#include "usage/ClaudeScannerCache.h"

#include "service/DecodingError.h"
#include "usage/ClaudeCacheJson.h"

namespace tarnwick {

QByteArray ClaudeScannerCache::encode() const {
    return QByteArray::fromStdString(ClaudeCacheJson::encode(*this));
}

ClaudeScannerCache ClaudeScannerCache::decode(const QByteArray &bytes) {
    return ClaudeCacheJson::decodeCache(std::string_view(bytes.constData(), std::size_t(bytes.size())));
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
