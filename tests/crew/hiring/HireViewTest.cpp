// The hire page's model on a temporary home with the real installer: who counts as on the crew, the moves
// between the steps, the refusals and failures, the texts of the three steps, the role row's paging and the
// library it reads.
#include "RunTask.h"
#include "TempHome.h"

#include "community/CommunityRecords.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewRole.h"
#include "crew/hiring/HireView.h"
#include "crew/team/TeamMonitor.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>

using tarnwick::CommunityMember;
using tarnwick::CrewInstaller;
using tarnwick::CrewRole;
using tarnwick::HireRowPaging;
using tarnwick::HireView;
using tarnwick::test::TempHome;
using Choice = HireView::Choice;

namespace {

// The compiler joins the build folder and the rest into one literal, so TARNWICK_BINARY_DIR has to
// be a string literal itself. The installer is given this helper from the build tree, not one from
// the system.
const QString jsonField = QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field");

// The path is relative to the home. The id is also the file's base name, so two choices with the
// same id compete for one file.
QString agentRelative(const QString &id) {
    return QStringLiteral(".claude/agents/") + id + QStringLiteral(".md");
}

// About the smallest file that counts as a crew member: a closed front matter block holding the
// tarnwick-crew key. The value is a parameter because it must make no difference.
QByteArray crewFile(const QByteArray &value = "1") {
    return "---\nname: x\ntarnwick-crew: " + value + "\n---\nBody\n";
}

// Agents and support files both land inside the temporary home, so they go away with it.
CrewInstaller installerFor(const TempHome &home) {
    return CrewInstaller(home.path(), home.file(QStringLiteral("support")), jsonField);
}

// The page with the library it is given and a record of its two actions.
struct Page {
    // Without a choice the page starts on the one firstChoice finds in the home at this moment.
    // Agent files that should influence it have to be written before the page is built.
    explicit Page(const TempHome &home, std::optional<Choice> choice = std::nullopt,
                  HireView::Library library = {}) {
        // The callbacks hold this object's address and the first one reads view, which is assigned
        // only when the constructor of HireView has returned. So a Page must stay where it was
        // built, and onChange must not run during construction.
        view = std::make_unique<HireView>(
            installerFor(home), [this] { changes.push_back(view->stepName()); }, [this] { ++closes; },
            choice.value_or(HireView::firstChoice(home.path())), std::move(library));
    }
    std::unique_ptr<HireView> view;
    // Storing the step, and not just counting the calls, lets a test see whether onChange ran
    // before or after the page moved on.
    std::vector<QString> changes; // the step at each onChange
    int closes = 0;

    // The texts are fetched anew on each call and so follow the latest change. A key they don't
    // hold reads as an empty string here and as false in flag().
    QString text(const char *name) const { return view->texts().value(QString::fromLatin1(name)).toString(); }
    bool flag(const char *name) const { return view->texts().value(QString::fromLatin1(name)).toBool(); }
};

// Only the id, the quote and the credit vary, since they decide the file, where the quote stands
// and the byline. Two members made here share the name Moth, so tests tell them apart by id or
// quote.
CommunityMember member(const QString &id, const QString &quote = QStringLiteral("I read the lot."),
                       std::optional<QString> credit = std::nullopt) {
    CommunityMember m;
    m.id = id;
    m.agentVersion = 1;
    m.name = QStringLiteral("Moth");
    m.title = QStringLiteral("Night reader");
    m.townJob = QStringLiteral("reads at night");
    m.pronoun = QStringLiteral("she");
    m.quote = quote;
    m.does = QStringLiteral("Reads everything.");
    m.works = QStringLiteral("At night.");
    m.touches = QStringLiteral("Nothing.");
    m.firstJob = QStringLiteral("Ask Moth to read this");
    m.tools = {QStringLiteral("Read")};
    m.instructions = QStringLiteral("You read.");
    m.face = QStringLiteral("faces/moth.jpg");
    // It has the length of a SHA-256 in hex but belongs to no picture.
    m.faceSha256 = QString(64, QLatin1Char('a'));
    m.credit = std::move(credit);
    m.updatedAt = QStringLiteral("2026-01-01T00:00:00Z");
    return m;
}

// The list and the flag are captured by value, so the library may outlive the arguments. refresh
// is left unset. An empty list is still a held library, which differs from the nullopt that
// members may also return.
HireView::Library heldLibrary(QList<CommunityMember> members, bool stale = false) {
    HireView::Library library;
    library.isStale = [stale] { return stale; };
    library.members = [members]() -> std::optional<QList<CommunityMember>> { return members; };
    return library;
}

// A copy of the catalog's first role with another pronoun and name. It keeps the id, so its file
// path is still that of the first role.
CrewRole roleWith(CrewRole::Pronoun pronoun, const QString &name) {
    CrewRole role = CrewRole::catalog().first();
    role.pronoun = pronoun;
    role.name = name;
    return role;
}

// With a crew file for each catalog role, Someone new is the only choice left that isn't on the
// crew.
void hireAll(const TempHome &home) {
    for (const CrewRole &role : CrewRole::catalog()) {
        home.write(agentRelative(role.id), crewFile());
    }
}

} // namespace

// ---- The page --------------------------------------------------------------------------------------------------

