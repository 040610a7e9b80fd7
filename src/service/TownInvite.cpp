#include "service/TownInvite.h"

#include "saver/InternetDateTime.h"
#include "service/ServiceConfig.h"
#include "service/WireJson.h"

#include <QUrlQuery>

#include <cmath>

namespace tarnwick {

namespace {

QString identifier(const wire::Json &value) {
    if (value.is_number())
        return QString::number(wire::integer(value));
    return wire::text(value);
}

std::optional<QDateTime> expiry(const wire::Json &value) {
    if (value.is_string())
        return InternetDateTime::parse(QString::fromStdString(value.get_ref<const std::string &>()),
                                       InternetDateTime::Fraction::optional);
    if (value.is_number()) {
        // Seconds since 1970, fractions included; a number above 1e11 (the year 5138 in seconds) can only
        // be milliseconds. Kept to a range where milliseconds fit in 64 bits; a number beyond it names no
        // date anyone can mean.
        double seconds = value.get<double>();
        constexpr double millisecondsAbove = 1e11;
        if (seconds > millisecondsAbove) {
            seconds /= 1000.0;
        }
        constexpr double limitSeconds = 1e15;
        if (!std::isfinite(seconds) || std::fabs(seconds) > limitSeconds)
            return std::nullopt;
        const QDateTime instant =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)), Qt::UTC);
        if (!instant.isValid())
            return std::nullopt;
        return instant;
    }
    return std::nullopt;
}

QString textOrEmpty(const wire::Json &json, const char *key) {
    return wire::lenient(json, key, wire::text).value_or(QString());
}

} // namespace

QString TownInvite::senderName() const {
    const QString name = fromName.trimmed();
    return name.isEmpty() ? QStringLiteral("A Tarnwick builder") : name;
}

QString TownInvite::bannerBody() const {
    const QString where = place.trimmed();
    if (where.isEmpty()) {
        return senderName() + QStringLiteral(" wants to chat.");
    }
    return senderName() + QStringLiteral(" wants to chat. They're at ") + where + QStringLiteral(".");
}

std::optional<QUrl> TownInvite::joinURL(const QString &inviteId) {
    QUrl url(ServiceConfig::webBaseURL() + QStringLiteral("/town"));
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return std::nullopt;
    }
    QUrlQuery query;
    // Encoded here, so "&", "=", "#" and "+" in an id stay part of the one value.
    query.addQueryItem(QStringLiteral("invite"), QString::fromLatin1(QUrl::toPercentEncoding(inviteId)));
    url.setQuery(query);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

void from_json(const nlohmann::json &json, TownInvite &invite) {
    wire::expectObject(json);
    invite.id = wire::required(json, "id", identifier);
    invite.inviteId = wire::required(json, "invite_id", wire::text);
    invite.fromName = textOrEmpty(json, "from_name");
    invite.place = textOrEmpty(json, "place");
    const auto found = json.find("expires_at");
    invite.expiresAt = found == json.end() ? std::nullopt : expiry(*found);
}

} // namespace tarnwick
