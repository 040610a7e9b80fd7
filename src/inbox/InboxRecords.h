#pragma once

#include "service/WireJson.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tarnwick {

// The two replies the inbox reads: the user's unread notifications (GET /v1/notifications?unread=true&limit=4)
// and their message threads (GET /v1/messages/threads). Only ever decoded. A reply fails as a whole only when
// it is no object or its list key is missing or no list; one bad element of the list is left out (its slot
// holds nothing) and the rest stand. Keys not listed here are ignored at every level; dates stay text until
// they become inbox items.
struct NotificationListItem {
    // The sender details of a notification. An empty object is valid: all three none.
    struct NotificationData {
        std::optional<QString> fromName;      // "from_name"
        std::optional<QString> fromAvatarURL; // "from_avatar_url"
        std::optional<QString> emoji;         // "emoji"

        bool operator==(const NotificationData &) const = default;
    };

    QString id;                           // "id"
    std::optional<QString> type;          // "type": any text is valid, also one the app gives no meaning to
    QString title;                        // "title"
    std::optional<QString> description;   // "description"
    std::optional<NotificationData> data; // "data"
    std::optional<QString> createdAt;     // "created_at": an internet date-time, with or without fractions

    bool operator==(const NotificationListItem &) const = default;
};

struct NotificationListResponse {
    template <typename Element> using Lossy = wire::Lossy<Element>;

    std::vector<Lossy<NotificationListItem>> notifications; // "notifications"

    // Throws DecodingError for a body that is not such a reply.
    static NotificationListResponse decode(const QByteArray &bytes);
};

struct MessageThreadsResponse {
    struct Thread {
        // The other side of the thread.
        struct Person {
            QString name;                     // "name"
            std::optional<QString> avatarURL; // "avatar_url"

            bool operator==(const Person &) const = default;
        };
        // The newest message of the thread.
        struct Last {
            QString body;        // "body"
            QString at;          // "at": an internet date-time, with or without fractions
            bool fromMe = false; // "from_me": the signed-in user wrote it

            bool operator==(const Last &) const = default;
        };

        QString id;        // "id"
        Person other;      // "other"
        Last last;         // "last"
        qint64 unread = 0; // "unread": messages of the thread the user has not read

        bool operator==(const Thread &) const = default;
    };

    std::vector<NotificationListResponse::Lossy<Thread>> threads; // "threads"

    static MessageThreadsResponse decode(const QByteArray &bytes);
};

void from_json(const nlohmann::json &json, NotificationListItem::NotificationData &data);
void from_json(const nlohmann::json &json, NotificationListItem &item);
void from_json(const nlohmann::json &json, NotificationListResponse &response);
void from_json(const nlohmann::json &json, MessageThreadsResponse::Thread::Person &person);
void from_json(const nlohmann::json &json, MessageThreadsResponse::Thread::Last &last);
void from_json(const nlohmann::json &json, MessageThreadsResponse::Thread &thread);
void from_json(const nlohmann::json &json, MessageThreadsResponse &response);

} // namespace tarnwick