TEST(HireViewTest, StartsOnTheFirstRoleNotOnTheCrewAndOnSomeoneNewWhenAllAre) {
    const TempHome home;
    const QList<CrewRole> &catalog = CrewRole::catalog();
    // Other tests count on this size: the row has these 16 and Someone new, 17 in all, with
    // indexes 0 to 16.
    ASSERT_EQ(catalog.size(), 16);
    EXPECT_EQ(HireView::firstChoice(home.path()), Choice::ofRole(catalog.at(0)));
    home.write(agentRelative(catalog.at(0).id), crewFile());
    // The first role now has a crew file, so the search goes on to the next one in catalog order.
    EXPECT_EQ(HireView::firstChoice(home.path()), Choice::ofRole(catalog.at(1)));

    hireAll(home);
    Page page(home);
    EXPECT_TRUE(page.view->someoneNewChosen());
    EXPECT_EQ(page.view->order().last(), QStringLiteral("someone-new"));
    page.view->setNewName(QStringLiteral("Migrator"));
    page.view->setNewJob(QStringLiteral("checks migrations"));
    page.view->goToCharter();
    page.view->hire();
    ASSERT_EQ(page.view->step(), HireView::Step::done);
    // The whole catalog is still hired, so the page comes back to Someone new.
    page.view->hireAnother();
    EXPECT_EQ(page.view->choice(), Choice::someoneNew());
    // The name must not carry over, or the next hire would start out with the id just taken.
    EXPECT_EQ(page.view->newName(), QString());
}

TEST(HireViewTest, AgentFileStatesGiveTheMarkAndTheCheck) {
    // %1 stands for the agent's id and is filled in for each case.
    const QString refusal = QStringLiteral("You already have an agent called %1 that Tarnwick didn't write, so it was "
                                           "left alone. Rename yours or pick another name.");
    // What stands at the agent's path before the page is built; the bytes field counts only for
    // Kind::bytes.
    enum class Kind { missing, bytes, folder, fifo };
    struct Case {
        const char *label;
        Kind kind;
        QByteArray bytes;
        bool hired;
        bool refused;
    };
    // Hired means readable UTF-8 that opens with a closed front matter block holding the key,
    // whatever its value: "no" counts as well as "1", and CRLF line ends are accepted. Anything
    // else at the path belongs to the user and is refused, so hired and refused are never both
    // true, and both are false only when nothing is there.
    const std::vector<Case> cases = {
        {"missing", Kind::missing, {}, false, false},
        {"crew key 1", Kind::bytes, crewFile("1"), true, false},
        {"crew key of any value", Kind::bytes, crewFile("no"), true, false},
        {"no front matter", Kind::bytes, "Just a charter\n", false, true},
        {"no key", Kind::bytes, "---\nname: x\n---\nBody\n", false, true},
        {"key only in the body", Kind::bytes, "---\nname: x\n---\ntarnwick-crew: 1\n", false, true},
        {"key after a CRLF front matter", Kind::bytes, "---\r\nname: x\r\ntarnwick-crew: 1\r\n---\r\nBody\r\n", true,
         false},
        {"front matter never closed", Kind::bytes, "---\nname: x\ntarnwick-crew: 1\n", false, true},
        {"not UTF-8", Kind::bytes, "---\ntarnwick-crew: 1\n\xff\xfe\n---\n", false, true},
        {"a folder", Kind::folder, {}, false, true},
        {"a FIFO", Kind::fifo, {}, false, true},
    };
    const CrewRole role = CrewRole::catalog().at(2);
    for (const Case &item : cases) {
        // A new home for each case, so that no file from the row before is left at the path.
        const TempHome home;
        const QString path = home.file(agentRelative(role.id));
        switch (item.kind) {
        case Kind::missing:
            break;
        case Kind::bytes:
            home.write(agentRelative(role.id), item.bytes);
            break;
        case Kind::folder:
            home.mkdir(agentRelative(role.id));
            break;
        case Kind::fifo:
            home.mkdir(QStringLiteral(".claude/agents"));
            // Opening a FIFO to read waits for a writer, so a check that simply opened the path
            // would hang here. The type has to be looked at first.
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            break;
        }
        Page page(home, Choice::ofRole(role));
        // A refused file isn't a hired one, even though its path is taken. The single query and
        // the list of ids must agree on that.
        EXPECT_EQ(page.view->isHired(role.id), item.hired) << item.label;
        EXPECT_EQ(page.view->hiredIds().contains(role.id), item.hired) << item.label;
        // The check runs on the way to the charter. A role already on the crew passes it: the row
        // "crew key 1" is hired and still reaches the charter.
        page.view->goToCharter();
        if (item.refused) {
            EXPECT_EQ(page.view->step(), HireView::Step::pick) << item.label;
            EXPECT_EQ(page.view->failure(), refusal.arg(role.id)) << item.label;
        } else {
            EXPECT_EQ(page.view->step(), HireView::Step::charter) << item.label;
            EXPECT_EQ(page.view->failure(), std::nullopt) << item.label;
        }
        // The file must come through the check byte for byte. Folders and the FIFO are left out,
        // as they have no bytes to compare.
        if (item.kind == Kind::bytes) {
            EXPECT_EQ(home.read(agentRelative(role.id)), item.bytes) << item.label;
        }
    }
}

