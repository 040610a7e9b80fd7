// The member row's rules: the pill and the status, the dots, the spoken summary, the "More" menu, the details
// and their texts, the finding to rule with its count, and the row's state across rulings and the job box.
#include "crew/team/TeamMemberRowModel.h"

#include "../engine/CrewTestCalendars.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimeZone>
#include <QVariantMap>

using tarnwick::CommunityStanding;
using tarnwick::CrewAttention;
using tarnwick::CrewDesk;
using tarnwick::CrewFileKind;
using tarnwick::CrewFinding;
using tarnwick::CrewJob;
using tarnwick::CrewNote;
using tarnwick::TeamMember;
using tarnwick::TeamMemberRowModel;
using tarnwick::test::at;
using tarnwick::test::london;
using tarnwick::test::TempHome;

namespace {

using Kind = CrewAttention::Kind;
using Status = CrewFinding::Status;
// The tones as the plain numbers that pillTone() and statusTone() return; a change to the model's
// numbering has to be made here too.
constexpr int brand = 0, warning = 1, critical = 2, success = 3;

// Date, project and place are fixed, so the summary sets one finding apart from another. The date
// is the day before the fixture's now, which is why the header later reads "Found yesterday".
CrewFinding finding(const QString &summary, Status status = Status::open) {
    CrewFinding made;
    made.status = status;
    made.date = QStringLiteral("2025-03-06");
    made.project = QStringLiteral("api");
    made.place = QStringLiteral("src/auth.ts:42");
    made.summary = summary;
    return made;
}

// Only the kind varies between cases; the member and display name match the fixture's Wren, whose
// name appears in the help texts.
CrewAttention attention(Kind kind) {
    CrewAttention made;
    made.kind = kind;
    made.member = QStringLiteral("wren");
    made.displayName = QStringLiteral("Wren");
    made.id = QStringLiteral("a1");
    made.count = 1;
    return made;
}

// A note with `open` scheduled findings waiting and `ruled` scheduled findings already ruled (kept).
CrewNote note(int open, int ruled = 0) {
    CrewNote made;
    made.displayName = QStringLiteral("Wren");
    // Ruled findings go in first, so a test can show that the model passes over them to reach the
    // first open one.
    for (int i = 0; i < ruled; ++i) {
        made.findings.append(finding(QStringLiteral("Ruled %1").arg(i), Status::kept));
    }
    for (int i = 0; i < open; ++i) {
        made.findings.append(finding(QStringLiteral("Open %1").arg(i)));
    }
    // Scheduled findings are known by their line text, not by position, so the set is filled once
    // both loops have added their findings.
    for (const CrewFinding &each : made.findings) {
        made.scheduled.insert(each.line());
    }
    return made;
}

// An entry without a title gives an empty string, so a divider in the menu shows up as "" in the
// expected lists.
QStringList titles(const QVariantList &items) {
    QStringList list;
    for (const QVariant &item : items) {
        list.append(item.toMap().value(QStringLiteral("title")).toString());
    }
    return list;
}

// GoogleTest makes a new fixture for each test, so files written to `home` by one test are not
// seen by another. A test starts from inputs(), changes the fields it is about, and passes the
// result to row().
class TeamMemberRowModelTest : public ::testing::Test {
protected:
    // Friday 7 March 2025, 10:00 in London.
    double now() const { return at(calendar, 2025, 3, 7, 10, 0); }

    TeamMember wren() const {
        TeamMember member;
        member.name = QStringLiteral("wren");
        // The one path these inputs give the model. It lies in the temporary home, where the
        // ledger tests write their files.
        member.charterURL = home.file(QStringLiteral(".claude/agents/wren.md"));
        member.persona = TeamMember::Persona{QStringLiteral("Wren"), QStringLiteral("wren"),
                                             QStringLiteral("Release captain"), std::nullopt, std::nullopt};
        return member;
    }

    // The plainest member: a persona, but no attention, note, standing, planned job or last run.
    // What a test sees beyond that comes from the fields it sets itself.
    TeamMemberRowModel::Inputs inputs() const {
        TeamMemberRowModel::Inputs made;
        made.member = wren();
        made.calendar = calendar;
        made.now = now();
        return made;
    }

