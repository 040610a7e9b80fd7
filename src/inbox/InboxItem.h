#pragma once

#include "inbox/InboxRecords.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace tarnwick {

// One thing the inbox shows: a notification of the service or a message thread with unread messages. Made
// from the service's replies by the mappings below, which are pure functions of their arguments.
struct InboxItem {
    // What the item is about. Two message kinds are equal when their thread ids are.
    struct Kind {
        enum class Type { message, reaction, follower, rank, achievement, town, agent, other };

        Type type = Type::other;
        QString threadId; // a message thread's id; empty for every other type

        static Kind message(QString threadId) { return Kind{Type::message, std::move(threadId)}; }
        static Kind of(Type type) { return Kind{type, {}}; }
        bool isMessage() const { return type == Type::message; }
        bool operator==(const Kind &) const = default;
    };

    QString id; // the notification's id, or "dm-" and the thread id
    Kind kind;
    std::optional<QString> person; // the other user's display name, when the item names one
    std::optional<QUrl> avatarURL; // the other user's picture: only an https URL is taken
    QString action;                // the main line (what happened)
    std::optional<QString> detail; // the second line (the description, or the quoted last message)
    std::optional<QString> emoji;  // one emoji marking the item
    QDateTime at;                  // when it happened

    bool operator==(const InboxItem &) const = default;

    // The item of a notification; none when it has no readable "created_at".
    static std::optional<InboxItem> fromNotification(const NotificationListItem &notification);
    // The items of a reply, in its order, without the elements that did not decode or give no item.
    static std::vector<InboxItem> items(const NotificationListResponse &response);
    // The item of a thread; none when nothing is unread in it or its last message has no readable time.
    static std::optional<InboxItem> fromThread(const MessageThreadsResponse::Thread &thread);
    static std::vector<InboxItem> threadItems(const MessageThreadsResponse &response);
    // The list the inbox shows: the messages newest first, then the notifications newest first (equal times
    // keep their order), cut after `limit` items.
    static std::vector<InboxItem> merge(std::vector<InboxItem> messages, std::vector<InboxItem> notifications,
                                        std::size_t limit);
    // `text` as a URL, kept only when its scheme is https (in any case).
    static std::optional<QUrl> httpsURL(const std::optional<QString> &text);
    // The short age of `date` at `now`: "now" under a minute (and for a date in the future), else whole
    // minutes, hours, days or weeks with one letter ("5m", "3h", "2d", "1w").
    static QString relativeTime(const QDateTime &date, const QDateTime &now);
    // An internet date-time with or without fractional seconds; none for anything else.
    static std::optional<QDateTime> readTime(const QString &text);
};

} // namespace tarnwick
