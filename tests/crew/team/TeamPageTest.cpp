#include "crew/team/TeamPage.h"

#include "../engine/CrewTestCalendars.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

using tarnwick::ComingUpCard;
using tarnwick::CrewAttention;
using tarnwick::CrewCalendar;
using tarnwick::CrewDigest;
using tarnwick::CrewFinding;
using tarnwick::CrewNote;
using tarnwick::CrewReport;
using tarnwick::DigestCard;
using tarnwick::TeamMember;
using tarnwick::TeamPage;
using tarnwick::TeamSnapshot;
using tarnwick::test::at;
using tarnwick::test::london;

namespace {

TeamMember member(const QString &name, qint64 tokens = 0, bool persona = false) {
    TeamMember made;
    made.name = name;
    made.usage.tokens = tokens;
    if (persona) {
        made.persona = TeamMember::Persona{QStringLiteral("Wren"), QStringLiteral("wren"), {}, {}, {}};
    }
    return made;
}

// A note with `open` findings that scheduled runs reported.
CrewNote noteWith(int open) {
    CrewNote made;
    for (int i = 0; i < open; ++i) {
        CrewFinding finding;
        finding.date = QStringLiteral("2025-03-0%1").arg(i + 1);
        finding.project = QStringLiteral("app");
        finding.place = QStringLiteral("a.swift:%1").arg(i + 1);
        finding.summary = QStringLiteral("finding %1").arg(i);
        made.findings.append(finding);
        made.scheduled.insert(finding.line());
    }
    return made;
}

// A digest with `open` waiting decisions after one already ticked.
CrewDigest digestWith(int open) {
    CrewDigest made;
    made.date = QDateTime(QDate(2025, 3, 5), QTime(9, 0), QTimeZone::utc());
    made.text = QStringLiteral("# Digest\n\n## Decisions\n- [x] **wren**: done already\n");
    for (int i = 0; i < open; ++i) {
        made.text += QStringLiteral("- [ ] **wren**: question %1\n").arg(i);
    }
    return made;
}

TEST(TeamPageTest, TheBodyFollowsTheSnapshot) {
    EXPECT_EQ(TeamPage::body(std::nullopt), TeamPage::Body::loading);
    EXPECT_EQ(TeamPage::body(TeamSnapshot{}), TeamPage::Body::empty);
    TeamSnapshot crew;
    crew.members = {member(QStringLiteral("wren"))};
    EXPECT_EQ(TeamPage::body(crew), TeamPage::Body::crew);
}

TEST(TeamPageTest, TheSummaryPutsWhatWaitsFirstElseTheTokensAndTheirShare) {
    TeamSnapshot snapshot;
    snapshot.members = {member(QStringLiteral("wren"), 1200), member(QStringLiteral("otto"), 800),
                        member(QStringLiteral("kit"))};
    const struct {
        int wrenFindings;
        int ottoFindings;
        int decisions; // -1: no digest
        std::optional<qint64> week;
        const char *summary;
    } cases[] = {
        {1, 1, 1, 10000, "2 to review · 1 decision"},
        {0, 0, 3, std::nullopt, "3 decisions"},
        {0, 2, -1, 10000, "2 to review"},
        {0, 0, 0, std::nullopt, "2K tokens this week"},
        {0, 0, -1, 8000, "2K tokens this week · 25%"},
        {0, 0, -1, 2000, "2K tokens this week · 100%"},
        {0, 0, -1, 1999, "2K tokens this week"}, // the week below the crew's count: no share
        {0, 0, -1, 0, "2K tokens this week"},
        {0, 0, -1, 400000, "2K tokens this week · <1%"},
        {0, 0, -1, 1600, "2K tokens this week"},
    };
    for (const auto &c : cases) {
        CrewReport report;
        report.notes.insert(QStringLiteral("wren"), noteWith(c.wrenFindings));
        report.notes.insert(QStringLiteral("otto"), noteWith(c.ottoFindings));
        report.notes.insert(QStringLiteral("gone"), noteWith(4)); // not in the snapshot: not counted
        const std::optional<CrewDigest> digest =
            c.decisions < 0 ? std::nullopt : std::optional<CrewDigest>(digestWith(c.decisions));
        EXPECT_EQ(TeamPage::summary(snapshot, report, digest, c.week).toStdString(), c.summary);
    }
}

TEST(TeamPageTest, ACrewWithoutTokensHasAZeroShare) {
    TeamSnapshot snapshot;
    snapshot.members = {member(QStringLiteral("wren"))};
    EXPECT_EQ(TeamPage::summary(snapshot, {}, std::nullopt, 5000), QStringLiteral("0 tokens this week · 0%"));
}

TEST(TeamPageTest, TheListHeightStaysBetween240And520) {
    EXPECT_DOUBLE_EQ(TeamPage::listMaxHeight(std::nullopt), 520);
    EXPECT_DOUBLE_EQ(TeamPage::listMaxHeight(500), 240);
    EXPECT_DOUBLE_EQ(TeamPage::listMaxHeight(800), 420);
    EXPECT_DOUBLE_EQ(TeamPage::listMaxHeight(1400), 520);
}

TEST(TeamPageTest, TheFirstAttentionOfAMemberAndOneOpenRowAtATime) {
    CrewReport report;
    auto item = [](CrewAttention::Kind kind, const char *name, const char *id) {
        CrewAttention made;
        made.kind = kind;
        made.member = QString::fromUtf8(name);
        made.id = QString::fromUtf8(id);
        return made;
    };
    const CrewAttention a = item(CrewAttention::Kind::charterEdited, "otto", "1");
    const CrewAttention b = item(CrewAttention::Kind::findings, "wren", "2");
    const CrewAttention c = item(CrewAttention::Kind::notebookFull, "wren", "3");
    report.attention = {a, b, c};
    EXPECT_EQ(TeamPage::firstAttention(report, QStringLiteral("wren"))->id, QStringLiteral("2"));
    EXPECT_FALSE(TeamPage::firstAttention(report, QStringLiteral("kit")));

    std::optional<QString> open;
    open = TeamPage::toggled(open, QStringLiteral("wren"));
    EXPECT_EQ(open, QStringLiteral("wren"));
    open = TeamPage::toggled(open, TeamPage::chiefOfStaffID()); // the card closes the row
    EXPECT_EQ(open, QStringLiteral("chief-of-staff"));
    open = TeamPage::toggled(open, QStringLiteral("wren"));
    EXPECT_EQ(open, QStringLiteral("wren"));
    open = TeamPage::toggled(open, QStringLiteral("wren"));
    EXPECT_FALSE(open);
}

class FileURLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        root = temp.path();
        for (const char *file : {"app/docs/guide.md", "app/guide.md:12a", "chosen/docs/guide.md", "own/app/a.txt"}) {
            const QString path = root + QLatin1Char('/') + QString::fromUtf8(file);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/app/folder")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/other")));
    }
    std::optional<QString> find(const char *place, const char *project, const QStringList &folders,
                                const QHash<QString, QString> &places = {}) const {
        CrewFinding finding;
        finding.place = QString::fromUtf8(place);
        finding.project = QString::fromUtf8(project);
        return TeamPage::fileURL(finding, folders, places);
    }
    QString in(const char *path) const { return root + QLatin1Char('/') + QString::fromUtf8(path); }

    QTemporaryDir temp;
    QString root;
};

