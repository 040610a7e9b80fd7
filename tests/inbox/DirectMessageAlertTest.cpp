#include "inbox/DirectMessageAlert.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <limits>
#include <optional>
#include <ostream>
#include <string>

using tarnwick::DirectMessageAlert;
using Sync = tarnwick::DirectMessageAlert::Sync;

namespace {

struct CountCase {
    std::string name;
    QVariant value;
    std::optional<qint64> expected;
};

void PrintTo(const CountCase &value, std::ostream *out) {
    *out << value.name;
}

// The unread-number rule, shared by every push reader.
const CountCase countCases[] = {
    {"int", QVariant(5), 5},
    {"intZero", QVariant(0), 0},
    {"intLargest", QVariant(2147483647), 2147483647},
    {"uint", QVariant(7u), 7},
    {"longlong", QVariant(qlonglong(9)), 9},
    {"longlongLargest", QVariant(qlonglong(2147483647)), 2147483647},
    {"ulonglong", QVariant(qulonglong(11)), 11},
    {"short", QVariant::fromValue(short(4)), 4},
    {"ushort", QVariant::fromValue(static_cast<unsigned short>(6)), 6},
    {"boolTrue", QVariant(true), std::nullopt},
    {"boolFalse", QVariant(false), std::nullopt},
    {"doubleWhole", QVariant(3.0), std::nullopt},
    {"doubleFraction", QVariant(2.5), std::nullopt},
    {"floatWhole", QVariant(3.0f), std::nullopt},
    {"negativeInt", QVariant(-1), std::nullopt},
    {"negativeLonglong", QVariant(qlonglong(-1)), std::nullopt},
    {"longlongTooLarge", QVariant(qlonglong(2147483648LL)), std::nullopt},
    {"uintTooLarge", QVariant(2147483648u), std::nullopt},
    {"ulonglongTooLarge", QVariant(qulonglong(2147483648ULL)), std::nullopt},
    {"ulonglongLargest", QVariant(std::numeric_limits<qulonglong>::max()), std::nullopt},
    {"longlongSmallest", QVariant(std::numeric_limits<qlonglong>::min()), std::nullopt},
    {"text", QVariant(QStringLiteral("3")), std::nullopt},
    {"bytes", QVariant(QByteArray("3")), std::nullopt},
    {"character", QVariant(QChar(u'3')), std::nullopt},
    {"list", QVariant(QVariantList{3}), std::nullopt},
    {"missing", QVariant(), std::nullopt},
    {"null", QVariant::fromValue(nullptr), std::nullopt},
};

class UnreadCountRule : public ::testing::TestWithParam<CountCase> {};

TEST_P(UnreadCountRule, CountsOnlyIntegralNumbersInRange) {
    EXPECT_EQ(DirectMessageAlert::count(GetParam().value), GetParam().expected);
}

TEST_P(UnreadCountRule, MessageStatePushFollowsTheRule) {
    QVariantMap payload{{QStringLiteral("type"), QStringLiteral("dm_count")}};
    if (GetParam().value.isValid()) {
        payload.insert(QStringLiteral("unread"), GetParam().value);
    }
    const std::optional<Sync> sync = Sync::from(payload);
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->unread, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, UnreadCountRule, ::testing::ValuesIn(countCases),
                         [](const auto &testInfo) { return testInfo.param.name; });

struct SyncCase {
    std::string name;
    QVariantMap payload;
    std::optional<Sync> expected;
};

void PrintTo(const SyncCase &value, std::ostream *out) {
    *out << value.name;
}

Sync sync(Sync::Kind kind, std::optional<QString> threadId = std::nullopt,
          std::optional<qint64> unread = std::nullopt) {
    return Sync{kind, std::move(threadId), unread};
}

const SyncCase syncCases[] = {
    {"readAlone", {{"type", QStringLiteral("dm_read")}}, sync(Sync::Kind::read)},
    {"countWithUnread", {{"type", QStringLiteral("dm_count")}, {"unread", 3}}, sync(Sync::Kind::count, {}, 3)},
    {"readWithThreadAndZero",
     {{"type", QStringLiteral("dm_read")}, {"thread_id", QStringLiteral("t1")}, {"unread", 0}},
     sync(Sync::Kind::read, QStringLiteral("t1"), 0)},
    {"threadTrimmed",
     {{"type", QStringLiteral("dm_read")}, {"thread_id", QStringLiteral(" \t t 1\n\r\u2028")}},
     sync(Sync::Kind::read, QStringLiteral("t 1"))},
    {"threadBlank",
     {{"type", QStringLiteral("dm_read")}, {"thread_id", QStringLiteral(" \n ")}},
     sync(Sync::Kind::read)},
    {"threadEmpty", {{"type", QStringLiteral("dm_read")}, {"thread_id", QString()}}, sync(Sync::Kind::read)},
    {"threadNumber", {{"type", QStringLiteral("dm_read")}, {"thread_id", 42}}, sync(Sync::Kind::read)},
    {"threadBytes", {{"type", QStringLiteral("dm_read")}, {"thread_id", QByteArray("t1")}}, sync(Sync::Kind::read)},
    {"newMessage", {{"type", QStringLiteral("dm")}, {"thread_id", QStringLiteral("t1")}}, std::nullopt},
    {"bell", {{"type", QStringLiteral("bell")}, {"unread", 2}}, std::nullopt},
    {"typeInCapitals", {{"type", QStringLiteral("DM_READ")}}, std::nullopt},
    {"typePadded", {{"type", QStringLiteral(" dm_read")}}, std::nullopt},
    {"typeBytes", {{"type", QByteArray("dm_read")}}, std::nullopt},
    {"typeList", {{"type", QVariantList{QStringLiteral("dm_read")}}}, std::nullopt},
    {"noType", {{"thread_id", QStringLiteral("t1")}, {"unread", 1}}, std::nullopt},
    {"empty", {}, std::nullopt},
};

class MessageStatePush : public ::testing::TestWithParam<SyncCase> {};

TEST_P(MessageStatePush, Parses) {
    EXPECT_EQ(Sync::from(GetParam().payload), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Payloads, MessageStatePush, ::testing::ValuesIn(syncCases),
                         [](const auto &testInfo) { return testInfo.param.name; });

} // namespace
