#pragma once

#include <QDateTime>
#include <QString>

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
    std::optional<QDateTime> expiresAt; // "expires_at": internet date-time or seconds since 1970, in UTC

    // Who invites: fromName trimmed of white space and line breaks, or "A Tarnwick builder" when that is empty.
    QString senderName() const;
    // The invite as one sentence: "<sender> wants to chat. They're at <place>." with the trimmed place, or
    // "<sender> wants to chat." when the place is blank.
    QString bannerBody() const;

    bool operator==(const TownInvite &) const = default;
};

void from_json(const nlohmann::json &json, TownInvite &invite);

} // namespace tarnwick
