// The boards' lenient reply decoding: lenient numbers, whole numbers that never overflow, strict types, and the
// shaping of ranks, races, bests and kudos.
#include "dashboard/DashboardDecode.h"

#include "service/DecodingError.h"

#include "DashboardPrinters.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>

using tarnwick::DecodingError;
using namespace tarnwick;
namespace decode = tarnwick::DashboardDecode;

namespace {

// Both ends of the 64-bit range, used where an out-of-range number has to be held at the limit
// instead of overflowing.
constexpr qint64 maxWhole = std::numeric_limits<qint64>::max();
constexpr qint64 minWhole = std::numeric_limits<qint64>::min();

// Turns a thrown error into a value, so that a test can check its kind and path. An empty result
// means that nothing was thrown; exceptions of other types pass through and fail the test.
std::optional<DecodingError> decodingErrorOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const DecodingError &error) {
        return error;
    }
    return std::nullopt;
}

// The text goes between the brackets unchanged, so a caller may pass several objects separated by
// commas, or something that is not an object at all.
QByteArray todayRanksWith(const QByteArray &metricObject) {
    return R"({"metrics":[)" + metricObject + "]}";
}

// A daily board reply of `count` entries placed 1, 2, ..., the user's at `youAt` (none when negative).
QByteArray dailyWith(int count, int youAt, const QByteArray &extraToday = {}) {
    QByteArray entries;
    for (int index = 0; index < count; ++index) {
        if (index > 0) {
            entries += ',';
        }
        // Values fall from 100 as the places rise, so the entries are in a plausible order.
        // dailyWith(1, 0) gives one entry with rank 1, name n0, value 100 and is_you true.
        entries += R"({"rank":)" + QByteArray::number(index + 1) + R"(,"name":"n)" + QByteArray::number(index) +
                   R"(","value":)" + QByteArray::number(100 - index) + (index == youAt ? R"(,"is_you":true)" : "") +
                   "}";
    }
    // The extra text stands directly before "entries", so it must bring its own trailing comma.
    return R"({"today":{)" + extraToday + R"("entries":[)" + entries + "]}}";
}

// Reduces a race to its places, so that the tables below can state which rows were kept without
// repeating names and values.
std::vector<qint64> places(const DashboardRace &race) {
    std::vector<qint64> result;
    for (const DashboardRace::Row &row : race.rows) {
        result.push_back(row.rank);
    }
    return result;
}

// Both ends are included: placesFrom(8, 14) gives seven places.
std::vector<qint64> placesFrom(qint64 first, qint64 last) {
    std::vector<qint64> result;
    for (qint64 place = first; place <= last; ++place) {
        result.push_back(place);
    }
    return result;
}

} // namespace

TEST(DashboardWholeNumbers, RoundHalfAwayFromZeroAndSaturate) {
    struct Case {
        double value;
        qint64 whole;
    };
    // The maximum of 2^63 - 1 has no exact double, so 2^63 is where the saturating starts. The
    // last row is the largest double below it, 2^63 - 1024, and has to come through unchanged. NaN
    // has no nearest whole number and becomes 0.
    const Case cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {2.4, 2},
        {-0.4, 0},
        {120.5, 121},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), maxWhole},
        {-std::numeric_limits<double>::infinity(), minWhole},
        {1e300, maxWhole},
        {-1e300, minWhole},
        {9223372036854775808.0, maxWhole},  // 2^63, the first double past the range
        {-9223372036854775808.0, minWhole}, // -2^63, in the range
        {9223372036854774784.0, 9223372036854774784},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decode::wholeNumber(c.value), c.whole) << c.value;
    }
}

