#include "CrewFileViewModel.h"

#include "crew/team/TeamMonitor.h"
#include "platform/Clock.h"

#include "HeldPool.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimeZone>

using tarnwick::CrewFileKind;
using tarnwick::CrewFileViewModel;
using tarnwick::CrewSection;
using tarnwick::TeamMember;
using tarnwick::TeamMonitor;
using tarnwick::TeamScanner;
using tarnwick::TeamSnapshot;
using tarnwick::platform::Workspace;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

// A desktop whose plain-text editor is named at once and whose opens are written down.
class FakeWorkspace : public Workspace {
public:
    std::optional<Application> editor;
    mutable QStringList opened;

    QCoro::Task<std::optional<Application>> defaultApplication(QString) const override {
        std::optional<Application> named = editor;
        co_return named;
    }
    bool openWith(const Application &application, const QString &file) const override {
        opened << application.id + QStringLiteral(" ") + file;
        return true;
    }
};

class CrewFileViewModelTest : public ::testing::Test {
protected:
    TempHome home;
    tarnwick::platform::ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())};
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    QList<CrewFileKind> opened;
    int closed = 0;

    TeamMember member(const QByteArray &charter) const {
        TeamMember found;
        found.name = QStringLiteral("wren");
        found.charterURL = home.write(QStringLiteral(".claude/agents/wren.md"), charter);
        TeamMember::Persona persona;
        persona.name = QStringLiteral("Wren");
        found.persona = persona;
        return found;
    }
    // The crew's monitor over `home`, whose every scan finds `shown` alone.
    std::unique_ptr<TeamMonitor> monitorFinding(const TeamMember &shown) {
        auto team = std::make_unique<TeamMonitor>(home.file(QStringLiteral(".claude")), std::nullopt, clock);
        team->setScan([shown](const QDateTime &now, const TeamScanner::Progress &) {
            return TeamSnapshot{now, {shown}};
        });
        return team;
    }
    std::unique_ptr<CrewFileViewModel> make(std::optional<TeamMember> shown, CrewFileKind kind) {
        CrewSection::File file{std::move(shown), QStringLiteral("Wren"), std::nullopt, {}};
        CrewFileViewModel::Hooks hooks{[this](CrewFileKind to) { opened << to; }, [this] { ++closed; }, {}};
        auto model = std::make_unique<CrewFileViewModel>(nullptr, QStringLiteral("wren"), file, kind, std::move(hooks),
                                                         home.file(QStringLiteral("support")), workspace);
        EXPECT_TRUE(waitUntil([&] { return model->askedForEditor() && !model->reading(); }));
        return model;
    }
};

TEST_F(CrewFileViewModelTest, AMemberWhoLeftShowsTheMissingTextAndDoneAlone) {
    workspace->editor = Workspace::Application{QStringLiteral("quill.desktop"), QStringLiteral("Quill"), "quill %f"};
    const auto model = make(std::nullopt, CrewFileKind::charter);
    EXPECT_EQ(model->pageKind(), QStringLiteral("missing"));
    EXPECT_EQ(model->tabCount(), 0);
    EXPECT_EQ(model->secondLine(), QString());
    EXPECT_FALSE(model->showsFile());
    EXPECT_EQ(model->editTitle(), QString());
    EXPECT_EQ(model->filePath(), QString());
    model->done();
    EXPECT_EQ(closed, 1);
}

