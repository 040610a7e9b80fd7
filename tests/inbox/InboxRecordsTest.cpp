#include "inbox/InboxRecords.h"

#include "service/DecodingError.h"

#include <gtest/gtest.h>

#include <QByteArray>

using namespace tarnwick;

TEST(InboxRecords, NotificationListKeepsTheGoodElements) {
    EXPECT_TRUE(NotificationListResponse::decode(R"({"notifications": []})").notifications.empty());

    const NotificationListResponse reply = NotificationListResponse::decode(R"({"notifications": [
        {"id": "n1", "title": "Hello", "type": "feed_kudos", "extra": 1, "created_at": "2025-03-01T10:00:00Z"},
        {"id": 7, "title": "Number id"},
        {"id": "n3"}
    ], "unknown": true})");
    ASSERT_EQ(reply.notifications.size(), 3u);
    ASSERT_TRUE(reply.notifications[0].value.has_value());
    EXPECT_EQ(reply.notifications[0].value->id, QStringLiteral("n1"));
    EXPECT_EQ(reply.notifications[0].value->type, QStringLiteral("feed_kudos"));
    EXPECT_EQ(reply.notifications[0].value->createdAt, QStringLiteral("2025-03-01T10:00:00Z"));
    EXPECT_FALSE(reply.notifications[1].value.has_value()) << "a number for id";
    EXPECT_FALSE(reply.notifications[2].value.has_value()) << "no title";
}

TEST(InboxRecords, NotificationDataAndOptionalKeys) {
    const NotificationListResponse reply = NotificationListResponse::decode(R"({"notifications": [
        {"id": "a", "title": "t", "data": null},
        {"id": "b", "title": "t"},
        {"id": "c", "title": "t", "data": {}},
        {"id": "d", "title": "t", "data": {"from_name": "Jo", "from_avatar_url": "https://x/a.png", "emoji": "🔥",
                                          "more": []}},
        {"id": "e", "title": "t", "data": "text"},
        {"id": "f", "title": "t", "data": {"from_name": 3}},
        {"id": "g", "title": "t", "type": 5},
        {"id": "h", "title": "t", "type": "something_new", "description": null},
        "not an object",
        {"id": "i", "title": "t", "created_at": 12}
    ]})");
    ASSERT_EQ(reply.notifications.size(), 10u);
    const auto &n = reply.notifications;
    ASSERT_TRUE(n[0].value && n[1].value && n[2].value && n[3].value);
    EXPECT_FALSE(n[0].value->data.has_value());
    EXPECT_FALSE(n[1].value->data.has_value());
    EXPECT_FALSE(n[1].value->createdAt.has_value()) << "decodes; dropped when it becomes an item";
    ASSERT_TRUE(n[2].value->data.has_value());
    EXPECT_EQ(*n[2].value->data, NotificationListItem::NotificationData{});
    ASSERT_TRUE(n[3].value->data.has_value());
    EXPECT_EQ(n[3].value->data->fromName, QStringLiteral("Jo"));
    EXPECT_EQ(n[3].value->data->fromAvatarURL, QStringLiteral("https://x/a.png"));
    EXPECT_EQ(n[3].value->data->emoji, QStringLiteral("🔥"));
    EXPECT_FALSE(n[4].value) << "data as a string";
    EXPECT_FALSE(n[5].value) << "a failure inside data fails the element";
    EXPECT_FALSE(n[6].value) << "type of another JSON type";
    ASSERT_TRUE(n[7].value) << "an unknown type is no failure";
    EXPECT_FALSE(n[7].value->description.has_value());
    EXPECT_FALSE(n[8].value);
    EXPECT_FALSE(n[9].value);
}

TEST(InboxRecords, ThreadsNeedTheirLastMessage) {
    const MessageThreadsResponse reply = MessageThreadsResponse::decode(R"({"threads": [
        {"id": "t1", "other": {"name": "Ana"}, "last": {"body": "hi", "at": "2025-03-01T10:00:00Z", "from_me": false},
         "unread": 2, "extra": {}},
        {"id": "t2", "other": {"name": "Bo"}, "unread": 1},
        {"id": "t3", "other": {"name": "Cy"}, "last": {"body": "x", "at": "2025-03-01T10:00:00Z"}, "unread": 1},
        {"id": "t4", "other": {"name": "Di", "avatar_url": "https://x/d.png"},
         "last": {"body": "x", "at": "2025-03-01T10:00:00Z", "from_me": true}, "unread": "3"},
        {"id": "t5", "other": {"name": "Ed"}, "last": "text", "unread": 1},
        {"id": "t6", "other": {}, "last": {"body": "x", "at": "a", "from_me": true}, "unread": 1}
    ]})");
    ASSERT_EQ(reply.threads.size(), 6u);
    ASSERT_TRUE(reply.threads[0].value);
    const auto &t1 = *reply.threads[0].value;
    EXPECT_EQ(t1.id, QStringLiteral("t1"));
    EXPECT_EQ(t1.other.name, QStringLiteral("Ana"));
    EXPECT_FALSE(t1.other.avatarURL.has_value()) << "a person without avatar_url decodes";
    EXPECT_EQ(t1.last.body, QStringLiteral("hi"));
    EXPECT_FALSE(t1.last.fromMe);
    EXPECT_EQ(t1.unread, 2);
    for (std::size_t index = 1; index < 6; ++index) {
        EXPECT_FALSE(reply.threads[index].value.has_value()) << index;
    }
}

TEST(InboxRecords, RepliesThatFailAsAWhole) {
    const QByteArray notificationBodies[] = {
        R"({"notification": []})", R"({"notifications": {}})", R"({"notifications": null})", R"([])", "nope", "",
    };
    for (const QByteArray &body : notificationBodies) {
        EXPECT_THROW(NotificationListResponse::decode(body), DecodingError) << body.constData();
    }
    const QByteArray threadBodies[] = {R"({"thread": []})", R"({"threads": "x"})", R"(3)"};
    for (const QByteArray &body : threadBodies) {
        EXPECT_THROW(MessageThreadsResponse::decode(body), DecodingError) << body.constData();
    }
}
