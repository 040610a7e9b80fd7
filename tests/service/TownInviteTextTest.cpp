// The invite's sender and sentence: names and places trimmed, blanks replaced.
#include "service/TownInvite.h"

#include <gtest/gtest.h>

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
