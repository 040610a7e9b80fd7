/*
 * Checks what AwakeFacts::decide() makes of a plain record of facts: which hold applies and which
 * limit, if one does, lets it go. Each table row starts from facts(), a fixed instant plus three
 * configured apps, changes the fields it is about and compares the result. The first table varies
 * the reasons for a hold and expects no limit, while the limits' table keeps one endless timer and
 * varies the limits. Between them, a real tracker supplies the sessions and the last activity.
 * Times come from fixed UTC strings, so no case reads the clock.
 */
#include "awake/AwakeFacts.h"
#include "awake/AwakeSessionTracker.h"

#include <gtest/gtest.h>

using tarnwick::AwakeFacts;
using tarnwick::AwakeHold;
using tarnwick::AwakeLimit;
using tarnwick::AwakePower;
using tarnwick::AwakeSession;
using tarnwick::AwakeSessionTracker;
using tarnwick::AwakeSettings;
using State = AwakeSession::State;
using Tool = AwakeSession::Tool;

namespace {

// Takes the time of day, with or without milliseconds. The trailing Z makes it UTC, so results
// don't shift with the machine's time zone. A misspelt time gives an invalid QDateTime, not an
// error here.
QDateTime at(const char *time) {
    return QDateTime::fromString(QStringLiteral("2025-06-01T") + QLatin1String(time) + QStringLiteral("Z"),
                                 Qt::ISODateWithMs);
}

// Every session shares one id and starts at 09:00, an hour before the usual now, so cases differ
// by state, ignored and tool alone.
AwakeSession session(State state, bool ignored = false, Tool tool = Tool::claude) {
    AwakeSession s;
    s.id = QStringLiteral("/logs/a.jsonl");
    s.tool = tool;
    s.state = state;
    s.since = at("09:00:00");
    s.ignored = ignored;
    return s;
}

// The first flag marks an app as chosen: with all three running, the cases below expect Claude and
// Codex but not Claude Code. Other settings keep their defaults, among them 10 quiet minutes, a
// battery floor of 20 and a longest stretch of 12 hours.
AwakeSettings withApps() {
    AwakeSettings settings;
    settings.apps = {AwakeSettings::App{"app.claude", "Claude", true, false},
                     AwakeSettings::App{"cli.claude", "Claude Code", false, false},
                     AwakeSettings::App{"cli.codex", "Codex", true, false}};
    return settings;
}

AwakeFacts facts(const char *now = "10:00:00") {
    AwakeFacts f;
    f.now = at(now);
    f.settings = withApps();
    return f;
}

} // namespace