TEST_F(FileURLTest, EachPlaceAndProjectFindsItsFileOrNothing) {
    const QHash<QString, QString> chosen{{QStringLiteral("app"), in("chosen")}};
    const struct {
        const char *place;
        const char *project;
        QStringList folders;
        QHash<QString, QString> places;
        std::optional<QString> found;
    } cases[] = {
        // a sibling checkout named after the project, the line number dropped
        {"docs/guide.md:12", "app", {in("other")}, {}, in("app/docs/guide.md")},
        // a job folder named like the project
        {"docs/guide.md:12", "app", {in("app")}, {}, in("app/docs/guide.md")},
        // the owner's place first
        {"docs/guide.md:12", "app", {in("app")}, chosen, in("chosen/docs/guide.md")},
        // a place entry without the file falls back to the job folders
        {"a.txt", "app", {in("own/app")}, {{QStringLiteral("app"), in("other")}}, in("own/app/a.txt")},
        // Unicode digits are a line number too
        {"docs/guide.md:١٢", "app", {in("app")}, {}, in("app/docs/guide.md")},
        // "12a" is no line number: the whole place is the path
        {"guide.md:12a", "app", {in("app")}, {}, in("app/guide.md:12a")},
        {"docs/guide.md", "app", {}, {}, std::nullopt},                  // no folder at all
        {"folder", "app", {in("app")}, {}, std::nullopt},               // a directory
        {"docs/missing.md", "app", {in("app")}, {}, std::nullopt},
        {"/etc/passwd", "app", {in("app")}, {}, std::nullopt},
        {"-", "app", {in("app")}, {}, std::nullopt},
        {"", "app", {in("app")}, {}, std::nullopt},
        {":12", "app", {in("app")}, {}, std::nullopt},
        {"docs/../../app/docs/guide.md", "app", {in("app")}, {}, std::nullopt},
        {"docs/guide.md", "", {in("app")}, {}, std::nullopt},
        {"docs/guide.md", "x/app", {in("app")}, {}, std::nullopt},
        {"docs/guide.md", ".", {in("app")}, {}, std::nullopt},
        {"docs/guide.md", "..", {in("app")}, {}, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(find(c.place, c.project, c.folders, c.places), c.found) << c.place << " in " << c.project;
    }
}

TEST(TeamPageTest, TheBandNudgeNeedsEachOfItsFourConditions) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString installed = temp.path() + QStringLiteral("/band");
    TeamSnapshot crew;
    crew.members = {member(QStringLiteral("mine")), member(QStringLiteral("wren"), 0, true)};
    TeamSnapshot ownAgents;
    ownAgents.members = {member(QStringLiteral("mine"))};
    const std::optional<QString> bundled = temp.path() + QStringLiteral("/bundled");

    EXPECT_TRUE(TeamPage::showsBandNudge(false, crew, bundled, installed));
    EXPECT_FALSE(TeamPage::showsBandNudge(true, crew, bundled, installed));
    EXPECT_FALSE(TeamPage::showsBandNudge(false, ownAgents, bundled, installed));
    EXPECT_FALSE(TeamPage::showsBandNudge(false, crew, std::nullopt, installed));
    ASSERT_TRUE(QDir().mkpath(installed));
    EXPECT_FALSE(TeamPage::showsBandNudge(false, crew, bundled, installed));
}

