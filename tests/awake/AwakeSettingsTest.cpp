/*
 * Checks how awake settings and log entries are turned into JSON and read back, and which stored
 * forms are refused. The store tests put JSON bytes into a preferences file in a temporary home,
 * load them, and compare the outcome with an expected settings value. Reading is all or nothing:
 * one member of the wrong form makes the whole store read as the defaults, while unknown members
 * and unknown app ids are passed over. The refusal tables start from one complete, valid JSON
 * value and damage a single part of it, so a failure points to that part. Log entries are stricter
 * towards their caller and throw on bad JSON.
 */
#include "awake/AwakeSettings.h"
#include "awake/AwakeLiveSystem.h"
#include "awake/AwakeLogEntry.h"

#include "platform/Clock.h"
#include "platform/Preferences.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using tarnwick::AwakeLiveSystem;
using tarnwick::AwakeLogEntry;
using tarnwick::AwakeSession;
using tarnwick::AwakeSettings;
using tarnwick::platform::Preferences;
using tarnwick::test::TempHome;
using json = nlohmann::json;
using Tool = AwakeSession::Tool;

namespace {

// Settings as a store holds them, every member present, with changes from the defaults a test can see.
json storedSettings() {
    // Agents, limits, switches and the rest differ from a fresh settings value here, for example
    // 25 quiet minutes against 10 and a floor of 35 against 20. A member that the reader skipped
    // would therefore show up in the comparison.
    return json::parse(R"({
        "agents": false, "tools": ["codex"], "quietMinutes": 25, "waiting": {"sleep": {}},
        "apps": [{"id": "cli.claude", "name": "Claude Code", "on": true, "running": true}],
        "lidClosed": true, "helper": {"allowed": {}}, "lidOnPowerOnly": false, "lidSound": false,
        "batteryFloor": 35, "stopWhenHot": false, "longestHours": 4, "respectLowPower": false})");
}

QList<AwakeSettings::App> knownApps(bool claudeCodeOn, bool codexOn) {
    const auto &known = AwakeSettings::App::known();
    return {AwakeSettings::App{known[0].id, known[0].name, claudeCodeOn, false},
            AwakeSettings::App{known[1].id, known[1].name, codexOn, false}};
}

// Loading differs from plain construction in one point: a new settings value has an empty app
// list, while a loaded one has an entry for each known app, switched off unless the store turned
// it on.
AwakeSettings defaultsAfterLoad() {
    AwakeSettings settings;
    settings.apps = knownApps(false, false);
    return settings;
}

class AwakeSettingsStore : public ::testing::Test {
protected:
    // The value must go in as a byte array. The same JSON stored as a string is not accepted as
    // settings, which the damaged-store test relies on.
    void store(const QByteArray &bytes) { preferences.setValue(AwakeSettings::preferenceKey, bytes); }
    void store(const json &value) { store(QByteArray::fromStdString(value.dump())); }
    AwakeSettings load() const { return AwakeSettings::load(preferences); }

    // Has to be declared before the preferences, whose path is built from it. Members are
    // constructed in declaration order and destroyed in reverse, so the home also outlives them.
    TempHome home;
    Preferences preferences{home.file(QStringLiteral("config/preferences.json"))};
};

} // namespace

TEST(AwakeSettings, DefaultsAreTheDocumentedOnesWithNoApps) {
    const AwakeSettings settings;
    EXPECT_TRUE(settings.agents);
    EXPECT_EQ(settings.tools, (AwakeSession::Tools{Tool::claude, Tool::codex}));
    EXPECT_EQ(settings.quietMinutes, 10);
    EXPECT_EQ(settings.waiting, AwakeSettings::Waiting::hold(30));
    EXPECT_TRUE(settings.apps.isEmpty());
    EXPECT_FALSE(settings.lidClosed);
    EXPECT_EQ(settings.helper, AwakeSettings::Helper::notSetUp);
    EXPECT_TRUE(settings.lidOnPowerOnly);
    EXPECT_TRUE(settings.lidSound);
    EXPECT_EQ(settings.batteryFloor, 20);
    EXPECT_TRUE(settings.stopWhenHot);
    EXPECT_EQ(settings.longestHours, 12);
    EXPECT_TRUE(settings.respectLowPower);

    const auto &known = AwakeSettings::App::known();
    EXPECT_EQ(known[0], (AwakeSettings::App{"cli.claude", "Claude Code", false, false}));
    EXPECT_EQ(known[1], (AwakeSettings::App{"cli.codex", "Codex", false, false}));
}