    // `next` is a moment on the same scale as now(), in seconds, normally made with at() and the
    // fixture's calendar.
    CrewDesk::PlateEntry planned(const QString &task, double next) const {
        CrewJob job;
        job.agent = QStringLiteral("wren");
        job.task = task;
        return {job, next};
    }

    // Sets the inputs before handing the model over, so no test reads an empty one. It is returned
    // by pointer because a QObject can't be copied or moved.
    std::unique_ptr<TeamMemberRowModel> row(TeamMemberRowModel::Inputs given) {
        auto made = std::make_unique<TeamMemberRowModel>();
        made->setInputs(std::move(given));
        return made;
    }

    TempHome home;
    tarnwick::Calendar calendar = london();
};

// A missing guard, an edited profile and full memory take the pill from the standing. Findings and
// decisions do not: with changes requested, Kind::findings still shows "Changes asked". A standing
// that is listed or rejected leaves the pill empty.
TEST_F(TeamMemberRowModelTest, ThePillComesFromTheAttentionFirstThenTheStanding) {
    const struct {
        std::optional<Kind> attention;
        std::optional<CommunityStanding> standing;
        QString text;
        int tone;
        QString help;
    } cases[] = {
        {Kind::guardMissing, CommunityStanding::plain(CommunityStanding::Kind::gone), "Guard gone", critical,
         "Wren's guard is gone"},
        {Kind::charterEdited, CommunityStanding::changesRequested(std::nullopt), "Profile edited", brand,
         "Wren's profile was edited"},
        {Kind::notebookFull, std::nullopt, "Memory full", warning, "Wren's memory is nearly full"},
        {Kind::findings, CommunityStanding::changesRequested(std::nullopt), "Changes asked", warning, ""},
        {Kind::decisions, CommunityStanding::updateAvailable(2), "Update available", brand, ""},
        {std::nullopt, CommunityStanding::plain(CommunityStanding::Kind::gone), "Left the library", warning, ""},
        {Kind::findings, std::nullopt, "", brand, ""},
        {std::nullopt, CommunityStanding::plain(CommunityStanding::Kind::listed), "", brand, ""},
        {std::nullopt, CommunityStanding::rejected(QStringLiteral("No")), "", brand, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto given = inputs();
        if (c.attention) {
            given.attention = attention(*c.attention);
        }
        given.standing = c.standing;
        auto model = row(std::move(given));
        EXPECT_EQ(model->pillText(), c.text);
        // Without a text there is no pill to colour, so the tone in those rows is a filler and is
        // not compared.
        if (!c.text.isEmpty()) {
            EXPECT_EQ(model->pillTone(), c.tone);
        }
        // Help comes with the attention pills; a pill that comes from the standing has none.
        EXPECT_EQ(model->pillHelp(), c.help);
    }
}

TEST_F(TeamMemberRowModelTest, TheStatusAndTheSummaryFollowTheirRulesInOrder) {
    const double tomorrow = at(calendar, 2025, 3, 8, 9, 0);
    const double later = at(calendar, 2025, 3, 7, 14, 30);
    // The order the rows pin down: findings to review come before work in progress, and work in
    // progress before a plan. The first row is working and has a plan, yet says "1 to review". The
    // summary names a plan or "free" even where the status shows nothing, and ends with the pill's
    // text if there is one.
    const struct {
        const char *name;
        int waiting;
        bool working;
        bool running;
        std::optional<Kind> attention;
        std::optional<double> next;
        QString kind;
        QString text;
        QString help;
        QString summary;
    } cases[] = {
        {"one waiting", 1, true, false, std::nullopt, later, "pill", "1 to review", "1 task waiting for you",
         "Wren, Release captain, 1 to review"},
        {"guard and three waiting", 3, false, false, Kind::guardMissing, std::nullopt, "pill", "3 to review",
         "3 tasks waiting for you", "Wren, Release captain, 3 to review, Guard gone"},
        {"working", 0, true, false, std::nullopt, later, "pill", "On it", "", "Wren, Release captain, on it"},
        {"running", 0, false, true, Kind::notebookFull, later, "pill", "On it", "",
         "Wren, Release captain, on it, Memory full"},
        {"memory full with a plan", 0, false, false, Kind::notebookFull, tomorrow, "none", "", "",
         "Wren, Release captain, Next tomorrow, Memory full"},
        {"profile edited", 0, false, false, Kind::charterEdited, std::nullopt, "none", "", "",
         "Wren, Release captain, free, Profile edited"},
        {"planned today", 0, false, false, Kind::findings, later, "text", "Next at 14:30", "",
         "Wren, Release captain, Next at 14:30"},
        {"free", 0, false, false, std::nullopt, std::nullopt, "none", "", "", "Wren, Release captain, free"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto given = inputs();
        // A count of 0 still gives the row a note, just one without findings, so these rows do not
        // cover a missing note.
        given.note = note(c.waiting);
        given.isWorking = c.working;
        given.desk.running = c.running;
        if (c.attention) {
            given.attention = attention(*c.attention);
        }
        if (c.next) {
            given.desk.plate.push_back(planned(QStringLiteral("Tidy"), *c.next));
        }
        auto model = row(std::move(given));
        EXPECT_EQ(model->statusKind(), c.kind);
        EXPECT_EQ(model->statusText(), c.text);
        EXPECT_EQ(model->statusHelp(), c.help);
        // The tone is checked in rows without a status too: it stays at success unless something
        // waits for review.
        EXPECT_EQ(model->statusTone(), c.waiting > 0 ? brand : success);
        EXPECT_EQ(model->accessibilitySummary(), c.summary);
    }
}

TEST_F(TeamMemberRowModelTest, TheActivityDotShowsUnderADaySinceTheLastRun) {
    // The limit is one day in seconds and is exclusive: 86399 shows the dot, 86400 does not.
    // Working or running shows it whatever the age. A last run 60 seconds in the future, as a
    // changed clock could give, counts as recent.
    const struct {
        double ago;
        bool working;
        bool running;
        bool shown;
    } cases[] = {
        {86399, false, false, true}, {86400, false, false, false}, {86400, true, false, true},
        {86400, false, true, true},  {-60, false, false, true},
    };
    for (const auto &c : cases) {
        auto given = inputs();
        // now() is in seconds and Qt wants milliseconds, hence the factor of 1000.
        given.member.usage.lastRun =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((now() - c.ago) * 1000), Qt::UTC);
        given.isWorking = c.working;
        given.desk.running = c.running;
        EXPECT_EQ(row(std::move(given))->showsActivityDot(), c.shown) << c.ago;
    }
    // A member who has never run has no last run to measure from, and gets no dot.
    EXPECT_FALSE(row(inputs())->showsActivityDot());
}

// The three kinds that take the pill hide the dot, so the row does not call for attention twice.
// Findings and decisions leave it showing.
TEST_F(TeamMemberRowModelTest, TheUnseenDotNeedsUnseenChangesAndNoAttentionOfItsOwn) {
    const struct {
        bool note;
        bool unseen;
        std::optional<Kind> attention;
        bool shown;
    } cases[] = {
        {true, true, std::nullopt, true},        {true, true, Kind::findings, true},
        {true, true, Kind::decisions, true},     {true, true, Kind::charterEdited, false},
        {true, true, Kind::guardMissing, false}, {true, true, Kind::notebookFull, false},
        {true, false, std::nullopt, false},      {false, true, std::nullopt, false},
    };
    for (const auto &c : cases) {
        auto given = inputs();
        // The unseen flag lives in the note, so the row with `note` false has nowhere to put it
        // and must show no dot.
        if (c.note) {
            given.note = note(0);
            given.note->hasUnseenChanges = c.unseen;
        }
        if (c.attention) {
            given.attention = attention(*c.attention);
        }
        EXPECT_EQ(row(std::move(given))->showsUnseenDot(), c.shown)
            << c.note << c.unseen << (c.attention ? static_cast<int>(*c.attention) : -1);
    }
}

TEST_F(TeamMemberRowModelTest, TheMoreMenuOffersWhatTheMemberHas) {
    {
        // With nothing to offer, the menu itself is absent rather than empty.
        auto given = inputs();
        EXPECT_FALSE(row(std::move(given))->hasMore());
    }
    {
        auto given = inputs();
        // The third value tells whether the run failed: true gives "Why the last run failed",
        // while false, further down, gives "Last report".
        given.desk.last = CrewDesk::Last{QStringLiteral("Tidy"), now() - 60, true, QUuid::createUuid()};
        auto model = row(std::move(given));
        EXPECT_TRUE(model->hasMore());
        EXPECT_EQ(titles(model->moreItems()), (QStringList{"Why the last run failed"}));
    }
    // The ledger on disk, two kept findings, history, a library standing and a member who can be let go.
    home.write(QStringLiteral(".claude/agent-memory/wren/ledger.md"), "# Ledger\n");
    auto given = inputs();
    given.desk.last = CrewDesk::Last{QStringLiteral("Tidy"), now() - 60, false, QUuid::createUuid()};
    // One open and two kept findings: the menu says "2 to fix", so the open one, not yet ruled on,
    // is left out of that count.
    given.note = note(1, 2);
    given.note->hasHistory = true;
    given.canRemove = true;
    given.standing = CommunityStanding::plain(CommunityStanding::Kind::listed);
    auto model = row(std::move(given));
    // The empty title is the divider, which sets the library and task entries apart from the last
    // two.
    EXPECT_EQ(titles(model->moreItems()),
              (QStringList{"Last report", "All tasks (2 to fix)", "Send an update to the library…", "",
                           "See what changed", "Let Wren go…"}));

    QList<CrewFileKind> read;
    QObject::connect(model.get(), &TeamMemberRowModel::read, [&](CrewFileKind kind) { read.append(kind); });
    int last = 0;
    QObject::connect(model.get(), &TeamMemberRowModel::openLast, [&] { ++last; });
    QSignalSpy share(model.get(), &TeamMemberRowModel::share);
    QSignalSpy changes(model.get(), &TeamMemberRowModel::seeChanges);
    // Entries are chosen by a fixed word, not by their title, as titles change with the member's
    // name and state. The signals arrive during the call, so the results can be read right after
    // the loop.
    for (const char *action : {"last", "ledger", "share", "changes"}) {
        model->choose(QString::fromLatin1(action));
    }
    EXPECT_EQ(read, QList<CrewFileKind>{CrewFileKind::ledger});
    EXPECT_EQ(last, 1);
    EXPECT_EQ(share.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    // Letting a member go takes two steps. Choosing the entry only opens a confirmation section at
    // the end of the details, and keepMember() closes it again.
    EXPECT_FALSE(model->detailSections().contains(QStringLiteral("letGo")));
    model->choose(QStringLiteral("letGo"));
    EXPECT_TRUE(model->confirmingRemoval());
    EXPECT_EQ(model->detailSections().last(), QStringLiteral("letGo"));
    EXPECT_EQ(model->letGoText(), QStringLiteral("Let Wren go? The notebook is kept."));
    model->keepMember();
    EXPECT_FALSE(model->confirmingRemoval());
}

// A dismissed finding needs no fixing, so the title must drop the count altogether rather than say
// "(0 to fix)".
TEST_F(TeamMemberRowModelTest, KeptFindingsCountInTheLedgerItemOnlyFromOne) {
    home.write(QStringLiteral(".claude/agent-memory/wren/ledger.md"), "# Ledger\n");
    auto given = inputs();
    given.note = note(0);
    given.note->findings.append(finding(QStringLiteral("Dismissed"), Status::dismissed));
    EXPECT_EQ(titles(row(std::move(given))->moreItems()), (QStringList{"All tasks"}));
}

// The offer to submit lives in the menu alone. It is an option and not news about the member, so
// neither the pill nor the details mention it.
TEST_F(TeamMemberRowModelTest, CanSubmitAloneGivesAMoreMenuAndNothingElse) {
    auto given = inputs();
    given.standing = CommunityStanding::plain(CommunityStanding::Kind::canSubmit);
    auto model = row(std::move(given));
    EXPECT_TRUE(model->hasMore());
    EXPECT_EQ(titles(model->moreItems()), (QStringList{"Submit to the library…"}));
    EXPECT_EQ(model->pillText(), QString());
    EXPECT_TRUE(model->detailSections().isEmpty());
    // These standings leave nothing to send, so they must not bring up a menu on their own.
    for (const auto kind :
         {CommunityStanding::Kind::current, CommunityStanding::Kind::inReview, CommunityStanding::Kind::gone}) {
        auto other = inputs();
        other.standing = CommunityStanding::plain(kind);
        EXPECT_FALSE(row(std::move(other))->hasMore()) << static_cast<int>(kind);
    }
}

// Pill and details follow separate rules: the attention hides the standing's pill, but the request
// for changes must stay reachable in the library section.
TEST_F(TeamMemberRowModelTest, AnAttentionPillTakesOverWhileTheDetailsStillShowTheStanding) {
    auto given = inputs();
    given.attention = attention(Kind::charterEdited);
    given.standing = CommunityStanding::changesRequested(std::nullopt);
    auto model = row(std::move(given));
    EXPECT_EQ(model->pillText(), QStringLiteral("Profile edited"));
    EXPECT_EQ(model->accessibilitySummary(), QStringLiteral("Wren, Release captain, free, Profile edited"));
    EXPECT_EQ(model->detailSections(), (QStringList{"attention", "library"}));
    EXPECT_EQ(model->libraryDetails(), QStringLiteral("box"));
    // The standing carries no message here, so this is the model's own wording.
    EXPECT_EQ(model->libraryMessage(), QStringLiteral("The library asked for changes."));
    EXPECT_EQ(model->libraryLinkTitle(), QStringLiteral("Edit and resubmit"));
    QSignalSpy share(model.get(), &TeamMemberRowModel::share);
    // The link raises the same signal as the menu's "share" entry, so the owner has one path to
    // handle.
    model->openLibraryLink();
    EXPECT_EQ(share.count(), 1);
}

TEST_F(TeamMemberRowModelTest, TheDetailsComeInTheirOrder) {
    auto given = inputs();
    given.attention = attention(Kind::notebookFull);
    given.member.notebook = TeamMember::Notebook{home.file(QStringLiteral("MEMORY.md")), 190, 9000, std::nullopt};
    given.note = note(2);
    given.canGive = true;
    given.canRemove = true;
    // The long task is cut after "write up" and gets an ellipsis, so the time behind it stays in
    // view. The second entry is merely counted, as "and 1 more".
    given.desk.plate.push_back(planned(QStringLiteral("Check the nightly build and write up anything odd you find"),
                                       at(calendar, 2025, 3, 8, 9, 5)));
    given.desk.plate.push_back(planned(QStringLiteral("Second"), at(calendar, 2025, 3, 9, 9, 5)));
    given.standing = CommunityStanding::plain(CommunityStanding::Kind::inReview);
    auto model = row(std::move(given));
    // The "letGo" section exists only while a removal is being confirmed, so it has to be asked
    // for before the full order can be checked.
    model->choose(QStringLiteral("letGo"));
    EXPECT_EQ(model->detailSections(), (QStringList{"attention", "finding", "jobBox", "planned", "library", "letGo"}));
    EXPECT_EQ(model->attentionTint(), QStringLiteral("warn"));
    EXPECT_EQ(model->attentionFill(), QStringLiteral("warnTint"));
    EXPECT_EQ(model->attentionLinkTitle(), QStringLiteral("Open the memory"));
    EXPECT_EQ(model->plannedPrefix() + model->plannedTask() + model->plannedRest(),
              QStringLiteral("Already planned: Check the nightly build and write up…, tomorrow, 09:05, and 1 more"));
    EXPECT_EQ(model->libraryDetails(), QStringLiteral("line"));
    EXPECT_EQ(model->libraryLineColor(), QStringLiteral("secondaryText"));

    QList<CrewFileKind> read;
    QObject::connect(model.get(), &TeamMemberRowModel::read, [&](CrewFileKind kind) { read.append(kind); });
    // For full memory the link asks for the notebook through read(), the signal that the menu's
    // ledger entry uses with another kind.
    model->openAttentionLink();
    EXPECT_EQ(read, QList<CrewFileKind>{CrewFileKind::notebook});

    // Findings alone put no attention box in the details; decisions do, in the accent.
    auto findings = inputs();
    // Findings already have a section of their own when a note holds some, and here there is no
    // note, so the details stay empty.
    findings.attention = attention(Kind::findings);
    EXPECT_TRUE(row(std::move(findings))->detailSections().isEmpty());
    auto decisions = inputs();
    decisions.attention = attention(Kind::decisions);
    auto decided = row(std::move(decisions));
    EXPECT_EQ(decided->detailSections(), QStringList{"attention"});
    EXPECT_EQ(decided->attentionFill(), QStringLiteral("accentTint"));
    EXPECT_EQ(decided->attentionLinkTitle(), QStringLiteral("See what changed"));
}

// Without a persona the name is made from the agent id: "code_reviewer" becomes "Code reviewer".
// The title falls back to "Profile", and the spoken summary leaves the title out.
TEST_F(TeamMemberRowModelTest, AMemberWithoutPersonaGoesByItsAgentId) {
    auto given = inputs();
    given.member.name = QStringLiteral("code_reviewer");
    given.member.persona.reset();
    auto model = row(std::move(given));
    EXPECT_EQ(model->displayName(), QStringLiteral("Code reviewer"));
    EXPECT_EQ(model->title(), QStringLiteral("Profile"));
    EXPECT_EQ(model->titleHelp(), QStringLiteral("Code reviewer’s profile"));
    EXPECT_EQ(model->face(), QString());
    EXPECT_EQ(model->accessibilitySummary(), QStringLiteral("Code reviewer, free"));
    EXPECT_FALSE(titles(model->moreItems()).join(QString()).contains(QStringLiteral("go…")));
    // The ledger's folder uses the raw id, not the readable name, so files are still found after
    // the display name changes.
    EXPECT_EQ(model->ledgerFile(), home.file(QStringLiteral(".claude/agent-memory/code_reviewer/ledger.md")));
}

// A ruling is known twice for a while: the model remembers it at once, and the refreshed note
// brings it again. It must count once both before and after that.
TEST_F(TeamMemberRowModelTest, ARulingMadeHereCountsOnceBeforeAndAfterTheNoteRefreshes) {
    auto given = inputs();
    given.note = note(3, 1);
    // Passes a copy, since the same inputs are needed later to build the refreshed note.
    auto model = row(given);
    // One of four is ruled, so the finding on show is the second, while the fraction counts
    // finished ones: 1 / 4 = 0.25.
    EXPECT_EQ(model->findingCount(), QStringLiteral("2 of 4"));
    EXPECT_DOUBLE_EQ(model->findingFraction(), 0.25);
    EXPECT_EQ(model->findingHeader(), QStringLiteral("Found yesterday · api"));
    EXPECT_EQ(model->findingSummary(), QStringLiteral("Open 0"));

    QStringList ruled;
    QObject::connect(model.get(), &TeamMemberRowModel::rule, [&](const QString &line, Status status) {
        ruled.append(line + QStringLiteral(" = ") + CrewFinding::statusName(status));
    });
    // Read before the ruling, because ruleCurrent() moves on to the next finding and findingLine()
    // would then name that one.
    const QString first = model->findingLine();
    model->ruleCurrent(true);
    EXPECT_EQ(ruled, QStringList{first + QStringLiteral(" = kept")});
    EXPECT_EQ(model->findingSummary(), QStringLiteral("Open 1"));
    EXPECT_EQ(model->findingCount(), QStringLiteral("3 of 4"));
    EXPECT_EQ(model->statusText(), QStringLiteral("2 to review"));

    // The ledger is rewritten and the note refreshed: the same finding now reads as kept.
    auto refreshed = given;
    for (CrewFinding &each : refreshed.note->findings) {
        if (each.line() == first) {
            each.status = Status::kept;
        }
    }
    model->setInputs(refreshed);
    // The kept finding is now in the note and in the model's own record. Adding both up would give
    // 3; matching them gives 2, and 2 / 4 = 0.5.
    EXPECT_EQ(model->done(), 2);
    EXPECT_EQ(model->findingCount(), QStringLiteral("3 of 4"));
    EXPECT_DOUBLE_EQ(model->findingFraction(), 0.5);

    model->ruleCurrent(false);
    EXPECT_TRUE(ruled.last().endsWith(QStringLiteral(" = dismissed")));
    EXPECT_EQ(model->waiting().size(), 1);
    // With one finding left there is nothing to skip to, so the button goes away.
    EXPECT_FALSE(model->showsSkip());
}

// Skipping puts a finding off without ruling on it. Skipped ones wait in the order they were
// skipped and come back when no others remain.
TEST_F(TeamMemberRowModelTest, SkippedFindingsComeRoundAgainAfterTheRest) {
    auto given = inputs();
    given.note = note(3);
    auto model = row(std::move(given));
    EXPECT_TRUE(model->showsSkip());
    model->skipCurrent();
    EXPECT_EQ(model->findingSummary(), QStringLiteral("Open 1"));
    model->skipCurrent();
    model->skipCurrent();
    // Every one skipped: the one skipped first shows, and skipping it again moves it behind the others.
    EXPECT_EQ(model->findingSummary(), QStringLiteral("Open 0"));
    // The order was 0, 1, 2. Skipping 0 again takes it from the front and puts it at the end,
    // giving 1, 2, 0, with no second entry for 0.
    model->skipCurrent();
    EXPECT_EQ(model->findingSummary(), QStringLiteral("Open 1"));
    // The expected lines can be rebuilt from the summaries because finding() fixes the other
    // fields.
    EXPECT_EQ(model->skipped(),
              (QStringList{finding("Open 1").line(), finding("Open 2").line(), finding("Open 0").line()}));
    EXPECT_EQ(model->keepHelp(), QStringLiteral("It was real. Wren will say so if it comes back."));
    EXPECT_EQ(model->dismissHelp(), QStringLiteral("Wren will not raise it again."));
}

TEST_F(TeamMemberRowModelTest, TheFindingsPlaceOpensWhereItWasLocated) {
    auto given = inputs();
    given.note = note(1);
    auto model = row(std::move(given));
    // Until a locate function is set the model knows no location, so the finding offers nothing to
    // open.
    EXPECT_FALSE(model->findingHasLocation());
    model->setLocate([](const CrewFinding &each) -> std::optional<QUrl> {
        // Drops the line number: "src/auth.ts:42" becomes "src/auth.ts" before the folder is put
        // in front.
        return QUrl::fromLocalFile(QStringLiteral("/srv/api/") + each.place.section(QLatin1Char(':'), 0, 0));
    });
    EXPECT_EQ(model->findingLocationHelp(), QStringLiteral("Open auth.ts"));
    QSignalSpy opened(model.get(), &TeamMemberRowModel::openSource);
    model->openFindingSource();
    // An ASSERT, because first() on an empty list is not allowed if the signal never came.
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toUrl(), QUrl::fromLocalFile(QStringLiteral("/srv/api/src/auth.ts")));
}

TEST_F(TeamMemberRowModelTest, TheGiveButtonExpandsTheRowAndTheJobBoxOpensWithTypingTracked) {
    auto given = inputs();
    given.canGive = true;
    given.desk.folders = {QStringLiteral("/srv/api")};
    auto model = row(std::move(given));
    QSignalSpy toggles(model.get(), &TeamMemberRowModel::toggleRequested);
    // The job box does not exist while the row is collapsed, so a request to compose has to be
    // remembered until there is one.
    EXPECT_EQ(model->jobBox(), nullptr);
    EXPECT_EQ(model->giveHelp(), QStringLiteral("Give Wren a job"));
    // The model does not expand itself. It asks its owner through toggleRequested and keeps the
    // request; the owner answers with setExpanded(true), played here by the test.
    model->askCompose();
    EXPECT_EQ(toggles.count(), 1);
    EXPECT_TRUE(model->composeAsked());
    model->setExpanded(true);
    EXPECT_EQ(model->toggleActionName(), QStringLiteral("Hide details"));
    ASSERT_NE(model->jobBox(), nullptr);
    // The box takes up the remembered request when it appears and clears it, so opening the row
    // another time would not open the form by itself.
    model->jobBox()->appeared();
    EXPECT_TRUE(model->jobBox()->composing());
    EXPECT_FALSE(model->composeAsked());

    // While text is being typed the row's shortcuts are off, or letters meant for the form would
    // trigger them.
    model->jobBox()->setTyping(true);
    EXPECT_FALSE(model->shortcutsEnabled());
    model->jobBox()->setTyping(false);
    EXPECT_TRUE(model->shortcutsEnabled());
    // Closing the form ends the typing with it.
    model->jobBox()->setTyping(true);
    // Cancelling must end the typing state as well. If it stayed set, the shortcuts would remain
    // off with no form on screen.
    model->jobBox()->cancel();
    EXPECT_TRUE(model->shortcutsEnabled());
    model->jobBox()->openForm();

    // Already expanded: the button asks the box directly and does not collapse the row.
    model->jobBox()->cancel();
    // Another toggle here would collapse the row and take the box away, so the count of toggles
    // must stay at 1.
    model->askCompose();
    EXPECT_EQ(toggles.count(), 1);
    EXPECT_TRUE(model->jobBox()->composing());

    QStringList more;
    QObject::connect(model.get(), &TeamMemberRowModel::giveMore, [&](const QString &task) { more.append(task); });
    // The spaces around the task are there on purpose: the signal must carry it trimmed.
    model->jobBox()->setTask(QStringLiteral(" Write the notes "));
    model->jobBox()->choose(QStringLiteral("another"));
    EXPECT_EQ(more, QStringList{QStringLiteral("Write the notes")});
}

// The words of a run list as text, each piece's ink marked by brackets: "[task]".
QString wordsText(const QVariantList &words) {
    QStringList out;
    for (const QVariant &word : words) {
        QString text;
        // A word can be made of several pieces when a run ends inside it, so the pieces are joined
        // first and the bars go between whole words.
        for (const QVariant &piece : word.toList()) {
            const QVariantMap map = piece.toMap();
            const QString part = map.value(QStringLiteral("text")).toString();
            text += map.value(QStringLiteral("ink")).toBool() ? QStringLiteral("[") + part + QStringLiteral("]") : part;
        }
        out << text;
    }
    return out.join(QLatin1Char('|'));
}

TEST(TeamMemberRowWords, TheLineBreaksOnlyBetweenWordsAndTheCommaStaysWithTheTask) {
    // Runs that meet without a space share one word: "pulls" and the comma after it stay together
    // though just the first is inked, giving "[pulls],". Repeated, leading and trailing spaces and
    // empty runs leave no empty words. A no-break space does not split a word. Its literal is
    // written in two parts because the "a" of "am" is a hex digit and would be read as part of the
    // escape.
    const struct {
        std::vector<std::pair<QString, bool>> runs;
        const char *expected;
    } cases[] = {
        {{{QStringLiteral("Already planned: "), false},
          {QStringLiteral("Review the pulls"), true},
          {QStringLiteral(", today, 10:45"), false}},
         "Already|planned:|[Review]|[the]|[pulls],|today,|10:45"},
        {{{QStringLiteral("a  b "), false}, {QString(), true}, {QStringLiteral(" c"), false}}, "a|b|c"},
        {{{QStringLiteral("x"), true}, {QStringLiteral("y z"), false}}, "[x]y|z"},
        {{{QString::fromUtf8("10\xC2\xA0"
                             "am"),
           false}},
         "10\xC2\xA0"
         "am"},
        {{}, ""},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(wordsText(TeamMemberRowModel::flowWords(test.runs)), QString::fromUtf8(test.expected));
    }
}

} // namespace