TEST(DashboardLooseNumbers, JsonNumbersAndWholeCLocaleTexts) {
    struct Case {
        const char *json;
        double value;
    };
    // A text may carry a sign, a bare fraction, an exponent or a hexadecimal prefix. A text too
    // small for a double reads as 0, while one too large is refused further down.
    const Case accepted[] = {
        {"4", 4},         {"-2.5", -2.5},       {"\"4\"", 4},    {"\"-2.5e1\"", -25},
        {"\"+7\"", 7},    {"\"0x10\"", 16},     {"\".5\"", 0.5}, {"\"1e-400\"", 0}, // below the range: 0, no overflow
        {"1e300", 1e300}, {"\"1e300\"", 1e300},
    };
    for (const Case &c : accepted) {
        EXPECT_EQ(decode::looseNumber(nlohmann::json::parse(c.json)), c.value) << c.json;
    }
    // Infinity and NaN are accepted as texts at this level; what becomes of them is decided by the
    // callers. They have their own checks because NaN is not equal even to itself.
    EXPECT_TRUE(std::isinf(decode::looseNumber(nlohmann::json("inf"))));
    EXPECT_TRUE(std::isinf(decode::looseNumber(nlohmann::json("-Infinity"))));
    EXPECT_TRUE(std::isnan(decode::looseNumber(nlohmann::json("nan"))));

    // The whole text has to be the number, with no blanks on either side. The case with a zero
    // character between 4 and 5 matters because a C-style parser stops there and would report 4.
    // Numbers outside the range of a double, a comma as decimal sign, and JSON values that are
    // neither number nor text are refused too.
    const char *refused[] = {"\"\"",         "\" 4\"",   "\"\\t4\"",  "\"\\n4\"",   "\"4 \"",
                             "\"4 apples\"", "\"four\"", "\"1e400\"", "\"-1e400\"", "\"4\\u00005\"",
                             "\"1,5\"",      "true",     "[]",        "{}"};
    for (const char *json : refused) {
        const auto error = decodingErrorOf([&] { decode::looseNumber(nlohmann::json::parse(json)); });
        ASSERT_TRUE(error) << json;
        EXPECT_EQ(error->kind(), DecodingError::Kind::notANumber) << json;
        EXPECT_TRUE(error->userText().startsWith(QStringLiteral("Not a number"))) << json;
    }
}

