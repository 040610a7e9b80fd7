// The in-app summary of one connected source: how it is filled, its state and its one-line text.
#include "RecordExpectations.h"

#include "service/SourceStatus.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;
using State = SourceStatus::ConnectionState;

namespace {

// Turns a state into text so that a failed comparison prints a readable name. The switch has no
// default, which lets a compiler warn when an enumerator is added but not named here.
const char *stateName(State state) {
    switch (state) {
    case State::connected:
        return "connected";
    case State::waiting:
        return "waiting";
    case State::notConfigured:
        return "notConfigured";
    }
    return "?";
}

// Sets just the fields that the state and text tests vary, plus a fixed id and name; the key
// prefix and the percentage keep their defaults.
SourceStatus source(bool configured, std::optional<QString> status, qint64 tokens,
                    std::optional<QDateTime> lastSeen = std::nullopt) {
    SourceStatus result;
    result.id = QStringLiteral("claude-code");
    result.displayName = QStringLiteral("Claude Code");
    result.isConfigured = configured;
    result.backendStatus = std::move(status);
    result.todayTokens = tokens;
    result.lastSeenAt = std::move(lastSeen);
    return result;
}

// Passed to detailText as the present moment, so the expected ages do not depend on when the tests
// run.
const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

TEST(SourceStatus, ConnectionStateTakesTheFirstRuleThatApplies) {
    struct Case {
        bool configured;
        std::optional<QString> status;
        qint64 tokens;
        bool seen;
        State expected;
    };
    // The order of the rules shows in rows where two could apply. Not configured wins over
    // everything; then connected_no_data means waiting, even with 500 tokens; then either the
    // status active or a token count above zero means connected; the rest is waiting. Status
    // matching is case-sensitive: CONNECTED_NO_DATA with 5 tokens matches no status rule and is
    // connected through its tokens. A last seen time alone never makes a source connected.
    const std::vector<Case> cases = {
        {false, QString("active"), 500, true, State::notConfigured},
        {false, std::nullopt, 0, false, State::notConfigured},
        {false, QString("connected_no_data"), 0, false, State::notConfigured},
        {true, QString("connected_no_data"), 500, true, State::waiting},
        {true, QString("active"), 0, false, State::connected},
        {true, QString("paused"), 0, false, State::waiting},
        {true, QString("paused"), 5, false, State::connected},
        {true, QString("Active"), 0, false, State::waiting},
        {true, QString("CONNECTED_NO_DATA"), 5, false, State::connected},
        {true, QString(""), 0, true, State::waiting},
        {true, std::nullopt, 0, false, State::waiting},
        {true, std::nullopt, 0, true, State::waiting},
        {true, std::nullopt, -3, false, State::waiting},
        {true, std::nullopt, 1, false, State::connected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "configured " << c.configured << ", status "
                                        << (c.status ? c.status->toStdString() : "(none)") << ", tokens " << c.tokens
                                        << ", seen " << c.seen);
        const auto value = source(c.configured, c.status, c.tokens, c.seen ? std::optional(now) : std::nullopt);
        EXPECT_STREQ(stateName(value.connectionState()), stateName(c.expected));
    }
}

TEST(SourceStatus, DetailTextWithoutALastSeenTimeTellsTodaysTokens) {
    // Zero and negative counts read as no data. The unit is picked from the raw count before
    // rounding, so 999'999 stays in thousands and becomes 1000.0K, while 1'000'000 is the first to
    // read 1.0M. There is no unit above M, so larger counts just grow in digits.
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, "Waiting for first data"},
        {-5, "Waiting for first data"},
        {1, "1 tokens today"},
        {999, "999 tokens today"},
        {1'000, "1.0K tokens today"},
        {1'050, "1.1K tokens today"},
        {1'500, "1.5K tokens today"},
        {12'345, "12.3K tokens today"},
        {999'949, "999.9K tokens today"},
        {999'999, "1000.0K tokens today"},
        {1'000'000, "1.0M tokens today"},
        {2'345'678, "2.3M tokens today"},
        {1'234'567'890'123, "1234567.9M tokens today"},
    };
    for (const auto &[tokens, expected] : cases) {
        SCOPED_TRACE(tokens);
        EXPECT_EQ(source(true, std::nullopt, tokens).detailText(now), expected);
        EXPECT_EQ(source(false, QString("active"), tokens).detailText(now), expected)
            << "neither the configuration nor other states change the text";
    }
}

TEST(SourceStatus, DetailTextWithALastSeenTimeTellsHowLongAgo) {
    // Ages are cut down to whole units: 119 seconds is 1m and 7'199 seconds is 1h. Hours are not
    // turned into days, so 90'000 seconds reads 25h. Negative values put the last seen time after
    // the given instant, as with a clock that runs ahead, and read as just now however large they
    // are.
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, "Last seen just now"},        {59, "Last seen just now"},     {-10, "Last seen just now"},
        {-100'000, "Last seen just now"}, {60, "Last seen 1m ago"},       {119, "Last seen 1m ago"},
        {3'599, "Last seen 59m ago"},     {3'600, "Last seen 1h ago"},    {7'199, "Last seen 1h ago"},
        {90'000, "Last seen 25h ago"},    {172'800, "Last seen 48h ago"},
    };
    for (const auto &[secondsAgo, expected] : cases) {
        SCOPED_TRACE(secondsAgo);
        EXPECT_EQ(source(true, QString("active"), 2'000'000, now.addSecs(-secondsAgo)).detailText(now), expected)
            << "the token count is not shown once the source was seen";
    }
}

TEST(SourceStatus, DetailTextCutsPartSecondsTowardZero) {
    // In milliseconds, one short of a minute must not round up: 59'999 cuts to 59 seconds and
    // stays just now, and 3'599'999 cuts to 3'599 seconds, which is 59m and not 1h.
    const std::vector<std::pair<qint64, QString>> cases = {
        {59'999, "Last seen just now"},
        {60'000, "Last seen 1m ago"},
        {3'599'999, "Last seen 59m ago"},
        {-59'999, "Last seen just now"},
    };
    for (const auto &[msAgo, expected] : cases) {
        SCOPED_TRACE(msAgo);
        EXPECT_EQ(source(true, std::nullopt, 0, now.addMSecs(-msAgo)).detailText(now), expected);
    }
}

TEST(SourceStatus, NoDataYetStatusOverridesEveryOtherText) {
    // Tries every mix of seen time, token count and configuration. The unconfigured source gets
    // this text as well, although connectionState() reports it as notConfigured, so the text and
    // the state are decided separately.
    for (const auto &lastSeen : {std::optional<QDateTime>(), std::optional(now.addSecs(-5000)), std::optional(now)}) {
        for (const qint64 tokens : {0, 5, 3'000'000}) {
            for (const bool configured : {true, false}) {
                EXPECT_EQ(source(configured, QString("connected_no_data"), tokens, lastSeen).detailText(now),
                          "Connected, waiting for first parsed data");
            }
        }
    }
}

TEST(SourceStatus, DetailTextWithoutAnInstantReadsTheClock) {
    // The clock is read again inside detailText(), so the age is 7'200 seconds plus the time spent
    // in between. That gives 2h; the 3h answer leaves room for a clock that moves on during the
    // test.
    const auto seen = source(true, std::nullopt, 0, QDateTime::currentDateTimeUtc().addSecs(-7'200));
    const QString text = seen.detailText();
    EXPECT_TRUE(text == "Last seen 2h ago" || text == "Last seen 3h ago") << text.toStdString();
    EXPECT_EQ(source(true, std::nullopt, 12).detailText(), "12 tokens today");
}

TEST(SourceStatus, IsFilledFromTheRepliesOfTheSourcesKey) {
    // Of the pair {3, 4'200} it is the second number that ends up in todayTokens.
    InstanceStatusResponse status{"inst_1", QString("2024-05-01T11:58:00.500Z"), {3, 4'200}, "active", true};
    QuotaResponse quota;
    quota.percentUsed = 37.5;

    const auto filled = SourceStatus::fromReplies("codex", "Codex", QString("tw_live_0123456789abcdef"), status, quota);
    EXPECT_EQ(filled.id, "codex");
    EXPECT_EQ(filled.displayName, "Codex");
    // The first ten characters of the key are kept and three dots are added, so the full key never
    // reaches the summary.
    EXPECT_EQ(filled.keyPrefix, QString("tw_live_01..."));
    EXPECT_EQ(filled.lastSeenAt, QDateTime(QDate(2024, 5, 1), QTime(11, 58, 0, 500), Qt::UTC));
    EXPECT_EQ(filled.todayTokens, 4'200);
    EXPECT_EQ(filled.backendStatus, QString("active"));
    EXPECT_TRUE(filled.isConfigured);
    EXPECT_DOUBLE_EQ(filled.percentUsed, 37.5);
    // From 11:58:00.500 to 12:00:00 is 119.5 seconds, cut to 119, hence 1m and not 2m.
    EXPECT_EQ(filled.detailText(now), "Last seen 1m ago");

    // Absent replies leave their fields empty or zero, yet the source still counts as configured
    // and so reads as waiting. A key shorter than ten characters is kept whole and still gets the
    // dots.
    const auto failedCalls = SourceStatus::fromReplies("codex", "Codex", QString("short"), std::nullopt, std::nullopt);
    EXPECT_EQ(failedCalls.keyPrefix, QString("short..."));
    EXPECT_EQ(failedCalls.todayTokens, 0);
    EXPECT_FALSE(failedCalls.backendStatus.has_value());
    EXPECT_FALSE(failedCalls.lastSeenAt.has_value());
    EXPECT_DOUBLE_EQ(failedCalls.percentUsed, 0);
    EXPECT_TRUE(failedCalls.isConfigured);
    EXPECT_EQ(failedCalls.connectionState(), State::waiting);

    EXPECT_FALSE(SourceStatus::fromReplies("x", "X", std::nullopt, std::nullopt, std::nullopt).keyPrefix.has_value());
    // The ten characters kept take twelve UTF-16 units, because each emoji is a surrogate pair. A
    // cut after ten QChar units would lose the second emoji.
    EXPECT_EQ(SourceStatus::fromReplies("x", "X", QString("ключ🔑ключ🔑ключ"), std::nullopt, std::nullopt).keyPrefix,
              QString("ключ🔑ключ🔑..."))
        << "ten characters, never half of one";
}

TEST(SourceStatus, LastSeenNeedsAnInternetDateTimeWithFractionalSeconds) {
    // A time is accepted only with the T separator, a fraction of a second and a zone. An offset
    // is taken into account, so 13:58 at +02:00 is 11:58 UTC, and digits beyond milliseconds are
    // cut, so .123456 becomes 123 ms. Text that does not fit leaves the last seen time empty
    // instead of failing the whole summary.
    const std::vector<std::pair<std::optional<QString>, std::optional<QDateTime>>> cases = {
        {QString("2024-05-01T11:58:00.500Z"), QDateTime(QDate(2024, 5, 1), QTime(11, 58, 0, 500), Qt::UTC)},
        {QString("2024-05-01T13:58:00.5+02:00"), QDateTime(QDate(2024, 5, 1), QTime(11, 58, 0, 500), Qt::UTC)},
        {QString("2024-05-01T11:58:00.123456Z"), QDateTime(QDate(2024, 5, 1), QTime(11, 58, 0, 123), Qt::UTC)},
        {QString("2024-05-01T11:58:00Z"), std::nullopt},
        {QString("2024-05-01 11:58:00.500Z"), std::nullopt},
        {QString("2024-05-01T11:58:00.500"), std::nullopt},
        {QString("yesterday"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.value_or("(none)").toStdString());
        // The other values stay fixed, so the timestamp text alone decides the result.
        InstanceStatusResponse status{"i", text, {0, 0}, "active", {}};
        EXPECT_EQ(SourceStatus::fromReplies("x", "X", std::nullopt, status, std::nullopt).lastSeenAt, expected);
    }
}

} // namespace
