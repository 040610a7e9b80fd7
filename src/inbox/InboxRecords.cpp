#include "inbox/InboxRecords.h"

namespace tarnwick {

void from_json(const nlohmann::json &json, NotificationListItem::NotificationData &data) {
    wire::expectObject(json);
    data.fromName = wire::optional(json, "from_name", wire::text);
    data.fromAvatarURL = wire::optional(json, "from_avatar_url", wire::text);
    data.emoji = wire::optional(json, "emoji", wire::text);
}

void from_json(const nlohmann::json &json, NotificationListItem &item) {
    wire::expectObject(json);
    item.id = wire::required(json, "id", wire::text);
    item.type = wire::optional(json, "type", wire::text);
    item.title = wire::required(json, "title", wire::text);
    item.description = wire::optional(json, "description", wire::text);
    item.data = wire::optional(json, "data", wire::record<NotificationListItem::NotificationData>);
    item.createdAt = wire::optional(json, "created_at", wire::text);
}

void from_json(const nlohmann::json &json, NotificationListResponse &response) {
    wire::expectObject(json);
    response.notifications = wire::required(json, "notifications", wire::lossyListOf<NotificationListItem>);
}

NotificationListResponse NotificationListResponse::decode(const QByteArray &bytes) {
    return wire::decodeReply<NotificationListResponse>(bytes);
}

void from_json(const nlohmann::json &json, MessageThreadsResponse::Thread::Person &person) {
    wire::expectObject(json);
    person.name = wire::required(json, "name", wire::text);
    person.avatarURL = wire::optional(json, "avatar_url", wire::text);
}

void from_json(const nlohmann::json &json, MessageThreadsResponse::Thread::Last &last) {
    wire::expectObject(json);
    last.body = wire::required(json, "body", wire::text);
    last.at = wire::required(json, "at", wire::text);
    last.fromMe = wire::required(json, "from_me", wire::boolean);
}

void from_json(const nlohmann::json &json, MessageThreadsResponse::Thread &thread) {
    using Thread = MessageThreadsResponse::Thread;
    wire::expectObject(json);
    thread.id = wire::required(json, "id", wire::text);
    thread.other = wire::required(json, "other", wire::record<Thread::Person>);
    thread.last = wire::required(json, "last", wire::record<Thread::Last>);
    thread.unread = wire::required(json, "unread", wire::integer);
}

void from_json(const nlohmann::json &json, MessageThreadsResponse &response) {
    wire::expectObject(json);
    response.threads = wire::required(json, "threads", wire::lossyListOf<MessageThreadsResponse::Thread>);
}

MessageThreadsResponse MessageThreadsResponse::decode(const QByteArray &bytes) {
    return wire::decodeReply<MessageThreadsResponse>(bytes);
}

} // namespace tarnwick
