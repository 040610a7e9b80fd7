// A member row's own controls on the real QML row, offscreen: the ruling strip's keys (and the job box that
// takes them while it has the focus), its position and bar, the place shown as a link or as selectable text,
// the attention note's one link, the let-go question, and reduce motion for the rulings and FadeIn.
#include "../../ui/kit/LanternTestSupport.h"

#include "../engine/CrewTestCalendars.h"
#include "TempHome.h"

#include "RunTask.h"

#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewKeeper.h"
#include "crew/team/TeamMemberRowModel.h"
#include "crew/team/TeamMonitor.h"
#include "crew/team/TeamViewModel.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "ui/kit/Appearance.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <memory>
#include <string_view>
#include <vector>

using tarnwick::Appearance;
using tarnwick::CrewAttention;
using tarnwick::CrewFinding;
using tarnwick::CrewNote;
using tarnwick::TeamMember;
using tarnwick::TeamMemberRowModel;
using tarnwick::TeamMonitor;
using tarnwick::TeamViewModel;
using tarnwick::test::at;
using tarnwick::test::london;
using tarnwick::test::part;
using tarnwick::test::QmlTestEngine;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

using Status = CrewFinding::Status;

// `open` scheduled findings waiting and `ruled` scheduled findings already kept.
CrewNote batch(int open, int ruled = 0) {
    CrewNote made;
    const auto add = [&made](const QString &summary, Status status) {
        CrewFinding finding;
        finding.status = status;
        finding.date = QStringLiteral("2025-03-06");
        finding.project = QStringLiteral("api");
        finding.place = QStringLiteral("src/auth.ts:42");
        finding.summary = summary;
        made.findings.append(finding);
        made.scheduled.insert(finding.line());
    };
    for (int i = 0; i < ruled; ++i) {
        add(QStringLiteral("Ruled %1").arg(i), Status::kept);
    }
    for (int i = 0; i < open; ++i) {
        add(QStringLiteral("Open %1").arg(i), Status::open);
    }
    return made;
}

// Sets the app's own reduce-motion switch for the scope of a test.
class ReduceMotionScope {
public:
    explicit ReduceMotionScope(bool reduce) {
        Appearance::shared().setReduceMotionOverride(reduce);
        EXPECT_TRUE(waitUntil([reduce] { return Appearance::shared().reduceMotion() == reduce; }));
    }
    ~ReduceMotionScope() { Appearance::shared().setReduceMotionOverride(false); }
    ReduceMotionScope(const ReduceMotionScope &) = delete;
    ReduceMotionScope &operator=(const ReduceMotionScope &) = delete;
};

class TeamRowViewTest : public ::testing::Test {
protected:
    TeamMemberRowModel::Inputs inputs(CrewNote note) const {
        TeamMemberRowModel::Inputs made;
        made.member.name = QStringLiteral("wren");
        made.member.charterURL = home.file(QStringLiteral(".claude/agents/wren.md"));
        made.member.persona = TeamMember::Persona{QStringLiteral("Wren"), std::nullopt,
                                                  QStringLiteral("Release captain"), std::nullopt, std::nullopt};
        made.note = std::move(note);
        made.calendar = london();
        made.now = at(made.calendar, 2025, 3, 7, 10, 0);
        made.canGive = true;
        made.canRemove = true;
        made.desk.folders = {QStringLiteral("/srv/api")};
        return made;
    }

    // The real row, expanded, in an offscreen window that has the focus.
    QQuickItem *showRow(TeamMemberRowModel::Inputs given) {
        rows.push_back(std::make_unique<TeamMemberRowModel>());
        row = rows.back().get();
        row->setInputs(std::move(given));
        row->setExpanded(true);
        return showModel();
    }

    // The real row over `row`, in an offscreen window that has the focus.
    QQuickItem *showModel() {
        root = qobject_cast<QQuickItem *>(
            qml.createFromText("import Tarnwick.Kit\nimport Tarnwick.Team\nimport QtQuick\n"
                               "Rectangle { width: 360; height: 520; color: LanternPalette.card\n"
                               "    required property TeamMemberRowModel model\n"
                               "    property alias row: row\n"
                               "    TeamMemberRow { id: row; y: 10; x: 6; width: 348; row: parent.model } }",
                               {{QStringLiteral("model"), QVariant::fromValue(row)}}));
        if (root == nullptr) {
            ADD_FAILURE() << "the row did not load";
            return nullptr;
        }
        EXPECT_FALSE(qml.render(root, {360, 520}).isNull());
        QQuickWindow *window = root->window();
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QObject::connect(row, &TeamMemberRowModel::rule, row, [this](const QString &line, Status status) {
            rulings.append(line.section(QStringLiteral(" | "), 3) + QStringLiteral(" = ") +
                           CrewFinding::statusName(status));
        });
        return root->property("row").value<QQuickItem *>();
    }

