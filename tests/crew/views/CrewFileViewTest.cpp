#include "crew/views/CrewFileView.h"

#include "TempHome.h"
#include "crew/engine/CrewFindings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using tarnwick::CrewFileKind;
using tarnwick::CrewFileView;
using tarnwick::CrewFinding;
using tarnwick::TeamMember;
using tarnwick::test::TempHome;

namespace {

class CrewFileViewTest : public ::testing::Test {
protected:
    TempHome home;

    TeamMember member(const QString &name = QStringLiteral("code-review_bot")) const {
        TeamMember found;
        found.name = name;
        found.charterURL = home.write(QStringLiteral(".claude/agents/") + name + QStringLiteral(".md"),
                                      "---\nname: x\n---\nBody\n");
        return found;
    }
    QString ledger(const QString &name = QStringLiteral("code-review_bot")) const {
        return QStringLiteral(".claude/agent-memory/") + name + QStringLiteral("/ledger.md");
    }
    static CrewFinding finding(const QString &project, const QString &place) {
        CrewFinding found;
        found.project = project;
        found.place = place;
        return found;
    }
};

TEST_F(CrewFileViewTest, CaptionsAndTitlesNameTheMember) {
    EXPECT_EQ(tarnwick::crewFileKindTitle(CrewFileKind::ledger), QStringLiteral("Tasks"));
    EXPECT_EQ(tarnwick::crewFileKindCaption(CrewFileKind::charter, QStringLiteral("Wren")),
              QStringLiteral("Who Wren is and how they work. Claude Code reads it on every run."));
    EXPECT_EQ(tarnwick::crewFileKindCaption(CrewFileKind::notebook, QStringLiteral("Wren")),
              QStringLiteral("What Wren keeps between runs."));
    EXPECT_EQ(tarnwick::crewFileKindNamed(QStringLiteral("notebook")), CrewFileKind::notebook);
    EXPECT_FALSE(tarnwick::crewFileKindNamed(QStringLiteral("Tasks")));
}

TEST_F(CrewFileViewTest, LedgerSitsInTheAgentMemoryFolder) {
    EXPECT_EQ(CrewFileView::ledgerPath(member()), home.file(ledger()));
}

TEST_F(CrewFileViewTest, MemberWhoLeftShowsTheKindAloneAndNoSecondLine) {
    for (const CrewFileKind kind : {CrewFileKind::ledger, CrewFileKind::charter, CrewFileKind::notebook}) {
        EXPECT_EQ(CrewFileView::offeredKinds(std::nullopt, kind), QList<CrewFileKind>{kind});
        const auto loaded = CrewFileView::load(std::nullopt, kind);
        EXPECT_TRUE(loaded.missing);
        EXPECT_FALSE(loaded.raw);
    }
    EXPECT_FALSE(CrewFileView::secondLine(std::nullopt, QStringLiteral("Wren")));
    EXPECT_EQ(CrewFileView::missingText(CrewFileKind::charter, QStringLiteral("Wren")),
              QStringLiteral("This file isn’t there any more. It comes back on the next run."));
    EXPECT_EQ(CrewFileView::missingText(CrewFileKind::ledger, QStringLiteral("Wren")),
              QStringLiteral("Wren has no tasks for you yet. They start with the first review."));
}

TEST_F(CrewFileViewTest, TabsFollowTheLedgerAndTheShownKind) {
    const TeamMember bot = member();
    EXPECT_EQ(CrewFileView::offeredKinds(bot, CrewFileKind::charter), QList<CrewFileKind>{CrewFileKind::charter});
    home.write(ledger(), "");
    EXPECT_EQ(CrewFileView::offeredKinds(bot, CrewFileKind::charter),
              (QList<CrewFileKind>{CrewFileKind::ledger, CrewFileKind::charter}));
    EXPECT_EQ(CrewFileView::offeredKinds(bot, CrewFileKind::notebook),
              (QList<CrewFileKind>{CrewFileKind::ledger, CrewFileKind::charter, CrewFileKind::notebook}));
}

TEST_F(CrewFileViewTest, OpenCountLabelsTheTasksTab) {
    home.write(ledger(), "- [open] 2026-03-01 | app | a.c:1 | one\r\n"
                         "- [kept] 2026-03-01 | app | a.c:2 | two\r\n"
                         "\n"
                         "- [open] 2026-03-01 | app | a.c:3 | three\n"
                         "- [fixed] 2026-03-01 | app | a.c:4 | four\r"
                         "- [fixed] 2026-03-01 | app | a.c:5 | five\n"
                         "- [open] 2026-03-01 | app | a.c:6 | six\n");
    const auto loaded = CrewFileView::load(member(), CrewFileKind::charter);
    ASSERT_EQ(loaded.findings.size(), 6);
    EXPECT_EQ(loaded.findingLines, (QList<int>{1, 2, 4, 5, 6, 7}));
    const int open = CrewFileView::openCount(loaded.findings);
    EXPECT_EQ(open, 3);
    EXPECT_EQ(CrewFileView::tabLabel(CrewFileKind::ledger, open), QStringLiteral("Tasks, 3 open"));
    EXPECT_EQ(CrewFileView::tabLabel(CrewFileKind::ledger, 0), QStringLiteral("Tasks"));
    EXPECT_EQ(CrewFileView::tabLabel(CrewFileKind::charter, open), QStringLiteral("Profile"));
    EXPECT_FALSE(loaded.missing);
    EXPECT_EQ(loaded.raw, QStringLiteral("---\nname: x\n---\nBody\n"));
}

TEST_F(CrewFileViewTest, SecondLineIsLeftOutWhenItRepeatsTheName) {
    TeamMember bot = member();
    EXPECT_FALSE(CrewFileView::secondLine(bot, QStringLiteral("Code review bot")));
    EXPECT_EQ(CrewFileView::secondLine(bot, QStringLiteral("Wren")), QStringLiteral("Code review bot"));
    TeamMember::Persona persona;
    persona.name = QStringLiteral("Wren");
    persona.title = QStringLiteral("Security reviewer");
    bot.persona = persona;
    EXPECT_EQ(CrewFileView::secondLine(bot, QStringLiteral("Wren")), QStringLiteral("Security reviewer"));
}

TEST_F(CrewFileViewTest, AFifoOrFolderCountsAsMissing) {
    const TeamMember bot = member();
    home.mkdir(ledger());
    const auto loaded = CrewFileView::load(bot, CrewFileKind::ledger);
    EXPECT_TRUE(loaded.missing);
    EXPECT_TRUE(loaded.findings.isEmpty());
    const QString fifo = home.file(QStringLiteral("pipe.md"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(CrewFileView::readText(fifo));
    home.write(QStringLiteral("bad.md"), QByteArray("ok\xff\xfe", 4));
    EXPECT_FALSE(CrewFileView::readText(home.file(QStringLiteral("bad.md"))));
}

TEST_F(CrewFileViewTest, NotebookKindReadsTheNotebookOrIsMissing) {
    TeamMember bot = member();
    EXPECT_TRUE(CrewFileView::load(bot, CrewFileKind::notebook).missing);
    TeamMember::Notebook index;
    index.url = home.write(QStringLiteral(".claude/agent-memory/code-review_bot/MEMORY.md"), "- a loose line\n");
    bot.notebook = index;
    const auto loaded = CrewFileView::load(bot, CrewFileKind::notebook);
    EXPECT_FALSE(loaded.missing);
    EXPECT_EQ(loaded.notebook.loose, QStringList{QStringLiteral("a loose line")});
}

TEST_F(CrewFileViewTest, LocateTriesTheStoredFolderThenTheJobFolders) {
    const QString dev = home.mkdir(QStringLiteral("dev/tools"));
    const QString sibling = home.write(QStringLiteral("dev/app/config/main.yaml"), "a: 1\n");
    const CrewFinding found = finding(QStringLiteral("app"), QStringLiteral("config/main.yaml:42"));
    EXPECT_EQ(CrewFileView::locate(found, {dev}, {}), sibling);

    const QString stored = home.write(QStringLiteral("srv/app/config/main.yaml"), "a: 2\n");
    const QString support = home.mkdir(QStringLiteral("support"));
    home.write(QStringLiteral("support/project-places.json"),
               QStringLiteral("{\"app\": \"%1\"}").arg(home.file(QStringLiteral("srv/app"))).toUtf8());
    // Read again on every call: a folder stored meanwhile counts at once.
    EXPECT_EQ(CrewFileView::locate(found, {dev}, CrewFileView::places(support)), stored);
    EXPECT_EQ(CrewFileView::project(found, {dev}, CrewFileView::places(support)),
              home.file(QStringLiteral("srv/app")));
    EXPECT_EQ(CrewFileView::project(found, {dev}, {}), home.file(QStringLiteral("dev/app")));

    // A suffix that is not a line number stays part of the name.
    EXPECT_FALSE(CrewFileView::locate(finding(QStringLiteral("app"), QStringLiteral("config/main.yaml:42a")),
                                      {dev}, {}));
    home.write(QStringLiteral("dev/app/config/main.yaml:42a"), "");
    EXPECT_TRUE(CrewFileView::locate(finding(QStringLiteral("app"), QStringLiteral("config/main.yaml:42a")),
                                     {dev}, {}));
}

TEST_F(CrewFileViewTest, UnsafeProjectsAndPlacesFindNothing) {
    const QString dev = home.mkdir(QStringLiteral("dev/tools"));
    home.write(QStringLiteral("dev/app/a.c"), "");
    home.write(QStringLiteral("secret.c"), "");
    const QHash<QString, QString> places{{QStringLiteral(".."), home.file(QStringLiteral("dev/app"))},
                                         {QStringLiteral("x/y"), home.file(QStringLiteral("dev/app"))}};
    for (const QString &project : {QStringLiteral(".."), QStringLiteral("x/y"), QStringLiteral("."), QString()}) {
        EXPECT_FALSE(CrewFileView::locate(finding(project, QStringLiteral("a.c")), {dev}, places)) << project.toStdString();
        EXPECT_FALSE(CrewFileView::project(finding(project, QStringLiteral("a.c")), {dev}, places)) << project.toStdString();
    }
    for (const QString &place : {QStringLiteral("../../secret.c"), QStringLiteral("/etc/passwd"), QStringLiteral("-"),
                                 QString(), QStringLiteral(":12")}) {
        EXPECT_FALSE(CrewFileView::locate(finding(QStringLiteral("app"), place), {dev}, {})) << place.toStdString();
    }
    // A folder is never a finding's file.
    EXPECT_FALSE(CrewFileView::locate(finding(QStringLiteral("app"), QStringLiteral(".")), {dev}, {}));
}

} // namespace