TEST(DashboardRanksDecoding, LenientNumbersMadeWholeAndScaled) {
    const QByteArray prs = R"({"metric":"prs","rank":"4","total_users":120.5,"percentile":87})";
    // The expected fields are metric, value, place, total and percentile. "4" is read as 4, 120.5
    // rounds to 121, and 87 is divided by 100.
    EXPECT_EQ(decode::todayRanks(todayRanksWith(prs)), (std::vector<DashboardRank>{{"prs", 0, 4, 121, 0.87}}));
    // The week's percentile is already a share and is not divided, so 87 lies beyond the top and
    // is held at 1.
    EXPECT_EQ(decode::weekRanks(todayRanksWith(prs)), (std::vector<DashboardRank>{{"prs", 0, 4, 121, 1}}));

    struct Case {
        const char *what;
        QByteArray object;
        std::vector<DashboardRank> ranks;
    };
    // A place is essential, so an entry without a finite one is dropped. The other numbers fall
    // back to 0 and keep the entry. A place of 1e300 is finite and therefore kept, at the end of
    // the range.
    const QList<Case> cases{
        {"a negative percentile", R"({"metric":"prs","rank":2,"percentile":-5})", {{"prs", 0, 2, 0, 0}}},
        {"no percentile", R"({"metric":"prs","rank":2,"value":"12.5"})", {{"prs", 12.5, 2, 0, 0}}},
        {"a NaN percentile", R"({"metric":"prs","rank":2,"percentile":"nan"})", {{"prs", 0, 2, 0, 0}}},
        {"a null place drops the entry", R"({"metric":"prs","rank":null})", {}},
        {"no metric drops the entry", R"({"rank":1})", {}},
        {"an infinite place drops the entry", R"({"metric":"prs","rank":"inf"})", {}},
        {"a NaN place drops the entry", R"({"metric":"prs","rank":"nan"})", {}},
        {"a huge place is held at the range's end", R"({"metric":"prs","rank":1e300})", {{"prs", 0, maxWhole, 0, 0}}},
        {"an infinite total counts as absent",
         R"({"metric":"prs","rank":3,"total_users":"-inf"})",
         {{"prs", 0, 3, 0, 0}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decode::todayRanks(todayRanksWith(c.object)), c.ranks) << c.what;
    }
    EXPECT_EQ(decode::todayRanks("{}"), std::vector<DashboardRank>{});
    EXPECT_EQ(decode::todayRanks(R"({"metrics":null})"), std::vector<DashboardRank>{});
    // The second argument is the divisor for percentiles; with no list it plays no part, and the
    // result is simply empty.
    EXPECT_EQ(decode::ranks(std::nullopt, 100), std::vector<DashboardRank>{});
}

TEST(DashboardRanksDecoding, AFaultyNumberOrTypeFailsTheWholeReply) {
    struct Case {
        QByteArray body;
        DecodingError::Kind kind;
        const char *path;
    };
    // Absent and null values are tolerated, but a value that is present and malformed is not. In
    // the second case the first entry is good, yet the whole reply fails. The path names the
    // faulty place, with the index counted from 0, and is empty when the fault is the reply
    // itself.
    const QList<Case> cases{
        {todayRanksWith(R"({"metric":"prs","rank":" 4"})"), DecodingError::Kind::notANumber, "metrics[0].rank"},
        {todayRanksWith(R"({"metric":"a","rank":1},{"metric":"prs","rank":"4 apples"})"),
         DecodingError::Kind::notANumber, "metrics[1].rank"},
        {todayRanksWith(R"({"metric":"prs","rank":1,"value":true})"), DecodingError::Kind::notANumber,
         "metrics[0].value"},
        {todayRanksWith(R"({"metric":5,"rank":1})"), DecodingError::Kind::wrongType, "metrics[0].metric"},
        {todayRanksWith(R"("prs")"), DecodingError::Kind::wrongType, "metrics[0]"},
        {R"({"metrics":"prs"})", DecodingError::Kind::wrongType, "metrics"},
        {"[]", DecodingError::Kind::wrongType, ""},
        {"not json", DecodingError::Kind::invalidJson, ""},
    };
    for (const Case &c : cases) {
        const auto error = decodingErrorOf([&] { decode::todayRanks(c.body); });
        ASSERT_TRUE(error) << c.body.constData();
        EXPECT_EQ(error->kind(), c.kind) << c.body.constData();
        EXPECT_EQ(error->path(), QString::fromUtf8(c.path)) << c.body.constData();
    }
}

// Known metrics come first in a fixed order. "zeta" and "alpha" are unknown and follow as they
// came, not alphabetically.
TEST(DashboardRanksDecoding, TheWeekInMetricOrderOthersAfterInReplyOrder) {
    const QByteArray body =
        R"({"metrics":[{"metric":"streak","rank":1},{"metric":"zeta","rank":2},)"
        R"({"metric":"prs","rank":3},{"metric":"alpha","rank":4},{"metric":"lines_net","rank":5}]})";
    QStringList order;
    for (const DashboardRank &rank : decode::weekRanks(body)) {
        order.append(rank.metric);
    }
    EXPECT_EQ(order, (QStringList{"lines_net", "prs", "streak", "zeta", "alpha"}));
    // Today's ranks keep the reply's order.
    order.clear();
    for (const DashboardRank &rank : decode::todayRanks(body)) {
        order.append(rank.metric);
    }
    EXPECT_EQ(order, (QStringList{"streak", "zeta", "prs", "alpha", "lines_net"}));
}

TEST(DashboardRaceDecoding, EntriesDefaultsAndTheUsersPlace) {
    const DashboardRace race = decode::race(
        R"({"today":{"entries":[{"rank":"1","name":"Ann","value":"120","user_id":"u1"},{"rank":null,"name":"Gone"},)"
        R"({"rank":2.5},{"rank":9,"name":"Me","is_you":true,"value":3}]}})");
    // The entry with a null place is gone, 2.5 has become place 3, and missing fields are filled
    // in: "Someone" for the name, 0 for the value.
    EXPECT_EQ(race.rows, (std::vector<DashboardRace::Row>{
                             {1, "Ann", 120, false, "u1"}, {3, "Someone", 0, false, ""}, {9, "Me", 3, true, ""}}));
    EXPECT_EQ(race.yourRank, 9) << "from the row marked as the user's";

    // A place stated by the reply wins over the one in the user's row: 7, not 9.
    EXPECT_EQ(decode::race(R"({"today":{"your_rank":"7","entries":[{"rank":9,"is_you":true}]}})").yourRank, 7);
    EXPECT_EQ(decode::race(R"({"today":{"your_rank":"inf","entries":[{"rank":9,"is_you":true}]}})").yourRank, 9)
        << "a place that is not finite counts as absent";
    // Of the three entries, NaN and infinity drop out, and 1e300 stays at the largest whole
    // number.
    EXPECT_EQ(decode::race(R"({"today":{"entries":[{"rank":"nan"},{"rank":"inf"},{"rank":1e300}]}})").rows,
              (std::vector<DashboardRace::Row>{{maxWhole, "Someone", 0, false, ""}}));

    for (const QByteArray &body : {QByteArray("{}"), QByteArray(R"({"today":null})"), QByteArray(R"({"today":{}})"),
                                   QByteArray(R"({"today":{"entries":null}})")}) {
        EXPECT_EQ(decode::race(body), DashboardRace{}) << body.constData();
        // With no rows the last place counts as 0, so the added You row gets place 1. The plain
        // race stays empty, so the row is added by nearYouRace alone.
        EXPECT_EQ(decode::nearYouRace(body), (DashboardRace{1, {{1, QStringLiteral("You"), 0, true, QString()}}}))
            << body.constData();
    }

    struct Case {
        QByteArray body;
        DecodingError::Kind kind;
        const char *path;
    };
    // A quoted number is accepted where a number belongs, but a flag, name or id of the wrong type
    // is not converted. "7th" fails because the whole text has to be a number.
    const QList<Case> cases{
        {R"({"today":"x"})", DecodingError::Kind::wrongType, "today"},
        {R"({"today":{"entries":{}}})", DecodingError::Kind::wrongType, "today.entries"},
        {R"({"today":{"entries":[{"rank":1,"is_you":"yes"}]}})", DecodingError::Kind::wrongType,
         "today.entries[0].is_you"},
        {R"({"today":{"entries":[{"rank":1,"name":3}]}})", DecodingError::Kind::wrongType, "today.entries[0].name"},
        {R"({"today":{"entries":[{"rank":1,"user_id":3}]}})", DecodingError::Kind::wrongType,
         "today.entries[0].user_id"},
        {R"({"today":{"your_rank":"7th"}})", DecodingError::Kind::notANumber, "today.your_rank"},
    };
    for (const Case &c : cases) {
        const auto error = decodingErrorOf([&] { decode::race(c.body); });
        ASSERT_TRUE(error) << c.body.constData();
        EXPECT_EQ(error->kind(), c.kind) << c.body.constData();
        EXPECT_EQ(error->path(), QString::fromUtf8(c.path)) << c.body.constData();
    }
}

TEST(DashboardRaceDecoding, TheTopRaceKeepsFiveAndTheUsersRow) {
    struct Case {
        int count;
        int youAt;
        std::vector<qint64> places;
    };
    // The user's row is added after the first five only when it lies beyond them, so it never
    // appears twice, and a short list is returned as it is.
    const Case cases[] = {
        {8, 7, {1, 2, 3, 4, 5, 8}}, // the user last: rows 1 to 5 and the user's
        {8, 2, {1, 2, 3, 4, 5}},    // the user among the first five
        {8, -1, {1, 2, 3, 4, 5}},   // no user
        {3, -1, {1, 2, 3}},         {0, -1, {}},
    };
    for (const Case &c : cases) {
        const DashboardRace top = decode::topRace(dailyWith(c.count, c.youAt));
        EXPECT_EQ(places(top), c.places) << c.count << " " << c.youAt;
        // `youAt` counts from 0 and places count from 1, hence the + 1.
        EXPECT_EQ(top.yourRank, c.youAt < 0 ? std::nullopt : std::optional<qint64>(c.youAt + 1));
    }
}

TEST(DashboardRaceDecoding, TheBoardNearYouIsAWindowAroundTheUser) {
    struct Case {
        const char *what;
        QByteArray body;
        std::vector<qint64> places;
        qint64 yourRank;
    };
    // The window holds seven rows, three on each side of the user. Index 10 gives indexes 7 to 13,
    // so places 8 to 14. Near either end the window shifts inwards instead of shrinking: index 1
    // gives places 1 to 7 and index 19 gives 14 to 20. A user with a stated place but no row gets
    // the first seven, with no row added.
    const QList<Case> cases{
        {"20 rows, the user at index 10", dailyWith(20, 10), placesFrom(8, 14), 11},
        {"20 rows, the user at index 1", dailyWith(20, 1), placesFrom(1, 7), 2},
        {"20 rows, the user at index 19", dailyWith(20, 19), placesFrom(14, 20), 20},
        {"4 rows", dailyWith(4, 2), placesFrom(1, 4), 3},
        {"placed but not listed: the first seven", dailyWith(20, -1, R"("your_rank":"7",)"), placesFrom(1, 7), 7},
        {"neither placed nor listed: a You row after place 20", dailyWith(20, -1), placesFrom(15, 21), 21},
    };
    for (const Case &c : cases) {
        const DashboardRace near = decode::nearYouRace(c.body);
        EXPECT_EQ(places(near), c.places) << c.what;
        EXPECT_EQ(near.yourRank, c.yourRank) << c.what;
    }
    const DashboardRace appended = decode::nearYouRace(dailyWith(20, -1));
    // The added row takes the place after the last one, 20 + 1, and is marked as the user's so
    // that it can be told apart from the others.
    EXPECT_EQ(appended.rows.back(), (DashboardRace::Row{21, QStringLiteral("You"), 0, true, QString()}));
    // A last place at the end of the range gets no place past it.
    EXPECT_EQ(decode::nearYouRace(R"({"today":{"entries":[{"rank":1e300}]}})").yourRank, maxWhole);
}

TEST(DashboardPersonalDecoding, StreakAndBestsZeroWhereAbsent) {
    // The fields are current and longest streak, then the bests for lines, prs, commits and active
    // seconds. An absent part leaves its field at 0.
    EXPECT_EQ(decode::personal(R"({"streak":{"current":3}})"), (DashboardPersonal{3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(decode::personal(R"({"personal_bests":{"prs":{}}})"), DashboardPersonal{});
    EXPECT_EQ(decode::personal("{}"), DashboardPersonal{});
    // A streak of "2.5" is made whole and becomes 3, an infinite one counts as absent, and a null
    // best gives 0. The seconds keep their fraction.
    EXPECT_EQ(
        decode::personal(R"({"streak":{"current":"2.5","longest":"inf"},"personal_bests":{"lines":)"
                         R"({"value":"1200"},"prs":{"value":4},"commits":null,"active_seconds":{"value":3600.5}}})"),
        (DashboardPersonal{3, 0, 1200, 4, 0, 3600.5}));
    const auto error = decodingErrorOf([] { decode::personal(R"({"personal_bests":{"prs":{"value":"x"}}})"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DecodingError::Kind::notANumber);
    EXPECT_EQ(error->path(), QStringLiteral("personal_bests.prs.value"));
    // An array where an object belongs is an error, unlike a missing or null part.
    EXPECT_TRUE(decodingErrorOf([] { decode::personal(R"({"streak":[]})"); }));
}

TEST(DashboardReactionsDecoding, TakenAsSentWholeCountsOnly) {
    EXPECT_EQ(decode::reactions("{}"), BoardReactions{});
    const BoardReactions sent =
        decode::reactions(R"({"reactions":{"u1":{"👍":2,"🔥":0},"u2":{}},"my_reactions":{"u1":"👍"}})");
    // A count of 0 and a user without reactions are kept as sent, not filtered out.
    EXPECT_EQ(sent.counts, (QMap<QString, QMap<QString, qint64>>{{"u1", {{"👍", 2}, {"🔥", 0}}}, {"u2", {}}}));
    EXPECT_EQ(sent.mine, (QMap<QString, QString>{{"u1", "👍"}}));

    // Counts are stricter here than elsewhere in the decoding: neither a fraction nor a quoted
    // number is accepted, and one bad count fails the whole reply.
    const QByteArray refused[] = {R"({"reactions":{"u1":{"👍":2.5}}})", R"({"reactions":{"u1":{"👍":"2"}}})",
                                  R"({"reactions":{"u1":[]}})", R"({"my_reactions":{"u1":1}})", R"({"reactions":[]})"};
    for (const QByteArray &body : refused) {
        EXPECT_TRUE(decodingErrorOf([&] { decode::reactions(body); })) << body.constData();
    }
    // Keys of a map appear in the path by name, joined with dots, so the faulty user and reaction
    // can both be found.
    EXPECT_EQ(decodingErrorOf([] { decode::reactions(R"({"reactions":{"u1":{"a":2.5}}})"); })->path(),
              QStringLiteral("reactions.u1.a"));
}
