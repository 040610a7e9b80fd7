// The review pages' texts: the outside edits page's subtitle, warning and buttons, and the digest page's crew
// names, subtitle, stale note and headings.
#include "crew/views/CrewReviewTexts.h"

#include <gtest/gtest.h>

using tarnwick::CrewAttention;
using tarnwick::CrewDigest;
using tarnwick::CrewHistory;
using tarnwick::CrewKeeper;
using tarnwick::TeamMember;
using tarnwick::TeamSnapshot;
namespace Texts = tarnwick::CrewReviewTexts;

namespace {

// Shared by every case here, so a moment and the zone it is shown in can't disagree and shift a
// day such as "yesterday".
const QTimeZone utc = QTimeZone::utc();
// The fixed present: each age in these tests is subtracted from this instant, so the expected
// texts don't depend on when the tests run.
const QDateTime kNow(QDate(2026, 12, 20), QTime(15, 0), utc);
const QString en = QStringLiteral("en_GB");

// Without a persona argument `persona` stays unset, which is the state that makes `crewNames` fall
// back to the plain name.
TeamMember member(const QString &name, std::optional<QString> persona = std::nullopt) {
    TeamMember result;
    result.name = name;
    if (persona) {
        result.persona = TeamMember::Persona{*persona, {}, {}, {}, {}};
    }
    return result;
}

CrewDigest digest(const QString &text, const QDateTime &date) {
    return CrewDigest{QStringLiteral("/digests/digest.md"), date, text};
}

// The `##` headings are what `staleNote` is tested against: they have to match the crew names
// exactly, and the second text differs only by lacking Bram's section.
const QString kWrenAndBram = QStringLiteral("# Crew digest\n\n## Wren\n- Fine.\n\n## Bram\n- Busy.\n");
const QString kWrenOnly = QStringLiteral("# Crew digest\n\n## Wren\n- Fine.\n");

} // namespace

TEST(CrewReviewTexts, NamesJoinAsTheLocaleWritesAList) {
    EXPECT_EQ(Texts::joinedNames({}, en), QString());
    EXPECT_EQ(Texts::joinedNames({QStringLiteral("Wren")}, en), QStringLiteral("Wren"));
    EXPECT_EQ(Texts::joinedNames({QStringLiteral("Wren"), QStringLiteral("Bram")}, en),
              QStringLiteral("Wren and Bram"));
    EXPECT_EQ(Texts::joinedNames({QStringLiteral("Wren"), QStringLiteral("Bram"), QStringLiteral("Ivy")}, en),
              QStringLiteral("Wren, Bram and Ivy"));
    // "C" has no language of its own to join with, and the expected result is the English form.
    EXPECT_EQ(Texts::joinedNames({QStringLiteral("Wren"), QStringLiteral("Bram")}, QStringLiteral("C")),
              QStringLiteral("Wren and Bram"));
    EXPECT_EQ(Texts::joinedNames({QStringLiteral("Wren"), QStringLiteral("Bram")}, QStringLiteral("de_DE")),
              QStringLiteral("Wren und Bram"));
}

TEST(CrewReviewTexts, TheChangesSubtitleDatesTheEarliestStoredCopy) {
    EXPECT_EQ(Texts::changesSubtitle({}, kNow, utc), QStringLiteral("Charter and notebook"));
    // Three hours before 15:00 is noon on the same day, so the age is given in hours. The change
    // one day back falls on 19 December and gets a word instead.
    const CrewKeeper::Change hoursAgo{CrewHistory::Kind::charter, kNow.addSecs(-3 * 3600), {}};
    const CrewKeeper::Change yesterday{CrewHistory::Kind::notebook, kNow.addDays(-1), {}};
    EXPECT_EQ(Texts::changesSubtitle({hoursAgo}, kNow, utc), QStringLiteral("From 3h ago"));
    const CrewKeeper::Change minutesAgo{CrewHistory::Kind::charter, kNow.addSecs(-7 * 60), {}};
    EXPECT_EQ(Texts::changesSubtitle({minutesAgo}, kNow, utc), QStringLiteral("From 7m ago"));
    // The earlier copy stands second in the list, so an implementation that simply dated the first
    // change would answer "From 3h ago" and fail.
    EXPECT_EQ(Texts::changesSubtitle({hoursAgo, yesterday}, kNow, utc), QStringLiteral("Since yesterday"));
}

TEST(CrewReviewTexts, OnlyTheCharterKindsWarnAndOfferTheOldCharter) {
    using Kind = CrewAttention::Kind;
    // One row per attention, plus no attention at all; the row fixes the warning, its tone and
    // what the two buttons offer.
    struct Case {
        std::optional<Kind> attention;
        const char *warning; // empty for none
        bool danger;
        bool keeps;
    };
    const Case cases[] = {
        {Kind::guardMissing,
         "The rule that kept Wren to the notebook is no longer in this charter. Until it is back, nothing stops "
         "writes elsewhere.",
         true, false},
        {Kind::charterEdited, "This charter was edited outside Tarnwick. Keep the edit, or put the old charter back.",
         false, true},
        {Kind::findings, "", false, false},
        {Kind::decisions, "", false, false},
        {Kind::notebookFull, "", false, false},
        {std::nullopt, "", false, false},
    };
    for (const Case &c : cases) {
        const auto warning = Texts::changesWarning(c.attention, QStringLiteral("Wren"));
        const QString expected = QString::fromUtf8(c.warning);
        // A missing warning is turned into an empty string so that it can be compared with the
        // table's "" entry; Qt treats a null and an empty QString as equal.
        EXPECT_EQ(warning ? warning->text : QString(), expected);
        // No warning counts as not dangerous, and the left operand keeps `danger` from being read
        // through an empty optional.
        EXPECT_EQ(warning && warning->danger, c.danger);
        // Restoring is offered exactly when there is a warning, so the table needs no column for
        // it.
        EXPECT_EQ(Texts::offersRestore(c.attention), !expected.isEmpty());
        EXPECT_EQ(Texts::primaryKeeps(c.attention), c.keeps);
    }
}

