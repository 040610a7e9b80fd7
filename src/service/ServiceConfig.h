#pragma once

#include <QString>

namespace tarnwick {

// Fixed identifiers of the Tarnwick service that more than one component must agree on. They are
// build settings (see src/service/CMakeLists.txt), so every part of the app recognises the same values.
class ServiceConfig {
public:
    // The three characters every service API key starts with ("tw_" unless the build chose another).
    // Used wherever a service key is recognised: the debug log's redaction, reading keys out of the
    // agents' settings and the config file.
    static QString apiKeyPrefix();
    // The prefix of the AI vendor's API keys ("sk-ant-"); only ever used to keep such keys out of logs.
    static QString vendorApiKeyPrefix();
};

} // namespace tarnwick
