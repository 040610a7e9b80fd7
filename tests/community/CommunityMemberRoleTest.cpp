/*
 * Checks how crewRole turns a community catalog member into the role the crew engine works with. A
 * shared fixture supplies one filled-in member; tests alter only the fields they care about,
 * convert, and compare. Together they pin the field mapping, the pronoun fallback, the tool filter
 * and the text clean-up.
 */
#include "community/CommunityRecords.h"
#include "crew/engine/CrewRole.h"

#include <gtest/gtest.h>

using tarnwick::CommunityMember;
using tarnwick::CrewRole;
using Pronoun = CrewRole::Pronoun;

namespace {

// Returned by value, so a case can alter its copy without affecting the next one. The tools
// already stand in the order the conversion gives, so the first test can expect them unchanged.
CommunityMember member() {
    CommunityMember m;
    m.id = "night-moth";
    m.agentVersion = 4;
    m.name = "Night Moth";
    m.title = "Night reviewer";
    m.townJob = "the lamplighter";
    m.pronoun = "they";
    m.quote = "I find what hides in the dark.";
    m.does = "Reads the code at night.";
    m.works = "When asked.";
    m.touches = "Nothing.";
    m.firstJob = "Look at the lamps.";
    m.tools = {"Read", "Grep"};
    m.instructions = "You are Night Moth.";
    m.face = "faces/night-moth-0123456789ab.jpg";
    m.faceSha256 = "0123456789ab";
    m.updatedAt = "2026-03-01";
    return m;
}

TEST(CommunityMemberRole, EveryFieldComesFromTheMember) {
    const CrewRole role = member().crewRole();
    CrewRole expected;
    expected.id = "night-moth";
    expected.name = "Night Moth";
    // Built from the id, not from the member's own face path.
    expected.face = "community-night-moth";
    expected.title = "Night reviewer";
    expected.townJob = "the lamplighter";
    expected.pronoun = Pronoun::they;
    expected.quote = "I find what hides in the dark.";
    expected.does = "Reads the code at night.";
    expected.works = "When asked.";
    expected.touches = "Nothing.";
    expected.firstJob = "Look at the lamps.";
    expected.tools = {"Read", "Grep"};
    expected.instructions = "You are Night Moth.";
    expected.community = CrewRole::Community{"night-moth", 4};
    EXPECT_EQ(role, expected);
}

TEST(CommunityMemberRole, Pronouns) {
    // Matching ignores case but is otherwise exact: "SHE" is she, while "her", "she/her" and a
    // leading space fall back to they, as does an empty text.
    const std::vector<std::pair<QString, Pronoun>> cases = {
        {"she", Pronoun::she},   {"She", Pronoun::she},      {"SHE", Pronoun::she},   {"he", Pronoun::he},
        {"He", Pronoun::he},     {"her", Pronoun::they},     {"they", Pronoun::they}, {"", Pronoun::they},
        {" she", Pronoun::they}, {"she/her", Pronoun::they},
    };
    for (const auto &[pronoun, expected] : cases) {
        SCOPED_TRACE(pronoun.toStdString());
        CommunityMember m = member();
        m.pronoun = pronoun;
        EXPECT_EQ(m.crewRole().pronoun, expected);
    }
}

TEST(CommunityMemberRole, OnlyTheLibrarysToolsInItsOrder) {
    // Names outside the accepted set drop out, repeats collapse and the order is fixed: Bash,
    // WebFetch, Read becomes Read, Bash. Case matters, so "read" and "bash" leave an empty list.
    const std::vector<std::pair<QStringList, QStringList>> cases = {
        {{"Bash", "WebFetch", "Read"}, {"Read", "Bash"}},
        {{"Bash", "Glob", "Grep", "Read", "Read"}, {"Read", "Grep", "Glob", "Bash"}},
        {{"read", "bash"}, {}},
        {{}, {}},
    };
    for (const auto &[tools, expected] : cases) {
        SCOPED_TRACE(tools.join(", ").toStdString());
        CommunityMember m = member();
        m.tools = tools;
        EXPECT_EQ(m.crewRole().tools, expected);
    }
}

TEST(CommunityMemberRole, TextsAreMadeOneLineAndTheCharterNormalised) {
    CommunityMember m = member();
    m.quote = "I find \"what\" hides\r\nin the dark.";
    // One character over the limit of 160, so just the last one is cut.
    m.does = QString("d").repeated(161);
    m.title = " Night\nreviewer ";
    m.name = "Night \\Moth";
    // Outer blank lines go and CRLF becomes LF, but the inner line break stays, unlike in the
    // one-line texts above.
    m.instructions = "\r\n\r\nYou are Night Moth.\r\nYou read.\r\n\r\n";
    const CrewRole role = m.crewRole();
    EXPECT_EQ(role.quote, "I find what hides in the dark.");
    EXPECT_EQ(role.does, QString("d").repeated(160));
    EXPECT_EQ(role.title, "Night reviewer");
    EXPECT_EQ(role.name, "Night Moth");
    EXPECT_EQ(role.instructions, "You are Night Moth.\nYou read.");
    // The id stays the library's own; only the face carries the prefix.
    EXPECT_EQ(role.id, "night-moth");
    EXPECT_EQ(role.face, "community-night-moth");
}

} // namespace
