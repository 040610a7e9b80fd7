// The invite's sender and sentence: names and places trimmed, blanks replaced.
#include "service/TownInvite.h"

#include "service/ServiceConfig.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using tarnwick::TownInvite;

namespace {

struct TextCase {
    const char *fromName;
    const char *place;
    const char *sender;
    const char *body;
};

} // namespace

TEST(TownInviteText, SenderAndBodyFollowTheTrimmedNameAndPlace) {
    const TextCase cases[] = {
        {"Ada", "the harbour", "Ada", "Ada wants to chat. They're at the harbour."},
        {"  Ada \n", "\t the harbour \r\n", "Ada", "Ada wants to chat. They're at the harbour."},
        {"Ada", "", "Ada", "Ada wants to chat."},
        {"Ada", "  \n ", "Ada", "Ada wants to chat."},
        {"", "the harbour", "A Tarnwick builder", "A Tarnwick builder wants to chat. They're at the harbour."},
        {"   ", "", "A Tarnwick builder", "A Tarnwick builder wants to chat."},
        {"\n\t", " ", "A Tarnwick builder", "A Tarnwick builder wants to chat."},
        {"Grace Hopper", "Pier 4", "Grace Hopper", "Grace Hopper wants to chat. They're at Pier 4."},
        {"<b>Eve</b>", "x", "<b>Eve</b>", "<b>Eve</b> wants to chat. They're at x."},
    };
    for (const TextCase &c : cases) {
        TownInvite invite{QStringLiteral("1"), QStringLiteral("inv"), QString::fromUtf8(c.fromName),
                          QString::fromUtf8(c.place), std::nullopt};
        EXPECT_EQ(invite.senderName(), QString::fromUtf8(c.sender)) << c.fromName;
        EXPECT_EQ(invite.bannerBody(), QString::fromUtf8(c.body)) << c.fromName << " / " << c.place;
    }
}

TEST(TownInviteOpen, AnExpiryAtNowHasClosedTheInvite) {
    const QDateTime now(QDate(2024, 5, 2), QTime(8, 0), Qt::UTC);
    TownInvite invite{QStringLiteral("1"), QStringLiteral("inv"), QString(), QString(), std::nullopt};
    EXPECT_TRUE(invite.isOpen(now)) << "no expiry: open for good";
    invite.expiresAt = now;
    EXPECT_FALSE(invite.isOpen(now));
    invite.expiresAt = now.addMSecs(1);
    EXPECT_TRUE(invite.isOpen(now));
    invite.expiresAt = now.addSecs(-60);
    EXPECT_FALSE(invite.isOpen(now));
}

TEST(TownInviteJoinURL, TheTownPageWithTheIdAsOneQueryValue) {
    for (const char *id : {"inv-1", "inv 1&x=2", "a+b", "%41", "#frag", "ü/?"}) {
        const std::optional<QUrl> url = TownInvite::joinURL(QString::fromUtf8(id));
        ASSERT_TRUE(url) << id;
        const QUrl base(tarnwick::ServiceConfig::webBaseURL());
        EXPECT_EQ(url->scheme(), base.scheme());
        EXPECT_EQ(url->host(), base.host());
        EXPECT_EQ(url->path(), base.path() + QStringLiteral("/town"));
        EXPECT_TRUE(url->fragment().isEmpty()) << id;
        const QUrlQuery query(*url);
        EXPECT_EQ(query.queryItems().size(), 1) << id;
        EXPECT_EQ(query.queryItemValue(QStringLiteral("invite"), QUrl::FullyDecoded), QString::fromUtf8(id));
        // "+" reaches the server encoded, so it is not read as a space.
        if (QByteArray(id) == "a+b") {
            EXPECT_TRUE(url->toEncoded().endsWith("invite=a%2Bb")) << url->toEncoded().toStdString();
        }
    }
}