TEST(TeamPageTest, TheEmptyStateShowsAtMostFiveFaces) {
    EXPECT_EQ(TeamPage::emptyFaceCount(12), 5);
    EXPECT_EQ(TeamPage::emptyFaceCount(3), 3);
    EXPECT_EQ(TeamPage::emptyFaceCount(0), 0);
}

TEST(DigestCardTest, EachDigestStateHasItsTextsAndActions) {
    const QDateTime now(QDate(2025, 3, 5), QTime(9, 30), QTimeZone::utc());
    const struct {
        int open; // -1: no digest
        bool preparing;
        const char *pill;
        const char *message;
        QStringList actions;
    } cases[] = {
        {-1, false, "", "Once asked, she reads everyone’s profile and tasks and tells you what needs your eye.",
         {QStringLiteral("prepare")}},
        {0, false, "", "Once asked, she reads everyone’s profile and tasks and tells you what needs your eye.",
         {QStringLiteral("readDigest"), QStringLiteral("prepare")}},
        {1, false, "1 to decide", "Her last digest has 1 decision waiting for you.",
         {QStringLiteral("read"), QStringLiteral("ignore")}},
        {3, false, "3 to decide", "Her last digest has 3 decisions waiting for you.",
         {QStringLiteral("read"), QStringLiteral("ignore")}},
        {3, true, "3 to decide", "Aurelia is reading the notebooks…", {}},
    };
    for (const auto &c : cases) {
        const std::optional<CrewDigest> digest =
            c.open < 0 ? std::nullopt : std::optional<CrewDigest>(digestWith(c.open));
        const qint64 count = TeamPage::decisions(digest);
        EXPECT_EQ(DigestCard::pillText(count).toStdString(), c.pill);
        EXPECT_EQ(DigestCard::message(count, c.preparing).toStdString(), c.message);
        EXPECT_EQ(DigestCard::actions(digest, c.preparing), c.actions) << c.open;
    }
    EXPECT_EQ(DigestCard::pillHelp(1), QStringLiteral("1 decision waiting"));
    EXPECT_EQ(DigestCard::pillHelp(3), QStringLiteral("3 decisions waiting"));
    EXPECT_EQ(DigestCard::ignoreHelp(1), QStringLiteral("Clears the waiting decision. The digest stays there to read."));
    EXPECT_EQ(DigestCard::ignoreHelp(3),
              QStringLiteral("Clears the 3 waiting decisions. The digest stays there to read."));
    EXPECT_EQ(DigestCard::prepareTitle(std::nullopt), QStringLiteral("Prepare a digest"));
    EXPECT_EQ(DigestCard::prepareTitle(digestWith(0)), QStringLiteral("Write a new one"));
    EXPECT_EQ(DigestCard::ageText(std::nullopt, now), QStringLiteral("No digest yet"));
    EXPECT_EQ(DigestCard::ageText(digestWith(0), now), QStringLiteral("Digest 30m ago"));
    EXPECT_EQ(DigestCard::toggleHint(true), QStringLiteral("Hides the digest actions"));
    EXPECT_EQ(DigestCard::toggleHint(false), QStringLiteral("Shows the digest actions"));
}

