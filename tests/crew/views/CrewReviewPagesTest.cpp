// The crew section's review pages as the section places them: the digest, a member's outside edits and the
// report of a run started by hand, each opened through the section's place and drawn inside the section's own
// view, then used through it (a decision ticked, an outside edit kept or put back, the report closed).
#include "../../ui/kit/LanternTestSupport.h"

#include "CrewViewModel.h"

#include "TempHome.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewKeeper.h"
#include "crew/engine/CrewRole.h"
#include "crew/team/TeamMonitor.h"
#include "crew/views/CrewPlace.h"
#include "platform/Clock.h"
#include "ui/kit/LanternFocus.h"
#include "ui/shell/ShellPlace.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimeZone>

#include <memory>

using tarnwick::Calendar;
using tarnwick::CrewCalendarMonitor;
using tarnwick::CrewCalendarStore;
using tarnwick::CrewInstaller;
using tarnwick::CrewJob;
using tarnwick::CrewJobRunner;
using tarnwick::CrewKeeper;
using tarnwick::CrewPage;
using tarnwick::CrewPlace;
using tarnwick::CrewRole;
using tarnwick::CrewRun;
using tarnwick::CrewViewModel;
using tarnwick::ShellPlace;
using tarnwick::TeamMonitor;
using tarnwick::TeamScanner;
using tarnwick::TeamSnapshot;
using tarnwick::platform::ManualClock;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc());
const QSize kPage(760, 680);

QCoro::Task<CrewJobRunner::Outcome> reportAtOnce(CrewJob) {
    CrewJobRunner::Outcome outcome;
    outcome.state = CrewRun::State::done;
    outcome.report = QStringLiteral("Looked at login.ts.\nThe token check is fixed.\n");
    co_return outcome;
}

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CrewReviewPages : public ::testing::Test {
protected:
    TempHome home;
    QString claude = home.mkdir(QStringLiteral(".claude"));
    ManualClock clock{kNow};
    // The guard's reader is never run here: any file stands in for it.
    CrewInstaller installer{home.path(), home.file(QStringLiteral("support")),
                            home.write(QStringLiteral("json-field"), "#!/bin/sh\n", 0755)};
    std::unique_ptr<TeamMonitor> team = std::make_unique<TeamMonitor>(claude, CrewKeeper(installer), clock);
    std::unique_ptr<CrewCalendarMonitor> calendar = std::make_unique<CrewCalendarMonitor>(
        CrewCalendarStore(home.mkdir(QStringLiteral("Calendar"))),
        *Calendar::make(QStringLiteral("UTC"), QStringLiteral("en_GB")), clock, &reportAtOnce);
    QmlTestEngine qml;
    QQuickItem *view = nullptr;
    CrewViewModel *section = nullptr;

    void SetUp() override {
        CrewRole role;
        role.id = QStringLiteral("wren");
        role.name = QStringLiteral("Wren");
        role.face = QStringLiteral("wren");
        role.title = QStringLiteral("Reviewer");
        role.does = QStringLiteral("Reads the code.");
        role.tools = {QStringLiteral("Read")};
        role.instructions = QStringLiteral("You read code.");
        installer.install(role, CrewInstaller::Model::sonnet);
        const QString folder = claude;
        team->setScan([folder](const QDateTime &now, const TeamScanner::Progress &) {
            return TeamSnapshot{now, TeamMonitor::crewFiles(folder)};
        });
        runTask(team->refresh(0));
        ASSERT_TRUE(team->snapshot());

        view = qobject_cast<QQuickItem *>(
            qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/CrewSection/CrewView.qml")),
                       {{QStringLiteral("team"), QVariant::fromValue<QObject *>(team.get())},
                        {QStringLiteral("calendar"), QVariant::fromValue<QObject *>(calendar.get())}}));
        ASSERT_NE(view, nullptr);
        section = view->findChild<CrewViewModel *>();
        ASSERT_NE(section, nullptr);
        section->clock = &clock;
        ASSERT_FALSE(qml.render(view, kPage).isNull());
    }

    // Moves the section as the shell does (the sidebar, a row's button, the popover) and draws it.
    void open(const CrewPage &page) {
        section->setPlace(CrewPlace::of(page));
        draw();
    }
    // Two frames: the pages settle the heights of wrapped texts once shown.
    void draw() {
        ASSERT_FALSE(qml.render(view, kPage).isNull());
        QCoreApplication::processEvents();
        ASSERT_FALSE(qml.render(view, kPage).isNull());
    }
    // The page's view, shown inside the section and laid out over the whole of it.
    QQuickItem *placed(const char *name) {
        QQuickItem *page = part(view, name);
        EXPECT_NE(page, nullptr) << name;
        if (page != nullptr) {
            EXPECT_TRUE(isShown(page)) << name;
            EXPECT_EQ(page->size(), QSizeF(kPage)) << name;
        }
        return page;
    }
    QList<QQuickItem *> shownRows(QQuickItem *page, const char *name) {
        QList<QQuickItem *> rows = visibleItemsNamed(page, name);
        for (QQuickItem *row : rows) {
            EXPECT_GT(row->width(), 0) << name;
            EXPECT_GT(row->height(), 0) << name;
        }
        return rows;
    }
    // A run of Wren's started by hand, once it is done (its report in); a null id when it never finishes.
    QUuid finishedRun() {
        calendar->startNow(QStringLiteral("wren"), QStringLiteral("Look at the login"), QStringLiteral("/home/me/shop"));
        EXPECT_EQ(calendar->direct().size(), 1U);
        if (calendar->direct().size() != 1U ||
            !waitUntil([&] { return calendar->direct().front().state == CrewRun::State::done; }, 30s)) {
            return {};
        }
        return calendar->direct().front().id;
    }
    static void press(QQuickItem *pill) {
        ASSERT_NE(pill, nullptr);
        QMetaObject::invokeMethod(part(pill, "crewPillPress"), "activate");
    }
};

} // namespace

