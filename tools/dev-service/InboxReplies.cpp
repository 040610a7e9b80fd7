/*
 * Builds the inbox's two replies from a fixed table of notifications and two fixed threads,
 * keeping no state between calls. The clock and the unread counts come in as arguments, so equal
 * arguments give equal JSON. Each item holds its age instead of a date, and the date is worked out
 * from the caller's clock on every call, so the inbox looks equally recent on every run.
 */
#include "InboxReplies.h"

#include <algorithm>
#include <array>

namespace tarnwick::devservice {

namespace {

using Json = nlohmann::json;

std::string iso(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// The table is sent in its own order and never sorted, so minutesAgo has to rise from entry to
// entry (6, 45, 180, 1560, 4320). An optional text left out is "" and not null, because
// notifications() reads its first character.
struct Notification {
    const char *id;
    const char *type;
    const char *title;
    const char *description; // empty: none
    const char *fromName;    // empty: no sender
    const char *emoji;       // empty: the app's own for the type
    qint64 minutesAgo;
};

// Newest first; one of each kind the inbox draws apart.
constexpr std::array<Notification, 5> canned{{
    {"local-notification-1", "leaderboard_kudos", "Morgan Reyes reacted to your lines today", "", "Morgan Reyes", "🔥",
     6},
    {"local-notification-2", "new_follower", "Priya Natarajan started following you", "", "Priya Natarajan", "", 45},
    {"local-notification-3", "rank_change", "You're on today's lines board", "Every line you ship moves you up.", "",
     "", 180},
    {"local-notification-4", "achievement", "Achievement Unlocked: First session uploaded", "", "", "", 26 * 60},
    {"local-notification-5", "community_agent", "A new crew member joined the library",
     "Quill keeps a changelog as you work.", "", "", 3 * 24 * 60},
}};

} // namespace

qsizetype InboxReplies::notificationCount() {
    return qsizetype(canned.size());
}

Json InboxReplies::notifications(const QDateTime &now, qint64 unread, bool unreadOnly, qint64 limit) {
    // With 2 unread and a limit of 10, unreadOnly gives min(2, 10) = 2 and the full list min(5,
    // 10) = 5. A negative count or limit reads as 0.
    const qint64 shown =
        std::min<qint64>(unreadOnly ? std::max<qint64>(unread, 0) : qint64(canned.size()), std::max<qint64>(limit, 0));
    Json list = Json::array();
    // Both bounds are needed: 9 unread with a limit of 20 makes `shown` 9, and the table's size
    // still stops the walk at 5.
    for (qint64 index = 0; index < qint64(canned.size()) && index < shown; ++index) {
        const Notification &item = canned[std::size_t(index)];
        Json entry{{"id", item.id},
                   {"type", item.type},
                   {"title", item.title},
                   {"read", index >= unread},
                   {"created_at", iso(now.addSecs(-60 * item.minutesAgo))}};
        if (*item.description != '\0') {
            entry["description"] = item.description;
        }
        // "data" is sent even when it stays {}, while the keys inside it are left out when their
        // text is empty.
        Json data = Json::object();
        if (*item.fromName != '\0') {
            data["from_name"] = item.fromName;
        }
        if (*item.emoji != '\0') {
            data["emoji"] = item.emoji;
        }
        entry["data"] = data;
        list.push_back(entry);
    }
    return Json{{"notifications", list}};
}

Json InboxReplies::threads(const QDateTime &now, qint64 unread) {
    const Json newer{{"id", "local-thread-1"},
                     {"other", {{"name", "Morgan Reyes"}}},
                     {"last",
                      {{"body", "Nice climb on the board today. What are you building?"},
                       {"at", iso(now.addSecs(-12 * 60))},
                       {"from_me", false}}},
                     {"unread", std::max<qint64>(unread, 0)}};
    const Json older{
        {"id", "local-thread-2"},
        {"other", {{"name", "Kofi Asante"}}},
        {"last", {{"body", "Thanks, that did it!"}, {"at", iso(now.addSecs(-2 * 24 * 3600))}, {"from_me", true}}},
        {"unread", 0}};
    return Json{{"threads", Json::array({newer, older})}};
}

} // namespace tarnwick::devservice