TEST(HireViewTest, AHiredMemberIsInTheTeamMonitorsNextSnapshot) {
    const TempHome home;
    const QString claude = home.mkdir(QStringLiteral(".claude"));
    tarnwick::platform::ManualClock clock{QDateTime(QDate(2026, 12, 20), QTime(9, 0), QTimeZone::utc())};
    tarnwick::TeamMonitor team(claude, std::nullopt, clock);
    // The scan is replaced by one that lists only the crew files of this folder. It holds its own
    // copy of the path, so it doesn't depend on the local variable.
    team.setScan([claude](const QDateTime &now, const tarnwick::TeamScanner::Progress &) {
        return tarnwick::TeamSnapshot{now, tarnwick::TeamMonitor::crewFiles(claude)};
    });
    int snapshots = 0;
    QObject::connect(&team, &tarnwick::TeamMonitor::snapshotChanged, [&] { ++snapshots; });
    // refreshing(team) is passed as the page's onChange. The test never asks the monitor to scan,
    // so a snapshot with the new member shows that the hire did.
    HireView view(installerFor(home), HireView::refreshing(team), {}, HireView::firstChoice(home.path()), {});
    view.goToCharter();
    view.hire();
    ASSERT_EQ(view.step(), HireView::Step::done);
    // The snapshot comes through the event loop some time after hire() has returned.
    ASSERT_TRUE(tarnwick::test::waitUntil([&] { return snapshots > 0; }));
    ASSERT_TRUE(team.snapshot());
    QStringList names;
    for (const tarnwick::TeamMember &member : team.snapshot()->members) {
        names << member.name;
    }
    // The home was empty, so the page chose the catalog's first role; the monitor lists it under
    // its id and not its display name.
    EXPECT_TRUE(names.contains(CrewRole::catalog().first().id)) << names.join(QLatin1Char(',')).toStdString();
}

TEST(HireViewTest, AFailedInstallStaysOnTheCharterUntilBack) {
    const TempHome home;
    // A plain file where the agents folder belongs: nothing can be created beneath it, so the
    // installer fails for real without any change of permissions.
    home.write(QStringLiteral(".claude/agents"), "not a folder");
    Page page(home);
    page.view->goToCharter();
    // No agent file is in the way, so the check lets the page through and the trouble shows only
    // when hire() writes.
    ASSERT_EQ(page.view->step(), HireView::Step::charter);
    page.view->hire();
    EXPECT_EQ(page.view->step(), HireView::Step::charter);
    EXPECT_FALSE(page.view->failureText().isEmpty());
    // Nothing was installed, so whoever listens for changes must not be told of one.
    EXPECT_TRUE(page.changes.empty());
    // Pressing again keeps the message; Back clears it and keeps the choice.
    const Choice before = page.view->choice();
    page.view->hire();
    EXPECT_FALSE(page.view->failureText().isEmpty());
    page.view->backToPick();
    EXPECT_EQ(page.view->step(), HireView::Step::pick);
    EXPECT_EQ(page.view->failure(), std::nullopt);
    // The choice survives both the failed attempts and the way back, so the user can try again or
    // pick another.
    EXPECT_EQ(page.view->choice(), before);
}

TEST(HireViewTest, AHireCallsOnChangeOnceBeforeDoneAndHireAnotherKeepsTheModel) {
    const TempHome home;
    Page page(home);
    const CrewRole first = CrewRole::catalog().first();
    // Not the model a new page starts with, so finding it again after hireAnother() shows that it
    // was kept.
    page.view->setModel(CrewInstaller::Model::sonnet);
    page.view->goToCharter();
    page.view->hire();
    // One entry, and it reads "charter": onChange runs once, while the page is still on that step,
    // and the move to done follows.
    EXPECT_EQ(page.changes, std::vector<QString>{QStringLiteral("charter")});
    EXPECT_EQ(page.view->step(), HireView::Step::done);
    // The static form looks at the given home directly and so confirms the file without help from
    // the page's state.
    EXPECT_TRUE(HireView::isHired(home.path(), first.id));

    // Closing only calls the callback; the step stays where it is.
    page.view->closePage();
    EXPECT_EQ(page.closes, 1);
    EXPECT_EQ(page.view->step(), HireView::Step::done);

    page.view->hireAnother();
    EXPECT_EQ(page.view->step(), HireView::Step::pick);
    EXPECT_EQ(page.view->model(), CrewInstaller::Model::sonnet);
    // The role just hired is skipped, so the next in the catalog is chosen.
    EXPECT_EQ(page.view->choice(), Choice::ofRole(CrewRole::catalog().at(1)));
    // The row forgets its scroll position and will open afresh around the new choice.
    EXPECT_EQ(page.view->leading(), std::nullopt);
    EXPECT_EQ(page.text("heading"), QStringLiteral("Who's next?"));
}

TEST(HireViewTest, TheSubmitFormOfAnUnreadableFileStartsEmpty) {
    const TempHome home;
    const CrewRole role = CrewRole::catalog().first();
    Page page(home, Choice::ofRole(role));
    // Written after the page was built, so submitCharter() must read the file when it is called
    // and not earlier.
    home.write(agentRelative(role.id), crewFile());
    std::optional<HireView::Charter> charter = page.view->submitCharter();
    ASSERT_TRUE(charter);
    EXPECT_TRUE(charter->readable);
    EXPECT_EQ(charter->text.toUtf8(), crewFile());

    QFile::remove(home.file(agentRelative(role.id)));
    // A folder at the path can't be read as text. There is still a charter with its path, but the
    // text is empty and readable is false, which lets the form tell this from an empty file.
    home.mkdir(agentRelative(role.id));
    charter = page.view->submitCharter();
    ASSERT_TRUE(charter);
    EXPECT_EQ(charter->path, home.file(agentRelative(role.id)));
    EXPECT_EQ(charter->text, QString());
    EXPECT_FALSE(charter->readable);

    // Someone new without a name has no charter at all.
    page.view->select(Choice::someoneNew());
    // No name means no id and so no path to build a charter from.
    EXPECT_EQ(page.view->submitCharter(), std::nullopt);
}