    void press(Qt::Key key) {
        QTest::keyClick(static_cast<QWindow *>(root->window()), key);
        qml.render(root, {360, 520});
    }

    QString textOf(QQuickItem *in, const char *name) { return part<QObject>(in, name)->property("text").toString(); }

    TempHome home;
    tarnwick::platform::ManualClock clock{QDateTime(QDate(2025, 3, 7), QTime(10, 0), QTimeZone::utc())};
    // The rows, and the page and monitor behind them, outlive the views over them.
    std::unique_ptr<tarnwick::platform::Preferences> preferences;
    std::unique_ptr<TeamMonitor> monitor;
    std::unique_ptr<TeamViewModel> page;
    std::vector<std::unique_ptr<TeamMemberRowModel>> rows;
    QmlTestEngine qml;
    TeamMemberRowModel *row = nullptr;
    QQuickItem *root = nullptr;
    QStringList rulings;
};

} // namespace

TEST_F(TeamRowViewTest, TheKeysRuleWhileTheStripShowsAndTypeIntoTheJobBoxWhileItHasTheFocus) {
    QQuickItem *rowItem = showRow(inputs(batch(3)));
    ASSERT_NE(rowItem, nullptr);
    ASSERT_TRUE(part(rowItem, "rulingStrip")->isVisible());
    EXPECT_EQ(textOf(rowItem, "rulingPosition"), QStringLiteral("1 of 3"));

    press(Qt::Key_K);
    press(Qt::Key_S);
    EXPECT_EQ(textOf(rowItem, "findingSummary"), QStringLiteral("Open 2"));
    press(Qt::Key_D);
    EXPECT_EQ(rulings, (QStringList{QStringLiteral("Open 0 = kept"), QStringLiteral("Open 2 = dismissed")}));
    // One finding left: no "Skip" and no S key.
    EXPECT_EQ(textOf(rowItem, "findingSummary"), QStringLiteral("Open 1"));
    EXPECT_FALSE(part(rowItem, "skipButton")->isVisible());
    EXPECT_FALSE(part<QObject>(rowItem, "skipShortcut")->property("enabled").toBool());
    EXPECT_EQ(textOf(rowItem, "rulingPosition"), QStringLiteral("3 of 3"));

    // While the job box has the focus the letters are the task's.
    QQuickItem *open = part(rowItem, "crewAssignOpen");
    ASSERT_NE(open, nullptr);
    open->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    QQuickItem *task = part(rowItem, "crewAssignTask");
    ASSERT_TRUE(waitUntil([&] { return task->hasActiveFocus(); }));
    for (const char key : std::string_view("kds")) {
        QTest::keyClick(static_cast<QWindow *>(root->window()), key);
    }
    EXPECT_EQ(row->jobBox()->task(), QStringLiteral("kds"));
    EXPECT_EQ(rulings.size(), 2);
    EXPECT_FALSE(part<QObject>(rowItem, "keepShortcut")->property("enabled").toBool());
    EXPECT_EQ(textOf(rowItem, "findingSummary"), QStringLiteral("Open 1"));

    // The row folded while the box has the focus: the box goes without a focus change, and the keys are the
    // row's again once it opens.
    row->setExpanded(false);
    ASSERT_TRUE(waitUntil([&] { return part(rowItem, "crewAssignTask") == nullptr; }));
    EXPECT_FALSE(row->typing());
    row->setExpanded(true);
    ASSERT_TRUE(waitUntil([&] { return part<QObject>(rowItem, "keepShortcut") != nullptr; }));
    EXPECT_TRUE(part<QObject>(rowItem, "keepShortcut")->property("enabled").toBool());
}

TEST_F(TeamRowViewTest, ThePositionAndTheBarCountWhatWasDealtWith) {
    const struct {
        int open;
        int ruled;
        const char *position;
        double fraction;
        bool skip;
    } cases[] = {{4, 3, "4 of 7", 3.0 / 7.0, true}, {1, 0, "1 of 1", 0, false}};
    for (const auto &each : cases) {
        QQuickItem *rowItem = showRow(inputs(batch(each.open, each.ruled)));
        ASSERT_NE(rowItem, nullptr);
        EXPECT_EQ(textOf(rowItem, "rulingPosition"), QString::fromUtf8(each.position));
        EXPECT_DOUBLE_EQ(part<QObject>(rowItem, "rulingBar")->property("fraction").toDouble(), each.fraction);
        EXPECT_EQ(part(rowItem, "skipButton")->isVisible(), each.skip) << each.position;
        EXPECT_EQ(part<QObject>(rowItem, "skipShortcut")->property("enabled").toBool(), each.skip) << each.position;
    }
}

