#pragma once

#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace tarnwick {

// The notification bell's count: `unread` is the service's latest count of unread notifications, `seen` the
// part of it the user has already been shown (the popover was opened).
struct BellBadge {
    qint64 unread = 0;
    qint64 seen = 0;

    bool operator==(const BellBadge &) const = default;

    // A silent bell or reaction push.
    struct Update {
        bool bell = true;             // true for "bell", false for "reaction"
        std::optional<qint64> unread; // "unread" read with DirectMessageAlert::count()

        bool operator==(const Update &) const = default;
    };

    // Whether the payload is a reaction notification: its "type" is the text "reaction".
    static bool isReaction(const QVariantMap &payload);
    // The page a reaction notification opens: its "url" when that is a page of the service web app
    // (isServiceWebURL), else the web app's notifications page.
    static QUrl notificationsURL(const QVariantMap &payload);

    // The push in `payload`, or none unless its "type" is the text "bell" or "reaction".
    static std::optional<Update> update(const QVariantMap &payload);

    // Takes a new unread notification count (a negative one as 0): `unread` becomes it, `seen` the smaller of
    // it and the old `seen`. Gives the count to show: the new `unread` when it exceeds the old `seen`, else 0.
    qint64 receive(qint64 count);
    // The user has been shown everything: `seen` becomes `unread`.
    void markSeen() { seen = unread; }
};

} // namespace tarnwick
