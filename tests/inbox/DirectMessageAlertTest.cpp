#include "inbox/DirectMessageAlert.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QUrl>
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

TEST(DirectMessageAlertText, UnreadTextNamesTheCount) {
    const std::pair<qint64, const char *> cases[] = {
        {0, "0 unread messages"},
        {1, "1 unread message"},
        {2, "2 unread messages"},
        {12345, "12345 unread messages"},
    };
    for (const auto &[count, text] : cases) {
        EXPECT_EQ(DirectMessageAlert::unreadText(count), QString::fromUtf8(text)) << count;
    }
}

TEST(DirectMessageAlertThread, ThreadPageCarriesTheTrimmedIdAsItsOneQueryValue) {
    tarnwick::test::ScopedEnvironment web("TARNWICK_WEB_URL", "https://web.example.test");
    struct Case {
        QString id;
        std::optional<QString> url;
    };
    const Case cases[] = {
        {QStringLiteral(" t 1 "), QStringLiteral("https://web.example.test/messages?thread=t%201")},
        {QStringLiteral("\n\tabc\r\n"), QStringLiteral("https://web.example.test/messages?thread=abc")},
        {QStringLiteral("a&b=c#d+e/f?"),
         QStringLiteral("https://web.example.test/messages?thread=a%26b%3Dc%23d%2Be%2Ff%3F")},
        {QStringLiteral("ünï"), QStringLiteral("https://web.example.test/messages?thread=%C3%BCn%C3%AF")},
        {QStringLiteral("  "), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("\n"), std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QUrl> url = DirectMessageAlert::threadURL(c.id);
        ASSERT_EQ(url.has_value(), c.url.has_value()) << c.id.toStdString();
        if (url) {
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), *c.url) << c.id.toStdString();
            EXPECT_EQ(url->path(), QStringLiteral("/messages"));
        }
    }
}

TEST(DirectMessageAlertThread, ThreadPageKeepsTheWebAppsOwnPath) {
    tarnwick::test::ScopedEnvironment web("TARNWICK_WEB_URL", "http://127.0.0.1:8123/app");
    const std::optional<QUrl> url = DirectMessageAlert::threadURL(QStringLiteral("7"));
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toString(QUrl::FullyEncoded), QStringLiteral("http://127.0.0.1:8123/app/messages?thread=7"));
}

TEST(DirectMessageAlertLinks, ServiceWebURLsAreVetted) {
    tarnwick::test::ScopedEnvironment web("TARNWICK_WEB_URL", "https://web.example.test");
    const std::pair<const char *, bool> cases[] = {
        {"https://web.example.test/messages?thread=1", true},
        {"HTTPS://WEB.EXAMPLE.TEST/anything#x", true},
        {"https://web.example.test:443/", true},
        {"https://web.example.test:8443/", false},
        {"https://user@web.example.test/", false},
        {"https://user:pw@web.example.test/", false},
        {"http://web.example.test/", false},
        {"https://other.example.test/", false},
        {"https://web.example.test.evil.test/", false},
        {"/messages", false},
    };
    for (const auto &[text, accepted] : cases) {
        EXPECT_EQ(tarnwick::isServiceWebURL(QUrl(QString::fromUtf8(text))), accepted) << text;
    }
}

TEST(DirectMessageAlertLinks, MessageLinkPrefersAVettedURL) {
    tarnwick::test::ScopedEnvironment web("TARNWICK_WEB_URL", "https://web.example.test");
    const QString own = QStringLiteral("https://web.example.test/messages?thread=x");
    EXPECT_EQ(DirectMessageAlert::link({{"url", own}, {"thread_id", QStringLiteral("t1")}}), QUrl(own));
    EXPECT_EQ(
        DirectMessageAlert::link({{"url", QStringLiteral("https://evil.test/")}, {"thread_id", QStringLiteral("t1")}}),
        QUrl(QStringLiteral("https://web.example.test/messages?thread=t1")));
    EXPECT_EQ(DirectMessageAlert::link({{"url", QUrl(own)}, {"thread_id", 5}}), std::nullopt)
        << "values of other types";
    EXPECT_EQ(DirectMessageAlert::link({}), std::nullopt);
    EXPECT_EQ(DirectMessageAlert::link({{"thread_id", QStringLiteral("  ")}}), std::nullopt);
}

TEST(DirectMessageAlertLinks, KindsAndBannerMatches) {
    const QVariantMap message{{"type", QStringLiteral("dm")}, {"thread_id", QStringLiteral("t1")}};
    const QVariantMap padded{{"type", QStringLiteral("dm")}, {"thread_id", QStringLiteral(" t1")}};
    const QVariantMap other{{"type", QStringLiteral("reaction")}, {"thread_id", QStringLiteral("t1")}};
    EXPECT_TRUE(DirectMessageAlert::isMessage(message));
    EXPECT_FALSE(DirectMessageAlert::isMessage(other));
    EXPECT_FALSE(DirectMessageAlert::isMessage({{"type", QByteArray("dm")}}));
    EXPECT_FALSE(DirectMessageAlert::isMessage({}));

    struct Case {
        const char *name;
        QString identifier;
        QVariantMap payload;
        std::optional<QString> thread;
        bool matches;
    };
    const QString t1 = QStringLiteral("t1");
    const Case cases[] = {
        {"identifier of the thread", QStringLiteral("dm-t1"), {}, t1, true},
        {"identifier of another thread", QStringLiteral("dm-t2"), {}, t1, false},
        {"payload of the thread", QStringLiteral("x"), message, t1, true},
        {"payload thread padded", QStringLiteral("x"), padded, t1, false},
        {"not a message", QStringLiteral("x"), other, t1, false},
        {"any message identifier", QStringLiteral("dm-zz"), {}, std::nullopt, true},
        {"any message payload", QStringLiteral("x"), message, std::nullopt, true},
        {"neither", QStringLiteral("x"), other, std::nullopt, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DirectMessageAlert::matches(c.identifier, c.payload, c.thread), c.matches) << c.name;
    }
}