TEST_F(CrewReviewPages, TheDigestPageFillsInAndItsDecisionsTick) {
    open(CrewPage::digest());
    QQuickItem *page = placed("crewDigestView");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(part(page, "crewDigestEmpty")->isVisible());
    EXPECT_TRUE(shownRows(page, "crewDigestDecision").isEmpty());

    // Aurelia's digest lands while the page is shown.
    const QString file = home.write(QStringLiteral("support/Digests/digest-20261216T110000Z.md"),
                                    "# Crew digest\n\n## Decisions\n- [ ] **Wren**: Keep the old tests?\n"
                                    "- [ ] Rename the notebook?\n\n## Wren\n- Fine.\n");
    runTask(team->refresh());
    ASSERT_TRUE(team->digest());
    draw();
    EXPECT_EQ(part(view, "crewDigestView"), page);
    EXPECT_TRUE(part(page, "crewDigestScroll")->isVisible());
    const QList<QQuickItem *> decisions = shownRows(page, "crewDigestDecision");
    ASSERT_EQ(decisions.size(), 2);

    QMetaObject::invokeMethod(decisions[0], "activate");
    ASSERT_TRUE(waitUntil([&] { return bytesOf(file).contains("- [x] **Wren**"); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return team->digest()->openDecisions().size() == 1; }, 30s));
    EXPECT_TRUE(bytesOf(file).contains("- [ ] Rename the notebook?"));

    press(part(page, "crewDigestDone"));
    EXPECT_EQ(section->pageKind(), QStringLiteral("overview"));
    EXPECT_TRUE(waitUntil([&] { return part(view, "crewDigestView") == nullptr; }, 30s));
}