TEST_F(TeamRowViewTest, APlaceThatIsNotFoundIsSelectableTextAndAFoundOneALink) {
    QQuickItem *rowItem = showRow(inputs(batch(1)));
    ASSERT_NE(rowItem, nullptr);
    QQuickItem *text = part(rowItem, "findingPlaceText");
    EXPECT_TRUE(text->isVisible());
    EXPECT_TRUE(text->property("selectByMouse").toBool());
    EXPECT_TRUE(text->property("readOnly").toBool());
    EXPECT_FALSE(part(rowItem, "findingPlaceLink")->isVisible());
    EXPECT_EQ(row->findingLocationHelp(), QString());

    row->setLocate(
        [](const CrewFinding &) { return std::optional<QUrl>(QUrl::fromLocalFile("/srv/api/src/auth.ts")); });
    emit row->changed();
    qml.render(root, {360, 520});
    QQuickItem *link = part(rowItem, "findingPlaceLink");
    EXPECT_TRUE(link->isVisible());
    EXPECT_FALSE(text->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(link)->text(QAccessible::Name), QStringLiteral("Open auth.ts"));
    QList<QUrl> opened;
    QObject::connect(row, &TeamMemberRowModel::openSource, [&](const QUrl &url) { opened.append(url); });
    link->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile("/srv/api/src/auth.ts")});
}

TEST_F(TeamRowViewTest, AFullNotebookLinksToTheMemoryOnlyWhenThereIsOne) {
    CrewAttention full;
    full.kind = CrewAttention::Kind::notebookFull;
    full.member = QStringLiteral("wren");
    full.displayName = QStringLiteral("Wren");
    full.id = QStringLiteral("a1");
    full.count = 1;
    auto given = inputs(batch(0));
    given.attention = full;
    QQuickItem *rowItem = showRow(given);
    ASSERT_NE(rowItem, nullptr);
    EXPECT_TRUE(part(rowItem, "attentionNote")->isVisible());
    EXPECT_FALSE(textOf(rowItem, "attentionMessage").isEmpty());
    EXPECT_FALSE(part(rowItem, "attentionLink")->isVisible());

    given.member.notebook = TeamMember::Notebook{home.file(QStringLiteral("MEMORY.md")), 200, 9000, std::nullopt};
    row->setInputs(given);
    qml.render(root, {360, 520});
    QQuickItem *link = part(rowItem, "attentionLink");
    EXPECT_TRUE(link->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(link)->text(QAccessible::Name), QStringLiteral("Open the memory"));
    QList<tarnwick::CrewFileKind> read;
    QObject::connect(row, &TeamMemberRowModel::read, [&](tarnwick::CrewFileKind kind) { read.append(kind); });
    link->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    EXPECT_EQ(read, QList<tarnwick::CrewFileKind>{tarnwick::CrewFileKind::notebook});
}

TEST_F(TeamRowViewTest, AMemberWithoutPersonaIsAskedAboutByItsAgentName) {
    auto given = inputs(batch(0));
    given.member.name = QStringLiteral("code_reviewer");
    given.member.persona.reset();
    QQuickItem *rowItem = showRow(given);
    ASSERT_NE(rowItem, nullptr);
    row->choose(QStringLiteral("letGo"));
    qml.render(root, {360, 520});
    ASSERT_TRUE(part(rowItem, "removalConfirmation")->isVisible());
    EXPECT_EQ(textOf(rowItem, "removalQuestion"), QStringLiteral("Let Code reviewer go? The notebook is kept."));
    int removed = 0;
    QObject::connect(row, &TeamMemberRowModel::remove, [&] { ++removed; });
    part(rowItem, "letGoButton")->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(removed, 1);
    part(rowItem, "keepMemberButton")->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_FALSE(row->confirmingRemoval());
}

TEST_F(TeamRowViewTest, UnderReduceMotionRulingsChangeTheCardAtOnceAndFadeInShowsFromTheStart) {
    {
        ReduceMotionScope still(true);
        QQuickItem *rowItem = showRow(inputs(batch(2)));
        ASSERT_NE(rowItem, nullptr);
        press(Qt::Key_K);
        EXPECT_EQ(textOf(rowItem, "findingSummary"), QStringLiteral("Open 1"));
        EXPECT_DOUBLE_EQ(part(rowItem, "findingCard")->opacity(), 1.0);

        auto *fade = qobject_cast<QQuickItem *>(
            qml.createFromText("import Tarnwick.Team\nimport QtQuick\nFadeIn { Text { text: \"Hello\" } }"));
        ASSERT_NE(fade, nullptr);
        EXPECT_DOUBLE_EQ(fade->opacity(), 1.0);
    }
    // With motion the content starts clear and fades in.
    auto *fade = qobject_cast<QQuickItem *>(
        qml.createFromText("import Tarnwick.Team\nimport QtQuick\nFadeIn { Text { text: \"Hello\" } }"));
    ASSERT_NE(fade, nullptr);
    EXPECT_LT(fade->opacity(), 1.0);
    EXPECT_TRUE(waitUntil([fade] { return fade->opacity() == 1.0; }));
}

