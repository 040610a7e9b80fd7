#include "service/ServiceConfig.h"

#ifndef TARNWICK_API_KEY_PREFIX
#error "TARNWICK_API_KEY_PREFIX must be set by the build (src/service/CMakeLists.txt)"
#endif

namespace tarnwick {

QString ServiceConfig::apiKeyPrefix() {
    return QStringLiteral(TARNWICK_API_KEY_PREFIX);
}

QString ServiceConfig::vendorApiKeyPrefix() {
    return QStringLiteral("sk-ant-");
}

} // namespace tarnwick