TEST(CrewReviewTexts, AChangeIsLabelledWithBothCounts) {
    EXPECT_EQ(Texts::changeLabel(CrewHistory::Kind::charter, 0, 0),
              QStringLiteral("Charter: 0 lines added, 0 removed"));
    // The wording has no singular: a count of one still reads "1 lines".
    EXPECT_EQ(Texts::changeLabel(CrewHistory::Kind::notebook, 1, 12),
              QStringLiteral("Notebook: 1 lines added, 12 removed"));
}

TEST(CrewReviewTexts, CrewNamesUsePersonasElseTheSpelledOutName) {
    EXPECT_EQ(Texts::crewNames(std::nullopt), QStringList());
    // The second member has no persona, so the name is spelled out: the hyphen and underscore
    // become spaces and the first letter is raised.
    const TeamSnapshot snapshot{
        kNow, {member(QStringLiteral("wren"), QStringLiteral("Wren")), member(QStringLiteral("code-review_bot"))}};
    EXPECT_EQ(Texts::crewNames(snapshot), (QStringList{QStringLiteral("Wren"), QStringLiteral("Code review bot")}));
}

TEST(CrewReviewTexts, TheDigestSubtitleSaysWhenAndWhom) {
    EXPECT_EQ(Texts::digestSubtitle(std::nullopt, {}, kNow, utc, en),
              QStringLiteral("Written by Aurelia, chief of staff, when you ask"));
    const CrewDigest twoHours = digest(kWrenAndBram, kNow.addSecs(-2 * 3600));
    EXPECT_EQ(Texts::digestSubtitle(twoHours, {QStringLiteral("Wren"), QStringLiteral("Bram")}, kNow, utc, en),
              QStringLiteral("By Aurelia \u00b7 written 2h ago \u00b7 covers Wren and Bram"));
    // The same digest text with an empty name list loses the "covers" part, so the names come from
    // the argument and not from the headings in the text.
    EXPECT_EQ(Texts::digestSubtitle(twoHours, {}, kNow, utc, en), QStringLiteral("By Aurelia \u00b7 written 2h ago"));
}

TEST(CrewReviewTexts, TheStaleNoteNamesTheMissingBeforeTheAge) {
    const QStringList crew{QStringLiteral("Wren"), QStringLiteral("Bram")};
    // 604800 seconds are 7 × 24 × 3600, exactly one week. The cases below use this instant and the
    // one a second earlier to pin the limit: a week to the second is not yet old.
    const QDateTime weekAgo = kNow.addSecs(-604800);
    const QString overAWeek = QStringLiteral("It\u2019s over a week old. Write a new one for this week.");
    struct Case {
        std::optional<CrewDigest> digest;
        QStringList crew;
        QString note;
    };
    // Missing names outrank age: a digest that lacks Bram and is also over a week old gets only
    // the note on Bram. One missing name ends in "them", several in "everyone".
    const Case cases[] = {
        {std::nullopt, crew, {}},
        {digest(kWrenAndBram, kNow), crew, {}},
        {digest(kWrenOnly, kNow), crew,
         QStringLiteral("It doesn\u2019t cover Bram yet. Write a new one to include them.")},
        {digest(QStringLiteral("# Crew digest\n"), kNow), crew,
         QStringLiteral("It doesn\u2019t cover Wren and Bram yet. Write a new one to include everyone.")},
        {digest(kWrenAndBram, weekAgo), crew, {}},
        {digest(kWrenAndBram, weekAgo.addSecs(-1)), crew, overAWeek},
        {digest(kWrenOnly, weekAgo.addSecs(-1)), crew,
         QStringLiteral("It doesn\u2019t cover Bram yet. Write a new one to include them.")},
        {digest(kWrenOnly, weekAgo.addSecs(-1)), {}, overAWeek}, // no snapshot: nobody is missing
    };
    for (const Case &c : cases) {
        // The expected note is printed on failure to tell which row of the table broke.
        EXPECT_EQ(Texts::staleNote(c.digest, c.crew, kNow, en), c.note) << c.note.toStdString();
    }
}

TEST(CrewReviewTexts, HeadingsAndTheAskFollowTheState) {
    // The argument is the number still waiting, so zero means that all are made.
    EXPECT_EQ(Texts::decisionsHeading(0), QStringLiteral("Decisions, all made"));
    EXPECT_EQ(Texts::decisionsHeading(1), QStringLiteral("1 decision for you"));
    EXPECT_EQ(Texts::decisionsHeading(3), QStringLiteral("3 decisions for you"));
    EXPECT_EQ(Texts::askTitle(false, false), QStringLiteral("Ask for a digest"));
    EXPECT_EQ(Texts::askTitle(true, false), QStringLiteral("Write a new one"));
    EXPECT_EQ(Texts::askTitle(false, true), QStringLiteral("Writing\u2026"));
    // Writing wins over an existing digest: the first flag changes the title only while the second
    // is false.
    EXPECT_EQ(Texts::askTitle(true, true), QStringLiteral("Writing\u2026"));
}
