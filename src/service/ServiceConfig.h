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

    // Where the service lives, each without a trailing slash. The build chooses them (TARNWICK_API_URL,
    // TARNWICK_INGEST_URL, TARNWICK_AUTH_URL, TARNWICK_WEB_URL); an environment variable of the same name
    // replaces a value at run time, for development against a local service and for tests. An override counts
    // only when it is an absolute http or https URL with a host and without query, fragment or user info;
    // anything else is ignored and the built value stays.
    static QString apiBaseURL();    // the service API (every /v1 call but the ingest ones)
    static QString ingestBaseURL(); // the ingest endpoint (session records, metrics, the instance status)
    static QString authBaseURL();   // the sign-in server (authorization page, token grant)
    static QString webBaseURL();    // the web site (pages the app links to)
    // The product web site's home page (TARNWICK_SITE_URL), whose host the About and Account pages name.
    static QString siteURL();
    // The AI vendor's API host (TARNWICK_VENDOR_URL), where the Claude plan's usage is read with the user's
    // own Claude Code token. Not the Tarnwick service, but set and overridden the same way.
    static QString vendorBaseURL();
    // The AI vendor's cloud coding web page (TARNWICK_VENDOR_CODE_URL), where cloud environments take the
    // telemetry settings: an https URL whose path is "/code". An override counts only when it is such a URL
    // with a host and nothing after the path; anything else is ignored and the built value stays.
    static QString vendorCodeURL();
    // The crew releases base URL (TARNWICK_CREW_RELEASES_URL): the releases host followed by /crew, where the
    // community library's signed files are published. The library's files are addressed relative to it.
    static QString crewReleasesURL();

    // The community library's public keys as standard base64 (TARNWICK_COMMUNITY_P256_KEY: the P-256 key's
    // DER SubjectPublicKeyInfo; TARNWICK_COMMUNITY_MLDSA_KEY: the raw ML-DSA-65 key). Both empty unless the
    // build pins them; an environment variable of the same name, when set and not empty, replaces the built
    // value. Not checked here: CommunityKeys refuses a text that does not make a key.
    static QString communityP256Key();
    static QString communityMlDsaKey();
    static QString builtCommunityP256Key();
    static QString builtCommunityMlDsaKey();

    // The OAuth client id of the app (TARNWICK_CLIENT_ID at build time, or in the environment). An override
    // counts only when it is 1 to 128 of A-Z a-z 0-9 . _ ~ -, so it can stand in a URL query unchanged.
    static QString clientID();

    // The built values, whatever the environment says.
    static QString builtApiBaseURL();
    static QString builtIngestBaseURL();
    static QString builtAuthBaseURL();
    static QString builtWebBaseURL();
    static QString builtSiteURL();
    static QString builtVendorBaseURL();
    static QString builtVendorCodeURL();
    static QString builtCrewReleasesURL();
    static QString builtClientID();

    // `text` as a base URL (trailing slashes removed) when it is an acceptable one, else empty.
    static QString normalizedBaseURL(const QString &text);
    static bool isValidClientID(const QString &text);
    // `text` when it is an acceptable vendor code page (https, a host, the path "/code" and nothing else), else empty.
    static QString normalizedVendorCodeURL(const QString &text);
};

} // namespace tarnwick