TEST_F(CrewFileViewModelTest, TheProfileOffersTheEditorAndTheTabsMove) {
    workspace->editor = Workspace::Application{QStringLiteral("quill.desktop"), QStringLiteral("Quill"), "quill %f"};
    const TeamMember wren =
        member("---\ntools: Read, Grep , ,Glob\nmemory: project\ndescription: Reviews security\n---\n"
               "Lead words.\n\n"
               "- One: a\n- Two: b\n- Three: c\n\n"
               "Your notebook: record risks.\n\n"
               "Ledger rules: keep it.\n");
    home.write(QStringLiteral(".claude/agent-memory/wren/ledger.md"), "- [open] 2026-03-01 | app | a.c:1 | one\n");
    const auto model = make(wren, CrewFileKind::charter);
    EXPECT_EQ(model->pageKind(), QStringLiteral("charter"));
    EXPECT_EQ(model->editTitle(), QStringLiteral("Edit in Quill"));
    EXPECT_EQ(model->filePath(), QStringLiteral("~/.claude/agents/wren.md"));
    ASSERT_EQ(model->tabCount(), 2);
    EXPECT_EQ(model->tabs().at(0).toMap().value(QStringLiteral("label")), QStringLiteral("Tasks, 1 open"));

    const QVariantMap charter = model->charter();
    EXPECT_EQ(charter.value(QStringLiteral("tools")).toStringList(), (QStringList{"Read", "Grep", "Glob"}));
    EXPECT_EQ(charter.value(QStringLiteral("memory")),
              QStringLiteral("A notebook kept in the project, shared with the repo"));
    EXPECT_EQ(charter.value(QStringLiteral("model")), QStringLiteral("Claude Code’s choice"));
    EXPECT_TRUE(charter.value(QStringLiteral("hasSummary")).toBool());
    EXPECT_EQ(charter.value(QStringLiteral("summary")), QStringLiteral("Reviews security"));
    EXPECT_EQ(charter.value(QStringLiteral("guard")).toMap().value(QStringLiteral("lead")),
              QStringLiteral("Missing. Wren can change your code."));
    const QVariantList blocks = charter.value(QStringLiteral("blocks")).toList();
    ASSERT_EQ(blocks.size(), 3);
    const QVariantMap list = blocks.at(0).toMap().value(QStringLiteral("list")).toMap();
    EXPECT_TRUE(list.value(QStringLiteral("cards")).toBool());
    ASSERT_EQ(list.value(QStringLiteral("items")).toList().size(), 4); // three cards and an empty cell
    EXPECT_TRUE(list.value(QStringLiteral("items")).toList().at(3).toMap().value(QStringLiteral("filler")).toBool());
    // No notebook: the notebook term has no link; the ledger term always has one.
    EXPECT_EQ(blocks.at(1).toMap().value(QStringLiteral("link")), QString());
    EXPECT_EQ(blocks.at(2).toMap().value(QStringLiteral("link")), QStringLiteral("Open the tasks →"));
    EXPECT_EQ(blocks.at(2).toMap().value(QStringLiteral("linkKind")), QStringLiteral("ledger"));

    model->selectTab(QStringLiteral("charter"));
    EXPECT_TRUE(opened.isEmpty());
    model->selectTab(QStringLiteral("notebook")); // not offered here
    EXPECT_TRUE(opened.isEmpty());
    model->selectTab(QStringLiteral("ledger"));
    EXPECT_EQ(opened, QList<CrewFileKind>{CrewFileKind::ledger});

    model->edit();
    EXPECT_EQ(workspace->opened, QStringList{QStringLiteral("quill.desktop ") + wren.charterURL});
}

// A ledger changed outside the app (linked from a project and edited there): once the monitor has read the crew
// again, the open page and its tab count show what the ledger holds now; an unchanged ledger leaves the desk be.
TEST_F(CrewFileViewModelTest, ALedgerChangedOutsideShowsOnceTheMonitorReadsAgain) {
    const TeamMember wren = member("body\n");
    const std::unique_ptr<TeamMonitor> monitor = monitorFinding(wren);
    TeamMonitor &team = *monitor;
    tarnwick::test::runTask(team.refresh(0));
    for (const CrewFileKind kind : {CrewFileKind::ledger, CrewFileKind::charter}) {
        SCOPED_TRACE(static_cast<int>(kind));
        home.write(QStringLiteral(".claude/agent-memory/wren/ledger.md"), "- [open] 2026-03-01 | app | a.c:1 | one\n");
        CrewSection::File file{wren, QStringLiteral("Wren"), std::nullopt, {}};
        CrewFileViewModel model(&team, QStringLiteral("wren"), file, kind, {}, home.file(QStringLiteral("support")),
                                workspace);
        const auto read = [&] { return waitUntil([&] { return !model.reading(); }); };
        ASSERT_TRUE(read());
        ASSERT_EQ(model.openCount(), 1);
        auto *desk = model.desk();
        clock.advance(std::chrono::minutes(1));
        tarnwick::test::runTask(team.refresh(0));
        ASSERT_TRUE(read());
        EXPECT_EQ(model.desk(), desk) << "an unchanged ledger keeps the desk";

        home.write(QStringLiteral(".claude/agent-memory/wren/ledger.md"),
                   "- [open] 2026-03-01 | app | a.c:1 | one\n- [open] 2026-03-02 | app | b.c:2 | two\n");
        clock.advance(std::chrono::minutes(1));
        tarnwick::test::runTask(team.refresh(0));
        ASSERT_TRUE(read());
        EXPECT_EQ(model.openCount(), 2);
        if (kind == CrewFileKind::ledger) {
            ASSERT_NE(model.desk(), nullptr);
            EXPECT_EQ(model.desk()->findings().size(), 2);
        }
    }
}

