// The pacing of town-invite banners: the daytime window, the day's cap, the 24-hour memory, pushes and polls
// agreeing, and the stored form.
#include "inbox/TownInviteLedger.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

using tarnwick::TownInvite;
using tarnwick::TownInviteLedger;

namespace {

// London is UTC in January: local and UTC clock times agree in these tests, but the zone is still the one
// the hours are read in.
const QTimeZone london("Europe/London");

QDateTime at(int day, int hour, int minute = 0, int second = 0) {
    return QDateTime(QDate(2024, 1, day), QTime(hour, minute, second), london);
}

TownInvite invite(const QString &id, std::optional<QDateTime> expiresAt = std::nullopt) {
    return TownInvite{QStringLiteral("row-") + id, id, QStringLiteral("Ada"), QString(), expiresAt};
}

std::vector<QString> ids(const std::vector<TownInvite> &invites) {
    std::vector<QString> result;
    for (const TownInvite &one : invites) {
        result.push_back(one.inviteId);
    }
    return result;
}

double seconds(const QDateTime &date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

TEST(TownInviteLedger, OnlyTheDaytimeWindowAnnouncesAndOutsideItNothingIsRecorded) {
    struct Case {
        QTime time;
        bool announced;
    };
    for (const Case &c : {Case{QTime(8, 59, 59), false}, Case{QTime(9, 0, 0), true}, Case{QTime(19, 59, 59), true},
                          Case{QTime(20, 0, 0), false}, Case{QTime(0, 0, 0), false}, Case{QTime(12, 0), true}}) {
        TownInviteLedger ledger;
        const QDateTime now(QDate(2024, 1, 10), c.time, london);
        const auto admission = ledger.admit({invite(QStringLiteral("a"))}, {}, true, now, london);
        EXPECT_EQ(admission.announce.size(), c.announced ? 1u : 0u) << c.time.toString().toStdString();
        EXPECT_EQ(ledger.seen.contains(QStringLiteral("a")), c.announced) << c.time.toString().toStdString();
        EXPECT_EQ(ledger.shownToday, c.announced ? 1 : 0);
        EXPECT_EQ(ledger.day, QStringLiteral("2024-01-10"));
    }
}

TEST(TownInviteLedger, TheHourIsTheLocalOne) {
    // 12:00 UTC is 21:00 in Tokyo: outside the window there.
    TownInviteLedger ledger;
    const QDateTime noonUTC(QDate(2024, 1, 10), QTime(12, 0), Qt::UTC);
    EXPECT_TRUE(ledger.admit({invite(QStringLiteral("a"))}, {}, true, noonUTC, QTimeZone("Asia/Tokyo"))
                    .announce.empty());
    EXPECT_EQ(ledger.admit({invite(QStringLiteral("a"))}, {}, true, noonUTC, london).announce.size(), 1u);
}

TEST(TownInviteLedger, FiveAtNoonAnnounceThreeAndTheOtherTwoStaySilentTheNextDay) {
    TownInviteLedger ledger;
    std::vector<TownInvite> five;
    for (const char *id : {"1", "2", "3", "4", "5"}) {
        five.push_back(invite(QString::fromLatin1(id)));
    }
    const auto first = ledger.admit(five, {}, true, at(10, 12), london);
    EXPECT_EQ(ids(first.announce), (std::vector<QString>{"1", "2", "3"}));
    EXPECT_EQ(ledger.seen.size(), 5u);
    EXPECT_EQ(ledger.shownToday, 3);

    // The next morning, still within 24 hours of the decision: the count is new, the two stay silent.
    const auto next = ledger.admit(five, {}, true, at(11, 9), london);
    EXPECT_TRUE(next.announce.empty());
    EXPECT_EQ(ledger.day, QStringLiteral("2024-01-11"));
    EXPECT_EQ(ledger.shownToday, 0);

    // A new invite that morning is announced.
    five.push_back(invite(QStringLiteral("6")));
    EXPECT_EQ(ids(ledger.admit(five, {}, true, at(11, 10), london).announce), (std::vector<QString>{"6"}));
}

TEST(TownInviteLedger, AnInviteListedTwiceIsAnnouncedOnce) {
    TownInviteLedger ledger;
    const auto admission =
        ledger.admit({invite(QStringLiteral("a")), invite(QStringLiteral("a"))}, {}, true, at(10, 12), london);
    EXPECT_EQ(ids(admission.announce), (std::vector<QString>{"a"}));
    EXPECT_EQ(ledger.shownToday, 1);
}

TEST(TownInviteLedger, ADeliveredInviteIsSeenButNotCountedAndClosedOnesAreStale) {
    TownInviteLedger ledger;
    const QDateTime now = at(10, 12);
    const auto admission =
        ledger.admit({invite(QStringLiteral("shown")), invite(QStringLiteral("expired"), now),
                      invite(QStringLiteral("new"), now.addSecs(1))},
                     {QStringLiteral("shown"), QStringLiteral("expired"), QStringLiteral("gone")}, true, now, london);
    EXPECT_EQ(ids(admission.announce), (std::vector<QString>{"new"}));
    QStringList stale = admission.stale;
    stale.sort();
    EXPECT_EQ(stale, (QStringList{QStringLiteral("expired"), QStringLiteral("gone")}));
    EXPECT_TRUE(ledger.seen.contains(QStringLiteral("shown")));
    EXPECT_FALSE(ledger.seen.contains(QStringLiteral("expired"))) << "an expired invite is not recorded";
    EXPECT_EQ(ledger.shownToday, 1);
}

TEST(TownInviteLedger, AnEmptyListMakesEveryDeliveredInviteStale) {
    TownInviteLedger ledger;
    const auto admission = ledger.admit({}, {QStringLiteral("a"), QStringLiteral("b")}, true, at(10, 12), london);
    EXPECT_EQ(admission.stale.size(), 2);
}

TEST(TownInviteLedger, SwitchedOffPolledInvitesAreSeenAndMutedAtAnyHour) {
    for (const int hour : {3, 12, 22}) {
        TownInviteLedger ledger;
        EXPECT_TRUE(ledger.admit({invite(QStringLiteral("a"))}, {}, false, at(10, hour), london).announce.empty());
        EXPECT_TRUE(ledger.seen.contains(QStringLiteral("a"))) << hour;
        EXPECT_TRUE(ledger.muted.contains(QStringLiteral("a"))) << hour;
        // Turned back on, it stays silent while remembered.
        EXPECT_TRUE(ledger.admit({invite(QStringLiteral("a"))}, {}, true, at(10, 13), london).announce.empty());
    }
}

TEST(TownInviteLedger, OneRefusedByAPollIsRefusedWhenPushed) {
    // Switched off, or over the day's cap: a later push of the same invite must not show it.
    TownInviteLedger off;
    off.admit({invite(QStringLiteral("a"))}, {}, false, at(10, 12), london);
    EXPECT_FALSE(off.admitPushed(QStringLiteral("a"), true, at(10, 13), london));

    TownInviteLedger capped;
    capped.admit({invite(QStringLiteral("1")), invite(QStringLiteral("2")), invite(QStringLiteral("3")),
                  invite(QStringLiteral("4"))},
                 {}, true, at(10, 12), london);
    EXPECT_FALSE(capped.admitPushed(QStringLiteral("4"), true, at(11, 9), london));
    EXPECT_TRUE(capped.admitPushed(QStringLiteral("1"), true, at(11, 9), london)) << "an announced one stays shown";
}

TEST(TownInviteLedger, PushedInvites) {
    struct Case {
        const char *name;
        bool enabled;
        int hour;
        qint64 shownBefore;
        bool admitted;
        bool seen;
        bool muted;
    };
    const Case cases[] = {
        {"on, by day", true, 12, 0, true, true, false},
        {"on, by day, two shown", true, 12, 2, true, true, false},
        {"on, by day, three shown", true, 12, 3, false, true, true},
        {"off, by day", false, 12, 0, false, true, true},
        {"on, at night", true, 21, 0, false, false, false},
        {"off, at night", false, 6, 0, false, false, false},
    };
    for (const Case &c : cases) {
        TownInviteLedger ledger;
        ledger.day = TownInviteLedger::dayKey(at(10, c.hour), london);
        ledger.shownToday = c.shownBefore;
        EXPECT_EQ(ledger.admitPushed(QStringLiteral("p"), c.enabled, at(10, c.hour), london), c.admitted) << c.name;
        EXPECT_EQ(ledger.seen.contains(QStringLiteral("p")), c.seen) << c.name;
        EXPECT_EQ(ledger.muted.contains(QStringLiteral("p")), c.muted) << c.name;
        EXPECT_EQ(ledger.shownToday, c.shownBefore + (c.admitted ? 1 : 0)) << c.name;
    }
}

TEST(TownInviteLedger, APushedInviteAlreadyDecidedIsAnsweredFromTheLedger) {
    TownInviteLedger ledger;
    ASSERT_TRUE(ledger.admitPushed(QStringLiteral("yes"), true, at(10, 12), london));
    ASSERT_FALSE(ledger.admitPushed(QStringLiteral("no"), false, at(10, 12), london));
    ASSERT_FALSE(ledger.admitPushed(QStringLiteral("night"), true, at(10, 22), london));
    const TownInviteLedger before = ledger;
    // Even at night, or switched off: the earlier verdict holds and nothing changes.
    EXPECT_TRUE(ledger.admitPushed(QStringLiteral("yes"), false, at(10, 23), london));
    EXPECT_FALSE(ledger.admitPushed(QStringLiteral("no"), true, at(10, 13), london));
    EXPECT_EQ(ledger, before);
    // One refused at night was not recorded: judged afresh by day.
    EXPECT_TRUE(ledger.admitPushed(QStringLiteral("night"), true, at(11, 12), london));
    // And a poll finds a pushed invite in `seen`: not announced a second time, not counted again.
    const qint64 shown = ledger.shownToday;
    EXPECT_TRUE(ledger.admit({invite(QStringLiteral("night"))}, {}, true, at(11, 13), london).announce.empty());
    EXPECT_EQ(ledger.shownToday, shown);
}

TEST(TownInviteLedger, EntriesOlderThanADayGoAndTheInviteIsNewAgain) {
    TownInviteLedger ledger;
    const QDateTime decided = at(10, 12);
    ledger.admit({invite(QStringLiteral("a"))}, {}, true, decided, london);
    ledger.muted[QStringLiteral("m")] = seconds(decided);

    // Exactly 86,400 s later the entries stay.
    EXPECT_TRUE(ledger.admit({invite(QStringLiteral("a"))}, {}, true, decided.addSecs(86'400), london)
                    .announce.empty());
    EXPECT_TRUE(ledger.seen.contains(QStringLiteral("a")));
    EXPECT_TRUE(ledger.muted.contains(QStringLiteral("m")));

    // One second more: the poll still skips it, then drops both entries.
    EXPECT_TRUE(ledger.admit({invite(QStringLiteral("a"))}, {}, true, decided.addSecs(86'401), london)
                    .announce.empty());
    EXPECT_FALSE(ledger.seen.contains(QStringLiteral("a")));
    EXPECT_FALSE(ledger.muted.contains(QStringLiteral("m")));

    // The poll after that finds it new.
    EXPECT_EQ(ledger.admit({invite(QStringLiteral("a"))}, {}, true, decided.addSecs(86'402), london).announce.size(),
              1u);
}

TEST(TownInviteLedger, YesterdaysDayResetsTheCount) {
    TownInviteLedger ledger;
    ledger.day = QStringLiteral("2024-01-09");
    ledger.shownToday = 3;
    EXPECT_EQ(ledger.admit({invite(QStringLiteral("a"))}, {}, true, at(10, 9), london).announce.size(), 1u);
    EXPECT_EQ(ledger.day, QStringLiteral("2024-01-10"));
    EXPECT_EQ(ledger.shownToday, 1);

    TownInviteLedger pushed;
    pushed.day = QStringLiteral("2024-01-09");
    pushed.shownToday = 3;
    EXPECT_TRUE(pushed.admitPushed(QStringLiteral("p"), true, at(10, 9), london));
    EXPECT_EQ(pushed.shownToday, 1);
}

TEST(TownInviteLedger, TheDayKeyIsTheLocalDate) {
    const QDateTime lateUTC(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(TownInviteLedger::dayKey(lateUTC, london), QStringLiteral("2024-03-05"));
    EXPECT_EQ(TownInviteLedger::dayKey(lateUTC, QTimeZone("Asia/Tokyo")), QStringLiteral("2024-03-06"));
    EXPECT_EQ(TownInviteLedger::dayKey(QDateTime(), london), QStringLiteral("0000-00-00"));
}

TEST(TownInviteLedger, TheStoredFormHasExactlyItsFourKeys) {
    TownInviteLedger ledger;
    ledger.seen[QStringLiteral("a")] = 1704888000.5;
    ledger.muted[QStringLiteral("b")] = 1704888000;
    ledger.day = QStringLiteral("2024-01-10");
    ledger.shownToday = 2;
    const std::optional<QByteArray> bytes = ledger.encoded();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(nlohmann::json::parse(bytes->toStdString()),
              nlohmann::json::parse(R"({"seen": {"a": 1704888000.5}, "muted": {"b": 1704888000.0},
                                        "day": "2024-01-10", "shownToday": 2})"));
    EXPECT_EQ(TownInviteLedger::decoded(*bytes), ledger);
}

TEST(TownInviteLedger, AStoredFormThatIsNotALedgerDecodesAsNone) {
    for (const char *text : {
             R"({"seen": {}, "muted": {}, "day": ""})",
             R"({"seen": {}, "muted": {}, "shownToday": 0})",
             R"({"muted": {}, "day": "", "shownToday": 0})",
             R"({"seen": {}, "day": "", "shownToday": 0})",
             R"({"seen": {"a": "soon"}, "muted": {}, "day": "", "shownToday": 0})",
             R"({"seen": [], "muted": {}, "day": "", "shownToday": 0})",
             R"({"seen": {}, "muted": {}, "day": 7, "shownToday": 0})",
             R"({"seen": {}, "muted": {}, "day": "", "shownToday": "1"})",
             R"({"seen": {}, "muted": {}, "day": "", "shown_today": 0})",
             "[]",
             "not json",
             "",
         }) {
        EXPECT_FALSE(TownInviteLedger::decoded(QByteArray(text))) << text;
    }
    EXPECT_EQ(TownInviteLedger::decoded(R"({"seen": {}, "muted": {}, "day": "", "shownToday": 0, "extra": 1})"),
              TownInviteLedger{});
}

TEST(TownInviteLedger, ATimeThatIsNoNumberIsNotWritten) {
    TownInviteLedger ledger;
    ledger.seen[QStringLiteral("a")] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(ledger.encoded());
}
