/*
 * Feeds encoded uploads to a UsageLedger and checks the totals it then gives per day and per key.
 * Session uploads are built with session() and body(), metric uploads with the OTLP helpers, and
 * broken ones are written as raw JSON. Each test has a ledger of its own and passes the time of
 * arrival as an argument, so no result depends on the clock. A body that cannot be read must throw
 * BadUpload and leave its key without data.
 */
#include "UsageLedger.h"
#include "VibeDeltas.h"

#include "usage/OtlpMetricsBody.h"
#include "usage/SessionImportItem.h"
#include "usage/VibeMetricDelta.h"
#include "usage/VibeMetricsBody.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tarnwick::devservice {
namespace {

using Json = nlohmann::json;

const QDate today(2025, 6, 10);
// Local time, in the middle of the day, so an hour's shift stays on the same date. At UTC+13 this
// moment is 23:00 on 9 June in UTC, yet the tests expect it under 10 June: days are local days.
const QDateTime noon(today, QTime(12, 0));

std::string utcText(const QDateTime &local) {
    return local.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// Every session carries the same cache counts, 1000 read and 10 created, and 4 requests in its
// model usage. Only input and output differ, which keeps the expected sums easy to follow.
SessionImportItem session(std::string id, std::int64_t input, std::int64_t output, const QDateTime &started) {
    SessionImportItem item;
    item.sessionId = std::move(id);
    item.startedAt = utcText(started);
    item.inputTokens = input;
    item.outputTokens = output;
    item.cacheReadTokens = 1000;
    item.cacheCreationTokens = 10;
    item.modelUsage.push_back(ModelUsageImportItem{"claude-sonnet", input, output, 1000, 10, 4, 0});
    return item;
}

QByteArray body(const std::vector<SessionImportItem> &sessions) {
    return *SessionImportPayload::encode(sessions);
}

TEST(UsageLedgerTest, SessionsCountOnTheDayTheyStartedAndASecondCopyReplacesTheFirst) {
    UsageLedger ledger;
    SessionImportItem subagent = session("agent-1", 5, 5, noon);
    subagent.isSubagent = true;
    subagent.parentSessionId = "s1";
    // The result counts every session in the body, including the subagent and the one of the day
    // before.
    EXPECT_EQ(
        ledger.importSessions(body({session("s1", 100, 20, noon), subagent, session("old", 7, 7, noon.addDays(-1))}),
                              QStringLiteral("k1"), noon),
        3);
    // The same session later, with its totals so far: replaced, not added.
    EXPECT_EQ(ledger.importSessions(body({session("s1", 300, 40, noon)}), QStringLiteral("k1"), noon), 1);

    const UsageTotals totals = ledger.totals(today);
    // Input is 300 + 5 and output 40 + 5, with the subagent's tokens included. The first copy of
    // s1 would have made the input 405. Two sessions are left today, so the cache counts are 2 ×
    // 1000 and 2 × 10.
    EXPECT_EQ(totals.tokens, (TokenCounts{305, 45, 2000, 20}));
    EXPECT_EQ(totals.tokens.total(), 350) << "cached input is not in the total";
    EXPECT_EQ(totals.sessions, 1); // the subagent is part of its session
    // Four requests from s1 and four from the subagent, although the subagent does not count as a
    // session.
    EXPECT_EQ(totals.requests, 8);
    EXPECT_EQ(ledger.totals(today.addDays(-1)).tokens.input, 7);
    // A key without uploads gives empty totals, not an error. Without a key, totals() adds up all
    // keys.
    EXPECT_EQ(ledger.totals(today, QStringLiteral("other")), UsageTotals{});
}

// One start is absent and one is no date. The arrival is set three days back, so neither today nor
// the noon passed to session() can produce the expected 1 + 2 = 3.
TEST(UsageLedgerTest, ASessionWithoutAReadableStartCountsOnTheDayItArrived) {
    UsageLedger ledger;
    SessionImportItem noStart = session("a", 1, 1, noon);
    noStart.startedAt.reset();
    SessionImportItem garbled = session("b", 2, 2, noon);
    garbled.startedAt = "yesterday-ish";
    ledger.importSessions(body({noStart, garbled}), QStringLiteral("k"), noon.addDays(-3));
    EXPECT_EQ(ledger.totals(today.addDays(-3)).tokens.input, 3);
}

TEST(UsageLedgerTest, BadBodiesAreRefusedWholeAndKeepNothing) {
    // The eighth body has a good session before a bad one. It shows that everything is checked
    // before anything is kept, since "ok" must not remain in the ledger either.
    const std::vector<QByteArray> bodies = {
        "",
        "not json",
        "[]",
        R"({"sessions": 3})",
        R"({"sessions": [1]})",
        R"({"sessions": [{"input_tokens": 5}]})",
        R"({"sessions": [{"session_id": ""}]})",
        R"({"sessions": [{"session_id": "ok", "input_tokens": 5}, {"session_id": "x", "input_tokens": "5"}]})",
        R"({"sessions": [{"session_id": "x", "output_tokens": 1.5}]})",
        R"({"sessions": [{"session_id": "x", "model_usage": {}}]})",
    };
    for (const QByteArray &bad : bodies) {
        SCOPED_TRACE(bad.toStdString());
        UsageLedger ledger;
        EXPECT_THROW(ledger.importSessions(bad, QStringLiteral("k"), noon), BadUpload);
        EXPECT_FALSE(ledger.hasData(QStringLiteral("k")));
    }
}

TEST(UsageLedgerTest, VibeMetricsAddUpPerDayOfTheirPoints) {
    UsageLedger ledger;
    const VibeMetricDelta first = firstVibeDelta("v1", noon.addSecs(-3600), 10, 3);
    // The second delta belongs to the same session, with its own amounts and no new-session mark.
    // The third differs from the first only in its session and day.
    VibeMetricDelta again = first;
    again.inputTokens = 11;
    again.outputTokens = 0;
    again.cost = 0.5;
    again.locAdded = 0;
    again.locRemoved = 0;
    again.isNewSession = false;
    VibeMetricDelta yesterday = first;
    yesterday.sessionId = "v0";
    yesterday.timestamp = VibeMetricDelta::timestampOf(noon.addDays(-1).toUTC());
    const QByteArray metrics = QByteArray::fromStdString(makeVibeOTLPPayload({first, again, yesterday}).dump());

    // How many points a delta becomes is the encoder's choice, so only a result above zero is
    // required.
    EXPECT_GT(ledger.addMetrics(metrics, QStringLiteral("vibe"), noon), 0);

    const UsageTotals totals = ledger.totals(today);
    // Input is 100 + 11 and output 50 + 0. The cost is 0.25 + 0.5. Yesterday's 100 input tokens
    // are checked separately below.
    EXPECT_EQ(totals.tokens, (TokenCounts{111, 50, 0, 0}));
    EXPECT_DOUBLE_EQ(totals.costUsd, 0.75);
    EXPECT_EQ(totals.linesAdded, 10);
    EXPECT_EQ(totals.linesRemoved, 3);
    EXPECT_EQ(totals.sessions, 1);
    EXPECT_EQ(ledger.totals(today.addDays(-1)).tokens.input, 100);
    EXPECT_TRUE(ledger.hasMetrics(QStringLiteral("vibe")));
}

// The point with time "0" falls back to the day of arrival, and the other has a proper time on the
// same day. The "type" attribute decides the column: 40 goes to input and 60 to cache reads.
TEST(UsageLedgerTest, CodexTokenPointsWithAnUnreadableTimeCountToday) {
    UsageLedger ledger;
    const Json points = Json::array({makeOTLPIntDataPoint(Json::array({makeOTLPAttribute("type", "input")}), "0", 40),
                                     makeOTLPIntDataPoint(Json::array({makeOTLPAttribute("type", "cacheRead")}),
                                                          otlpTimeUnixNano(utcText(noon)), 60)});
    const Json resource = makeOTLPResourceMetrics(
        Json::array({makeOTLPAttribute("service.name", "codex"), makeOTLPAttribute("session.id", "c1")}),
        Json::array({makeOTLPSumMetric("codex.token.usage", OtlpTemporality::Cumulative, points)}));
    EXPECT_EQ(ledger.addMetrics(QByteArray::fromStdString(makeOTLPBody(Json::array({resource})).dump()),
                                QStringLiteral("codex"), noon),
              2);
    EXPECT_EQ(ledger.totals(today).tokens, (TokenCounts{40, 0, 60, 0}));
    EXPECT_EQ(ledger.totals(today).metricPoints, 2);
}

TEST(UsageLedgerTest, BadMetricBodiesAreRefusedWhole) {
    // The fifth body pairs a well-formed value with an unreadable one, as OTLP's JSON writes
    // 64-bit integers as strings. The last has a point with a time but no value.
    const std::vector<QByteArray> bodies = {
        "[]",
        R"({"resourceMetrics": {}})",
        R"({"resourceMetrics": [7]})",
        R"({"resourceMetrics": [{"scopeMetrics": [{"metrics": [{"sum": {}}]}]}]})",
        R"({"resourceMetrics": [{"scopeMetrics": [{"metrics": [{"name": "a.token.usage",
            "sum": {"dataPoints": [{"asInt": "12"}, {"asInt": "x"}]}}]}]}]})",
        R"({"resourceMetrics": [{"scopeMetrics": [{"metrics": [{"name": "a.token.usage",
            "sum": {"dataPoints": [{"timeUnixNano": "1"}]}}]}]}]})",
    };
    for (const QByteArray &bad : bodies) {
        SCOPED_TRACE(bad.toStdString());
        UsageLedger ledger;
        EXPECT_THROW(ledger.addMetrics(bad, QStringLiteral("k"), noon), BadUpload);
        EXPECT_FALSE(ledger.hasData(QStringLiteral("k")));
    }
}

TEST(UsageLedgerTest, ForgettingAKeyLeavesTheOthers) {
    UsageLedger ledger;
    ledger.importSessions(body({session("mine", 10, 0, noon)}), QStringLiteral("a"), noon);
    ledger.importSessions(body({session("theirs", 20, 0, noon)}), QStringLiteral("b"), noon);
    ledger.forgetKey(QStringLiteral("a"));
    EXPECT_FALSE(ledger.hasData(QStringLiteral("a")));
    // Asked without a key, so the 20 shows both that the 10 of "a" are gone and that "b" is
    // untouched.
    EXPECT_EQ(ledger.totals(today).tokens.input, 20);
}

} // namespace
} // namespace tarnwick::devservice