// ---- Pick ------------------------------------------------------------------------------------------------------

TEST(HireViewTest, AHiredRoleStandsBehindTheOthersWithItsMarks) {
    const TempHome home;
    Page fresh(home);
    EXPECT_EQ(fresh.text("heading"), QStringLiteral("Who's first?"));

    const CrewRole first = CrewRole::catalog().first();
    home.write(agentRelative(first.id), crewFile());
    // The hired role is passed in explicitly, as firstChoice would have gone past it.
    Page page(home, Choice::ofRole(first));
    EXPECT_EQ(page.text("heading"), QStringLiteral("Who's next?"));
    const QStringList order = page.view->order();
    ASSERT_EQ(order.size(), 17);
    // Roles not on the crew keep their order in front, hired ones follow and Someone new closes
    // the row: 15 + 1 + 1 = 17. The catalog's first role moves to 15 and its second to 0.
    EXPECT_EQ(order.at(15), first.id);
    EXPECT_EQ(order.at(0), CrewRole::catalog().at(1).id);
    const QVariantMap tile = page.view->roleTiles().at(15).toMap();
    EXPECT_TRUE(tile.value(QStringLiteral("hired")).toBool());
    EXPECT_TRUE(tile.value(QStringLiteral("selected")).toBool());
    EXPECT_TRUE(page.flag("stageOnCrew"));
    EXPECT_EQ(page.text("askLabel"), QStringLiteral("Ask"));

    // Return does nothing while the badge stands for the button.
    EXPECT_FALSE(page.view->hasPrimaryAction());
    // Called although hasPrimaryAction() is false, because the method itself has to ignore the
    // call and not rely on its caller.
    page.view->primaryAction();
    EXPECT_EQ(page.view->step(), HireView::Step::pick);

    // The index counts in the displayed order and not in the catalog. With the first role moved
    // back, 0 is the catalog's second, as the button's title confirms.
    page.view->selectRole(0);
    EXPECT_TRUE(page.view->hasPrimaryAction());
    EXPECT_FALSE(page.flag("stageOnCrew"));
    EXPECT_EQ(page.text("askLabel"), QStringLiteral("Try first"));
    EXPECT_EQ(page.text("hireTitle"), QStringLiteral("Hire ") + CrewRole::catalog().at(1).name);
    const QVariantMap last = page.view->roleTiles().last().toMap();
    EXPECT_EQ(last.value(QStringLiteral("name")).toString(), QStringLiteral("Someone new"));
    EXPECT_EQ(last.value(QStringLiteral("job")).toString(), QStringLiteral("Write your own"));
    EXPECT_TRUE(last.value(QStringLiteral("empty")).toBool());
}

TEST(HireViewTest, AShortQuoteStandsOnTheStageAndALongOneInTheCard) {
    const TempHome home;
    // The same member text but for the quote, whose length decides whether it stands on the stage
    // or in the card.
    const CommunityMember shortQuote = member(QStringLiteral("moth"), QStringLiteral("I read the lot."));
    const CommunityMember longQuote = member(
        QStringLiteral("owl"), QStringLiteral("I read every line of every file you have ever written, twice over, and "
                                              "then I read the history of each of them as well."));
    Page page(home, Choice::ofMember(shortQuote), heldLibrary({shortQuote, longQuote}));
    EXPECT_EQ(page.text("stageTop"), QStringLiteral("Moth."));
    // The page adds the curly quotes. With the quote on the stage, the card opens with the job in
    // capitals instead.
    EXPECT_EQ(page.text("stageAccent"), QStringLiteral("\u201CI read the lot.\u201D"));
    EXPECT_FALSE(page.flag("cardQuoteFirst"));
    EXPECT_EQ(page.text("cardFirst"), QStringLiteral("READS AT NIGHT"));

    // Now the two change places. The stage turns "reads at night" into a sentence with a capital
    // and a full stop, and the card opens with the quote, so neither text is shown twice.
    page.view->selectCommunity(1);
    EXPECT_EQ(page.text("stageAccent"), QStringLiteral("Reads at night."));
    EXPECT_TRUE(page.flag("cardQuoteFirst"));
    EXPECT_EQ(page.text("cardFirst"), QStringLiteral("\u201C") + longQuote.quote + QStringLiteral("\u201D"));
    EXPECT_EQ(page.text("communityNote"), QStringLiteral("From the community library, by a Tarnwick user. It runs "
                                                         "under the same guard and house rules as the crew."));
}

