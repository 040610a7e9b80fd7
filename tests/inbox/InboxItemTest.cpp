#include "inbox/InboxItem.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <optional>

using namespace tarnwick;
using Type = InboxItem::Kind::Type;
using Data = NotificationListItem::NotificationData;

namespace {

const QString someTime = QStringLiteral("2025-03-01T10:00:00Z");

NotificationListItem notification(const char *type, const QString &title, std::optional<Data> data = std::nullopt) {
    NotificationListItem n;
    n.id = QStringLiteral("n1");
    n.type = type ? std::optional<QString>(QString::fromUtf8(type)) : std::nullopt;
    n.title = title;
    n.data = std::move(data);
    n.createdAt = someTime;
    return n;
}

Data sender(const QString &name, std::optional<QString> emoji = std::nullopt,
            std::optional<QString> avatar = QStringLiteral("https://pics.example/a.png")) {
    return Data{name, std::move(avatar), std::move(emoji)};
}

MessageThreadsResponse::Thread thread(const QString &id, qint64 unread, const QString &body, bool fromMe,
                                      const QString &at = someTime) {
    MessageThreadsResponse::Thread t;
    t.id = id;
    t.other = {QStringLiteral("Ana"), QStringLiteral("http://pics.example/a.png")};
    t.last = {body, at, fromMe};
    t.unread = unread;
    return t;
}

QDateTime utc(int hour, int minute = 0) {
    return QDateTime(QDate(2025, 3, 1), QTime(hour, minute), Qt::UTC);
}

} // namespace

TEST(InboxItemNotification, MapsEachType) {
    struct Case {
        const char *name;
        NotificationListItem input;
        Type type;
        std::optional<QString> person;
        QString action;
        QString emoji;
        bool picture;
    };
    const QString kudos = QStringLiteral("Alex gave you kudos");
    const Case cases[] = {
        {"kudos with its sender",
         notification("feed_kudos", kudos, sender(QStringLiteral(" Alex "), QStringLiteral("🔥"))), Type::reaction,
         QStringLiteral("Alex"), QStringLiteral("gave you kudos"), QStringLiteral("🔥"), true},
        {"kudos by another name", notification("leaderboard_kudos", kudos, sender(QStringLiteral("Sam"))),
         Type::reaction, std::nullopt, kudos, QStringLiteral("👏"), true},
        {"kudos without data", notification("feed_kudos", kudos), Type::reaction, std::nullopt, kudos,
         QStringLiteral("👏"), false},
        {"follower named in the title", notification("new_follower", QStringLiteral("Jo started following you")),
         Type::follower, QStringLiteral("Jo"), QStringLiteral("started following you"), QStringLiteral("👋"), false},
        {"follower without a name", notification("new_follower", QStringLiteral("New follower")), Type::follower,
         std::nullopt, QStringLiteral("New follower"), QStringLiteral("👋"), false},
        {"follower named by the data",
         notification("new_follower", QStringLiteral("Someone followed you"), sender(QStringLiteral("Jo"))),
         Type::follower, QStringLiteral("Jo"), QStringLiteral("started following you"), QStringLiteral("👋"), true},
        {"rank keeps no sender",
         notification("rank_change", QStringLiteral("You are #3"), sender(QStringLiteral("Jo"))), Type::rank,
         std::nullopt, QStringLiteral("You are #3"), QStringLiteral("📈"), false},
        {"achievement", notification("achievement", QStringLiteral("Achievement Unlocked: First week")),
         Type::achievement, std::nullopt, QStringLiteral("Achievement unlocked: First week"), QStringLiteral("🏆"),
         false},
        {"achievement in lower case", notification("achievement", QStringLiteral("achievement unlocked: x")),
         Type::achievement, std::nullopt, QStringLiteral("achievement unlocked: x"), QStringLiteral("🏆"), false},
        {"town invite", notification("town_invite", QStringLiteral("Come")), Type::town, std::nullopt,
         QStringLiteral("Come"), QStringLiteral("\u26F5\uFE0F"), false},
        {"town visit", notification("town_visit", QStringLiteral("Visit")), Type::town, std::nullopt,
         QStringLiteral("Visit"), QStringLiteral("\u26F5\uFE0F"), false},
        {"community agent", notification("community_agent", QStringLiteral("New agent")), Type::agent, std::nullopt,
         QStringLiteral("New agent"), QStringLiteral("🤖"), false},
        {"system", notification("system", QStringLiteral("Note")), Type::other, std::nullopt, QStringLiteral("Note"),
         QStringLiteral("📣"), false},
        {"System in capitals", notification("System", QStringLiteral("Note")), Type::other, std::nullopt,
         QStringLiteral("Note"), QStringLiteral("✨"), false},
        {"no type", notification(nullptr, QStringLiteral("Note")), Type::other, std::nullopt, QStringLiteral("Note"),
         QStringLiteral("✨"), false},
    };
    for (const Case &c : cases) {
        const std::optional<InboxItem> item = InboxItem::fromNotification(c.input);
        ASSERT_TRUE(item.has_value()) << c.name;
        EXPECT_EQ(item->id, QStringLiteral("n1")) << c.name;
        EXPECT_EQ(item->kind, InboxItem::Kind::of(c.type)) << c.name;
        EXPECT_EQ(item->person, c.person) << c.name;
        EXPECT_EQ(item->action, c.action) << c.name;
        EXPECT_EQ(item->emoji, c.emoji) << c.name;
        EXPECT_EQ(item->avatarURL.has_value(), c.picture) << c.name;
        EXPECT_EQ(item->at, utc(10)) << c.name;
    }
}