// In the first process the path ends in a version number, so its file name does not say which
// program it is, while the process name does.
TEST(AwakeSettings, EveryKnownAppIsAProgramTheProcessScanSees) {
    // Claude Code (as its launcher names itself) and Codex, as /proc shows them.
    const QSet<QString> seen = AwakeLiveSystem::agentPrograms(
        {{1, QStringLiteral("claude"), QStringLiteral("/home/u/.local/share/claude/versions/2.0.1")},
         {2, QStringLiteral("codex"), QStringLiteral("/usr/lib/node_modules/@openai/codex/bin/codex")}});
    QSet<QString> offered;
    for (const AwakeSettings::App &app : AwakeSettings::App::known())
        offered.insert(app.id);
    // Comparing whole sets works in both directions: it fails for an offered app the scan does not
    // report, and for a reported program that has no switch.
    EXPECT_EQ(offered, seen) << "a switch for an app that cannot be seen running here would never hold";
}

TEST_F(AwakeSettingsStore, NothingStoredGivesTheDefaultsWithTheKnownAppsOff) {
    EXPECT_EQ(load(), defaultsAfterLoad());
}

TEST_F(AwakeSettingsStore, StoredSettingsComeBackAsStored) {
    store(storedSettings());
    // Starts from the defaults and overwrites every member, so the single comparison at the end
    // covers the complete decoding.
    AwakeSettings expected;
    expected.agents = false;
    expected.tools = {Tool::codex};
    expected.quietMinutes = 25;
    expected.waiting = AwakeSettings::Waiting::sleep();
    expected.apps = knownApps(true, false); // running is the engine's to say, never the store's
    expected.lidClosed = true;
    expected.helper = AwakeSettings::Helper::allowed;
    expected.lidOnPowerOnly = false;
    expected.lidSound = false;
    expected.batteryFloor = 35;
    expected.stopWhenHot = false;
    expected.longestHours = 4;
    expected.respectLowPower = false;
    EXPECT_EQ(load(), expected);
}

TEST_F(AwakeSettingsStore, OptionalLimitsReadAsNoneWhenAbsent) {
    // Absence means no limit here, not the default floor of 20. An explicit null is something else
    // and makes the whole store unreadable, as the damage table further down shows.
    json stored = storedSettings();
    stored.erase("batteryFloor");
    store(stored);
    AwakeSettings settings = load();
    EXPECT_EQ(settings.batteryFloor, std::nullopt);
    EXPECT_EQ(settings.longestHours, 4);
    EXPECT_EQ(settings.quietMinutes, 25) << "everything else as stored";

    // The floor is still missing from this copy, so now both limits are absent together and the
    // store must still decode.
    stored.erase("longestHours");
    store(stored);
    settings = load();
    EXPECT_EQ(settings.longestHours, std::nullopt);
}