TEST(HireViewTest, SomeoneNewTextsFollowTheTypedNameAndJob) {
    const TempHome home;
    Page page(home, Choice::someoneNew());
    struct Case {
        QString name;
        QString job;
        QString top;
        QString accent;
        QString button;
    };
    // Outer whitespace is trimmed, line breaks included, and a name of nothing else counts as
    // none. Until there is a name the job is ignored: the second row has one and still reads "You
    // write the job." The accent changes only once both are there.
    const std::vector<Case> cases = {
        {QString(), QString(), "Someone new.", "You write the job.", "Hire them"},
        {QStringLiteral(" \n\t "), QStringLiteral("x"), "Someone new.", "You write the job.", "Hire them"},
        {QStringLiteral("  Migrator\n"), QString(), "Migrator.", "You write the job.", "Hire Migrator"},
        {QStringLiteral("  Migrator\n"), QStringLiteral("checks migrations"), "Migrator.", "New in town.",
         "Hire Migrator"},
    };
    // One page serves all rows, so each row sets both fields and leaves nothing of the one before.
    for (const Case &item : cases) {
        page.view->setNewName(item.name);
        page.view->setNewJob(item.job);
        EXPECT_EQ(page.text("stageTop"), item.top) << item.name.toStdString();
        EXPECT_EQ(page.text("stageAccent"), item.accent) << item.name.toStdString();
        EXPECT_EQ(page.text("hireTitle"), item.button) << item.name.toStdString();
        EXPECT_FALSE(page.flag("stageOnCrew"));
    }
}

TEST(HireViewTest, SomeoneNewWithoutANameOrJobIsRefusedAndTheFocusFollowsTheName) {
    struct Case {
        QString name;
        QString job;
        bool focused;
    };
    // The focus goes to the name only when it is blank. "!!!" is refused like the others, but as
    // something was typed the focus stays where it is, just as it does when only the job is empty.
    const std::vector<Case> cases = {
        {QString(), QStringLiteral("checks migrations"), true},
        {QStringLiteral(" \t"), QStringLiteral("checks migrations"), true},
        {QStringLiteral("Migrator"), QString(), false},
        {QStringLiteral("!!!"), QStringLiteral("checks migrations"), false},
    };
    for (const Case &item : cases) {
        const TempHome home;
        Page page(home, Choice::someoneNew());
        page.view->setNewName(item.name);
        page.view->setNewJob(item.job);
        page.view->goToCharter();
        EXPECT_EQ(page.view->failure(), QStringLiteral("Give them a name and a job first.")) << item.name.toStdString();
        EXPECT_EQ(page.view->nameFocused(), item.focused) << item.name.toStdString();
        EXPECT_EQ(page.view->step(), HireView::Step::pick);
        // The first keystroke after a refusal takes it away.
        page.view->setNewJob(item.job + QStringLiteral("."));
        EXPECT_EQ(page.view->failure(), std::nullopt);
    }
}

TEST(HireViewTest, TheArrowsPageTheRowByFour) {
    QStringList order;
    for (int i = 0; i < 17; ++i) {
        order << QStringLiteral("id%1").arg(i);
    }
    const auto at = [&](int index) { return std::optional<QString>(order.at(index)); };
    // No leading id and an id that isn't in the row both count as the start. A stored position may
    // name a role that has left the row, and it must not break the paging.
    EXPECT_EQ(HireRowPaging::index(order, std::nullopt), 0);
    EXPECT_EQ(HireRowPaging::index(order, QStringLiteral("elsewhere")), 0);
    EXPECT_FALSE(HireRowPaging::canGoBack(0));
    EXPECT_TRUE(HireRowPaging::canGoForward(0, 17));
    struct Step {
        int from;
        int pages;
        int to;
    };
    // Each arrow press moves by four and is held within the row: 14 − 4 is 10, 2 − 4 stops at 0,
    // and 15 + 4 stops at 16, the last index. Positions go in and come out as ids, so they still
    // fit when the order changes.
    for (const Step step : {Step{0, 1, 4}, Step{4, 1, 8}, Step{8, 1, 12}, Step{14, -1, 10}, Step{2, -1, 0},
                            Step{11, 1, 15}, Step{15, 1, 16}, Step{0, -1, 0}}) {
        EXPECT_EQ(HireRowPaging::scrolled(order, at(step.from), step.pages), order.at(step.to)) << step.from;
    }
    // From 12 the indexes 12 to 16 remain, five tiles, and that counts as the end; from 11 six
    // remain, so there is one more to reach.
    EXPECT_FALSE(HireRowPaging::canGoForward(12, 17));
    EXPECT_TRUE(HireRowPaging::canGoForward(11, 17));
    EXPECT_TRUE(HireRowPaging::canGoBack(12));

    // A choice further along is shown with two tiles before it: 6 gives 4 and 4 gives 2. At index
    // 3 the row can stay at its start, and an id outside the row moves nothing.
    EXPECT_EQ(HireRowPaging::revealed(order, order.at(6), std::nullopt), order.at(4));
    EXPECT_EQ(HireRowPaging::revealed(order, order.at(4), std::nullopt), order.at(2));
    EXPECT_EQ(HireRowPaging::revealed(order, order.at(3), std::nullopt), std::nullopt);
    EXPECT_EQ(HireRowPaging::revealed(order, QStringLiteral("community:moth"), std::nullopt), std::nullopt);
    // The last argument is the present leading id. Once the row has a position it isn't moved
    // again, or it would jump away from where the user had scrolled.
    EXPECT_EQ(HireRowPaging::revealed(order, order.at(6), order.at(1)), std::nullopt);
}

