#include "crew/views/CrewSection.h"

#include "../engine/CrewTestCalendars.h"
#include "TempHome.h"
#include "crew/engine/CrewInstaller.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <tuple>

using tarnwick::Calendar;
using tarnwick::CrewAttention;
using tarnwick::CrewCalendar;
using tarnwick::CrewCalendarFile;
using tarnwick::CrewCalendarStore;
using tarnwick::CrewDirectRun;
using tarnwick::CrewInstaller;
using tarnwick::CrewJob;
using tarnwick::CrewKeeper;
using tarnwick::CrewReport;
using tarnwick::CrewRun;
using tarnwick::CrewSection;
using tarnwick::TeamMember;
using tarnwick::TeamSnapshot;
using tarnwick::test::at;
using tarnwick::test::london;
using tarnwick::test::TempHome;

namespace {

using Kind = CrewCalendar::Status::Kind;

// Wednesday 16 December 2026, noon in London.
const Calendar kCalendar = london();
const double kNow = at(kCalendar, 2026, 12, 16, 12, 0);

TeamMember member(const QString &name, const QString &persona = {}, const QString &face = {}) {
    TeamMember m;
    m.name = name;
    m.charterURL = QStringLiteral("/home/me/.claude/agents/") + name + QStringLiteral(".md");
    if (!persona.isEmpty()) {
        TeamMember::Persona shown;
        shown.name = persona;
        if (!face.isEmpty()) {
            shown.face = face;
        }
        m.persona = shown;
    }
    return m;
}

TeamSnapshot snapshot(const QList<TeamMember> &members) {
    return TeamSnapshot{QDateTime::fromSecsSinceEpoch(static_cast<qint64>(kNow)), members};
}

// A one-off job `days` from today at hour:minute.
CrewJob job(const QString &agent, int hour, int minute = 0, int days = 0, const QString &task = QStringLiteral("Look"),
            std::optional<bool> asksFirst = std::nullopt) {
    CrewJob made;
    made.id = QUuid::createUuid();
    made.agent = agent;
    made.task = task;
    made.folder = QStringLiteral("/home/me/code/shop");
    made.repeats = CrewJob::Repeats::once;
    made.first = at(kCalendar, 2026, 12, 16 + days, hour, minute);
    made.asksFirst = asksFirst;
    return made;
}

CrewRun run(const CrewJob &of, CrewRun::State state) {
    CrewRun made;
    made.job = of.id;
    made.due = of.first;
    made.state = state;
    return made;
}

// A calendar file of jobs, each with an optional run of its only occurrence.
struct Plan {
    CrewCalendarFile file;
    Plan &add(const CrewJob &added, std::optional<CrewRun::State> state = std::nullopt) {
        file.jobs.push_back(added);
        if (state) {
            file.runs.push_back(run(added, *state));
        }
        return *this;
    }
};

} // namespace

// ---- Overview lines -------------------------------------------------------------------------------------------

struct StatusCase {
    const char *name;
    std::function<Plan()> plan;
    QList<TeamMember> members;
    bool scanned;
    QString top;
    QString accent;
};

class CrewStatusLines : public ::testing::TestWithParam<StatusCase> {};

TEST_P(CrewStatusLines, FollowTodaysEntries) {
    const StatusCase &c = GetParam();
    const Plan plan = c.plan();
    const auto today = CrewSection::todayEntries(plan.file, kNow, kCalendar);
    const auto lines = CrewSection::crewStatus(today, c.scanned ? std::optional(snapshot(c.members)) : std::nullopt,
                                               plan.file, kNow, kCalendar);
    EXPECT_EQ(lines.top, c.top);
    EXPECT_EQ(lines.accent, c.accent);
}

const QList<TeamMember> kWren{member(QStringLiteral("wren"), QStringLiteral("Wren"), QStringLiteral("wren"))};

