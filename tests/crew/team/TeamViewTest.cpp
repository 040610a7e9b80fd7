// The Agents page over its view model: which body shows, the rows the snapshot gives, one open row at a time
// (the digest card included), the band nudge's preference, and the page drawn offscreen in light and dark with
// a realistic crew, kept as pictures under the build tree (test-artifacts/team-page-*.png).
#include "../../ui/kit/LanternTestSupport.h"

#include "../../community/CommunityViewSupport.h"
#include "RunTask.h"
#include "TempHome.h"

#include "../engine/CrewTestCalendars.h"
#include "crew/engine/CrewCalendarStore.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/team/TeamMonitor.h"
#include "crew/team/TeamViewModel.h"
#include "crew/views/CrewPlace.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTimeZone>
#include <QUuid>
#include <QtQml/QQmlExtensionPlugin>

// Kit, Crew and Team are imported by the parts' view test of this binary.
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)

using tarnwick::CrewPlace;
using tarnwick::TeamMember;
using tarnwick::TeamMemberRowModel;
using tarnwick::TeamMonitor;
using tarnwick::TeamSnapshot;
using tarnwick::TeamViewModel;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Preferences;
using tarnwick::test::AppearanceScope;
using tarnwick::test::distinctColours;
using tarnwick::test::QmlTestEngine;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;

namespace {

// The clock of every monitor here starts at this fixed moment. The digests written below are
// stamped 09:00 UTC on the same day, one hour earlier, and the planned jobs fall after it, so
// "already written" and "still coming up" do not depend on the day the tests run.
const QDateTime kStart(QDate(2025, 3, 5), QTime(10, 0), QTimeZone::utc());

// A persona is what separates a crew member from the user's own agent, and the rows offer removal
// by it. Its display name is the name with a capital first letter, so "wren" becomes "Wren", the
// form the digests below use in their decision lines.
TeamMember member(const QString &name, qint64 tokens, bool persona) {
    TeamMember made;
    made.name = name;
    made.usage.tokens = tokens;
    made.description = QStringLiteral("Reads the code.");
    if (persona) {
        made.persona = TeamMember::Persona{name.left(1).toUpper() + name.mid(1), name, QStringLiteral("Reviewer"), {}, {}};
    }
    return made;
}

// Gives each test its own home folder, clock, monitor and preference file. A test builds its page
// over these and then feeds crews through `publish`. Tests that need a digest make a second
// monitor with a keeper over ".claude2", because the one here is built without a keeper.
class TeamViewTest : public ::testing::Test {
protected:
    // Replaces the monitor's scan with one that returns these members, then runs a refresh to its
    // end. When it returns, the new snapshot has reached any page already built on the monitor, so
    // a test can check its rows on the next line.
    void publish(QList<TeamMember> members) {
        // The members are captured by value because the monitor keeps the scan after this call
        // returns, when the parameter is gone. The snapshot takes the time handed in by the
        // monitor.
        monitor.setScan([members](const QDateTime &now, const tarnwick::TeamScanner::Progress &) {
            return TeamSnapshot{now, members};
        });
        runTask(monitor.refresh(0));
    }
    // Builds the two paths the page compares for the band: the bundled folder, which is made here,
    // and the target, which is made just when `installed` is true. With false the target is a path
    // to nothing, and that is the state in which the nudge shows.
    TeamViewModel::Band band(bool installed) {
        const QString bundled = home.mkdir(QStringLiteral("bundled"));
        const QString target = home.file(QStringLiteral("band"));
        if (installed) {
            QDir().mkpath(target);
        }
        return {bundled, target};
    }

