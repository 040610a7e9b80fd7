// The snapshot file the app writes and the saver reads: its exact JSON form, the reader's strictness, equality
// and where the file lives.
#include "ScopedEnvironment.h"

#include "platform/Paths.h"
#include "saver/ScreensaverSnapshot.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QSet>
#include <QTime>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tarnwick;
using tarnwick::test::ScopedEnvironment;
using Json = nlohmann::json;

namespace {

// Names UTC outright, so the expected texts do not depend on the time zone of the machine that
// runs the tests. The milliseconds default to 0 because the file keeps whole seconds, and a
// fixture with a fraction would not survive a round trip.
QDateTime utc(int hour, int minute, int second, int ms = 0) {
    return QDateTime(QDate(2024, 5, 1), QTime(hour, minute, second, ms), Qt::UTC);
}

// Only the required fields.
ScreensaverSnapshot bare() {
    // isOffline keeps its default here, yet its key is still written, which is why the file of
    // bare() has nine keys.
    ScreensaverSnapshot snapshot;
    snapshot.updatedAt = utc(9, 30, 0);
    snapshot.tokens = 1234;
    snapshot.percentUsed = 42.5;
    snapshot.isRealQuota = true;
    snapshot.plan = QStringLiteral("Pro");
    snapshot.tokensPerMinute = 640;
    snapshot.sevenDay = {{QStringLiteral("2024-04-30"), 10}, {QStringLiteral("2024-05-01"), 20}};
    return snapshot;
}

// Adds each optional part to bare(), which takes the file from nine top-level keys to thirteen:
// leaderboard, resets_at, sources and style join. Tests that reach into the leaderboard or the
// sources start from this one, since bare() has neither.
ScreensaverSnapshot full() {
    ScreensaverSnapshot snapshot = bare();
    snapshot.resetsAt = utc(12, 0, 0);
    snapshot.style = ScreensaverStyle::leaderboard;
    snapshot.sources = std::vector<ScreensaverSnapshot::Source>{{QStringLiteral("Claude Code"), 1000}};
    ScreensaverSnapshot::Leaderboard board;
    board.metric = QStringLiteral("lines shipped");
    board.fetchedAt = utc(9, 0, 0);
    board.yourRank = 3;
    board.yourValue = 120.5;
    board.totalUsers = 40;
    board.entries = {{1, QStringLiteral("Ada"), 300, false}, {3, QStringLiteral("You"), 120.5, true}};
    snapshot.leaderboard = board;
    return snapshot;
}

// The file of full(), keys as a reader may meet them.
Json fullJson() {
    // Starts from the encoder's real output, so a decoding test that changes one key knows
    // everything else in the file is acceptable.
    return Json::parse(full().encoded().toStdString());
}

std::optional<ScreensaverSnapshot> decodeJson(const Json &json) {
    // dump() writes compact text on one line, so these tests also show that the reader does not
    // depend on the writer's indentation.
    return ScreensaverSnapshot::decode(QByteArray::fromStdString(json.dump()));
}

// nlohmann's default object keeps its keys sorted, so this tells which keys are there, not the
// order the file has them in.
std::vector<std::string> keysOf(const Json &object) {
    std::vector<std::string> keys;
    for (const auto &[key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// The keys in the order the text holds them (nlohmann's parser sorts them again, so read the text itself).
std::vector<std::string> topLevelKeysInTextOrder(const QByteArray &text) {
    std::vector<std::string> keys;
    for (const QByteArray &line : text.split('\n')) {
        // Exactly two spaces before the quote pick out the top level, since nested keys are
        // indented further. In `  "plan": "Pro",` the name starts at 3 and its closing quote is at
        // 7, so mid(3, 4) gives plan. This relies on the encoder putting each key on its own line.
        if (line.startsWith("  \"")) {
            keys.push_back(line.mid(3, line.indexOf('"', 3) - 3).toStdString());
        }
    }
    return keys;
}

TEST(ScreensaverSnapshotEncoding, WritesTheSortedKeysAndLeavesAbsentOptionalsOut) {
    const QByteArray bare9 = bare().encoded();
    EXPECT_EQ(topLevelKeysInTextOrder(bare9),
              (std::vector<std::string>{"is_offline", "is_real_quota", "percent_used", "plan", "seven_day", "tokens",
                                        "tokens_per_minute", "updated_at", "version"}));
    // An absent optional has no key at all, rather than a key holding null. The reader takes both
    // forms, but the writer uses only this one.
    EXPECT_FALSE(bare9.contains("null"));

    const QByteArray all = full().encoded();
    EXPECT_EQ(topLevelKeysInTextOrder(all),
              (std::vector<std::string>{"is_offline", "is_real_quota", "leaderboard", "percent_used", "plan",
                                        "resets_at", "seven_day", "sources", "style", "tokens", "tokens_per_minute",
                                        "updated_at", "version"}));
    EXPECT_TRUE(all.contains("\n    \"entries\": [")) << "pretty-printed, nested levels indented";
    const Json json = Json::parse(all.toStdString());
    // From here on the parsed form is enough, because only the presence of the nested keys is
    // checked.
    EXPECT_EQ(keysOf(json["seven_day"][0]), (std::vector<std::string>{"date", "tokens"}));
    EXPECT_EQ(keysOf(json["sources"][0]), (std::vector<std::string>{"name", "tokens"}));
    EXPECT_EQ(keysOf(json["leaderboard"]),
              (std::vector<std::string>{"entries", "fetched_at", "metric", "total_users", "your_rank", "your_value"}));
    EXPECT_EQ(keysOf(json["leaderboard"]["entries"][0]), (std::vector<std::string>{"is_you", "name", "rank", "value"}));
    EXPECT_EQ(json["style"], "leaderboard");
    EXPECT_EQ(json["version"], 1);
    // Tokens must be written as an integer, since the reader refuses 12.5 there. The rate is a
    // double and only has to be a number, so 640 and 640.0 would both pass.
    EXPECT_TRUE(json["tokens"].is_number_integer());
    EXPECT_TRUE(json["tokens_per_minute"].is_number());
    EXPECT_EQ(json["leaderboard"]["entries"][1]["is_you"], true);

    ScreensaverSnapshot noBoardRank = full();
    // The rank and the value are optional inside the board. Clearing them removes two of its six
    // keys and leaves the rest of the board in place.
    noBoardRank.leaderboard->yourRank.reset();
    noBoardRank.leaderboard->yourValue.reset();
    const Json board = Json::parse(noBoardRank.encoded().toStdString())["leaderboard"];
    EXPECT_EQ(keysOf(board), (std::vector<std::string>{"entries", "fetched_at", "metric", "total_users"}));
}

TEST(ScreensaverSnapshotEncoding, DatesAreUtcWholeSecondsWithZ) {
    ScreensaverSnapshot snapshot = full();
    // Two hours ahead of UTC, 11:30:15.999 is 09:30:15.999Z. The expected 09:30:15Z shows that the
    // offset is converted and the fraction is cut off, not rounded up to 16.
    snapshot.updatedAt = QDateTime(QDate(2024, 5, 1), QTime(11, 30, 15, 999), QTimeZone(7200));
    snapshot.resetsAt = utc(12, 0, 0, 250);
    const Json json = Json::parse(snapshot.encoded().toStdString());
    EXPECT_EQ(json["updated_at"], "2024-05-01T09:30:15Z");
    EXPECT_EQ(json["resets_at"], "2024-05-01T12:00:00Z");
    EXPECT_EQ(json["leaderboard"]["fetched_at"], "2024-05-01T09:00:00Z");

    // Read back, the instant is the one written less its fraction.
    const auto back = ScreensaverSnapshot::decode(snapshot.encoded());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->updatedAt, utc(9, 30, 15));
    // The 999 ms and the 250 ms are lost in the file, so a snapshot with fractions does not equal
    // its own copy read back. Code that compares the two must allow for that.
    EXPECT_NE(*back, snapshot);
}

// JSON has no form for NaN or infinity, and nlohmann would quietly write null for them. The
// encoder has to throw instead, as a null in a required field would make the reader refuse the
// whole file. An invalid date is treated the same way.
TEST(ScreensaverSnapshotEncoding, ANumberJsonCannotHoldFails) {
    // The cases reach a top-level number, an optional inside the board and a value in a row, so
    // the check has to cover every depth. The lambdas capture nothing, which lets them convert to
    // plain function pointers.
    const std::vector<std::pair<const char *, void (*)(ScreensaverSnapshot &)>> cases = {
        {"rate NaN", [](ScreensaverSnapshot &s) { s.tokensPerMinute = std::numeric_limits<double>::quiet_NaN(); }},
        {"percent infinite", [](ScreensaverSnapshot &s) { s.percentUsed = std::numeric_limits<double>::infinity(); }},
        {"your value NaN", [](ScreensaverSnapshot &s) { s.leaderboard->yourValue = std::nan(""); }},
        {"row value -inf", [](ScreensaverSnapshot &s) { s.leaderboard->entries[0].value = -HUGE_VAL; }},
        {"invalid date", [](ScreensaverSnapshot &s) { s.updatedAt = QDateTime(); }},
    };
    for (const auto &[name, spoil] : cases) {
        SCOPED_TRACE(name);
        // A new full() each time keeps one case's bad value out of the next, and gives the board
        // that two of the cases dereference.
        ScreensaverSnapshot snapshot = full();
        spoil(snapshot);
        EXPECT_THROW(snapshot.encoded(), ScreensaverSnapshot::EncodingError);
    }
}

TEST(ScreensaverSnapshotDecoding, ReadsBackWhatWasWritten) {
    // The two fixtures cover optionals absent and present. Equality can hold because their dates
    // are whole seconds.
    for (const ScreensaverSnapshot &snapshot : {bare(), full()}) {
        const auto back = ScreensaverSnapshot::decode(snapshot.encoded());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, snapshot);
    }
}

// The reader gives a complete snapshot or none: one bad value, even deep inside a leaderboard row,
// refuses the whole file. Each case makes one change to an acceptable file, so the result can be
// put down to that change.
TEST(ScreensaverSnapshotDecoding, AcceptsOrRejectsTheWholeFile) {
    struct Case {
        const char *name;
        void (*change)(Json &);
        bool accepted;
    };
    // Optional fields may be null or missing; required ones may be neither, though an empty
    // seven_day list is fine. Types are not converted: 1 is no boolean and "12" no number, but the
    // whole number 50 serves for the double percent_used. The token count 18446744073709551615 is
    // 2^64 - 1, which parses as an unsigned integer but exceeds the signed maximum of
    // 9223372036854775807. A date needs a zone, either Z or an offset, and may carry a fraction.
    const std::vector<Case> cases = {
        {"version 2", [](Json &j) { j["version"] = 2; }, false},
        {"version 0", [](Json &j) { j["version"] = 0; }, false},
        {"no version", [](Json &j) { j.erase("version"); }, false},
        {"version null", [](Json &j) { j["version"] = nullptr; }, false},
        {"style null", [](Json &j) { j["style"] = nullptr; }, true},
        {"no style", [](Json &j) { j.erase("style"); }, true},
        {"style aurora", [](Json &j) { j["style"] = "aurora"; }, false},
        {"style Matrix", [](Json &j) { j["style"] = "Matrix"; }, false},
        {"resets_at null", [](Json &j) { j["resets_at"] = nullptr; }, true},
        {"seven_day empty", [](Json &j) { j["seven_day"] = Json::array(); }, true},
        {"no seven_day", [](Json &j) { j.erase("seven_day"); }, false},
        {"seven_day null", [](Json &j) { j["seven_day"] = nullptr; }, false},
        {"a day without tokens", [](Json &j) { j["seven_day"][1].erase("tokens"); }, false},
        {"sources empty", [](Json &j) { j["sources"] = Json::array(); }, true},
        {"a source named 3", [](Json &j) { j["sources"][0]["name"] = 3; }, false},
        {"a row without is_you", [](Json &j) { j["leaderboard"]["entries"][0].erase("is_you"); }, false},
        {"is_you 1", [](Json &j) { j["leaderboard"]["entries"][0]["is_you"] = 1; }, false},
        {"your_rank null", [](Json &j) { j["leaderboard"]["your_rank"] = nullptr; }, true},
        {"board without total_users", [](Json &j) { j["leaderboard"].erase("total_users"); }, false},
        {"percentUsed",
         [](Json &j) {
             // The value is copied before the old key goes, so the file has it under the field's
             // own name only. A key without underscores passes through unchanged and matches.
             j["percentUsed"] = j["percent_used"];
             j.erase("percent_used");
         },
         true},
        {"unknown keys",
         [](Json &j) {
             // Unknown keys are ignored both at the top and inside a list's element, so a file
             // with additional fields can still be read as long as its version is 1.
             j["aurora"] = 1;
             j["seven_day"][0]["extra"] = "x";
         },
         true},
        {"date without a zone", [](Json &j) { j["updated_at"] = "2024-05-01T09:30:00"; }, false},
        {"date with an offset", [](Json &j) { j["updated_at"] = "2024-05-01T11:30:00+02:00"; }, true},
        {"date with a fraction", [](Json &j) { j["updated_at"] = "2024-05-01T09:30:00.5Z"; }, true},
        {"tokens 12.5", [](Json &j) { j["tokens"] = 12.5; }, false},
        {"tokens as text", [](Json &j) { j["tokens"] = "12"; }, false},
        {"tokens past the 64-bit range", [](Json &j) { j["tokens"] = 18446744073709551615u; }, false},
        {"percent_used 50", [](Json &j) { j["percent_used"] = 50; }, true},
        {"plan missing", [](Json &j) { j.erase("plan"); }, false},
        {"is_offline as text", [](Json &j) { j["is_offline"] = "false"; }, false},
        {"a list at the top", [](Json &j) { j = Json::array({j}); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json json = fullJson();
        c.change(json);
        EXPECT_EQ(decodeJson(json).has_value(), c.accepted);
    }
    // These texts are not JSON, so they cannot be made by changing a Json value and go to decode()
    // directly. Both give an empty result rather than an exception.
    EXPECT_FALSE(ScreensaverSnapshot::decode("{not json"));
    EXPECT_FALSE(ScreensaverSnapshot::decode(""));
}

TEST(ScreensaverSnapshotDecoding, OptionalsReadAsAbsentAndKeepTheirDifferences) {
    Json json = fullJson();
    json["style"] = nullptr;
    json["resets_at"] = nullptr;
    // An empty array is a present value, unlike the two nulls above it. It must come back as a
    // list with no elements.
    json["sources"] = Json::array();
    auto read = decodeJson(json);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->style);
    EXPECT_FALSE(read->resetsAt);
    ASSERT_TRUE(read->sources);
    EXPECT_TRUE(read->sources->empty()) << "an empty list is not the same as none";

    // With the key gone the optional itself is empty. The two states stay apart because snapshot
    // equality tells them apart too.
    json.erase("sources");
    read = decodeJson(json);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->sources);

    json.erase("percent_used");
    // The whole number 60 also shows that an integer in the file fills a double field.
    json["PERCENT_USED"] = 60; // converted like any other key
    read = decodeJson(json);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->percentUsed, 60.0);
}

// The rate is a required field, so a key that does not turn into its name leaves it missing and
// the whole file is refused. Acceptance therefore tells whether the key was recognised.
TEST(ScreensaverSnapshotDecoding, KeysAreConvertedFromSnakeCaseFirst) {
    // Keys with underscores between words become field names; the others pass unchanged and so must already
    // be the field name.
    const std::vector<std::pair<const char *, bool>> cases = {
        {"tokens_per_minute", true},   {"tokensPerMinute", true},  {"TOKENS_PER_MINUTE", true},
        {"tokens__per_minute", true},  {"tokensperminute", false}, {"_tokens_per_minute", false},
        {"tokens_per_minute_", false},
    };
    for (const auto &[key, accepted] : cases) {
        SCOPED_TRACE(key);
        Json json = fullJson();
        // Has to be a copy: a reference into the object would dangle once the key is erased.
        const Json rate = json["tokens_per_minute"];
        json.erase("tokens_per_minute");
        json[key] = rate;
        EXPECT_EQ(decodeJson(json).has_value(), accepted);
    }
}

TEST(ScreensaverSnapshotEquality, EveryFieldCountsInOrder) {
    EXPECT_EQ(full(), full());
    ScreensaverSnapshot later = full();
    // One second is the smallest step the file can hold, and it is enough to make two snapshots
    // differ.
    later.updatedAt = later.updatedAt.addSecs(1);
    EXPECT_NE(later, full());

    ScreensaverSnapshot reordered = full();
    // The same two days in the other order are a different snapshot, so the lists are compared by
    // position and not as sets.
    std::swap(reordered.sevenDay[0], reordered.sevenDay[1]);
    EXPECT_NE(reordered, full());

    ScreensaverSnapshot sameInstant = full();
    // 09:30 in UTC becomes 10:30 at one hour ahead. The text differs but the instant does not, so
    // a change of zone alone is no change.
    sameInstant.updatedAt = sameInstant.updatedAt.toTimeZone(QTimeZone(3600));
    EXPECT_EQ(sameInstant, full()) << "dates compare as instants";

    ScreensaverSnapshot emptySources = full();
    emptySources.sources = std::vector<ScreensaverSnapshot::Source>{};
    ScreensaverSnapshot noSources = full();
    noSources.sources.reset();
    EXPECT_NE(emptySources, noSources);

    ScreensaverSnapshot notANumber = full();
    // NaN is unequal to itself, and so is a snapshot that holds one. The comparison must not take
    // a shortcut when both sides are the same object.
    notANumber.tokensPerMinute = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(notANumber, notANumber);

    ScreensaverSnapshot otherRow = full();
    // A flag in the second leaderboard row shows that the comparison goes down through the
    // optional board into its entries.
    otherRow.leaderboard->entries[1].isYou = false;
    EXPECT_NE(otherRow, full());
}

TEST(ScreensaverStyle, RawValuesTitlesAndOrder) {
    const auto all = ScreensaverStyle::allCases();
    // Asserted rather than expected, because the lines below index up to 3. The order is part of
    // the contract here, not just the set of styles.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], ScreensaverStyle::matrix);
    EXPECT_EQ(all[1], ScreensaverStyle::den);
    EXPECT_EQ(all[2], ScreensaverStyle::dashboard);
    EXPECT_EQ(all[3], ScreensaverStyle::leaderboard);
    EXPECT_EQ(ScreensaverStyle::standard(), ScreensaverStyle::matrix);

    // Listed in the order of allCases(), since the loop pairs texts[i] with all[i]. A new style
    // needs its row at the same position.
    const std::vector<std::pair<const char *, const char *>> texts = {
        {"matrix", "Token rain"}, {"den", "Pemble's den"}, {"dashboard", "Dashboard"}, {"leaderboard", "Leaderboard"}};
    QSet<ScreensaverStyle> seen;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].rawValue(), QLatin1String(texts[i].first));
        EXPECT_EQ(all[i].title(), QLatin1String(texts[i].second));
        EXPECT_FALSE(all[i].summary().isEmpty());
        // The raw value is what the snapshot file stores under "style", so it must lead back to
        // the same style. Changing one would make existing files with the old text unreadable.
        EXPECT_EQ(ScreensaverStyle::fromRawValue(all[i].rawValue()), all[i]);
        seen.insert(all[i]);
    }
    EXPECT_EQ(seen.size(), 4);
    EXPECT_EQ(ScreensaverStyle(ScreensaverStyle::den).summary(),
              QStringLiteral("Pemble hauls a shell for every response; the pile grows when you outpace him."));
    EXPECT_EQ(ScreensaverStyle(ScreensaverStyle::dashboard).summary(),
              QStringLiteral("Your tray numbers full screen, with a live feed."));

    // The match is exact, with no trimming and no folding of case, and the empty text is no style
    // either. There is no fallback to the standard style, so decode() refuses a file with such a
    // value.
    for (const char *raw : {"Matrix", "matrix ", " matrix", "MATRIX", "", "aurora"}) {
        SCOPED_TRACE(raw);
        EXPECT_FALSE(ScreensaverStyle::fromRawValue(QString::fromLatin1(raw)));
    }
}