INSTANTIATE_TEST_SUITE_P(
    Table, CrewStatusLines,
    ::testing::Values(
        StatusCase{"BeforeTheFirstScan", [] { return Plan().add(job("wren", 9), CrewRun::State::running); }, kWren,
                   false, "Checking on the crew.", "One moment."},
        StatusCase{"NoCrewNoJobs", [] { return Plan(); }, {}, true, "No crew yet.", "Hire your first."},
        StatusCase{"MembersButNoJobs", [] { return Plan(); }, kWren, true, "No jobs yet.", "Plan the first one."},
        StatusCase{"OnlyPausedJobs",
                   [] {
                       CrewJob paused = job("wren", 9, 0, 2);
                       paused.paused = true;
                       return Plan().add(paused);
                   },
                   kWren, true, "No jobs yet.", "Plan the first one."},
        StatusCase{"NextTomorrow", [] { return Plan().add(job("wren", 9, 0, 1)); }, kWren, true, "Nothing today.",
                   "Next one tomorrow."},
        StatusCase{"NextInThreeDays", [] { return Plan().add(job("wren", 9, 0, 3)); }, kWren, true,
                   "Nothing today.", "Next on Saturday."},
        StatusCase{"OneRunning", [] { return Plan().add(job("wren", 9), CrewRun::State::running); }, kWren, true,
                   "1 job today.", "Wren is at work."},
        StatusCase{"TwoOfThreeRunning",
                   [] {
                       return Plan()
                           .add(job("wren", 9), CrewRun::State::running)
                           .add(job("wren", 10), CrewRun::State::running)
                           .add(job("wren", 15));
                   },
                   kWren, true, "3 jobs today.", "2 are at work."},
        StatusCase{"ADueAskFirstJobWaits", [] { return Plan().add(job("wren", 11, 0, 0, "Look", true)); }, kWren,
                   true, "1 job today.", "1 waits for you."},
        StatusCase{"TwoWait",
                   [] {
                       return Plan()
                           .add(job("wren", 10, 0, 0, "Look", true))
                           .add(job("wren", 11, 0, 0, "Look", true), CrewRun::State::waiting);
                   },
                   kWren, true, "2 jobs today.", "2 wait for you."},
        StatusCase{"ADueJobWithoutAskingStarts", [] { return Plan().add(job("wren", 11)); }, kWren, true,
                   "1 job today.", "Starting now."},
        StatusCase{"NextAt", [] { return Plan().add(job("wren", 9), CrewRun::State::done).add(job("wren", 14, 30)); },
                   kWren, true, "2 jobs today.", "Next at 14:30."},
        StatusCase{"AllDone", [] { return Plan().add(job("wren", 9), CrewRun::State::done); }, kWren, true,
                   "1 job today.", "All done."},
        StatusCase{"OneFailed", [] { return Plan().add(job("wren", 9), CrewRun::State::failed); }, kWren, true,
                   "1 job today.", "1 did not finish."},
        StatusCase{"TwoFailedOneDone",
                   [] {
                       return Plan()
                           .add(job("wren", 8), CrewRun::State::failed)
                           .add(job("wren", 9), CrewRun::State::failed)
                           .add(job("wren", 10), CrewRun::State::done);
                   },
                   kWren, true, "3 jobs today.", "2 did not finish."}),
    [](const ::testing::TestParamInfo<StatusCase> &param) { return std::string(param.param.name); });

// ---- Portraits and buttons ------------------------------------------------------------------------------------

TEST(CrewOverview, WithoutACrewTheNewcomerStandsAlone) {
    const auto portraits = CrewSection::archFaces({}, snapshot({}));
    ASSERT_EQ(portraits.size(), 1u);
    EXPECT_EQ(portraits[0], (CrewSection::Portrait{QStringLiteral("Someone new"), QStringLiteral("newcomer"), 140}));
    const auto buttons = CrewSection::sceneActions(false, true, true, false);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].title, QStringLiteral("Hire someone"));
    EXPECT_TRUE(buttons[0].primary);
    EXPECT_TRUE(CrewSection::sceneActions(true, true, true, false).empty());
}

TEST(CrewOverview, FourMembersWithoutJobsShowThreeFacesFirst) {
    const auto portraits = CrewSection::archFaces(
        {}, snapshot({member(QStringLiteral("code-reviewer")), member(QStringLiteral("wren"), "Wren", "wren"),
                      member(QStringLiteral("bram"), "Bram"), member(QStringLiteral("ada"), "Ada", "ada")}));
    ASSERT_EQ(portraits.size(), 3u);
    EXPECT_EQ(portraits[0].name, QStringLiteral("Wren"));
    EXPECT_EQ(portraits[1].name, QStringLiteral("Ada"));
    EXPECT_EQ(portraits[2].name, QStringLiteral("Code reviewer"));
    EXPECT_EQ(portraits[2].face, std::nullopt);
    EXPECT_EQ(portraits[0].height, 120);
    EXPECT_EQ(portraits[1].height, 140);
    EXPECT_EQ(portraits[2].height, 120);
}

