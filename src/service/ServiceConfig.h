#pragma once

#include <QString>
#include <QUrl>

namespace tarnwick {

// Fixed identifiers of the Tarnwick service that more than one component must agree on. They are
// build settings (see src/service/CMakeLists.txt), so every part of the app recognises the same values.
// The addresses and the sign-in's client id can be overridden at run time by environment variables for
// development and tests; an override that is not usable (not an absolute http or https URL, a client id
// of other characters) is ignored and the build's value stays.
class ServiceConfig {
public:
    // The three characters every service API key starts with ("tw_" unless the build chose another).
    // Used wherever a service key is recognised: the debug log's redaction, reading keys out of the
    // agents' settings and the config file.
    static QString apiKeyPrefix();
    // The prefix of the AI vendor's API keys ("sk-ant-"); only ever used to keep such keys out of logs.
    static QString vendorApiKeyPrefix();

    // The host of the sign-in's token endpoint; TARNWICK_AUTH_URL overrides it.
    static QUrl authBaseURL();
    // The service's web app, which holds the login page; TARNWICK_WEB_URL overrides it.
    static QUrl webBaseURL();
    // The sign-in's public OAuth client identifier; TARNWICK_CLIENT_ID overrides it.
    static QString clientID();
};

} // namespace tarnwick
