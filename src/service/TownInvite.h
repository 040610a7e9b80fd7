#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// One open town invite ("town_invites" of the notification counts). Decoding fails only when "id" or
// "invite_id" cannot be read; everything else falls back to empty or absent.
struct TownInvite {
    QString id;                         // "id": a text, or an integer written as its decimal text
    QString inviteId;                   // "invite_id"
    QString fromName;                   // "from_name": empty when missing or not a text
    QString place;                      // "place": empty when missing or not a text
    // "expires_at": an internet date-time, or a number of seconds since 1970 (milliseconds when it is above
    // 1e11, as a thirteen-digit number is today); none when unusable or beyond any date Qt can hold.
    std::optional<QDateTime> expiresAt;

    // Who invites: fromName trimmed of white space and line breaks, or "A Tarnwick builder" when that is empty.
    QString senderName() const;
    // The invite as one sentence: "<sender> wants to chat. They're at <place>." with the trimmed place, or
    // "<sender> wants to chat." when the place is blank.
    QString bannerBody() const;

    // Whether the invite is still open at `at`: it has no expiry, or its expiry is strictly later.
    bool isOpen(const QDateTime &at) const { return !expiresAt || *expiresAt > at; }

    // The web app's town page for joining `inviteId`: "/town" with the query item "invite" (percent-encoded as
    // a query value). None when no valid address results.
    static std::optional<QUrl> joinURL(const QString &inviteId);

    bool operator==(const TownInvite &) const = default;
};

void from_json(const nlohmann::json &json, TownInvite &invite);

} // namespace tarnwick