TEST(DigestCardTest, IgnoreTicksEveryOpenDecisionInOrder) {
    EXPECT_EQ(DigestCard::ignoredIDs(std::nullopt), QList<int>());
    EXPECT_EQ(DigestCard::ignoredIDs(digestWith(3)), (QList<int>{1, 2, 3})); // 0 is ticked already
}

TEST(ComingUpCardTest, RowsShowThePillTheDotsOrTheTimeAndNameStrangers) {
    const auto calendar = london();
    const double now = at(calendar, 2025, 3, 5, 10, 0);
    auto job = [](const char *agent, const char *task) {
        tarnwick::CrewJob made;
        made.agent = QString::fromUtf8(agent);
        made.task = QString::fromUtf8(task);
        return made;
    };
    TeamSnapshot snapshot;
    snapshot.members = {member(QStringLiteral("wren"), 0, true)};
    const std::vector<CrewCalendar::Entry> entries{
        {job("wren", "Check the logs"), at(calendar, 2025, 3, 5, 9, 0), CrewCalendar::Status::due()},
        {job("night_shift-bot", "Sweep"), at(calendar, 2025, 3, 5, 9, 30), CrewCalendar::Status::running()},
        {job("wren", "Weekly pass"), at(calendar, 2025, 3, 11, 8, 0), CrewCalendar::Status::upcoming()},
        {job("wren", "Fourth"), at(calendar, 2025, 3, 12, 8, 0), CrewCalendar::Status::upcoming()},
    };
    const auto rows = ComingUpCard::rows(entries, snapshot.members, now, calendar);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].trailing, QStringLiteral("due"));
    EXPECT_EQ(rows[0].name, QStringLiteral("Wren"));
    EXPECT_EQ(rows[0].help, QStringLiteral("Wren: Check the logs, today, 09:00"));
    EXPECT_EQ(rows[0].accessibleName, QStringLiteral("Wren, Check the logs, today, 09:00"));
    EXPECT_EQ(rows[1].trailing, QStringLiteral("running"));
    EXPECT_EQ(rows[1].name, QStringLiteral("Night shift bot"));
    EXPECT_EQ(rows[2].trailing, QStringLiteral("time"));
    EXPECT_EQ(rows[2].time, QStringLiteral("Tue 08:00"));
    EXPECT_EQ(rows[2].help, QStringLiteral("Wren: Weekly pass, Tue 11 Mar, 08:00"));
    EXPECT_TRUE(ComingUpCard::rows({}, snapshot.members, now, calendar).isEmpty());
    EXPECT_EQ(ComingUpCard::emptyText(), QStringLiteral("Nothing planned"));
}

} // namespace