// A member's page opened before the crew's first scan is in (right after launch): it shows the member as the
// published snapshot has it once it arrives, face and name included, and the files are read again.
TEST_F(CrewFileViewModelTest, APageMadeBeforeTheFirstScanFollowsTheSnapshotWhenItArrives) {
    TeamMember wren = member("---\ndescription: Reviews security\n---\nLead words.\n");
    wren.persona->face = QStringLiteral("lighthouse");
    home.write(QStringLiteral(".claude/agent-memory/wren/ledger.md"), "- [open] 2026-03-01 | app | a.c:1 | one\n");
    for (const CrewFileKind kind : {CrewFileKind::charter, CrewFileKind::ledger}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::unique_ptr<TeamMonitor> monitor = monitorFinding(wren);
        TeamMonitor &team = *monitor;
        ASSERT_FALSE(team.snapshot().has_value());
        const CrewSection::File before = CrewSection::file(QStringLiteral("wren"), team.snapshot(), {});
        CrewFileViewModel model(&team, QStringLiteral("wren"), before, kind, {}, home.file(QStringLiteral("support")),
                                workspace);
        ASSERT_TRUE(waitUntil([&] { return !model.reading(); }));
        EXPECT_EQ(model.pageKind(), QStringLiteral("missing"));

        QSignalSpy changes(&model, &CrewFileViewModel::changed);
        tarnwick::test::runTask(team.refresh(0));
        ASSERT_TRUE(team.snapshot().has_value());
        ASSERT_TRUE(waitUntil([&] { return !model.reading() && model.pageKind() != QLatin1String("missing"); }))
            << model.pageKind().toStdString();
        EXPECT_EQ(model.pageKind(), tarnwick::crewFileKindName(kind));
        EXPECT_EQ(model.name(), QStringLiteral("Wren"));
        EXPECT_EQ(model.face(), QStringLiteral("lighthouse"));
        EXPECT_GT(changes.count(), 0);
    }
}

// A page made before its section had the monitor (null) and given it later shows the member the monitor has.
TEST_F(CrewFileViewModelTest, APageGivenItsMonitorLaterShowsTheMemberAtOnce) {
    const TeamMember wren = member("Lead words.\n");
    const std::unique_ptr<TeamMonitor> monitor = monitorFinding(wren);
    TeamMonitor &team = *monitor;
    tarnwick::test::runTask(team.refresh(0));
    CrewFileViewModel model(nullptr, QStringLiteral("wren"), CrewSection::file(QStringLiteral("wren"), {}, {}),
                            CrewFileKind::charter, {}, home.file(QStringLiteral("support")), workspace);
    ASSERT_TRUE(waitUntil([&] { return !model.reading(); }));
    EXPECT_EQ(model.pageKind(), QStringLiteral("missing"));
    model.setTeam(&team);
    ASSERT_TRUE(waitUntil([&] { return !model.reading(); }));
    EXPECT_EQ(model.pageKind(), QStringLiteral("charter"));
}

