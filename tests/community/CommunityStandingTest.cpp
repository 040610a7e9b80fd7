#include "community/CommunitySubmissions.h"

#include "crew/team/TeamSnapshot.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

using Kind = CommunityStanding::Kind;

TeamMember member(const QString &name, std::optional<QString> community = std::nullopt,
                  std::optional<std::int64_t> version = std::nullopt, bool persona = true) {
    TeamMember made;
    made.name = name;
    made.charterURL = QStringLiteral("/home/u/.claude/agents/") + name + QStringLiteral(".md");
    if (persona)
        made.persona = TeamMember::Persona{QStringLiteral("Moth"), std::nullopt, std::nullopt, community, version};
    return made;
}

CommunityCatalogFile library(qint64 version) {
    CommunityMember held;
    held.id = QStringLiteral("moth");
    held.agentVersion = version;
    CommunityCatalogFile file;
    file.format = 1;
    file.catalogVersion = 4;
    file.members = {held};
    return file;
}

AgentSubmission submission(const QString &status, std::optional<QString> note = std::nullopt) {
    AgentSubmission made;
    made.id = QStringLiteral("s1");
    made.name = QStringLiteral("Moth");
    made.status = status;
    made.reviewerNote = note;
    return made;
}

TEST(CommunityStanding, AHiredMemberComparesItsVersionWithTheLibrarys) {
    const CommunityCatalogFile atThree = library(3);
    const CommunityCatalogFile atOne = library(1);
    const CommunityCatalogFile atZero = library(0);
    const CommunityCatalogFile other = [] {
        CommunityCatalogFile file = library(3);
        file.members.first().id = QStringLiteral("wren");
        return file;
    }();
    const AgentSubmission accepted = submission(QStringLiteral("accepted"));
    struct Case {
        const char *what;
        TeamMember member;
        const CommunityCatalogFile *library;
        std::optional<CommunityStanding> expected;
    };
    const QList<Case> cases{
        {"no library", member("moth", QStringLiteral("moth"), 1), nullptr, std::nullopt},
        {"not in the library", member("moth", QStringLiteral("moth"), 1), &other, CommunityStanding::plain(Kind::gone)},
        {"newer there", member("moth", QStringLiteral("moth"), 2), &atThree, CommunityStanding::updateAvailable(3)},
        {"same version", member("moth", QStringLiteral("moth"), 3), &atThree, CommunityStanding::plain(Kind::current)},
        {"newer here", member("moth", QStringLiteral("moth"), 5), &atThree, CommunityStanding::plain(Kind::current)},
        {"no recorded version, library at 1", member("moth", QStringLiteral("moth")), &atOne,
         CommunityStanding::updateAvailable(1)},
        {"no recorded version, library at 0", member("moth", QStringLiteral("moth")), &atZero,
         CommunityStanding::plain(Kind::current)},
        {"hired under the chief's name", member("chief-of-staff", QStringLiteral("moth"), 1), &atThree,
         CommunityStanding::updateAvailable(3)},
    };
    for (const auto &item : cases)
        EXPECT_EQ(CommunityStanding::of(item.member, item.library, &accepted), item.expected) << item.what;
}

TEST(CommunityStanding, AnOwnMemberStandsByItsSubmission) {
    const CommunityCatalogFile held = library(1);
    struct Case {
        const char *what;
        std::optional<AgentSubmission> submission;
        std::optional<CommunityStanding> expected;
    };
    const QList<Case> cases{
        {"none", std::nullopt, CommunityStanding::plain(Kind::canSubmit)},
        {"pending", submission(QStringLiteral("pending")), CommunityStanding::plain(Kind::inReview)},
        {"changes", submission(QStringLiteral("changes_requested"), QStringLiteral("Shorter, please.")),
         CommunityStanding::changesRequested(QStringLiteral("Shorter, please."))},
        {"changes without a note", submission(QStringLiteral("changes_requested")),
         CommunityStanding::changesRequested(std::nullopt)},
        {"rejected", submission(QStringLiteral("rejected"), QStringLiteral("A copy.")),
         CommunityStanding::rejected(QStringLiteral("A copy."))},
        {"accepted", submission(QStringLiteral("accepted")), CommunityStanding::plain(Kind::listed)},
        {"unknown", submission(QStringLiteral("on_hold")), CommunityStanding::plain(Kind::canSubmit)},
    };
    for (const auto &item : cases) {
        const AgentSubmission *given = item.submission ? &*item.submission : nullptr;
        EXPECT_EQ(CommunityStanding::of(member("migration-checker"), &held, given), item.expected) << item.what;
        EXPECT_EQ(CommunityStanding::of(member("migration-checker", std::nullopt, std::nullopt, false), nullptr, given),
                  item.expected)
            << item.what << " without a persona";
    }
    EXPECT_NE(CommunityStanding::changesRequested(QStringLiteral("a")),
              CommunityStanding::changesRequested(std::nullopt));
}

TEST(CommunityStanding, TheChiefAndTheBuiltInCrewHaveNone) {
    const AgentSubmission pending = submission(QStringLiteral("pending"));
    ASSERT_FALSE(CrewRole::catalog().isEmpty());
    const QString builtIn = CrewRole::catalog().first().id;
    EXPECT_EQ(CommunityStanding::of(member("chief-of-staff"), nullptr, &pending), std::nullopt);
    EXPECT_EQ(CommunityStanding::of(member("chief-of-staff", std::nullopt, std::nullopt, false), nullptr, &pending),
              std::nullopt);
    EXPECT_EQ(CommunityStanding::of(member(builtIn), nullptr, &pending), std::nullopt);
    // A user's own agent file that happens to carry a built-in name but no persona is the user's.
    EXPECT_EQ(CommunityStanding::of(member(builtIn, std::nullopt, std::nullopt, false), nullptr, nullptr),
              CommunityStanding::plain(Kind::canSubmit));
}

} // namespace
