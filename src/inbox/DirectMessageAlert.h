#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace tarnwick {

// The readers of the service's message pushes. A push payload is the notification's user info: a map from
// strings to values, read with strict types (a value of the wrong type counts as absent, never converted).
class DirectMessageAlert {
public:
    DirectMessageAlert() = delete;

    // The largest unread count a push may carry.
    static constexpr qint64 maximumCount = 2'147'483'647;

    // A payload value read as an unread count. It counts only when it holds an integer type (int, uint,
    // long long, unsigned long long, and the shorter integer types) whose value lies from 0 to maximumCount.
    // A Boolean, any floating-point value (also one holding a whole number such as 3.0), a character, a text
    // (also "5"), a negative or larger number, and a missing value give none.
    static std::optional<qint64> count(const QVariant &value);

    // The popover's line for unread message threads: "1 unread message", else the count and " unread messages"
    // (0 gives "0 unread messages").
    static QString unreadText(qint64 count);

    // The web app's page of one message thread: its /messages page with the query item "thread" set to the id
    // trimmed of white space and line breaks (percent-encoded as a query value). None for an id that is empty
    // once trimmed, or when no valid address can be formed.
    static std::optional<QUrl> threadURL(const QString &threadId);

    // Whether the payload is a message notification: its "type" is the text "dm".
    static bool isMessage(const QVariantMap &userInfo);

    // The page a message notification opens: its "url" when that is a page of the service web app
    // (isServiceWebURL), else the thread page of its "thread_id" text, else none.
    static std::optional<QUrl> link(const QVariantMap &userInfo);

    // Whether a delivered notification is a message banner. With a thread id: its thread identifier is "dm-"
    // and the id, or it is a message whose "thread_id" is exactly that id. Without one: its thread identifier
    // starts with "dm-", or it is a message.
    static bool matches(const QString &threadIdentifier, const QVariantMap &userInfo,
                        const std::optional<QString> &threadId);

    // A silent push about messages: a thread was read ("dm_read") or the unread count changed ("dm_count").
    struct Sync {
        enum class Kind { read, count };

        Kind kind = Kind::read;
        std::optional<QString> threadId; // "thread_id" trimmed of white space and line breaks; none when empty
        std::optional<qint64> unread;    // "unread" read with count()

        bool operator==(const Sync &) const = default;

        // The push in `userInfo`, or none unless its "type" is the text "dm_read" or "dm_count".
        static std::optional<Sync> from(const QVariantMap &userInfo);
    };
};

// Whether `url` may be opened as a page of the service web app: https, the web app's host (in any case), no
// port but 443, and no user name or password. The path, query and fragment are not looked at.
bool isServiceWebURL(const QUrl &url);

} // namespace tarnwick