// The files are read on a worker: the page shows "loading" until the read is in, and of two reads asked for one
// after the other only the later one is shown, whichever worker ends first.
TEST_F(CrewFileViewModelTest, ThePageLoadsOffThisThreadAndOnlyTheLatestReadIsShown) {
    const TeamMember wren = member("body\n");
    const QString ledger = QStringLiteral(".claude/agent-memory/wren/ledger.md");
    home.write(ledger, "- [open] 2026-03-01 | app | a.c:1 | one\n");
    CrewSection::File file{wren, QStringLiteral("Wren"), std::nullopt, {}};
    // The workers are held while the page is looked at: a read that ended at once would rightly be shown at once.
    tarnwick::test::HeldPool firstRead;
    CrewFileViewModel model(nullptr, QStringLiteral("wren"), file, CrewFileKind::ledger, {},
                            home.file(QStringLiteral("support")), workspace);
    int applied = 0;
    QObject::connect(&model, &CrewFileViewModel::filesRead, [&] { ++applied; });
    EXPECT_EQ(model.pageKind(), QStringLiteral("loading"));
    EXPECT_TRUE(model.reading());
    EXPECT_EQ(model.desk(), nullptr);
    EXPECT_FALSE(model.showsFile());
    firstRead.release();
    ASSERT_TRUE(waitUntil([&] { return !model.reading(); }));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(model.pageKind(), QStringLiteral("ledger"));
    ASSERT_NE(model.desk(), nullptr);
    EXPECT_EQ(model.desk()->findings().size(), 1);

    // Held again until both reads are asked for.
    applied = 0;
    tarnwick::test::HeldPool workers;
    home.write(ledger, "- [open] 2026-03-01 | app | a.c:1 | one\n- [open] 2026-03-02 | app | b.c:2 | two\n");
    model.reload();
    home.write(ledger, "- [open] 2026-03-01 | app | a.c:1 | one\n- [kept] 2026-03-02 | app | b.c:2 | two\n"
                       "- [open] 2026-03-03 | app | c.c:3 | three\n");
    model.reload();
    workers.release();
    ASSERT_TRUE(waitUntil([&] { return !model.reading(); }));
    EXPECT_EQ(applied, 1) << "the first read is dropped, never shown";
    ASSERT_EQ(model.desk()->findings().size(), 3);
    EXPECT_EQ(model.openCount(), 2);
}

TEST_F(CrewFileViewModelTest, TheLedgerPageNeverOffersAnEditor) {
    workspace->editor = Workspace::Application{QStringLiteral("quill.desktop"), QStringLiteral("Quill"), "quill %f"};
    const TeamMember wren = member("body\n");
    home.write(QStringLiteral(".claude/agent-memory/wren/ledger.md"), "");
    const auto model = make(wren, CrewFileKind::ledger);
    EXPECT_TRUE(model->showsFile());
    EXPECT_EQ(model->editTitle(), QString());
    model->edit();
    EXPECT_TRUE(workspace->opened.isEmpty());
}

TEST_F(CrewFileViewModelTest, TheNotebookShowsItsCardsAndTheAcceptedRisksNote) {
    TeamMember wren = member("body\n");
    home.write(QStringLiteral(".claude/agent-memory/wren/note.md"), "---\ntype: feedback\n---\n### Heading\nText\n");
    TeamMember::Notebook index;
    index.url = home.write(QStringLiteral(".claude/agent-memory/wren/MEMORY.md"),
                           "- [Note](note.md): a hook\n- [Gone](gone.md)\n- loose\n");
    wren.notebook = index;
    const auto model = make(wren, CrewFileKind::notebook);
    EXPECT_EQ(model->offeredKinds(), (QList<CrewFileKind>{CrewFileKind::charter, CrewFileKind::notebook}));
    QVariantMap notebook = model->notebook();
    EXPECT_EQ(notebook.value(QStringLiteral("empty")), QString());
    EXPECT_FALSE(notebook.value(QStringLiteral("acceptedRisks")).toBool());
    const QVariantList cards = notebook.value(QStringLiteral("cards")).toList();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards.at(0).toMap().value(QStringLiteral("tag")), QStringLiteral("Feedback"));
    EXPECT_EQ(cards.at(0).toMap().value(QStringLiteral("summary")), QStringLiteral("a hook"));
    EXPECT_EQ(cards.at(0).toMap().value(QStringLiteral("body")), QStringLiteral("## Heading\nText"));
    EXPECT_EQ(cards.at(1).toMap().value(QStringLiteral("outside")),
              QStringLiteral("This note isn’t in the notebook folder."));
    EXPECT_EQ(cards.at(2).toMap().value(QStringLiteral("title")), QStringLiteral("In the index"));
    EXPECT_EQ(cards.at(2).toMap().value(QStringLiteral("body")), QStringLiteral("- loose"));

    // A ledger written meanwhile counts when the page is built again.
    home.write(QStringLiteral(".claude/agent-memory/wren/ledger.md"), "");
    notebook = model->notebook();
    EXPECT_TRUE(notebook.value(QStringLiteral("acceptedRisks")).toBool());
}

} // namespace