    // The order of these fields matters, since members are initialised in the order they are
    // declared: the monitor and the preferences take paths from `home`, and the monitor takes
    // `clock`. Moving either of those two below them would hand over an object not yet built.
    TempHome home;
    ManualClock clock{kStart};
    TeamMonitor monitor{home.mkdir(QStringLiteral(".claude")), std::nullopt, clock};
    Preferences preferences{home.file(QStringLiteral("prefs.json"))};
};

// Follows one page from before the first scan to a filled crew: "loading" without a snapshot,
// "empty" with a snapshot of no members, "crew" once there is one.
TEST_F(TeamViewTest, TheBodyFollowsTheSnapshotAndRowsFollowItsOrder) {
    TeamViewModel page(&monitor, nullptr, preferences, band(false));
    EXPECT_EQ(page.body(), QStringLiteral("loading"));
    publish({});
    EXPECT_EQ(page.body(), QStringLiteral("empty"));
    EXPECT_EQ(page.emptyFaces().size(), 5);

    // The spy starts after the empty snapshot, so its count covers the crews published from here
    // on: one change for the first crew, and still one after the same crew comes again.
    QSignalSpy rows(&page, &TeamViewModel::rowsChanged);
    publish({member(QStringLiteral("wren"), 1500, true), member(QStringLiteral("my-helper"), 500, false)});
    EXPECT_EQ(page.body(), QStringLiteral("crew"));
    ASSERT_EQ(page.rowCount(), 2);
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(page.rowAt(0)->inputs().member.name, QStringLiteral("wren"));
    EXPECT_TRUE(page.rowAt(0)->inputs().canRemove);
    EXPECT_FALSE(page.rowAt(1)->inputs().canRemove); // the user's own agent
    EXPECT_FALSE(page.rowAt(0)->inputs().canGive);   // no calendar
    EXPECT_EQ(page.summary(), QStringLiteral("2K tokens this week"));
    // The crew used 1500 + 500 = 2000 tokens, shown as 2K. Against a week of 8000 that is a
    // quarter, so the share is added to the summary; before a week total is set the summary has no
    // percentage.
    page.setWeekTokens(8000);
    EXPECT_EQ(page.summary(), QStringLiteral("2K tokens this week · 25%"));

    // The same crew again keeps its rows.
    TeamMemberRowModel *first = page.rowAt(0);
    // The members are built anew, so it is equal content, not the same objects, that keeps the
    // rows. The pointer is compared because a replaced row model would lose what it holds, such as
    // being open.
    publish({member(QStringLiteral("wren"), 1500, true), member(QStringLiteral("my-helper"), 500, false)});
    EXPECT_EQ(page.rowAt(0), first);
    EXPECT_EQ(rows.count(), 1);
}

// The digest card and the rows share one open place. Opening wren, then the card, then otto closes
// the previous one each time, and reopening the popover clears the place, which leaves
// `expandedID` empty.
TEST_F(TeamViewTest, OneRowOrTheDigestCardIsOpenAndNoneAfterReopening) {
    TeamViewModel page(&monitor, nullptr, preferences, band(false));
    publish({member(QStringLiteral("wren"), 0, true), member(QStringLiteral("otto"), 0, true)});
    page.rowAt(0)->toggle();
    EXPECT_TRUE(page.rowAt(0)->isExpanded());
    page.toggleDigest();
    EXPECT_TRUE(page.digestExpanded());
    EXPECT_FALSE(page.rowAt(0)->isExpanded());
    page.rowAt(1)->toggle();
    EXPECT_FALSE(page.digestExpanded());
    EXPECT_TRUE(page.rowAt(1)->isExpanded());
    page.popoverOpened();
    EXPECT_FALSE(page.rowAt(1)->isExpanded());
    EXPECT_EQ(page.expandedID(), QString());
}

// Checks both sides of a dismissal: the page hides the nudge at once, and the preference is set
// under its key. That key is what a later start reads, so renaming it would bring the nudge back
// for those who closed it.
TEST_F(TeamViewTest, ClosingTheNudgeStoresItsPreference) {
    TeamViewModel page(&monitor, nullptr, preferences, band(false));
    publish({member(QStringLiteral("wren"), 0, true)});
    EXPECT_TRUE(page.showsBandNudge());
    page.dismissBandNudge();
    EXPECT_FALSE(page.showsBandNudge());
    EXPECT_EQ(preferences.boolValue(QStringLiteral("claudeCodeBandNudgeDismissed")), true);
}

// Runs a real preparation from end to end with a shell script in place of the command line tool.
// The script succeeds but its answer is no digest, so the page must end idle, with a problem to
// show and with "prepare" offered again.
TEST_F(TeamViewTest, PrepareRunsTheFoundCommandLineAndShowsItsProblem) {
    // A claude that answers with something that is not a digest.
    const QString fake = home.write(QStringLiteral("bin/claude"), "#!/bin/sh\necho 'no digest here'\n", 0755);
    tarnwick::CrewInstaller installer{home.path(), home.file(QStringLiteral("support")), QString()};
    TeamMonitor keeping{home.mkdir(QStringLiteral(".claude2")), tarnwick::CrewKeeper{installer}, clock};
    keeping.setScan([](const QDateTime &now, const tarnwick::TeamScanner::Progress &) {
        return TeamSnapshot{now, {member(QStringLiteral("wren"), 0, true)}};
    });
    TeamViewModel page(&keeping, nullptr, preferences, band(false));
    // Counts how often the page asks for the tool. One press of prepare must ask once, even though
    // the answer comes from a coroutine.
    int lookups = 0;
    page.setFindCLI([&lookups, fake]() -> QCoro::Task<std::optional<QString>> {
        ++lookups;
        co_return std::optional<QString>(fake);
    });
    // The signal comes once when preparing starts and once when it ends, so two signals mean the
    // work is over. The spy has to exist before `prepareDigest`, or the first could be missed and
    // the loop would wait for a third.
    QSignalSpy preparing(&keeping, &TeamMonitor::preparingDigestChanged);
    page.prepareDigest();
    while (preparing.count() < 2) {
        // Each wait is limited to ten seconds, so a preparation that never ends fails the test
        // instead of hanging the whole run.
        ASSERT_TRUE(preparing.wait(10000));
    }
    EXPECT_EQ(lookups, 1);
    EXPECT_FALSE(page.isPreparingDigest());
    EXPECT_FALSE(page.digestProblem().isEmpty());
    EXPECT_EQ(page.digestActions(), QStringList{QStringLiteral("prepare")});
    EXPECT_EQ(page.prepareTitle(), QStringLiteral("Prepare a digest"));
}

// Ignoring is done in the digest file itself: each open box becomes ticked, and the page then
// reads its state from the changed digest. With nothing left to decide, the actions move from
// "read" and "ignore" to "readDigest" and "prepare".
TEST_F(TeamViewTest, IgnoreTicksEveryWaitingDecisionThroughTheMonitor) {
    tarnwick::CrewInstaller installer{home.path(), home.file(QStringLiteral("support")), QString()};
    TeamMonitor keeping{home.mkdir(QStringLiteral(".claude2")), tarnwick::CrewKeeper{installer}, clock};
    keeping.setScan([](const QDateTime &now, const tarnwick::TeamScanner::Progress &) {
        return TeamSnapshot{now, {member(QStringLiteral("wren"), 0, true)}};
    });
    const QString digest = QStringLiteral("support/Digests/digest-20250305T090000Z.md");
    // Three boxes are open and one is already ticked, so the pill says 3, not 4. The open ones
    // belong to two members, which shows that ignoring is not limited to a single member's
    // decisions.
    home.write(digest, "# Crew digest\n\n## Decisions\n- [ ] **Wren**: One?\n- [x] **Wren**: Done\n"
                       "- [ ] **Otto**: Two?\n- [ ] **Wren**: Three?\n");
    runTask(keeping.refresh(0));
    TeamViewModel page(&keeping, nullptr, preferences, band(false));
    EXPECT_EQ(page.digestPill(), QStringLiteral("3 to decide"));
    EXPECT_EQ(page.digestMessage(), QStringLiteral("Her last digest has 3 decisions waiting for you."));
    EXPECT_EQ(page.digestActions(), (QStringList{QStringLiteral("read"), QStringLiteral("ignore")}));

    QSignalSpy digests(&keeping, &TeamMonitor::digestChanged);
    page.ignoreDecisions();
    // The loop looks at the pill itself and uses the signal just to wake up, so it does not matter
    // how many times the digest is announced before the decisions are gone.
    while (!page.digestPill().isEmpty()) {
        ASSERT_TRUE(digests.wait(10000));
    }
    // The whole file is compared, byte for byte: the ticks change, while the heading, the order,
    // the wording and the box that was ticked before stay as they were.
    EXPECT_EQ(home.read(digest), QByteArray("# Crew digest\n\n## Decisions\n- [x] **Wren**: One?\n- [x] **Wren**: Done\n"
                                            "- [x] **Otto**: Two?\n- [x] **Wren**: Three?\n"));
    EXPECT_EQ(page.digestActions(), (QStringList{QStringLiteral("readDigest"), QStringLiteral("prepare")}));
    // A digest exists here, so the button offers a new one; in the test above, where none was
    // written, the same button reads "Prepare a digest".
    EXPECT_EQ(page.prepareTitle(), QStringLiteral("Write a new one"));
}

// What the page sent through its `perform`: the kind's name, and the payload as text (a place by its page's
// values).
QString sent(const QString &kind, const QVariant &payload) {
    // Places are told apart by the payload's exact type, since one has no useful text of its own.
    // A crew page gives its case name, as in "open file"; any other place gives its own name.
    // Other payloads are added as text, as in "crewChanges wren", and an action without a payload
    // is the kind alone, as in "hireCrew".
    if (payload.metaType() == QMetaType::fromType<tarnwick::ShellPlace>()) {
        const auto place = payload.value<tarnwick::ShellPlace>();
        const auto page = CrewPlace::page(place);
        return kind + QStringLiteral(" ") + (page ? tarnwick::CrewPage::caseName(page->kind()) : place.name());
    }
    return payload.isValid() ? kind + QStringLiteral(" ") + payload.toString() : kind;
}

// Triggers each thing a row can ask for and checks what arrives at the page's `perform`, first by
// name and then by value. The names alone would not notice a wrong member, file or run, because
// three of them are the same "open file".
TEST_F(TeamViewTest, EveryRowClosureSendsItsOwnActionWithItsValues) {
    const QString folder = home.mkdir(QStringLiteral("support/Calendar"));
    // The runner given here returns an empty outcome, so no job is really carried out. The
    // calendar's presence is what makes the rows offer giving and starting.
    tarnwick::CrewCalendarMonitor calendarMonitor(
        tarnwick::CrewCalendarStore(folder), tarnwick::test::london(), clock,
        [](tarnwick::CrewJob) -> QCoro::Task<tarnwick::CrewJobRunner::Outcome> {
            const tarnwick::CrewJobRunner::Outcome none;
            co_return none;
        });
    calendarMonitor.load();
    TeamViewModel page(&monitor, &calendarMonitor, preferences, band(false));
    // The two lists grow together, so an action and its payload have the same index. The
    // comparison with `places` below relies on this.
    QStringList actions;
    QList<QVariant> payloads;
    page.setPerform([&](const QString &kind, const QVariant &payload) {
        actions.append(sent(kind, payload));
        payloads.append(payload);
    });
    publish({member(QStringLiteral("wren"), 0, true), member(QStringLiteral("my-helper"), 0, false)});
    TeamMemberRowModel *wren = page.rowAt(0);
    TeamMemberRowModel *helper = page.rowAt(1);
    ASSERT_NE(helper, nullptr);
    EXPECT_TRUE(wren->inputs().canGive);
    EXPECT_TRUE(wren->inputs().canStartNow);
    EXPECT_TRUE(wren->inputs().canRemove);
    EXPECT_FALSE(helper->inputs().canRemove); // the user's own agent, no persona

    const QUuid run = QUuid::createUuid();
    const QUuid job = QUuid::createUuid();
    const double due = static_cast<double>(kStart.toSecsSinceEpoch());
    // The same last job in two forms: one points to a run by its id, the other to a job in the
    // calendar and the time it was due. `openLast` must send the first to a report page and the
    // second to a run page.
    const tarnwick::CrewDesk::Last direct{QStringLiteral("Check"), due, false, run};
    const tarnwick::CrewDesk::Last planned{QStringLiteral("Check"), due, false,
                                           tarnwick::CrewDesk::Last::CalendarRun{job, due}};
    // The row's signals are emitted directly, as the view would do on a press, so the page's
    // connections are tested without drawing anything.
    emit wren->read(tarnwick::CrewFileKind::ledger);
    emit wren->read(tarnwick::CrewFileKind::charter);
    emit wren->read(tarnwick::CrewFileKind::notebook);
    emit wren->openLast(direct);
    emit wren->openLast(planned);
    emit wren->giveMore(QStringLiteral("Fix the retry"));
    emit wren->share();
    emit wren->seeUpdate();
    emit wren->seeChanges();
    emit wren->open(QUrl(QStringLiteral("https://example.org/guide")));
    emit wren->openSource(QUrl::fromLocalFile(QStringLiteral("/srv/api/auth.ts")));
    wren->letGo();
    helper->letGo(); // offers no removal
    // Twelve entries for thirteen requests: the helper's `letGo` adds nothing, which is why the
    // list ends with wren's removal and not with a second one.
    EXPECT_EQ(actions,
              (QStringList{QStringLiteral("open file"), QStringLiteral("open file"), QStringLiteral("open file"),
                           QStringLiteral("open report"), QStringLiteral("open run"), QStringLiteral("open assign"),
                           QStringLiteral("open submit"), QStringLiteral("open update"),
                           QStringLiteral("crewChanges wren"), QStringLiteral("openURL https://example.org/guide"),
                           QStringLiteral("openSource file:///srv/api/auth.ts"), QStringLiteral("removeCrew wren")}));
    using tarnwick::CrewPage;
    using tarnwick::ShellPlace;
    // The full places expected for the first eight actions, in the order they were sent. The four
    // that follow carry text or a link instead of a place, so they are left out of this list.
    const std::vector<ShellPlace> places{
        CrewPlace::of(CrewPage::file(QStringLiteral("wren"), tarnwick::CrewFileKind::ledger)),
        CrewPlace::of(CrewPage::file(QStringLiteral("wren"), tarnwick::CrewFileKind::charter)),
        CrewPlace::of(CrewPage::file(QStringLiteral("wren"), tarnwick::CrewFileKind::notebook)),
        CrewPlace::of(CrewPage::report(QStringLiteral("wren"), run)),
        CrewPlace::of(CrewPage::run(job, QDateTime::fromSecsSinceEpoch(kStart.toSecsSinceEpoch()))),
        CrewPlace::of(CrewPage::assign(QStringLiteral("wren"), QStringLiteral("Fix the retry"))),
        CrewPlace::of(CrewPage::submit(QStringLiteral("wren"))),
        CrewPlace::of(CrewPage::update(QStringLiteral("wren")))};
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(payloads[static_cast<qsizetype>(i)].value<ShellPlace>(), places[i]) << i;
    }
    EXPECT_EQ(payloads.last().toString(), QStringLiteral("wren"));