TEST(CrewOverview, TwoJobsOfOneMemberGiveOnePortrait) {
    const Plan plan = Plan().add(job("wren", 9)).add(job("wren", 15));
    const auto today = CrewSection::todayEntries(plan.file, kNow, kCalendar);
    const auto portraits = CrewSection::archFaces(today, snapshot(kWren));
    ASSERT_EQ(portraits.size(), 1u);
    EXPECT_EQ(portraits[0], (CrewSection::Portrait{QStringLiteral("Wren"), QStringLiteral("wren"), 140}));
}

TEST(CrewOverview, TheDigestButtonFollowsTheKeeperAndTheWriting) {
    const auto noKeeper = CrewSection::sceneActions(false, false, false, false);
    ASSERT_EQ(noKeeper.size(), 1u);
    EXPECT_EQ(noKeeper[0].title, QStringLiteral("New job"));
    const auto idle = CrewSection::sceneActions(false, false, true, false);
    ASSERT_EQ(idle.size(), 2u);
    EXPECT_EQ(idle[1], (CrewSection::Button{QStringLiteral("Ask for a digest"), false, false,
                                            CrewSection::Button::Action::digest}));
    const auto writing = CrewSection::sceneActions(false, false, true, true);
    EXPECT_EQ(writing[1].title, QStringLiteral("Writing digest"));
    EXPECT_TRUE(writing[1].busy);
}

TEST(CrewArch, AsksForItsPixelsAndShowsAnInitial) {
    EXPECT_EQ(CrewSection::archPixels(120, 2), 240);
    EXPECT_EQ(CrewSection::archPixels(140, 1.25), 175);
    EXPECT_EQ(CrewSection::archPixels(120, 0), 0);
    EXPECT_EQ(CrewSection::archInitial(QStringLiteral("pip")), QStringLiteral("P"));
    EXPECT_EQ(CrewSection::archInitial(QString()), QString());
}

// ---- Today's plan ---------------------------------------------------------------------------------------------

TEST(CrewPlan, ActiveEntriesWinThePlacesAndReadInTimeOrder) {
    const Plan plan = Plan()
                          .add(job("wren", 8), CrewRun::State::done)
                          .add(job("wren", 9), CrewRun::State::done)
                          .add(job("wren", 14))
                          .add(job("wren", 16));
    const auto entries = CrewSection::planEntries(CrewSection::todayEntries(plan.file, kNow, kCalendar));
    ASSERT_EQ(entries.size(), 3u);
    std::vector<std::tuple<QString, QString, bool, bool>> cards;
    for (const auto &entry : entries) {
        const auto card = CrewSection::planCard(entry, entries, kWren, kCalendar);
        cards.emplace_back(card.caption, card.word, card.good, card.quiet);
    }
    using Card = std::tuple<QString, QString, bool, bool>;
    EXPECT_EQ(cards, (std::vector<Card>{Card{"08:00 · Wren", "DONE", true, true}, Card{"14:00 · Wren", "NEXT", false, false},
                                        Card{"16:00 · Wren", "LATER", false, false}}));
}

TEST(CrewPlan, StatesHaveTheirWords) {
    const Plan plan = Plan()
                          .add(job("wren", 8), CrewRun::State::failed)
                          .add(job("wren", 11, 0, 0, "Look", true))
                          .add(job("wren", 11, 30), CrewRun::State::running);
    auto entries = CrewSection::todayEntries(plan.file, kNow, kCalendar);
    CrewCalendar::Entry missed = entries.front();
    missed.status = CrewCalendar::Status::missed();
    entries.push_back(missed);
    QStringList words;
    for (const auto &entry : entries) {
        words << CrewSection::planCard(entry, entries, kWren, kCalendar).word;
    }
    EXPECT_EQ(words, (QStringList{"DID NOT FINISH", "DUE", "RUNNING", "NOT RUN"}));
}