TEST(InboxItemNotification, TimesAndDetails) {
    NotificationListItem n = notification("system", QStringLiteral("x"));
    struct TimeCase {
        std::optional<QString> text;
        bool item;
    };
    const TimeCase times[] = {
        {QStringLiteral("2025-03-01T10:00:00Z"), true},
        {QStringLiteral("2025-03-01T10:00:00.250Z"), true},
        {QStringLiteral("2025-03-01 10:00"), false},
        {QStringLiteral("2025-03-01T10:00:00"), false},
        {std::nullopt, false},
    };
    for (const TimeCase &t : times) {
        n.createdAt = t.text;
        EXPECT_EQ(InboxItem::fromNotification(n).has_value(), t.item) << t.text.value_or("none").toStdString();
    }
    n.createdAt = someTime;
    n.description = QStringLiteral("  ");
    EXPECT_EQ(InboxItem::fromNotification(n)->detail, std::nullopt);
    n.description = QStringLiteral("\n two words \t");
    EXPECT_EQ(InboxItem::fromNotification(n)->detail, QStringLiteral("two words"));
}

TEST(InboxItemThread, MapsUnreadThreads) {
    const std::optional<InboxItem> one =
        InboxItem::fromThread(thread(QStringLiteral("t1"), 1, QStringLiteral("hi\nthere"), false));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->id, QStringLiteral("dm-t1"));
    EXPECT_EQ(one->kind, InboxItem::Kind::message(QStringLiteral("t1")));
    EXPECT_EQ(one->person, QStringLiteral("Ana"));
    EXPECT_EQ(one->action, QStringLiteral("sent you a message"));
    EXPECT_EQ(one->detail, QStringLiteral("“hi there”"));
    EXPECT_EQ(one->emoji, QStringLiteral("💬"));
    EXPECT_EQ(one->avatarURL, std::nullopt) << "an http picture is dropped";

    EXPECT_EQ(InboxItem::fromThread(thread(QStringLiteral("t"), 3, QStringLiteral("x"), false))->action,
              QStringLiteral("sent you 3 messages"));
    EXPECT_EQ(InboxItem::fromThread(thread(QStringLiteral("t"), 1, QStringLiteral("hi\nthere"), true))->detail,
              std::nullopt);
    EXPECT_EQ(InboxItem::fromThread(thread(QStringLiteral("t"), 1, QStringLiteral(" \n "), false))->detail,
              std::nullopt);
    EXPECT_FALSE(InboxItem::fromThread(thread(QStringLiteral("t"), 0, QStringLiteral("x"), false)));
    EXPECT_FALSE(InboxItem::fromThread(thread(QStringLiteral("t"), -1, QStringLiteral("x"), false)));
    EXPECT_FALSE(
        InboxItem::fromThread(thread(QStringLiteral("t"), 1, QStringLiteral("x"), false, QStringLiteral("soon"))));
    EXPECT_NE(InboxItem::Kind::message(QStringLiteral("a")), InboxItem::Kind::message(QStringLiteral("b")));
}

