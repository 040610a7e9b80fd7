/*
 * Converts a ClientPolicy to and from JSON and judges its download URL. One decode() and encode()
 * pair serves both the wire and the stored form, with the caller passing the URL's key. Wire
 * errors are thrown to the caller, while fromStoredJson() turns them into an empty result.
 */
#include "service/ClientPolicy.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <string>

namespace tarnwick {

namespace {

// Absent and null both mean "none"; any other type than a string throws.
std::optional<QString> optionalText(const nlohmann::json &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

// The wire and the stored form differ only in the name of the URL's key.
ClientPolicy decode(const nlohmann::json &json, const char *downloadUrlKey) {
    ClientPolicy policy;
    // at() throws when "level" is missing, which makes it the one required member.
    policy.level = clientPolicyLevelFromText(QString::fromStdString(json.at("level").get<std::string>()));
    policy.message = optionalText(json, "message");
    policy.downloadUrl = optionalText(json, downloadUrlKey);
    return policy;
}

nlohmann::json encode(const ClientPolicy &policy, const char *downloadUrlKey) {
    nlohmann::json json = nlohmann::json::object();
    json["level"] = clientPolicyLevelText(policy.level).toStdString();
    if (policy.message) {
        json["message"] = policy.message->toStdString();
    }
    if (policy.downloadUrl) {
        json[downloadUrlKey] = policy.downloadUrl->toStdString();
    }
    return json;
}

} // namespace

QString clientPolicyLevelText(ClientPolicyLevel level) {
    switch (level) {
    case ClientPolicyLevel::soft:
        return QStringLiteral("soft");
    case ClientPolicyLevel::block:
        return QStringLiteral("block");
    case ClientPolicyLevel::ok:
        break;
    }
    // Reached for ok and for a value outside the enum. With no default label, compilers can warn
    // when a new level is left unhandled.
    return QStringLiteral("ok");
}

ClientPolicyLevel clientPolicyLevelFromText(const QString &text) {
    if (text == QLatin1String("soft")) {
        return ClientPolicyLevel::soft;
    }
    if (text == QLatin1String("block")) {
        return ClientPolicyLevel::block;
    }
    return ClientPolicyLevel::ok;
}

bool ClientPolicy::hasSafeDownloadUrl() const {
    return downloadUrl && isSafeDownloadUrl(*downloadUrl);
}

bool ClientPolicy::isSafeDownloadUrl(const QString &url) {
    // Strict mode rejects malformed text that the tolerant default would repair, so the check
    // applies to the URL as written.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !parsed.host().isEmpty() && parsed.userInfo().isEmpty();
}

QByteArray ClientPolicy::toStoredJson() const {
    return QByteArray::fromStdString(encode(*this, "downloadUrl").dump());
}

std::optional<ClientPolicy> ClientPolicy::fromStoredJson(const QByteArray &bytes) {
    try {
        // The explicit end pointer bounds the parse by size. Empty bytes throw a parse error,
        // caught below.
        const nlohmann::json json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!json.is_object()) {
            return std::nullopt;
        }
        return decode(json, "downloadUrl");
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

void from_json(const nlohmann::json &json, ClientPolicy &policy) {
    // decode() builds a separate value, so policy keeps its old contents when it throws.
    policy = decode(json, "download_url");
}

void to_json(nlohmann::json &json, const ClientPolicy &policy) {
    json = encode(policy, "download_url");
}

} // namespace tarnwick

#include "moc_ClientPolicy.cpp"