TEST(HireViewTest, TheRowOpensSoTheChoiceShowsAndTheArrowsMoveIt) {
    const TempHome home;
    // Nobody is hired in this home, so the index in the catalog is also the index in the row.
    Page page(home, Choice::ofRole(CrewRole::catalog().at(6)));
    page.view->revealChoice();
    EXPECT_EQ(page.view->leadingIndex(), 4);
    // A second call changes nothing, as the row already has a leading tile.
    page.view->revealChoice();
    EXPECT_EQ(page.view->leadingIndex(), 4);
    page.view->scrollRow(1);
    EXPECT_EQ(page.view->leadingIndex(), 8);
    page.view->scrollRow(1);
    EXPECT_EQ(page.view->leadingIndex(), 12);
    // The row stands at 12 of 17, where the last five tiles remain.
    EXPECT_FALSE(page.view->canGoForward());
    // The position can also be set past the last stop of the arrows. Paging back counts from
    // there: 14 − 4 = 10.
    page.view->setLeadingIndex(14);
    page.view->scrollRow(-1);
    EXPECT_EQ(page.view->leadingIndex(), 10);

    Page early(home, Choice::ofRole(CrewRole::catalog().at(3)));
    early.view->revealChoice();
    // The choice shows without scrolling, so no position is stored, which is not the same as
    // storing index 0.
    EXPECT_EQ(early.view->leading(), std::nullopt);
    EXPECT_FALSE(early.view->canGoBack());
}

TEST(HireViewTest, TheCommunitySectionFollowsTheLibrary) {
    const TempHome home;
    const CommunityMember moth = member(QStringLiteral("moth"));
    struct Case {
        const char *label;
        HireView::Library library;
        QString state;
        int tiles;
    };
    // None of its functions is set, so the page has to check each one before calling it.
    HireView::Library nothing;
    std::vector<Case> cases;
    cases.push_back({"nothing held", nothing, QStringLiteral("none"), 0});
    cases.push_back({"empty", heldLibrary({}), QStringLiteral("none"), 0});
    // The library still holds a member, but stale wins: the section reads unreachable and shows no
    // tiles.
    cases.push_back({"stale", heldLibrary({moth}, true), QStringLiteral("unreachable"), 0});
    cases.push_back({"held", heldLibrary({moth}), QStringLiteral("members"), 1});
    for (Case &item : cases) {
        Page page(home, std::nullopt, item.library);
        EXPECT_EQ(page.view->communityState(), item.state) << item.label;
        EXPECT_EQ(page.view->communityCount(), item.tiles) << item.label;
    }

    // Written after the loop, since the rows share this home and count on moth not being hired.
    home.write(agentRelative(QStringLiteral("moth")), crewFile());
    Page page(home, Choice::ofMember(moth), heldLibrary({moth}));
    const QVariantMap tile = page.view->communityTiles().first().toMap();
    EXPECT_TRUE(tile.value(QStringLiteral("hired")).toBool());
    EXPECT_TRUE(tile.value(QStringLiteral("selected")).toBool());
    // The face id is the member's id behind "community-", the form in which the arch looks faces
    // up.
    EXPECT_EQ(tile.value(QStringLiteral("face")).toString(), QStringLiteral("community-moth"));
}

TEST(HireViewTest, EachAppearanceAsksTheLibraryToRefreshEveryTenMinutes) {
    const TempHome home;
    // Declared before the page and captured by reference, so it outlives the callback that fills
    // it.
    std::vector<std::chrono::seconds> asked;
    HireView::Library library;
    // A QCoro task starts running when it is called, so the interval is noted by the time the call
    // returns and the test needs no event loop.
    library.refresh = [&asked](std::chrono::seconds interval) -> QCoro::Task<void> {
        asked.push_back(interval);
        co_return;
    };
    Page page(home, std::nullopt, library);
    page.view->pickShown();
    page.view->pickShown();
    // The page passes the interval on with each call and keeps no timer of its own: two showings
    // in a row make two requests of 600 seconds, and whether to fetch is left to the library.
    EXPECT_EQ(asked, (std::vector<std::chrono::seconds>{std::chrono::seconds(600), std::chrono::seconds(600)}));
}

TEST(HireViewTest, ForTeamsOpensTheTeamsPage) {
    const TempHome home;
    const QString record = home.file(QStringLiteral("opened.txt"));
    // The script writes its argument to a side file and then renames it. A rename within one
    // folder happens in a single step, so once the record exists it is complete. The mode 0755
    // makes it executable.
    const QString script = home.write(QStringLiteral("opener.sh"),
                                      "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + QFile::encodeName(record) + ".part\"\nmv \"" +
                                          QFile::encodeName(record) + ".part\" \"" + QFile::encodeName(record) + "\"\n",
                                      0755);
    // The variable is shared by the whole process, so its value is kept to be put back for the
    // tests that follow.
    const QByteArray saved = qgetenv("TARNWICK_URL_OPENER");
    qputenv("TARNWICK_URL_OPENER", QFile::encodeName(script));
    Page page(home);
    page.view->openTeams();
    // The opener is a separate process, so the wait is generous and keeps the event loop running
    // meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 20000));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // trimmed() removes the line break that the script's printf adds.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).trimmed(), HireView::teamsURL());
    EXPECT_TRUE(HireView::teamsURL().endsWith(QStringLiteral("/for-teams")));
    // qgetenv gives the same empty result for an unset variable and an empty one, so both end up
    // unset.
    if (saved.isEmpty()) {
        qunsetenv("TARNWICK_URL_OPENER");
    } else {
        qputenv("TARNWICK_URL_OPENER", saved);
    }
}

// ---- Charter ---------------------------------------------------------------------------------------------------