// A case is written as an object with one member, whose name is the case and whose value is an
// object holding its details, as in hold with 45 minutes. Even cases without details, such as
// stay, need the empty object.
TEST_F(AwakeSettingsStore, WaitingTakesExactlyOneKnownCase) {
    struct Case {
        const char *name;
        const char *waiting;
        std::optional<AwakeSettings::Waiting> expected; // none: the whole store reads as the defaults
    };
    const Case cases[] = {
        {"hold for 45", R"({"hold": {"minutes": 45}})", AwakeSettings::Waiting::hold(45)},
        {"stay", R"({"stay": {}})", AwakeSettings::Waiting::stay()},
        {"sleep", R"({"sleep": {}})", AwakeSettings::Waiting::sleep()},
        {"no member", R"({})", std::nullopt},
        {"two members", R"({"stay": {}, "sleep": {}})", std::nullopt},
        {"an unknown case", R"({"nap": {}})", std::nullopt},
        {"hold without minutes", R"({"hold": {}})", std::nullopt},
        {"hold with text minutes", R"({"hold": {"minutes": "45"}})", std::nullopt},
        {"hold with null minutes", R"({"hold": {"minutes": null}})", std::nullopt},
        {"a case without an object", R"({"stay": true})", std::nullopt},
        {"not an object", R"("stay")", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        json stored = storedSettings();
        stored["waiting"] = json::parse(c.waiting);
        store(stored);
        const AwakeSettings settings = load();
        if (c.expected) {
            EXPECT_EQ(settings.waiting, *c.expected);
            // The fixture's 25 shows that the store was really decoded; the fallback would give
            // 10.
            EXPECT_EQ(settings.quietMinutes, 25);
        } else {
            // Comparing everything, not just waiting, proves that a bad case also discards the
            // valid members around it, such as the 25 quiet minutes.
            EXPECT_EQ(settings, defaultsAfterLoad());
        }
    }
}

TEST_F(AwakeSettingsStore, AnyUndecodableStoreGivesTheDefaultsAndStaysStored) {
    struct Case {
        const char *name;
        // Edits a fresh copy of the valid JSON in place, so damage from one row does not carry
        // over into the next.
        std::function<void(json &)> damage;
    };
    const Case cases[] = {
        {"lidSound missing", [](json &j) { j.erase("lidSound"); }},
        {"respectLowPower missing", [](json &j) { j.erase("respectLowPower"); }},
        {"apps missing", [](json &j) { j.erase("apps"); }},
        {"an unknown tool",
         [](json &j) {
             // The valid name beside the unknown one does not rescue the list. Tools differ in
             // this from apps, where an entry with an unknown id is simply dropped.
             j["tools"] = json::array({"claude", "gemini"});
         }},
        {"a tool that is no string", [](json &j) { j["tools"] = json::array({nullptr}); }},
        {"helper with two cases", [](json &j) { j["helper"] = json::parse(R"({"allowed":{},"notSetUp":{}})"); }},
        {"helper empty", [](json &j) { j["helper"] = json::object(); }},
        {"a Boolean as text", [](json &j) { j["agents"] = "true"; }},
        {"a Boolean as null", [](json &j) { j["lidClosed"] = nullptr; }},
        {"quiet minutes as a fraction", [](json &j) { j["quietMinutes"] = 2.5; }},
        {"battery floor null", [](json &j) { j["batteryFloor"] = nullptr; }},
        {"an app without running", [](json &j) { j["apps"][0].erase("running"); }},
        {"an app that is no object", [](json &j) { j["apps"] = json::array({"app.claude"}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        json stored = storedSettings();
        c.damage(stored);
        const QByteArray bytes = QByteArray::fromStdString(stored.dump());
        store(bytes);
        EXPECT_EQ(load(), defaultsAfterLoad());
        // Loading must not write the defaults back. Otherwise a store this reader cannot decode
        // would be lost by merely being read.
        EXPECT_EQ(preferences.dataValue(AwakeSettings::preferenceKey), bytes) << "the stored bytes stay";
    }
    // Three failures before any member is looked at: text that is not JSON, valid JSON whose top
    // level is an array, and an object cut off in the middle of a value.
    for (const QByteArray &bytes : {QByteArray("not json"), QByteArray("[]"), QByteArray("{\"agents\": tru")}) {
        store(bytes);
        EXPECT_EQ(load(), defaultsAfterLoad()) << bytes.constData();
        EXPECT_EQ(preferences.dataValue(AwakeSettings::preferenceKey), bytes);
    }
    // A value of another stored type than data is no settings either.
    preferences.setValue(AwakeSettings::preferenceKey, QString::fromStdString(storedSettings().dump()));
    // The JSON text itself is valid here; the stored type alone causes the fallback.
    EXPECT_EQ(load(), defaultsAfterLoad());
}

TEST_F(AwakeSettingsStore, UnknownMembersAreIgnored) {
    json stored = storedSettings();
    stored["futureSwitch"] = true;
    // The extra member sits beside minutes, inside the details of hold, and is ignored. A second
    // member beside hold itself would count as a second case and be refused.
    stored["waiting"] = json::parse(R"({"hold": {"minutes": 5, "extra": 1}})");
    store(stored);
    const AwakeSettings settings = load();
    EXPECT_EQ(settings.waiting, AwakeSettings::Waiting::hold(5));
    EXPECT_FALSE(settings.agents);
}

TEST_F(AwakeSettingsStore, AppsAreRebuiltInTheKnownOrder) {
    json stored = storedSettings();
    stored["apps"] = json::parse(R"([
        {"id": "cli.codex", "name": "Renamed", "on": true, "running": true},
        {"id": "cli.claude", "name": "Claude Code", "on": false, "running": true},
        {"id": "app.other", "name": "Other", "on": true, "running": false},
        {"id": "cli.codex", "name": "Codex", "on": false, "running": false}])");
    store(stored);
    // Codex comes first in the store with on true, and its later entry with on false is ignored.
    // The result still lists Claude Code first, replaces the name Renamed with the known one and
    // clears running.
    EXPECT_EQ(load().apps, knownApps(false, true)) << "the first entry of an id counts; unknown ids go";

    stored["apps"] = json::parse(R"([{"id": "CLI.codex", "name": "Codex", "on": true, "running": false}])");
    store(stored);
    // The differently cased id is unknown and gets dropped, so Codex falls back to off although
    // the stored entry says on.
    EXPECT_EQ(load().apps, knownApps(false, false)) << "ids match exactly";

    // A choice stored for Claude's desktop app, which Linux has not, is not offered again.
    stored["apps"] = json::parse(R"([{"id": "app.claude", "name": "Claude", "on": true, "running": true},
        {"id": "cli.codex", "name": "Codex", "on": true, "running": false}])");
    store(stored);
    EXPECT_EQ(load().apps, knownApps(false, true));
}

TEST_F(AwakeSettingsStore, SavingThenLoadingGivesTheSameSettings) {
    AwakeSettings settings = defaultsAfterLoad();
    settings.tools = {Tool::claude};
    settings.waiting = AwakeSettings::Waiting::hold(90);
    settings.apps = knownApps(true, true);
    settings.helper = AwakeSettings::Helper::allowed;
    // Has to survive as an absent member; if saving wrote nothing and loading filled in the
    // default, 20 would come back.
    settings.batteryFloor = std::nullopt;
    settings.longestHours = 6;
    settings.save(preferences);
    EXPECT_EQ(load(), settings);

    // This list lacks Claude Code and marks Codex as running. Loading adds the missing app
    // switched off and clears running, so the apps are not expected to come back unchanged.
    settings.apps = {AwakeSettings::App{"cli.codex", "Codex", true, true}};
    settings.save(preferences);
    EXPECT_EQ(load().apps, knownApps(false, true)) << "apps come back rebuilt";
}

TEST(AwakeSettings, JsonNamesEveryMemberAndLeavesOutMissingLimits) {
    AwakeSettings settings;
    settings.longestHours = std::nullopt;
    settings.apps = {AwakeSettings::App{"cli.codex", "Codex", true, false}};
    const json written = settings;
    EXPECT_FALSE(written.contains("longestHours"));
    EXPECT_EQ(written.at("batteryFloor"), 20);
    EXPECT_EQ(written.at("waiting"), json::parse(R"({"hold":{"minutes":30}})"));
    EXPECT_EQ(written.at("helper"), json::parse(R"({"notSetUp":{}})"));
    EXPECT_EQ(written.at("apps"), json::parse(R"([{"id":"cli.codex","name":"Codex","on":true,"running":false}])"));
    EXPECT_EQ(written.at("tools"), json::parse(R"(["claude","codex"])"));
    for (const char *key :
         {"agents", "quietMinutes", "lidClosed", "lidOnPowerOnly", "lidSound", "stopWhenHot", "respectLowPower"}) {
        EXPECT_TRUE(written.contains(key)) << key;
    }
    // There are thirteen members, and longestHours is left out here, which leaves twelve. A newly
    // added member changes this number and also belongs in the checks above.
    EXPECT_EQ(written.size(), 12u);
    AwakeSettings stay;
    stay.waiting = AwakeSettings::Waiting::stay();
    EXPECT_EQ(json(stay).at("waiting"), json::parse(R"({"stay":{}})"));
}

TEST(AwakeSettings, LongSpansSaturateInsteadOfOverflowing) {
    AwakeSettings settings;
    EXPECT_EQ(settings.quietSeconds(), 600);
    EXPECT_EQ(settings.longestSeconds(), 43'200);
    // About 4.6e18 minutes times 60 lies far above the 64-bit range, and the negative hours times
    // 3600 lie far below it. Each result must stop at the nearer end of the range, since signed
    // overflow is undefined in C++.
    settings.quietMinutes = INT64_MAX / 2;
    settings.longestHours = INT64_MIN / 7;
    EXPECT_EQ(settings.quietSeconds(), INT64_MAX);
    EXPECT_EQ(settings.longestSeconds(), INT64_MIN);
    settings.longestHours = std::nullopt;
    // No limit stays no limit and does not turn into zero seconds.
    EXPECT_EQ(settings.longestSeconds(), std::nullopt);
}

TEST(AwakeLogEntry, JsonRoundTripAndStrictReading) {
    // A quarter second is exact both in binary and in milliseconds, so the round trip can be
    // compared for equality without rounding.
    const AwakeLogEntry entry{QUuid::createUuid(), tarnwick::platform::Clock::fromReferenceSeconds(789.25),
                              AwakeLogEntry::Kind::stopped, "Let go", "Detail"};
    const json written = entry;
    EXPECT_EQ(written.at("kind"), "stopped");
    EXPECT_DOUBLE_EQ(written.at("date").get<double>(), 789.25);
    EXPECT_EQ(written.get<AwakeLogEntry>(), entry);

    struct Case {
        const char *name;
        std::function<void(json &)> damage;
    };
    const Case cases[] = {
        {"no title", [](json &j) { j.erase("title"); }},
        {"an unknown kind", [](json &j) { j["kind"] = "napped"; }},
        {"an id that is no UUID", [](json &j) { j["id"] = "12345"; }},
        {"a date as text", [](json &j) { j["date"] = "789"; }},
        {"a date out of range", [](json &j) { j["date"] = 1e300; }},
    };
    for (const Case &c : cases) {
        json damaged = written;
        c.damage(damaged);
        // Bad entries reach the caller as a JSON exception, unlike settings, which fall back to
        // defaults. That includes 1e300, a valid JSON number but too large for a date.
        EXPECT_THROW(damaged.get<AwakeLogEntry>(), json::exception) << c.name;
    }
    // The kinds are listed by hand, so a new one must be added here for its name to be checked in
    // both directions.
    for (const auto kind : {AwakeLogEntry::Kind::stayed, AwakeLogEntry::Kind::slept, AwakeLogEntry::Kind::stopped})
        EXPECT_EQ(AwakeLogEntry::kindFromName(AwakeLogEntry::kindName(kind).toStdString()), kind);
}