    // A job given from the row goes into the calendar.
    tarnwick::CrewJob given;
    given.id = QUuid::createUuid();
    given.agent = QStringLiteral("wren");
    given.task = QStringLiteral("Sweep the logs");
    // One hour after the clock's start, so the job lies in the future when it is given.
    given.first = due + 3600;
    emit wren->give(given);
    // An assertion, not an expectation, because `front()` on an empty list is undefined. It also
    // shows that the job is in the calendar as soon as the signal returns.
    ASSERT_EQ(calendarMonitor.file().jobs.size(), 1u);
    EXPECT_EQ(calendarMonitor.file().jobs.front().task, QStringLiteral("Sweep the logs"));
}

// Without a calendar a given job would have nowhere to go, so even a crew member with a persona
// gets neither offer, and the row hides the control as well.
TEST_F(TeamViewTest, WithoutACalendarRowsGetNoGiveAndNoStartNow) {
    TeamViewModel page(&monitor, nullptr, preferences, band(false));
    publish({member(QStringLiteral("wren"), 0, true)});
    EXPECT_FALSE(page.rowAt(0)->inputs().canGive);
    EXPECT_FALSE(page.rowAt(0)->inputs().canStartNow);
    EXPECT_FALSE(page.rowAt(0)->showsGive());
}

