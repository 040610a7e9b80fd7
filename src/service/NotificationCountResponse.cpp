#include "service/NotificationCountResponse.h"

#include "service/WireJson.h"

namespace tarnwick {

void from_json(const nlohmann::json &json, NotificationCountResponse &counts) {
    using Invite = NotificationCountResponse::Lossy<TownInvite>;
    wire::expectObject(json);
    counts.unread = wire::required(json, "unread", wire::integer);
    counts.townInvites = wire::lenient(json, "town_invites", [](const wire::Json &value) {
        if (!value.is_array())
            throw DecodingError(DecodingError::Kind::wrongType, {}, QStringLiteral("a list"));
        std::vector<TownInvite> invites;
        for (const auto &element : value) {
            if (auto invite = Invite::decode(element).value)
                invites.push_back(std::move(*invite));
        }
        return invites;
    });
    counts.messagesUnread = wire::lenient(json, "messages_unread", wire::integer);
}

NotificationCountResponse NotificationCountResponse::decode(const QByteArray &bytes) {
    return wire::decodeReply<NotificationCountResponse>(bytes);
}

} // namespace tarnwick