TEST_F(CrewReviewPages, AnOutsideCharterEditShowsOnItsPageAndIsKeptOrPutBack) {
    const QByteArray original = home.read(QStringLiteral(".claude/agents/wren.md"));
    QByteArray edited = original;
    edited.append("\nAlso read the migrations.\n");
    struct Case {
        const char *button;
        QByteArray charter; // the charter after the press
        QByteArray baseline;
    };
    const Case cases[] = {
        {"crewChangesPrimary", edited, edited},
        {"crewChangesRestore", original, original},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        home.write(QStringLiteral(".claude/agents/wren.md"), original);
        installer.acceptEdit(QStringLiteral("wren"));
        runTask(team->refresh());
        team->keeper()->markSeen(QStringLiteral("wren"));
        runTask(team->refresh());
        open(CrewPage::changes(QStringLiteral("wren")));
        QQuickItem *page = placed("crewChangesView");
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(part(page, "crewChangesNothing")->isVisible());
        EXPECT_TRUE(shownRows(page, "crewChangesSection").isEmpty());

        // The charter is edited outside while its page is shown: the section makes the page again with it.
        home.write(QStringLiteral(".claude/agents/wren.md"), edited);
        runTask(team->refresh());
        draw();
        page = placed("crewChangesView");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(shownRows(page, "crewChangesSection").size(), 1);
        EXPECT_FALSE(shownRows(page, "communityDiffRow").isEmpty());
        EXPECT_TRUE(part(page, "crewChangesWarning")->isVisible());
        EXPECT_EQ(part<QObject>(page, "crewChangesPrimary")->property("title").toString(),
                  QStringLiteral("Keep the edit"));
        ASSERT_TRUE(part(page, "crewChangesRestore")->isVisible());

        press(part(page, c.button));
        EXPECT_EQ(section->pageKind(), QStringLiteral("overview"));
        ASSERT_TRUE(waitUntil(
            [&] {
                return home.read(QStringLiteral(".claude/agents/wren.md")) == c.charter &&
                       bytesOf(installer.baselineFile(QStringLiteral("wren"))) == c.baseline &&
                       team->report().attention.isEmpty();
            },
            30s));
        EXPECT_TRUE(waitUntil([&] { return part(view, "crewChangesView") == nullptr; }, 30s));
    }
}

TEST_F(CrewReviewPages, TheReportOfAHandStartedRunIsThePage) {
    const QUuid run = finishedRun();
    ASSERT_FALSE(run.isNull());

    open(CrewPage::report(QStringLiteral("wren"), run));
    QQuickItem *sheet = placed("crewReportSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(part<QObject>(sheet, "crewReportTitle")->property("text").toString(),
              QStringLiteral("Wren\u2019s report"));
    EXPECT_TRUE(
        part<QObject>(sheet, "crewReportSubtitle")->property("text").toString().contains(QStringLiteral("shop")));
    EXPECT_EQ(part<QObject>(sheet, "crewReportText")->property("text").toString(),
              QStringLiteral("Looked at login.ts.\nThe token check is fixed.\n"));
    EXPECT_GT(part(sheet, "crewReportText")->height(), 0);

    press(part(sheet, "crewReportDone"));
    EXPECT_EQ(section->pageKind(), QStringLiteral("overview"));
    EXPECT_TRUE(waitUntil([&] { return part(view, "crewReportSheet") == nullptr; }, 30s));
}

// The page that comes in place of the one holding the focus takes it on: Done on a report, pressed from the
// keyboard, leaves the focus on the overview's first control, not on nothing, inside the panel named "Today".
TEST_F(CrewReviewPages, ThePageThatReplacesTheFocusedOneTakesTheFocus) {
    const QUuid run = finishedRun();
    ASSERT_FALSE(run.isNull());
    open(CrewPage::report(QStringLiteral("wren"), run));
    QQuickItem *sheet = placed("crewReportSheet");
    ASSERT_NE(sheet, nullptr);
    QQuickWindow *window = view->window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem *done = part(part(sheet, "crewReportDone"), "crewPillPress");
    ASSERT_NE(done, nullptr);
    done->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(done->hasActiveFocus());

    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(section->pageKind(), QStringLiteral("overview"));
    ASSERT_TRUE(waitUntil([&] { return part(view, "crewReportSheet") == nullptr; }, 30s));
    const tarnwick::LanternFocus focus;
    EXPECT_TRUE(waitUntil([&] { return !focus.isDropped(window); }, 10s)) << "the focus is left on nothing";
    QQuickItem *focused = window->activeFocusItem();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(isShown(focused));
    EXPECT_TRUE(view->isAncestorOf(focused)) << focused->objectName().toStdString();
    // It lies in the overview's panel, which a screen reader names as the focus comes in.
    QStringList around;
    for (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(focused); face != nullptr;
         face = face->parent()) {
        if (face->role() == QAccessible::Pane) {
            around << face->text(QAccessible::Name);
        }
    }
    EXPECT_TRUE(around.contains(QStringLiteral("Today"))) << around.join(QStringLiteral(", ")).toStdString();
}