TEST_F(TeamViewTest, ThePagesOwnControlsSendTheirActions) {
    TeamViewModel page(&monitor, nullptr, preferences, band(false));
    // Claude Code is here: the band nudge's offer can be pressed.
    page.setFindCLI([]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/usr/local/bin/claude"); });
    // The lookup is run to its end before the buttons are pressed, because the band's offer
    // depends on its result.
    runTask(page.checkClaudeCode());
    QStringList actions;
    page.setPerform([&](const QString &kind, const QVariant &payload) { actions.append(sent(kind, payload)); });
    page.hireCrew();
    page.crewDigest();
    page.crewCalendar();
    page.addClaudeCodeBand();
    EXPECT_EQ(actions, (QStringList{QStringLiteral("hireCrew"), QStringLiteral("crewDigest"),
                                    QStringLiteral("crewCalendar"), QStringLiteral("addClaudeCodeBand")}));
}

// Tries the shared open place in both directions and then closes by repetition. After the second
// `toggleDigest` the card is open; the third closes it; the row toggled twice opens and closes
// again, so nothing is left open.
TEST_F(TeamViewTest, ARowAndTheDigestActionsHideEachOtherAndOneRowTwiceLeavesNoneOpen) {
    TeamViewModel page(&monitor, nullptr, preferences, band(false));
    publish({member(QStringLiteral("wren"), 0, true)});
    page.toggleDigest();
    page.rowAt(0)->toggle();
    EXPECT_FALSE(page.digestExpanded());
    EXPECT_TRUE(page.rowAt(0)->isExpanded());
    page.toggleDigest();
    EXPECT_FALSE(page.rowAt(0)->isExpanded());
    page.toggleDigest();
    page.rowAt(0)->toggle();
    page.rowAt(0)->toggle();
    EXPECT_EQ(page.expandedID(), QString());
    EXPECT_FALSE(page.digestExpanded());
}

// The inner block ends the first page before the second starts. The fixture's own preferences
// object is still alive, so the new one can know of the dismissal just through the file, which
// must therefore have been written already.
TEST_F(TeamViewTest, DontShowAgainOutlivesARestart) {
    {
        TeamViewModel page(&monitor, nullptr, preferences, band(false));
        publish({member(QStringLiteral("wren"), 0, true)});
        page.dismissBandNudge();
    }
    Preferences restarted{home.file(QStringLiteral("prefs.json"))};
    EXPECT_EQ(restarted.boolValue(QStringLiteral("claudeCodeBandNudgeDismissed")), true);
    // The monitor still holds wren and the band is still not installed, the same conditions under
    // which the nudge shows in the test above. The stored preference is the one thing that hides
    // it.
    TeamViewModel again(&monitor, nullptr, restarted, band(false));
    EXPECT_FALSE(again.showsBandNudge());
}

// The same member is shown against a fresh and a stale copy of the library. A fresh one reports an
// update to version 1; a stale one gives no standing at all, since its version numbers may no
// longer hold.
TEST_F(TeamViewTest, RowsStandWithTheLibraryOnlyWhileItIsFresh) {
    // A member hired from the library at version 0, which the library now holds at version 1.
    TeamMember hired = member(QStringLiteral("moth"), 0, true);
    hired.persona->community = QStringLiteral("moth");
    hired.persona->communityVersion = 0;
    for (const bool stale : {false, true}) {
        // Declared before the page so that it is destroyed after it, as the page is given this
        // library's catalog.
        tarnwick::test::HeldLibrary library(nlohmann::json::array({tarnwick::test::memberJson()}), stale);
        TeamViewModel page(&monitor, nullptr, preferences, band(false));
        page.setLibrary(library.catalog(), nullptr);
        publish({hired});
        const auto standing = page.rowAt(0)->inputs().standing;
        if (stale) {
            EXPECT_FALSE(standing.has_value());
        } else {
            EXPECT_EQ(standing, tarnwick::CommunityStanding::updateAvailable(1));
        }
    }
}

// Both buttons must be 30 high whatever their text. A title that wrapped would raise the height or
// the line count, and one that was cut to a fixed width would fail the demand for at least 200
// more than the short button.
TEST(RowActionTest, ALongTitleStaysOnOneLineAndWidensTheCapsule) {
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(
        "import Tarnwick.Kit\nimport QtQuick\n"
        "Item { width: 400; height: 80\n"
        "    property alias brief: brief\n    property alias wide: wide\n"
        "    RowAction { id: brief; title: \"Read\"; glyph: Glyphs.refresh }\n"
        "    RowAction { id: wide; y: 40; title: \"Write a new one, with every member and every project\"; "
        "glyph: Glyphs.refresh } }"));
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(qml.render(root, {400, 80}).isNull());
    auto *shortAction = root->property("brief").value<QQuickItem *>();
    auto *longAction = root->property("wide").value<QQuickItem *>();
    EXPECT_DOUBLE_EQ(shortAction->implicitHeight(), 30);
    EXPECT_DOUBLE_EQ(longAction->implicitHeight(), 30);
    EXPECT_GT(longAction->implicitWidth(), shortAction->implicitWidth() + 200);
    auto *title = longAction->findChild<QQuickItem *>(QStringLiteral("rowActionTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
}

// Adds a yes-or-no parameter to the shared fixture: true draws the page dark, false light.
class TeamPageViewTest : public TeamViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TeamPageViewTest, ThePageDrawsACrewInLightAndDark) {
    const bool dark = GetParam();
    // Made before the page and the engine, so everything below is built and drawn under the chosen
    // appearance.
    AppearanceScope appearance(dark);
    // A crew with a keeper and a digest waiting, and a calendar with jobs coming up.
    tarnwick::CrewInstaller installer{home.path(), home.file(QStringLiteral("support")), QString()};
    TeamMonitor keeping{home.mkdir(QStringLiteral(".claude2")), tarnwick::CrewKeeper{installer}, clock};
    const QList<TeamMember> crew{member(QStringLiteral("wren"), 1500, true), member(QStringLiteral("otto"), 900, true),
                                 member(QStringLiteral("my-helper"), 500, false)};
    keeping.setScan([crew](const QDateTime &now, const tarnwick::TeamScanner::Progress &) {
        return TeamSnapshot{now, crew};
    });
    home.write(QStringLiteral("support/Digests/digest-20250305T090000Z.md"),
               "# Crew digest\n\n## Decisions\n- [ ] **Wren**: Keep the retry?\n- [ ] **Otto**: Drop the flag?\n");
    runTask(keeping.refresh(0));

    const tarnwick::Calendar calendar = tarnwick::test::london();
    std::vector<tarnwick::CrewJob> jobs;
    const struct {
        const char *agent;
        const char *task;
        int day;
        int hour;
    } planned[] = {{"wren", "Review the open pull requests", 5, 16}, {"otto", "Sweep the logs", 6, 9},
                   {"night_shift-bot", "Check the nightly build", 9, 7}, {"wren", "A fourth job", 12, 8}};
    for (const auto &p : planned) {
        tarnwick::CrewJob job;
        job.id = QUuid::createUuid();
        job.agent = QString::fromUtf8(p.agent);
        job.task = QString::fromUtf8(p.task);
        job.folder = home.mkdir(QStringLiteral("work/app"));
        job.first = tarnwick::test::at(calendar, 2025, 3, p.day, p.hour, 0);
        jobs.push_back(job);
    }
    tarnwick::CrewCalendarFile file;
    file.jobs = jobs;
    const QString folder = home.mkdir(QStringLiteral("support/Calendar"));
    // The jobs are saved through one store and read back by the monitor through another on the
    // same folder, so the page shows what a file on disk gives. Saving has to come before `load`.
    tarnwick::CrewCalendarStore(folder).saveCalendar(file);
    tarnwick::CrewCalendarMonitor calendarMonitor(
        tarnwick::CrewCalendarStore(folder), calendar, clock,
        [](tarnwick::CrewJob) -> QCoro::Task<tarnwick::CrewJobRunner::Outcome> {
            const tarnwick::CrewJobRunner::Outcome none;
            co_return none;
        });
    calendarMonitor.load();

    TeamViewModel page(&keeping, &calendarMonitor, preferences, band(false));
    // Sets the page's idea of now to the clock's start; the jobs, dated March 2025, would
    // otherwise be measured against some other time.
    page.setNow(static_cast<double>(kStart.toSecsSinceEpoch()));
    page.setWeekTokens(20000);
    ASSERT_EQ(page.comingUpCount(), 3);
    page.rowAt(0)->toggle();
    // The engine is declared after the page and so destroyed before it. The QML objects hold a
    // pointer to the page and must not outlive it.
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(
        "import Tarnwick.Kit\nimport Tarnwick.Team\nimport QtQuick\n"
        "Rectangle { width: 380; height: 900; color: LanternPalette.page\n"
        "    required property TeamViewModel model\n"
        "    TeamView { y: 10; width: 380; page: parent.model; screenHeight: 1000 } }",
        {{QStringLiteral("model"), QVariant::fromValue(&page)}}));
    ASSERT_NE(root, nullptr);
    const QString folderOut = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    // Saving an image does not create missing folders, so this one is made first.
    QDir().mkpath(folderOut);
    const QString suffix = dark ? QStringLiteral("dark.png") : QStringLiteral("light.png");
    const QImage image = qml.render(root, {380, 900});
    // The picture is not compared with a stored one. More than eight colours only rules out a
    // blank or nearly blank page; the saved file is there to be looked at.
    EXPECT_GT(distinctColours(image), 8);
    EXPECT_TRUE(image.save(folderOut + QStringLiteral("/team-page-") + suffix));

    // The digest card opened closes the member row.
    page.toggleDigest();
    EXPECT_FALSE(page.rowAt(0)->isExpanded());
    // The same root is drawn again, so this picture also shows that the live view follows the
    // change in the page without being rebuilt.
    const QImage digest = qml.render(root, {380, 900});
    EXPECT_TRUE(digest.save(folderOut + QStringLiteral("/team-page-digest-") + suffix));
}

// Runs the page test twice, with false and with true. The suffix in the file names keeps the two
// runs from overwriting each other's pictures.
INSTANTIATE_TEST_SUITE_P(Appearances, TeamPageViewTest, ::testing::Bool());

} // namespace
