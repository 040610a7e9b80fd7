#include "inbox/BellBadge.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <ostream>
#include <string>

using tarnwick::BellBadge;
using Update = tarnwick::BellBadge::Update;

namespace {

struct UpdateCase {
    std::string name;
    QVariantMap payload;
    std::optional<Update> expected;
};

void PrintTo(const UpdateCase &value, std::ostream *out) {
    *out << value.name;
}

const UpdateCase updateCases[] = {
    {"bellWithCount", {{"type", QStringLiteral("bell")}, {"unread", 5}}, Update{true, 5}},
    {"reactionWithCount", {{"type", QStringLiteral("reaction")}, {"unread", qlonglong(0)}}, Update{false, 0}},
    {"bellWithoutCount", {{"type", QStringLiteral("bell")}}, Update{true, std::nullopt}},
    {"countTrue", {{"type", QStringLiteral("bell")}, {"unread", true}}, Update{true, std::nullopt}},
    {"countWholeDouble", {{"type", QStringLiteral("bell")}, {"unread", 3.0}}, Update{true, std::nullopt}},
    {"countNegative", {{"type", QStringLiteral("reaction")}, {"unread", -1}}, Update{false, std::nullopt}},
    {"countTooLarge",
     {{"type", QStringLiteral("bell")}, {"unread", qlonglong(2147483648LL)}},
     Update{true, std::nullopt}},
    {"countText", {{"type", QStringLiteral("bell")}, {"unread", QStringLiteral("3")}}, Update{true, std::nullopt}},
    {"countLargest", {{"type", QStringLiteral("bell")}, {"unread", 2147483647}}, Update{true, 2147483647}},
    {"message", {{"type", QStringLiteral("dm")}, {"unread", 1}}, std::nullopt},
    {"messageCount", {{"type", QStringLiteral("dm_count")}, {"unread", 1}}, std::nullopt},
    {"typeInCapitals", {{"type", QStringLiteral("Bell")}}, std::nullopt},
    {"typeBytes", {{"type", QByteArray("bell")}}, std::nullopt},
    {"typeNumber", {{"type", 1}}, std::nullopt},
    {"noType", {{"unread", 1}}, std::nullopt},
};

class BellPush : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(BellPush, Parses) {
    EXPECT_EQ(BellBadge::update(GetParam().payload), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Payloads, BellPush, ::testing::ValuesIn(updateCases),
                         [](const auto &testInfo) { return testInfo.param.name; });

TEST(BellBadge, StartsEmpty) {
    EXPECT_EQ(BellBadge{}, (BellBadge{0, 0}));
}

TEST(BellBadge, ShowsOnlyWhatTheUserHasNotSeen) {
    BellBadge badge;
    EXPECT_EQ(badge.receive(3), 3);
    EXPECT_EQ(badge, (BellBadge{3, 0}));

    badge.markSeen();
    EXPECT_EQ(badge, (BellBadge{3, 3}));
    EXPECT_EQ(badge.receive(3), 0) << "nothing new since the popover opened";
    EXPECT_EQ(badge.receive(4), 4) << "one more: the whole count shows again";
    EXPECT_EQ(badge, (BellBadge{4, 3}));

    badge.markSeen();
    EXPECT_EQ(badge.receive(2), 0) << "fewer unread: seen shrinks with it";
    EXPECT_EQ(badge, (BellBadge{2, 2}));
    EXPECT_EQ(badge.receive(3), 3);
}

TEST(BellBadge, NegativeCountsReadAsZero) {
    BellBadge badge{5, 5};
    EXPECT_EQ(badge.receive(-4), 0);
    EXPECT_EQ(badge, (BellBadge{0, 0}));
    EXPECT_EQ(badge.receive(1), 1);
}

} // namespace

TEST(BellBadgeLinks, ReactionsAndTheirPage) {
    tarnwick::test::ScopedEnvironment web("TARNWICK_WEB_URL", "https://web.example.test");
    EXPECT_TRUE(BellBadge::isReaction({{"type", QStringLiteral("reaction")}}));
    EXPECT_FALSE(BellBadge::isReaction({{"type", QStringLiteral("bell")}}));
    EXPECT_FALSE(BellBadge::isReaction({{"type", QByteArray("reaction")}}));
    EXPECT_FALSE(BellBadge::isReaction({}));

    const QString own = QStringLiteral("https://web.example.test/feed/42");
    EXPECT_EQ(BellBadge::notificationsURL({{"url", own}}), QUrl(own));
    const QUrl page(QStringLiteral("https://web.example.test/notifications"));
    EXPECT_EQ(BellBadge::notificationsURL({{"url", QStringLiteral("https://web.example.test:8443/x")}}), page);
    EXPECT_EQ(BellBadge::notificationsURL({{"url", QStringLiteral("http://web.example.test/x")}}), page);
    EXPECT_EQ(BellBadge::notificationsURL({}), page);
}
