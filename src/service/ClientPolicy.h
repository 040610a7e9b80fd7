#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// The service's verdict on this version of the app.
enum class ClientPolicyLevel {
    ok,    // nothing to say
    soft,  // an update is recommended
    block, // an update is required
};

// "ok", "soft" or "block".
QString clientPolicyLevelText(ClientPolicyLevel level);
// Exact, case-sensitive: "soft" and "block" give those levels, every other text gives ok.
ClientPolicyLevel clientPolicyLevelFromText(const QString &text);

// The verdict as the service sends it with every status reply. The texts are kept as the service
// sent them; the download URL in particular is not checked here, so whoever opens it asks
// hasSafeDownloadUrl() first.
struct ClientPolicy {
    Q_GADGET
    Q_PROPERTY(QString level READ levelText)
    Q_PROPERTY(QString message READ messageText)
    Q_PROPERTY(QString downloadUrl READ downloadUrlText)
    Q_PROPERTY(bool downloadUrlSafe READ hasSafeDownloadUrl)

public:
    ClientPolicyLevel level = ClientPolicyLevel::ok;
    std::optional<QString> message;     // a sentence for the user, shown unchanged
    std::optional<QString> downloadUrl; // where the update can be downloaded

    bool operator==(const ClientPolicy &) const = default;

    // For views: the level's text, and the optional texts as empty text when absent.
    QString levelText() const { return clientPolicyLevelText(level); }
    QString messageText() const { return message.value_or(QString()); }
    QString downloadUrlText() const { return downloadUrl.value_or(QString()); }

    // Whether the download URL may be opened: an absolute https URL with a host and no user name or
    // password in it. Anything else (http, file, javascript, the app's own scheme) is not opened.
    bool hasSafeDownloadUrl() const;
    static bool isSafeDownloadUrl(const QString &url);

    // The stored form kept in the preferences: a JSON object with "level" always, and "message" and
    // "downloadUrl" only when present.
    QByteArray toStoredJson() const;
    // Reads the stored form back; empty when it is not JSON, not an object, has no "level", or has a
    // member of the wrong type. Unknown level texts read as ok.
    static std::optional<ClientPolicy> fromStoredJson(const QByteArray &bytes);
};

// The wire form inside the status reply: "level" (string, required), "message" and "download_url"
// (string or null, optional); other keys are ignored. A missing or non-string "level", or a "message"
// or "download_url" of another type, throws nlohmann::json::exception, which fails the whole reply.
void from_json(const nlohmann::json &json, ClientPolicy &policy);
// The same form written back (absent members are left out, never null).
void to_json(nlohmann::json &json, const ClientPolicy &policy);

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::ClientPolicy)
