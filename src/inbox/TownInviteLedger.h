#pragma once

#include "service/TownInvite.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <map>
#include <optional>
#include <vector>

namespace tarnwick {

// The stored pacing record of town-invite banners: an invite is announced only between 09:00:00 and 19:59:59
// local time, at most three a local day, never twice, and every decision is forgotten after 24 hours.
//
// Kept as JSON with exactly the keys "seen", "muted", "day" and "shownToday" (all required when read back;
// the times as numbers of seconds since 1970). The two admissions below are pure computations on the record;
// the notifier loads it before and saves it after each, in one step on the main thread.
struct TownInviteLedger {
    // Invites decided for good, with the time of the decision.
    std::map<QString, double> seen;
    // Invites refused for good (a pushed one refused by day, a polled one refused while switched off or over
    // the day's cap), with the time of the refusal. Always also in `seen`.
    std::map<QString, double> muted;
    // The local day key of the last decision, "" at first.
    QString day;
    // Invites announced on `day`.
    qint64 shownToday = 0;

    static constexpr int firstHour = 9; // the daytime window: local hours 9 to 19
    static constexpr int lastHour = 19;
    static constexpr qint64 announcementsPerDay = 3;
    static constexpr double retentionSeconds = 86'400;

    bool operator==(const TownInviteLedger &) const = default;

    // What one poll's admission gives: the invites to announce now, in the order given, and the delivered
    // invite ids whose invite is no longer open (in no particular order).
    struct Admission {
        std::vector<TownInvite> announce;
        QStringList stale;
    };

    // Decides on the polled list of invites against the banners now delivered (`delivered`, invite ids).
    // `zone` gives the local day and hour.
    Admission admit(const std::vector<TownInvite> &invites, const QSet<QString> &delivered, bool enabled,
                    const QDateTime &now, const QTimeZone &zone);

    // Decides whether an invite that arrived by push may stay shown.
    bool admitPushed(const QString &id, bool enabled, const QDateTime &now, const QTimeZone &zone);

    // "yyyy-mm-dd" of `date` in `zone` ("%04d-%02d-%02d"; a part that cannot be had counts as 0).
    static QString dayKey(const QDateTime &date, const QTimeZone &zone);

    // The JSON form; none when `bytes` is not a ledger (a key missing or of the wrong type included).
    static std::optional<TownInviteLedger> decoded(const QByteArray &bytes);
    // None when the record cannot be written (a time that is not a finite number).
    std::optional<QByteArray> encoded() const;

private:
    void rollOver(const QDateTime &now, const QTimeZone &zone);
    void prune(double now);
    static bool inDaytime(const QDateTime &now, const QTimeZone &zone);
};

} // namespace tarnwick
