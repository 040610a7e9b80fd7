#pragma once

#include "service/TownInvite.h"
#include "service/WireJson.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace tarnwick {

// The unread counts (GET /v1/notifications/count). "unread" is strict; the other two members are
// lenient: a value of the wrong shape reads as absent instead of failing the reply, and one bad invite
// is dropped from the list instead of failing it.
struct NotificationCountResponse {
    qint64 unread = 0; // "unread"
    // "town_invites": absent when missing, null or not a list; otherwise the invites that decoded, in
    // their order (an empty list stays present).
    std::optional<std::vector<TownInvite>> townInvites;
    std::optional<qint64> messagesUnread; // "messages_unread": absent unless a whole number

    bool operator==(const NotificationCountResponse &) const = default;

    // Decodes a whole reply body; throws DecodingError only for a fault of the body or of "unread".
    static NotificationCountResponse decode(const QByteArray &bytes);

    friend void from_json(const nlohmann::json &json, NotificationCountResponse &counts);

private:
    // Holds one list element, or nothing when the element would not decode; it never fails itself.
    template <typename Element> using Lossy = wire::Lossy<Element>;
};

} // namespace tarnwick