TEST(CrewPlan, OfTwoUpcomingAtOneTimeTheFirstIsNext) {
    const Plan plan = Plan().add(job("wren", 15)).add(job("ada", 15));
    const auto entries = CrewSection::planEntries(CrewSection::todayEntries(plan.file, kNow, kCalendar));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(CrewSection::planCard(entries[0], entries, kWren, kCalendar).word, QStringLiteral("NEXT"));
    EXPECT_EQ(CrewSection::planCard(entries[1], entries, kWren, kCalendar).word, QStringLiteral("LATER"));
}

TEST(CrewPlan, ATaskShowsOnOneLine) {
    EXPECT_EQ(CrewSection::oneLine(QStringLiteral("Check the  migrations\n\nthen the seeds")),
              QStringLiteral("Check the  migrations then the seeds"));
    EXPECT_EQ(CrewSection::oneLine(QStringLiteral("a\r\nb\u2028c")), QStringLiteral("a b c"));
}

TEST(CrewPlan, TheEmptyCardSuggestsTheNextStep) {
    const auto hire = CrewSection::emptyPlanCard(true, snapshot({}), {}, kNow, kCalendar);
    EXPECT_EQ(hire.title, QStringLiteral("No crew yet"));
    EXPECT_TRUE(hire.newcomer);
    EXPECT_TRUE(hire.tag.isEmpty());

    const auto none = CrewSection::emptyPlanCard(false, snapshot(kWren), {}, kNow, kCalendar);
    EXPECT_EQ(none.title, QStringLiteral("Nothing planned today"));
    EXPECT_EQ(none.caption,
              QStringLiteral("Give one of your crew a job: a review each morning, a check every Friday."));
    EXPECT_EQ(none.tag, QStringLiteral("NEW JOB"));

    const Plan friday = Plan().add(job("wren", 9, 0, 2));
    EXPECT_EQ(CrewSection::emptyPlanCard(false, snapshot(kWren), friday.file, kNow, kCalendar).caption,
              QStringLiteral("Next: Wren, Friday at 09:00. Add one for today?"));
}

// ---- Pages ----------------------------------------------------------------------------------------------------

TEST(CrewChangesPage, TakesOnlyACharterWarning) {
    const auto withKinds = [](std::initializer_list<CrewAttention::Kind> kinds) {
        CrewReport report;
        CrewAttention other;
        other.member = QStringLiteral("someone-else");
        other.kind = CrewAttention::Kind::charterEdited;
        report.attention << other;
        for (const auto kind : kinds) {
            CrewAttention item;
            item.member = QStringLiteral("code-reviewer");
            item.kind = kind;
            report.attention << item;
        }
        return CrewSection::changesWarning(report, QStringLiteral("code-reviewer"));
    };
    using K = CrewAttention::Kind;
    EXPECT_EQ(withKinds({K::notebookFull, K::charterEdited}), K::charterEdited);
    EXPECT_EQ(withKinds({K::findings, K::guardMissing}), K::guardMissing);
    EXPECT_EQ(withKinds({K::notebookFull}), std::nullopt);
    EXPECT_EQ(withKinds({K::findings}), std::nullopt);
    EXPECT_EQ(withKinds({K::decisions}), std::nullopt);
}

TEST(CrewChangesPage, WithoutANoteOrKeeperReadsTheAgentName) {
    const auto page = CrewSection::changes(QStringLiteral("code-reviewer"), {}, std::nullopt);
    EXPECT_EQ(page.name, QStringLiteral("Code reviewer"));
    EXPECT_EQ(page.face, std::nullopt);
    EXPECT_TRUE(page.changes.isEmpty());
}

TEST(CrewChangesPage, AnAgentNameThatIsNoPlainComponentReadsNoHistory) {
    TempHome home;
    const CrewKeeper keeper{CrewInstaller(home.path(), home.file(QStringLiteral("support")))};
    for (const QString &agent : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x")}) {
        EXPECT_FALSE(CrewSection::isPlainAgentName(agent)) << agent.toStdString();
        EXPECT_TRUE(CrewSection::changes(agent, {}, keeper).changes.isEmpty());
    }
    EXPECT_TRUE(CrewSection::isPlainAgentName(QStringLiteral("db_guard")));
}