TEST_F(TeamRowViewTest, ARulingFromTheStripReachesTheLedgerAndTheCountFollowsTheNextSnapshot) {
    // A crew member's agent file, its ledger with two open findings, and scheduled runs that reported both.
    const QString claude = home.mkdir(QStringLiteral(".claude"));
    home.write(
        QStringLiteral(".claude/agents/wren.md"),
        "---\nname: wren\ndescription: Reads the code.\ntarnwick-crew: 1\ntarnwick-name: Wren\n---\nYou read.\n");
    const QByteArray ledger = "# Ledger\n"
                              "- [open] 2025-03-06 | api | src/a.ts:1 | First finding.\n"
                              "- [open] 2025-03-06 | api | src/b.ts:2 | Second finding.\n";
    home.write(QStringLiteral(".claude/agent-memory/wren/ledger.md"), ledger);
    home.write(QStringLiteral("support/scheduled-findings.json"),
               "{\"wren\":[\"2025-03-06 | api | src/a.ts:1 | First finding.\","
               "\"2025-03-06 | api | src/b.ts:2 | Second finding.\"]}");
    const tarnwick::CrewInstaller installer{home.path(), home.file(QStringLiteral("support")), QString()};
    monitor = std::make_unique<TeamMonitor>(claude, tarnwick::CrewKeeper{installer}, clock);
    monitor->setScan([claude](const QDateTime &now, const tarnwick::TeamScanner::Progress &) {
        return tarnwick::TeamSnapshot{now, TeamMonitor::crewFiles(claude)};
    });
    tarnwick::test::runTask(monitor->refresh(0));
    preferences = std::make_unique<tarnwick::platform::Preferences>(home.file(QStringLiteral("prefs.json")));
    page = std::make_unique<TeamViewModel>(monitor.get(), nullptr, *preferences,
                                           TeamViewModel::Band{std::nullopt, home.file(QStringLiteral("band"))});
    ASSERT_EQ(page->rowCount(), 1);
    row = page->rowAt(0);
    ASSERT_EQ(row->waiting().size(), 2) << "fixture: both findings are tasks";
    row->toggle();
    ASSERT_TRUE(row->isExpanded());
    QQuickItem *rowItem = showModel();
    ASSERT_NE(rowItem, nullptr);
    EXPECT_EQ(textOf(rowItem, "rulingPosition"), QStringLiteral("1 of 2"));

    QSignalSpy reports(monitor.get(), &TeamMonitor::reportChanged);
    press(Qt::Key_K);
    ASSERT_EQ(rulings, QStringList{QStringLiteral("First finding. = kept")});
    ASSERT_TRUE(waitUntil([&] { return reports.count() > 0 && !monitor->isRefreshing(); }))
        << home.read(QStringLiteral(".claude/agent-memory/wren/ledger.md")).toStdString();
    EXPECT_TRUE(home.read(QStringLiteral(".claude/agent-memory/wren/ledger.md"))
                    .contains("- [kept] 2025-03-06 | api | src/a.ts:1 | First finding."));
    // After the new reading the finding counts as dealt with once, through the ledger, and one is left.
    qml.render(root, {360, 520});
    const CrewNote &read = *row->inputs().note;
    EXPECT_EQ(read.tasks().size(), 1);
    EXPECT_EQ(row->waiting().size(), 1);
    EXPECT_EQ(row->done(), 1);
    EXPECT_EQ(textOf(rowItem, "rulingPosition"), QStringLiteral("2 of 2"));
    EXPECT_EQ(textOf(rowItem, "findingSummary"), QStringLiteral("Second finding."));
}

TEST_F(TeamRowViewTest, TabReachesEveryControlOfTheOpenRowEachNamed) {
    auto given = inputs(batch(2));
    QQuickItem *rowItem = showRow(given);
    ASSERT_NE(rowItem, nullptr);
    part(rowItem, "teamRowHeader")->forceActiveFocus(Qt::TabFocusReason);
    QStringList names;
    for (int step = 0; step < 12; ++step) {
        QQuickItem *focused = root->window()->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        if (QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(focused)) {
            names.append(spoken->text(QAccessible::Name));
        }
        press(Qt::Key_Tab);
    }
    for (const char *name : {"Wren’s profile", "Give Wren a job", "It’s real", "Not a problem", "Skip"}) {
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name << " in " << names.join(", ").toStdString();
    }
}