TEST(HireViewTest, TheCharterTextsFollowThePronoun) {
    const TempHome home;
    struct Case {
        CrewRole::Pronoun pronoun;
        QString object;
        QString possessive;
    };
    // Three rows, because the two forms differ in different ways: she uses "her" for both, he
    // "him" and "his", they "them" and "their".
    for (const Case &item : {Case{CrewRole::Pronoun::she, "her", "her"}, Case{CrewRole::Pronoun::he, "him", "his"},
                             Case{CrewRole::Pronoun::they, "them", "their"}}) {
        const CrewRole role = roleWith(item.pronoun, QStringLiteral("Wren"));
        Page page(home, Choice::ofRole(role));
        page.view->goToCharter();
        // The object form goes into this sentence; the file line below needs both forms.
        EXPECT_EQ(page.text("charterNote"), QStringLiteral("The whole of ") + item.object +
                                                QStringLiteral(": one file on your computer. Edit it any time."));
        EXPECT_EQ(page.text("fileLine"), QStringLiteral("Saved to ~/.claude/agents/") + role.id +
                                             QStringLiteral(".md. The rule near the top stops ") + item.object +
                                             QStringLiteral(" writing anywhere but ") + item.possessive +
                                             QStringLiteral(" notebook. Nothing is uploaded."));
        EXPECT_EQ(page.text("charterHire"), QStringLiteral("Hire Wren"));
        // Only members of the library carry a byline; a role of the catalog has none.
        EXPECT_EQ(page.text("byline"), QString());
    }
    // A name ending in s still takes a full 's. The title is read without going to the charter, so
    // the texts of a step exist before the page is on it.
    Page ending(home, Choice::ofRole(roleWith(CrewRole::Pronoun::he, QStringLiteral("Silas"))));
    EXPECT_EQ(ending.text("charterTitle"), QStringLiteral("Silas's charter"));
    // The order is part of the contract, since setModelIndex() picks by position: index 2, the
    // session's model, writes "model: inherit".
    EXPECT_EQ(ending.view->modelLabels(),
              (QStringList{QStringLiteral("Opus"), QStringLiteral("Sonnet"), QStringLiteral("The session's model")}));
}

TEST(HireViewTest, TheFileLineShortensOnlyTheUsersHome) {
    const TempHome home;
    // The tilde stands for the home that Paths reports, so the test means something only if that
    // is the temporary one.
    ASSERT_EQ(tarnwick::platform::Paths::home(), home.path());
    CrewRole reviewer = CrewRole::catalog().first();
    // The id alone decides the file name in the line; the rest of the role is the catalog's.
    reviewer.id = QStringLiteral("security-reviewer");
    Page page(home, Choice::ofRole(reviewer));
    EXPECT_TRUE(page.text("fileLine").startsWith(QStringLiteral("Saved to ~/.claude/agents/security-reviewer.md. ")));

    // A home outside the user's.
    const QTemporaryDir elsewhereDir;
    const QString other = QDir::cleanPath(elsewhereDir.path());
    // Only the home of the agents lies elsewhere. The path there must be written out in full, as a
    // tilde would point the user to another folder.
    HireView elsewhere(CrewInstaller(other, home.file(QStringLiteral("support")), jsonField), {}, {},
                       Choice::ofRole(reviewer), {});
    EXPECT_TRUE(elsewhere.texts().value(QStringLiteral("fileLine")).toString().startsWith(
        QStringLiteral("Saved to ") + other + QStringLiteral("/.claude/agents/security-reviewer.md. ")));
}

TEST(HireViewTest, BylinesOfLibraryMembers) {
    const TempHome home;
    struct Case {
        std::optional<QString> credit;
        QString byline;
    };
    // A credit of nothing but whitespace is treated like no credit, and a line break inside one
    // becomes a space, so the byline stays on one line.
    for (const Case &item : {Case{std::nullopt, "by a Tarnwick user"}, Case{QStringLiteral("  \n "), "by a Tarnwick user"},
                             Case{QStringLiteral("Ada\nLovelace"), "by Ada Lovelace"}}) {
        const CommunityMember moth = member(QStringLiteral("moth"), QStringLiteral("Hm."), item.credit);
        Page page(home, Choice::ofMember(moth), heldLibrary({moth}));
        EXPECT_EQ(page.text("byline"), item.byline);
    }
}

TEST(HireViewTest, TheModelChangesThePreviewAndTheWrittenFileIsThePreview) {
    const TempHome home;
    Page page(home);
    page.view->goToCharter();
    // The page starts on Opus without any call to set the model.
    const QString opus = page.text("preview");
    EXPECT_TRUE(opus.contains(QStringLiteral("model: opus")));
    page.view->setModelIndex(2);
    const QString inherit = page.text("preview");
    EXPECT_TRUE(inherit.contains(QStringLiteral("model: inherit")));
    EXPECT_NE(opus, inherit);
    page.view->hire();
    ASSERT_EQ(page.view->step(), HireView::Step::done);
    // The saved bytes equal the preview shown last, so the user has read exactly what is written,
    // with the model chosen after the first preview.
    EXPECT_EQ(home.read(agentRelative(CrewRole::catalog().first().id)), inherit.toUtf8());
}

// ---- Done ------------------------------------------------------------------------------------------------------