TEST(ScreensaverSnapshotFile, LiesUnderTheGivenHomeWhateverHomeSays) {
    // The test main gives the process a temporary TARNWICK_HOME.
    const QString home = qEnvironmentVariable("TARNWICK_HOME");
    ASSERT_FALSE(home.isEmpty());
    // Both variables point to places that do not exist, so a path built from either would fail the
    // comparisons below. TARNWICK_HOME must win over them.
    const ScopedEnvironment elsewhere("HOME", QByteArray("/nonexistent/elsewhere"));
    const ScopedEnvironment xdg("XDG_DATA_HOME", QByteArray("/nonexistent/xdg"));
    // cleanPath() drops a trailing slash and doubled separators, so the variable's spelling does
    // not matter.
    EXPECT_EQ(ScreensaverSnapshot::realHome(), QDir::cleanPath(home));
    EXPECT_EQ(ScreensaverSnapshot::filePath(), QDir::cleanPath(home) + "/.local/share/Tarnwick/screensaver.json");
    // A home passed as an argument is used as it is, ahead of the TARNWICK_HOME that is still set.
    EXPECT_EQ(ScreensaverSnapshot::filePath("/tmp/other-home"),
              "/tmp/other-home/.local/share/Tarnwick/screensaver.json");
}

// The app and the saver find the file separately, and if their rules drifted apart the saver would
// look where nothing is written. Each case therefore compares the snapshot's path with
// platform::Paths under the same variables instead of with a fixed text.
TEST(ScreensaverSnapshotFile, IsWhereTheAppKeepsItsDataWithOrWithoutOverrides) {
    // Copied before the loop, because the cases replace or unset the variable.
    const QByteArray home = qgetenv("TARNWICK_HOME");
    struct Case {
        const char *name;
        // An empty optional stands for a variable that is not set, which differs from one set to
        // an empty text.
        std::optional<QByteArray> tarnwickHome;
        std::optional<QByteArray> xdgDataHome;
    };
    // TARNWICK_HOME comes before XDG_DATA_HOME. The value with a trailing slash checks that both
    // sides tidy it alike, and the relative one that both pass over it, as the XDG rules ask.
    const std::vector<Case> cases = {
        {"overridden home", home, std::nullopt},
        {"overridden home beats XDG", home, QByteArray("/nonexistent/xdg")},
        {"password database home", std::nullopt, std::nullopt},
        {"session XDG", std::nullopt, QByteArray("/nonexistent/xdg/")},
        {"relative XDG is ignored", std::nullopt, QByteArray("relative/xdg")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment tarnwickHome("TARNWICK_HOME", c.tarnwickHome);
        const ScopedEnvironment xdg("XDG_DATA_HOME", c.xdgDataHome);
        // HOME is wrong in every case, so a side that followed it while the other did not would
        // show up as a mismatch.
        const ScopedEnvironment elsewhere("HOME", QByteArray("/nonexistent/elsewhere"));
        EXPECT_EQ(ScreensaverSnapshot::realHome(), platform::Paths::home());
        EXPECT_EQ(ScreensaverSnapshot::filePath(), platform::Paths::applicationSupport() + "/screensaver.json");
    }
}

} // namespace
