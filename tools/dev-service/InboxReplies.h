#pragma once

#include <QDateTime>

#include <nlohmann/json.hpp>

namespace tarnwick::devservice {

// The inbox as the local service answers it: a few made-up notifications and message threads, dated back
// from the service's own clock, so the popover's inbox and its message row fill locally. Nothing here is kept.
class InboxReplies {
public:
    InboxReplies() = delete;

    // How many notifications there are in all.
    static qsizetype notificationCount();

    // GET /v1/notifications: newest first, the first `unread` of them unread. With `unreadOnly` only those,
    // and at most `limit` in either case.
    static nlohmann::json notifications(const QDateTime &now, qint64 unread, bool unreadOnly, qint64 limit);
    // GET /v1/messages/threads: two threads, the newer holding the `unread` messages not read yet.
    static nlohmann::json threads(const QDateTime &now, qint64 unread);
};

} // namespace tarnwick::devservice