class CrewReportPage : public ::testing::Test {
protected:
    TempHome home;
    CrewCalendarStore store{home.mkdir(QStringLiteral("Calendar"))};
    CrewDirectRun direct = [] {
        CrewDirectRun made;
        made.id = QUuid::createUuid();
        made.agent = QStringLiteral("wren");
        made.task = QStringLiteral("Check the migrations");
        made.folder = QStringLiteral("/home/me/code/shop");
        made.started = kNow - 7200;
        made.finished = kNow - 3600;
        made.state = CrewRun::State::done;
        made.note = QStringLiteral("Two findings.");
        return made;
    }();
    QString reportFile() const { return store.reportPath(direct); }

    CrewSection::Report report(const std::vector<CrewDirectRun> &runs) const {
        return CrewSection::report(QStringLiteral("wren"), direct.id, snapshot(kWren), runs, store, kNow, kCalendar);
    }
};

TEST_F(CrewReportPage, AFinishedRunHasItsTaskFolderAndAge) {
    const auto shown = report({direct});
    EXPECT_EQ(shown.id, CrewRun::uuidText(direct.id));
    EXPECT_EQ(shown.title, QStringLiteral("Wren’s report"));
    EXPECT_EQ(shown.subtitle, QStringLiteral("Check the migrations · shop · 1h ago"));
    EXPECT_EQ(shown.text, QStringLiteral("Two findings."));
    home.write(QStringLiteral("Calendar/Reports/now-") + CrewRun::uuidText(direct.id) + QStringLiteral(".md"),
               "# Found\n");
    EXPECT_EQ(report({direct}).text, QStringLiteral("# Found\n"));
}

TEST_F(CrewReportPage, AnEmptyFileIsAnEmptyReport) {
    home.write(QStringLiteral("Calendar/Reports/now-") + CrewRun::uuidText(direct.id) + QStringLiteral(".md"), "");
    EXPECT_EQ(report({direct}).text, QString());
}

TEST_F(CrewReportPage, ARunNotAmongTheRunsHasNoSubtitle) {
    const auto shown = report({});
    EXPECT_EQ(shown.subtitle, QString());
    EXPECT_EQ(shown.text, QStringLiteral("There is no report for this run."));
    // A folder where the file should be, or bytes that are not UTF-8, read as no file.
    home.mkdir(QStringLiteral("Calendar/Reports/now-") + CrewRun::uuidText(direct.id) + QStringLiteral(".md"));
    EXPECT_EQ(report({}).text, QStringLiteral("There is no report for this run."));
    EXPECT_EQ(CrewSection::report(QStringLiteral("db_guard"), direct.id, std::nullopt, {}, store, kNow, kCalendar)
                  .title,
              QStringLiteral("Db guard’s report"));
}

TEST(CrewFilePage, ListsEveryJobsFoldersAndRechecks) {
    CrewCalendarFile file;
    CrewJob first = job("wren", 9);
    first.setFolders({QStringLiteral("/a"), QStringLiteral("/b")});
    CrewJob second = job("ada", 9);
    second.setFolders({QStringLiteral("/a")});
    file.jobs = {first, second};
    const auto page = CrewSection::file(QStringLiteral("wren"), snapshot(kWren), file);
    EXPECT_EQ(page.folders, (QStringList{"/a", "/b", "/a"}));
    EXPECT_EQ(page.name, QStringLiteral("Wren"));
    EXPECT_EQ(page.face, QStringLiteral("wren"));
    EXPECT_FALSE(CrewSection::file(QStringLiteral("gone"), snapshot(kWren), file).member);
    EXPECT_EQ(CrewSection::recheckTask(QStringLiteral("/home/me/code/shop")),
              QStringLiteral("Look again at what you raised in shop that I marked [kept], and mark what is fixed."));
}

TEST(CrewSubmitPage, UsesTheMembersFileElseTheOneInTheHome) {
    EXPECT_EQ(CrewSection::submitCharter(QStringLiteral("wren"), snapshot(kWren), QStringLiteral("/home/x")),
              QStringLiteral("/home/me/.claude/agents/wren.md"));
    EXPECT_EQ(CrewSection::submitCharter(QStringLiteral("bram"), std::nullopt, QStringLiteral("/home/x")),
              QStringLiteral("/home/x/.claude/agents/bram.md"));
    EXPECT_EQ(CrewSection::submitCharter(QStringLiteral("../../etc/passwd"), std::nullopt, QStringLiteral("/home/x")),
              QString());
    EXPECT_EQ(CrewSection::submitCharter(QStringLiteral(".."), std::nullopt, QStringLiteral("/home/x")), QString());
}
