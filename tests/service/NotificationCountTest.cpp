// The unread counts: "unread" strict, the invite list and the message count lenient.
#include "RecordExpectations.h"

#include "service/NotificationCountResponse.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;
using Kind = DecodingError::Kind;

namespace {

TownInvite invite(const char *id, const char *inviteId) {
    return TownInvite{id, inviteId, {}, {}, {}};
}

std::string describe(const NotificationCountResponse &counts) {
    std::string text = "unread " + std::to_string(counts.unread);
    if (counts.townInvites) {
        text += ", invites [";
        for (const auto &element : *counts.townInvites)
            text += " " + element.id.toStdString() + "/" + element.inviteId.toStdString();
        text += " ]";
    }
    if (counts.messagesUnread)
        text += ", messages " + std::to_string(*counts.messagesUnread);
    return text;
}

TEST(NotificationCountResponse, DecodesLenientMembersAsAbsentInsteadOfFailing) {
    using Invites = std::vector<TownInvite>;
    const std::vector<std::pair<QByteArray, NotificationCountResponse>> cases = {
        {R"({"unread": 3})", {3, std::nullopt, std::nullopt}},
        {R"({"unread": 3, "messages_unread": 2, "town_invites": [
             {"id": "a", "invite_id": "inv-a"}, {"id": "b"}, {"id": "c", "invite_id": "inv-c"}]})",
         {3, Invites{invite("a", "inv-a"), invite("c", "inv-c")}, 2}},
        {R"({"unread": 3, "town_invites": "none", "messages_unread": "2"})", {3, std::nullopt, std::nullopt}},
        {R"({"unread": 3, "town_invites": []})", {3, Invites{}, std::nullopt}},
        {R"({"unread": 3, "town_invites": {"id": "a", "invite_id": "x"}})", {3, std::nullopt, std::nullopt}},
        {R"({"unread": 3, "town_invites": 4})", {3, std::nullopt, std::nullopt}},
        {R"({"unread": 3, "town_invites": null, "messages_unread": null})", {3, std::nullopt, std::nullopt}},
        {R"({"unread": 0, "town_invites": [null, 5, "x", {}, [], {"id": "a"}, {"invite_id": "b"}]})",
         {0, Invites{}, std::nullopt}},
        {R"({"unread": 1, "town_invites": [{"id": 7, "invite_id": "i7"}, {"id": 7.5, "invite_id": "bad"},
             {"id": true, "invite_id": "bad"}, {"id": "z", "invite_id": 9}]})",
         {1, Invites{invite("7", "i7")}, std::nullopt}},
        {R"({"unread": 3, "messages_unread": 2.5})", {3, std::nullopt, std::nullopt}},
        {R"({"unread": 3, "messages_unread": true})", {3, std::nullopt, std::nullopt}},
        {R"({"unread": 3, "messages_unread": 1e30})", {3, std::nullopt, std::nullopt}},
        {R"({"unread": 3, "messages_unread": {}})", {3, std::nullopt, std::nullopt}},
        {R"({"unread": 3, "messages_unread": 2.0})", {3, std::nullopt, 2}},
        {R"({"unread": 3, "messages_unread": -1})", {3, std::nullopt, -1}},
        {R"({"unread": 3.0, "Unread": "x", "other": [1]})", {3, std::nullopt, std::nullopt}},
    };
    for (const auto &[body, expected] : cases) {
        SCOPED_TRACE(body.toStdString());
        try {
            const auto counts = NotificationCountResponse::decode(body);
            EXPECT_EQ(counts, expected) << describe(counts) << "\nexpected " << describe(expected);
        } catch (const DecodingError &error) {
            ADD_FAILURE() << error.userText().toStdString();
        }
    }
}

TEST(NotificationCountResponse, KeepsTheDecodedInvitesWhole) {
    const auto counts = NotificationCountResponse::decode(R"({"unread": 2, "town_invites": [
        {"id": "t1", "invite_id": "iv1", "from_name": "Ada", "place": "Rivertown", "expires_at": "2024-05-02T08:00:00Z"}
    ]})");
    ASSERT_TRUE(counts.townInvites.has_value());
    ASSERT_EQ(counts.townInvites->size(), 1u);
    const TownInvite &first = counts.townInvites->front();
    EXPECT_EQ(first.fromName, "Ada");
    EXPECT_EQ(first.place, "Rivertown");
    EXPECT_EQ(first.expiresAt, QDateTime(QDate(2024, 5, 2), QTime(8, 0), Qt::UTC));
}

TEST(NotificationCountResponse, FailsOnlyForTheUnreadCount) {
    const std::vector<std::pair<QByteArray, Failure>> cases = {
        {R"({"town_invites": []})", {Kind::missingKey, "unread"}},
        {R"({"unread": null})", {Kind::nullValue, "unread"}},
        {R"({"unread": "3"})", {Kind::wrongType, "unread"}},
        {R"({"unread": 2.5})", {Kind::wrongType, "unread"}},
        {R"({"unread": false})", {Kind::wrongType, "unread"}},
        {R"({"unread": 1e20})", {Kind::numberOutOfRange, "unread"}},
        {R"({"unread": 18446744073709551615})", {Kind::numberOutOfRange, "unread"}},
        {R"([{"unread": 3}])", {Kind::wrongType, ""}},
        {R"({"unread": 3)", {Kind::invalidJson, ""}},
    };
    for (const auto &[body, failure] : cases) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_TRUE(failsWith([&] { NotificationCountResponse::decode(body); }, failure));
    }
}

} // namespace