TEST(InboxItemLists, SkipTheElementsWithoutItems) {
    NotificationListResponse notifications;
    NotificationListItem noTime = notification("system", QStringLiteral("b"));
    noTime.createdAt.reset();
    notifications.notifications = {{notification("system", QStringLiteral("a"))}, {std::nullopt}, {noTime}};
    const std::vector<InboxItem> items = InboxItem::items(notifications);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].action, QStringLiteral("a"));

    MessageThreadsResponse threads;
    threads.threads = {{thread(QStringLiteral("a"), 1, QStringLiteral("x"), false)},
                       {std::nullopt},
                       {thread(QStringLiteral("b"), 0, QStringLiteral("x"), false)},
                       {thread(QStringLiteral("c"), 2, QStringLiteral("x"), false)}};
    const std::vector<InboxItem> threadItems = InboxItem::threadItems(threads);
    ASSERT_EQ(threadItems.size(), 2u);
    EXPECT_EQ(threadItems[0].id, QStringLiteral("dm-a"));
    EXPECT_EQ(threadItems[1].id, QStringLiteral("dm-c"));
}

TEST(InboxItemLists, MergePutsMessagesFirstNewestFirst) {
    const auto item = [](const char *id, bool message, const QDateTime &at) {
        InboxItem result;
        result.id = QString::fromUtf8(id);
        result.kind = message ? InboxItem::Kind::message(result.id) : InboxItem::Kind::of(Type::other);
        result.at = at;
        return result;
    };
    const std::vector<InboxItem> merged =
        InboxItem::merge({item("m1", true, utc(8)), item("m2", true, utc(10)), item("m3", true, utc(9))},
                         {item("n1", false, utc(11)), item("n2", false, utc(12))}, 4);
    QStringList ids;
    for (const InboxItem &i : merged) {
        ids.append(i.id);
    }
    EXPECT_EQ(ids, (QStringList{"m2", "m3", "m1", "n2"}));

    const std::vector<InboxItem> tied =
        InboxItem::merge({}, {item("a", false, utc(9)), item("b", false, utc(9)), item("c", false, utc(10))}, 4);
    ASSERT_EQ(tied.size(), 3u);
    EXPECT_EQ(tied[0].id, QStringLiteral("c"));
    EXPECT_EQ(tied[1].id, QStringLiteral("a")) << "equal times keep their order";
    EXPECT_EQ(tied[2].id, QStringLiteral("b"));
}

TEST(InboxItemText, AgeTexts) {
    const QDateTime now = utc(12);
    const std::pair<qint64, const char *> cases[] = {
        {0, "now"},    {59, "now"},    {60, "1m"},     {3599, "59m"}, {3600, "1h"},   {86399, "23h"},
        {86400, "1d"}, {604799, "6d"}, {604800, "1w"}, {-30, "now"},  {-3600, "now"}, {1209600, "2w"},
    };
    for (const auto &[seconds, text] : cases) {
        EXPECT_EQ(InboxItem::relativeTime(now.addSecs(-seconds), now), QString::fromUtf8(text)) << seconds;
    }
    EXPECT_EQ(InboxItem::relativeTime(now.addMSecs(-59'999), now), QStringLiteral("now"));
    EXPECT_EQ(InboxItem::relativeTime(QDateTime(), now), QStringLiteral("now"));
}

TEST(InboxItemText, PicturesMustBeHttps) {
    EXPECT_EQ(InboxItem::httpsURL(std::nullopt), std::nullopt);
    EXPECT_EQ(InboxItem::httpsURL(QStringLiteral("http://x.example/a.png")), std::nullopt);
    EXPECT_EQ(InboxItem::httpsURL(QStringLiteral("file:///etc/passwd")), std::nullopt);
    EXPECT_EQ(InboxItem::httpsURL(QStringLiteral("HTTPS://x.example/a.png")),
              QUrl(QStringLiteral("HTTPS://x.example/a.png")));
    EXPECT_TRUE(InboxItem::httpsURL(QStringLiteral("https://x.example/a.png")).has_value());
}