TEST(AwakeFacts, TheFirstRuleThatHoldsDecides) {
    struct Case {
        const char *name;
        AwakeFacts facts;
        AwakeHold expected;
    };
    // Builds a fresh record per row, so one row's change can't leak into another.
    const auto with = [](const char *now, auto change) {
        AwakeFacts f = facts(now);
        change(f);
        return f;
    };
    const Case cases[] = {
        {"nothing", facts(), AwakeHold::none()},
        {"a timer ending now holds nothing",
         with("10:00:00", [](AwakeFacts &f) { f.timer = std::optional<QDateTime>(at("10:00:00")); }),
         AwakeHold::none()},
        {"a timer ending a millisecond later",
         with("10:00:00", [](AwakeFacts &f) { f.timer = std::optional<QDateTime>(at("10:00:00.001")); }),
         AwakeHold::timer(at("10:00:00.001"))},
        {"a timer without an end, agents off and a session working",
         with("10:00:00",
              [](AwakeFacts &f) {
                  // The outer optional says whether a timer is set, the inner one whether it has
                  // an end. An empty inner value is therefore an endless timer, whereas a bare
                  // std::nullopt would mean no timer.
                  f.timer = std::optional<QDateTime>();
                  f.settings.agents = false;
                  f.sessions = {session(State::working)};
              }),
         AwakeHold::timer(std::nullopt)},
        {"a timer before the agents",
         with("10:00:00",
              [](AwakeFacts &f) {
                  f.timer = std::optional<QDateTime>(at("11:00:00"));
                  f.sessions = {session(State::working)};
              }),
         AwakeHold::timer(at("11:00:00"))},
        {"a working session", with("10:00:00", [](AwakeFacts &f) { f.sessions = {session(State::working)}; }),
         AwakeHold::agents()},
        {"a skipped working session",
         with("10:00:00", [](AwakeFacts &f) { f.sessions = {session(State::working, true)}; }), AwakeHold::none()},
        {"finished, ended and waiting sessions",
         with("10:00:00",
              [](AwakeFacts &f) {
                  // Each session dates from 09:00, so the waiting one has waited 60 minutes by
                  // now; a shorter wait isn't covered by this row.
                  f.sessions = {session(State::finished), session(State::ended), session(State::waiting)};
              }),
         AwakeHold::none()},
        {"agents off",
         with("10:00:00",
              [](AwakeFacts &f) {
                  f.settings.agents = false;
                  f.sessions = {session(State::working)};
                  // One minute old and well inside the ten quiet minutes, so the row shows that
                  // switching agents off drops the quiet time too, not just the working session.
                  f.lastActivity = at("09:59:00");
              }),
         AwakeHold::none()},
        {"quiet time a second before its end", with("10:09:59", [](AwakeFacts &f) { f.lastActivity = at("10:00:00"); }),
         AwakeHold::quiet(at("10:00:00"), at("10:10:00"))},
        {"quiet time at its end", with("10:10:00", [](AwakeFacts &f) { f.lastActivity = at("10:00:00"); }),
         AwakeHold::none()},
        {"activity at quietFrom",
         with("10:05:00",
              [](AwakeFacts &f) {
                  // quietFrom is an exclusive bound: activity at that very instant starts no quiet
                  // time, although 10:05 lies within ten minutes of it.
                  f.lastActivity = at("10:00:00");
                  f.quietFrom = at("10:00:00");
              }),
         AwakeHold::none()},
        {"activity a millisecond after quietFrom",
         with("10:05:00",
              [](AwakeFacts &f) {
                  // One millisecond past the bound counts, and the end is measured from the
                  // activity, not from quietFrom: 10:00:00.001 plus 10 minutes.
                  f.lastActivity = at("10:00:00.001");
                  f.quietFrom = at("10:00:00");
              }),
         AwakeHold::quiet(at("10:00:00.001"), at("10:10:00.001"))},
        {"a huge quiet time saturates",
         with("10:05:00",
              [](AwakeFacts &f) {
                  f.lastActivity = at("10:00:00");
                  // Turning this many minutes into milliseconds would overflow 64 bits. The
                  // expected end shows the span capped at 2^50 seconds, which times 1000 is about
                  // 1.13e18 and still fits.
                  f.settings.quietMinutes = INT64_MAX;
              }),
         AwakeHold::quiet(at("10:00:00"), at("10:00:00").addMSecs((std::int64_t(1) << 50) * 1000))},
        {"a negative quiet time holds nothing",
         with("10:00:00",
              [](AwakeFacts &f) {
                  f.lastActivity = at("10:00:00");
                  // At the other extreme the end must count as already past instead of wrapping
                  // round into the future.
                  f.settings.quietMinutes = INT64_MIN;
              }),
         AwakeHold::none()},
        {"open chosen apps in the settings' order",
         with("10:00:00",
              [](AwakeFacts &f) {
                  // Given back to front to show that the names follow the settings. cli.claude is
                  // open but not chosen, so it isn't named.
                  f.running = {"cli.codex", "cli.claude", "app.claude"};
              }),
         AwakeHold::apps({"Claude", "Codex"})},
        {"released apps with one more open",
         with("10:00:00",
              [](AwakeFacts &f) {
                  f.running = {"app.claude", "cli.codex"};
                  // A release covers exactly the set of apps it was given for. With cli.codex open
                  // as well the sets differ, and the hold names both apps, the released one
                  // included.
                  f.appsReleased = QSet<QString>{"app.claude"};
              }),
         AwakeHold::apps({"Claude", "Codex"})},
        {"exactly the released apps open",
         with("10:00:00",
              [](AwakeFacts &f) {
                  f.running = {"app.claude"};
                  f.appsReleased = QSet<QString>{"app.claude"};
              }),
         AwakeHold::none()},
        {"apps with agents off",
         with("10:00:00",
              [](AwakeFacts &f) {
                  f.settings.agents = false;
                  f.running = {"cli.codex"};
              }),
         AwakeHold::apps({"Codex"})},
        {"a session of an unwatched tool",
         with("10:00:00",
              [](AwakeFacts &f) {
                  f.settings.tools = {Tool::claude};
                  f.sessions = {session(State::working, false, Tool::codex)};
              }),
         AwakeHold::none()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AwakeFacts::Decision decision = c.facts.decide();
        EXPECT_EQ(decision.hold, c.expected);
        // No row sets up a limit, so a limit here would mean that the record's defaults trip one.
        EXPECT_EQ(decision.limit, std::nullopt);
    }
}

TEST(AwakeFacts, AnUnwatchedToolNeitherHoldsNorStartsAQuietTime) {
    AwakeSessionTracker tracker;
    const QDateTime start = at("10:00:00");
    // The started task makes the Codex session working and counts as activity at 10:00:00.
    tracker.ingestCodex(
        R"({"timestamp":"2025-06-01T10:00:00.000Z","type":"event_msg","payload":{"type":"task_started"}})",
        "/home/me/.codex/sessions/2025/06/01/rollout.jsonl", start);
    AwakeFacts f = facts("10:01:00");
    f.settings.tools = {Tool::claude};
    // The tracker hands over the Codex session whatever the tools setting says, so decide() has to
    // leave it out itself. lastActivity() is given the tools and filters on its own.
    f.sessions = tracker.sessions(f.now, {});
    f.lastActivity = tracker.lastActivity({}, f.settings.tools);
    EXPECT_EQ(f.lastActivity, std::nullopt);
    EXPECT_EQ(f.decide().hold, AwakeHold::none());

    f.settings.tools = {Tool::claude, Tool::codex};
    // The activity was copied into the record, so it must be asked for again once the tools
    // change.
    f.lastActivity = tracker.lastActivity({}, f.settings.tools);
    EXPECT_EQ(f.decide().hold, AwakeHold::agents());
    // Without the working session the quiet time shows through: 10:00 plus 600 seconds, still
    // running at 10:01.
    f.sessions.clear();
    EXPECT_EQ(f.decide().hold, AwakeHold::quiet(start, start.addSecs(600)));
}

TEST(AwakeFacts, LimitsApplyInOrderOnlyToAHold) {
    struct Case {
        const char *name;
        std::function<void(AwakeFacts &)> change;
        std::optional<AwakeLimit> expected;
    };
    // Both bounds are exclusive. A charge of 20 passes a floor of 20 and 19 does not; 43,200
    // seconds are exactly the default 12 hours and pass, while one millisecond more trips the
    // limit.
    const Case cases[] = {
        {"nothing", [](AwakeFacts &) {}, std::nullopt},
        {"battery at the floor",
         [](AwakeFacts &f) {
             f.power = AwakePower{false, 20, false};
         },
         std::nullopt},
        {"battery below the floor",
         [](AwakeFacts &f) {
             // The limit carries the floor, 20, not the charge of 19 that tripped it.
             f.power = AwakePower{false, 19, false};
         },
         AwakeLimit::battery(20)},
        {"below the floor on power",
         [](AwakeFacts &f) {
             f.power = AwakePower{true, 5, false};
         },
         std::nullopt},
        {"no floor",
         [](AwakeFacts &f) {
             f.settings.batteryFloor = std::nullopt;
             f.power = AwakePower{false, 1, false};
         },
         std::nullopt},
        {"low power and hot",
         [](AwakeFacts &f) {
             // Three limits apply at once and low power mode is the one reported.
             f.lowPowerMode = true;
             f.hot = true;
             f.power = AwakePower{false, 1, false};
         },
         AwakeLimit::lowPowerMode()},
        {"low power not respected",
         [](AwakeFacts &f) {
             f.lowPowerMode = true;
             f.settings.respectLowPower = false;
         },
         std::nullopt},
        {"hot", [](AwakeFacts &f) { f.hot = true; }, AwakeLimit::heat()},
        {"hot but not asked to stop",
         [](AwakeFacts &f) {
             f.hot = true;
             f.settings.stopWhenHot = false;
         },
         std::nullopt},
        {"exactly the longest stretch", [](AwakeFacts &f) { f.holdingSince = f.now.addSecs(-43'200); }, std::nullopt},
        {"a millisecond longer", [](AwakeFacts &f) { f.holdingSince = f.now.addMSecs(-43'200'001); },
         AwakeLimit::tooLong(12)},
        {"a second longer", [](AwakeFacts &f) { f.holdingSince = f.now.addSecs(-43'201); }, AwakeLimit::tooLong(12)},
        {"no longest stretch",
         [](AwakeFacts &f) {
             f.settings.longestHours = std::nullopt;
             f.holdingSince = f.now.addSecs(-1'000'000);
         },
         std::nullopt},
        {"a huge longest stretch",
         [](AwakeFacts &f) {
             // Turned into seconds this would overflow; it has to mean a limit that is out of
             // reach, not a negative one.
             f.settings.longestHours = INT64_MAX;
             f.holdingSince = f.now.addSecs(-1'000'000);
         },
         std::nullopt},
        {"a negative longest stretch",
         [](AwakeFacts &f) {
             // Even a stretch of zero length is longer than a negative limit, and the result
             // carries the setting unclamped.
             f.settings.longestHours = INT64_MIN;
             f.holdingSince = f.now;
         },
         AwakeLimit::tooLong(INT64_MIN)},
        {"not holding yet", [](AwakeFacts &f) { f.holdingSince = std::nullopt; }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AwakeFacts f = facts();
        // The endless timer gives every row something to let go of; with no hold, decide() reports
        // no limit, as the end of this test shows.
        f.timer = std::optional<QDateTime>();
        c.change(f);
        // The hold stays in the decision when a limit applies, so a caller sees both what holds
        // and why it is let go.
        EXPECT_EQ(f.decide(), (AwakeFacts::Decision{AwakeHold::timer(std::nullopt), c.expected}));
    }

    AwakeFacts nothing = facts();
    nothing.lowPowerMode = true;
    nothing.hot = true;
    EXPECT_EQ(nothing.decide(), (AwakeFacts::Decision{AwakeHold::none(), std::nullopt})) << "nothing to let go of";
}

TEST(AwakeLimit, Texts) {
    EXPECT_EQ(AwakeLimit::battery(20).text(), "Let go at 20% battery");
    EXPECT_EQ(AwakeLimit::tooLong(12).text(), "Let go after 12 hours awake");
    EXPECT_EQ(AwakeLimit::lowPowerMode().text(), "Let go for power saver");
    EXPECT_EQ(AwakeLimit::heat().text(), "Let go because the computer ran hot");
    // Equality covers the number as well as the kind of limit.
    EXPECT_NE(AwakeLimit::battery(20), AwakeLimit::battery(21));
    EXPECT_NE(AwakeLimit::lowPowerMode(), AwakeLimit::heat());
}