TEST(HireViewTest, TheDoneStepTellsTheFirstJob) {
    const TempHome home;
    Page page(home, Choice::someoneNew());
    page.view->setNewName(QStringLiteral("Migrator"));
    page.view->setNewJob(QStringLiteral("checks migrations"));
    page.view->goToCharter();
    page.view->hire();
    ASSERT_EQ(page.view->step(), HireView::Step::done);
    EXPECT_TRUE(page.view->someoneNewChosen());
    // Someone new is spoken of as "they", which also changes the verbs: "start" and "fill" here,
    // "starts" and "fills" in the sentences below.
    EXPECT_EQ(page.text("doneSentence"),
              QStringLiteral("They start with an empty notebook and fill it as they work. Say this in Claude Code:"));
    // Someone new brings no first job of their own, so the line is made from the typed name.
    EXPECT_EQ(page.text("firstJob"), QStringLiteral("Ask Migrator to take a look at this"));
    EXPECT_EQ(page.text("shareQuestion"), QStringLiteral("Share Migrator with everyone?"));
    EXPECT_EQ(page.text("shareButton"), QStringLiteral("Submit to the library\u2026"));

    const std::vector<std::pair<CrewRole::Pronoun, QString>> sentences = {
        {CrewRole::Pronoun::she, "She starts with an empty notebook and fills it as she works. Say this in Claude Code:"},
        {CrewRole::Pronoun::he, "He starts with an empty notebook and fills it as he works. Say this in Claude Code:"},
    };
    for (const auto &[pronoun, sentence] : sentences) {
        // No hire is needed here, since the sentence depends only on the chosen role's pronoun.
        Page built(home, Choice::ofRole(roleWith(pronoun, QStringLiteral("Wren"))));
        EXPECT_EQ(built.text("doneSentence"), sentence);
        EXPECT_FALSE(built.view->someoneNewChosen());
    }
}

// ---- Someone new over a crew member ----------------------------------------------------------------------------

TEST(HireViewTest, SomeoneNewCannotTakeAHiredMembersName) {
    const TempHome home;
    // The extra line sets this charter apart from what an installer would write, so any overwrite
    // would show in the last check.
    const QByteArray charter = crewFile("1") + "The reviewer's own charter\n";
    home.write(agentRelative(QStringLiteral("security-reviewer")), charter);
    Page page(home, Choice::someoneNew());
    // The id is made from the name in lower case with a hyphen for the space, which lands on the
    // existing file.
    page.view->setNewName(QStringLiteral("Security Reviewer"));
    page.view->setNewJob(QStringLiteral("checks everything"));
    page.view->goToCharter();
    EXPECT_EQ(page.view->step(), HireView::Step::pick);
    // The file carries the crew key, so the message speaks of a crew member; a file without the
    // key gets the wording about an agent Tarnwick didn't write.
    EXPECT_EQ(page.view->failure(),
              QStringLiteral("You already have a crew member called security-reviewer. Pick another name."));
    EXPECT_EQ(home.read(agentRelative(QStringLiteral("security-reviewer"))), charter);
}

TEST(HireViewTest, HireChecksAgainWhenTheFileAppearsBetweenTheSteps) {
    struct Case {
        const char *label;
        QByteArray bytes;
        QString failure;
    };
    // One row for each kind of clash, since hire() has to give the same two messages as the check
    // before the charter.
    const std::vector<Case> cases = {
        {"a crew member", crewFile(), "You already have a crew member called migrator. Pick another name."},
        {"someone else's", "---\nname: migrator\n---\nMine\n",
         "You already have an agent called migrator that Tarnwick didn't write, so it was left alone. Rename yours or "
         "pick another name."},
    };
    for (const Case &item : cases) {
        const TempHome home;
        Page page(home, Choice::someoneNew());
        page.view->setNewName(QStringLiteral("Migrator"));
        page.view->setNewJob(QStringLiteral("checks migrations"));
        page.view->goToCharter();
        ASSERT_EQ(page.view->step(), HireView::Step::charter);
        // The path was free when goToCharter() looked. The file appears only now, so nothing but a
        // second check inside hire() can keep it from being overwritten.
        home.write(agentRelative(QStringLiteral("migrator")), item.bytes);
        page.view->hire();
        // The refusal leaves the page on the charter; it doesn't send the user back to the pick
        // step.
        EXPECT_EQ(page.view->step(), HireView::Step::charter) << item.label;
        EXPECT_EQ(page.view->failure(), item.failure) << item.label;
        // A refused hire is no change, so onChange stays silent.
        EXPECT_TRUE(page.changes.empty()) << item.label;
        EXPECT_EQ(home.read(agentRelative(QStringLiteral("migrator"))), item.bytes) << item.label;
    }
}

TEST(HireViewTest, ReturnAndEscapeFollowTheStep) {
    const TempHome home;
    Page page(home);
    EXPECT_FALSE(page.view->hasCancelAction());
    // The first step has nothing to go back to, and the call itself must do nothing even if a key
    // press gets through.
    page.view->cancelAction();
    EXPECT_EQ(page.view->step(), HireView::Step::pick);
    // The primary action depends on the step: it opens the charter from pick, hires from the
    // charter and closes the page from done.
    page.view->primaryAction();
    ASSERT_EQ(page.view->step(), HireView::Step::charter);
    EXPECT_TRUE(page.view->hasCancelAction());
    // On the charter, cancel is the way back to pick.
    page.view->cancelAction();
    EXPECT_EQ(page.view->step(), HireView::Step::pick);
    page.view->primaryAction();
    // The second press on the way through is the hire itself, made with the real installer.
    page.view->primaryAction();
    ASSERT_EQ(page.view->step(), HireView::Step::done);
    // The member is already installed, so there is no step to return to.
    EXPECT_FALSE(page.view->hasCancelAction());
    page.view->primaryAction();
    // Closing is left to the callback, and the model stays on done.
    EXPECT_EQ(page.closes, 1);
    EXPECT_EQ(page.view->step(), HireView::Step::done);
}
