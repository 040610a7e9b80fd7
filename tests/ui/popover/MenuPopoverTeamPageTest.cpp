// The Agents page in the popover's own window, made by the crew's wiring: the team slot holds it while the
// Agents page is chosen, the seven-day burn gives its week, a new opening closes the open row, its actions reach
// the status bar, and a picture of a realistic crew in each appearance is kept under the build tree
// (test-artifacts/popover-team-light.png and popover-team-dark.png).
#include "../kit/LanternTestSupport.h"

#include "app/StatusBarController.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/team/AgentsPageModel.h"
#include "crew/engine/CrewCalendarStore.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewKeeper.h"
#include "crew/team/CrewWiring.h"
#include "crew/team/TeamMemberRowModel.h"
#include "crew/team/TeamMonitor.h"
#include "crew/team/TeamPageWiring.h"
#include "crew/team/TeamViewModel.h"
#include "crew/views/CrewPlace.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "ui/popover/MenuPopoverModel.h"

#include "FeatureRows.h"
#include "RunTask.h"
#include "SettledFrames.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QUuid>

#include <cmath>
#include <memory>

using namespace std::chrono_literals;
using namespace tarnwick;
using namespace tarnwick::test;

namespace {

TeamMember crewMember(const QString &name, qint64 tokens, bool persona) {
    TeamMember made;
    made.name = name;
    made.usage.tokens = tokens;
    made.description = QStringLiteral("Reads the code.");
    if (persona) {
        made.persona =
            TeamMember::Persona{name.left(1).toUpper() + name.mid(1), name, QStringLiteral("Reviewer"), {}, {}};
    }
    return made;
}

class MenuPopoverTeamPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        preferences = std::make_unique<platform::Preferences>(home.file(QStringLiteral("prefs.json")));
        log = std::make_unique<DebugLog>(std::unique_ptr<DebugLogFile>());
        bar = std::make_unique<StatusBarController>();
        featureRows = tarnwick::test::addFeatureRows(*bar);
        bar->setPreferences(preferences.get());
        bar->setLog(log.get());
        bar->showShellPlace = [this](const ShellPlace &place) { places.push_back(place); };
        featureRows.crew->refreshTeam = [this](int age) { calls << QStringLiteral("team:") + QString::number(age); };
        bar->setPopoverPage(QStringLiteral("team"));

        // A crew with a keeper (a digest with two decisions waiting) and a calendar with jobs coming up.
        const CrewInstaller installer{home.path(), home.file(QStringLiteral("support")), QString()};
        auto monitor =
            std::make_unique<TeamMonitor>(home.mkdir(QStringLiteral(".claude")), CrewKeeper{installer}, clock);
        const QList<TeamMember> members{crewMember(QStringLiteral("wren"), 1'500'000, true),
                                        crewMember(QStringLiteral("otto"), 900'000, true),
                                        crewMember(QStringLiteral("my-helper"), 500'000, false)};
        monitor->setScan([members](const QDateTime &now, const TeamScanner::Progress &) {
            return TeamSnapshot{now, members};
        });
        home.write(QStringLiteral("support/Digests/digest-20250305T090000Z.md"),
                   "# Crew digest\n\n## Decisions\n- [ ] **Wren**: Keep the retry?\n- [ ] **Otto**: Drop the flag?\n");
        runTask(monitor->refresh(0));
        crew = std::make_unique<CrewWiring>(std::move(monitor));
        crew->setUpCalendar(home.path(), clock, nullptr, [](CrewJob) -> QCoro::Task<CrewJobRunner::Outcome> {
            const CrewJobRunner::Outcome none;
            co_return none;
        });
        CrewCalendarFile file;
        const double now = static_cast<double>(clock.now().toSecsSinceEpoch());
        const struct {
            const char *agent;
            const char *task;
            double hours;
        } planned[] = {{"wren", "Review the open pull requests", 3},
                       {"otto", "Sweep the logs", 26},
                       {"night_shift-bot", "Check the nightly build", 80}};
        for (const auto &each : planned) {
            CrewJob job;
            job.id = QUuid::createUuid();
            job.agent = QString::fromUtf8(each.agent);
            job.task = QString::fromUtf8(each.task);
            job.folder = home.mkdir(QStringLiteral("work/app"));
            // Jobs fall on whole minutes.
            job.first = std::floor((now + each.hours * 3600) / 60) * 60;
            file.jobs.push_back(job);
        }
        CrewCalendarStore(CrewInstaller(home.path()).supportDirectory() + QStringLiteral("/Calendar"))
            .saveCalendar(file);
        crew->calendar()->load();
        ASSERT_EQ(crew->calendar()->file().jobs.size(), 3u) << "fixture: the calendar holds the jobs";
    }

    void TearDown() override {
        // The popover's content goes before the page it shows.
        bar.reset();
        wiring.reset();
        crew.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void wire() {
        wiring = std::make_unique<TeamPageWiring>(*crew, *featureRows.crew, *preferences,
                                                  TeamViewModel::Band{std::nullopt, home.file(QStringLiteral("band"))});
    }

    // Opens the popover in its own window and waits for its layout to settle; the last frame in `picture`.
    QQuickItem *openPopover() {
        bar->openPopover();
        EXPECT_TRUE(bar->popoverShown());
        EXPECT_TRUE(waitUntil([&] { return bar->popoverWindow()->isExposed(); }, 5s));
        QQuickItem *view = bar->popoverContent();
        EXPECT_TRUE(grabUntilSettled(*bar->popoverWindow(), picture, 10)) << "the popover's layout does not settle";
        return view;
    }

    TempHome home;
    platform::ManualClock clock{QDateTime::currentDateTimeUtc()};
    QmlTestEngine popoverQml;
    std::unique_ptr<platform::Preferences> preferences;
    std::unique_ptr<DebugLog> log;
    std::unique_ptr<CrewWiring> crew;
    std::unique_ptr<StatusBarController> bar;
    tarnwick::test::FeatureRows featureRows;
    std::unique_ptr<TeamPageWiring> wiring;
    QStringList calls;
    std::vector<ShellPlace> places;
    QImage picture;
};

class MenuPopoverTeamPicture : public MenuPopoverTeamPageTest, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_F(MenuPopoverTeamPageTest, TheWiringFeedsThePageAndItsActionsReachTheStatusBar) {
    wire();
    TeamViewModel &page = wiring->page();
    EXPECT_EQ(featureRows.crew->teamPage(), &page);
    EXPECT_EQ(page.summary(), QStringLiteral("2 decisions"));
    EXPECT_TRUE(page.hasCalendar());
    EXPECT_EQ(page.comingUpCount(), 3);

    // The page's own controls and a row's closures go out as popover actions.
    page.hireCrew();
    page.crewCalendar();
    page.rowAt(0)->seeUpdate();
    EXPECT_EQ(places, (std::vector<ShellPlace>{CrewPlace::of(CrewPage::hire()), CrewPlace::of(CrewPage::calendar()),
                                               CrewPlace::of(CrewPage::update(QStringLiteral("wren")))}));

    // The status bar's seven-day burn is the page's week.
    EXPECT_EQ(page.weekTokens(), std::nullopt);
    std::vector<DailyUsage> days{{QStringLiteral("2025-03-05"), 2'000'000, 2'000'000, 1.0}};
    bar->setSevenDayBurn(SevenDayBurn::from(days));
    ASSERT_TRUE(bar->sevenDayBurn().has_value());
    EXPECT_EQ(page.weekTokens(), std::optional<qint64>(bar->sevenDayBurn()->totalTokens));
    bar->setSevenDayBurn(std::nullopt);
    EXPECT_EQ(page.weekTokens(), std::nullopt);

    // Gone with the wiring, the slot is empty again.
    wiring.reset();
    EXPECT_EQ(featureRows.crew->teamPage(), nullptr);
}

TEST_F(MenuPopoverTeamPageTest, ThePageIsOfferedWhileTheTabIsOnAndItsMonitorIsMadeWithADotForAttention) {
    EXPECT_TRUE(AgentsPageModel::offered(true, true));
    EXPECT_FALSE(AgentsPageModel::offered(true, false));
    EXPECT_FALSE(AgentsPageModel::offered(false, true));
    EXPECT_FALSE(AgentsPageModel::offered(false, false));
    AgentsPageModel &page = *featureRows.crew->page();
    featureRows.crew->refreshTeam = [](int) {};
    page.recompute();
    EXPECT_TRUE(page.offered());
    bool attention = false;
    featureRows.crew->crewHasAttention = [&] { return attention; };
    attention = true;
    emit featureRows.crew->attentionChanged();
    EXPECT_TRUE(page.needsLook());
    preferences->setValue(QStringLiteral("teamTabEnabled"), false);
    EXPECT_FALSE(page.offered());
}

TEST_F(MenuPopoverTeamPageTest, TheSlotShowsThePageAndANewOpeningClosesTheOpenRow) {
    bar->setQmlEngine(&popoverQml.engine());
    wire();
    bar->setupStatusItem();
    QQuickItem *view = openPopover();
    ASSERT_NE(view, nullptr);
    auto *model = qobject_cast<MenuPopoverModel *>(view->property("model").value<QObject *>());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->pageContent(), QStringLiteral("team"));
    QQuickItem *slot = part(view, "agentsPageSlot");
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->isVisible());
    QQuickItem *team = part(view, "teamView");
    ASSERT_NE(team, nullptr);
    EXPECT_TRUE(team->isVisible());
    EXPECT_DOUBLE_EQ(team->width(), 344);
    // The page draws for the popover's clock.
    EXPECT_EQ(wiring->page().nowTime().toSecsSinceEpoch(), model->now().toSecsSinceEpoch());

    wiring->page().rowAt(1)->toggle();
    EXPECT_EQ(wiring->page().expandedID(), QStringLiteral("otto"));
    bar->closePopover();
    QCoreApplication::processEvents();
    openPopover();
    EXPECT_EQ(wiring->page().expandedID(), QString());
    // The same content, built once.
    EXPECT_EQ(part(bar->popoverContent(), "teamView"), team);

    // The Code page hides it.
    model->choosePage(QStringLiteral("claude"));
    EXPECT_FALSE(slot->isVisible());
}

TEST_P(MenuPopoverTeamPicture, DrawsTheAgentsPageAndKeepsAPicture) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    bar->setQmlEngine(&popoverQml.engine());
    wire();
    std::vector<DailyUsage> days{{QStringLiteral("2025-03-05"), 4'000'000, 4'000'000, 1.0}};
    bar->setSevenDayBurn(SevenDayBurn::from(days));
    bar->setupStatusItem();
    QQuickItem *view = openPopover();
    ASSERT_NE(view, nullptr);
    // One row open, the others closed; the picture is taken once it settles again.
    wiring->page().rowAt(0)->toggle();
    EXPECT_TRUE(grabUntilSettled(*bar->popoverWindow(), picture, 10));
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(part(view, "teamList")->isVisible());
    EXPECT_GT(distinctColours(picture, 48), 30);

    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file =
        folder + (dark ? QStringLiteral("/popover-team-dark.png") : QStringLiteral("/popover-team-light.png"));
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, MenuPopoverTeamPicture, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) { return param.param ? "Dark" : "Light"; });

namespace {

// The item's rectangle in the popover window's coordinates.
QRectF sceneRect(const QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Every visible item at and below `item`, the hidden ones and what they hold left out.
void collectShown(QQuickItem *item, QList<QQuickItem *> &out) {
    if (!item->isVisible()) {
        return;
    }
    out << item;
    for (QQuickItem *child : item->childItems()) {
        collectShown(child, out);
    }
}

} // namespace

// Loaded before the crew is read, then filled: one row open, its planned line, the chief of staff's row and a
// member with two pills. The popover stays on its screen with "Open Tarnwick" in view, every row and what it
// holds stays inside the popover's width, the planned line never starts a line with its comma, the chief of
// staff's face lines up with the members', and the row toggle draws the focus ring when Tab reaches it.
TEST_F(MenuPopoverTeamPageTest, FilledAfterLoadingEveryRowFitsThePopoverAndThePopoverItsScreen) {
    AppearanceScope appearance(false);
    QList<TeamMember> shownMembers;
    crew->monitor().setScan([&shownMembers](const QDateTime &now, const TeamScanner::Progress &) {
        return TeamSnapshot{now, shownMembers};
    });
    runTask(crew->monitor().refresh(0));
    bar->setQmlEngine(&popoverQml.engine());
    wire();
    bar->setupStatusItem();
    QQuickItem *view = openPopover();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(wiring->page().rowCount(), 0);

    // Invites and both banners make the popover taller than the test screen once the crew is in.
    std::vector<TownInvite> invites;
    for (const char *id : {"1", "2", "3", "4", "5"}) {
        invites.push_back(TownInvite{QString::fromLatin1(id), QStringLiteral("inv-") + QString::fromLatin1(id),
                                     QStringLiteral("Grace Hopper"), QStringLiteral("the harbour"),
                                     QDateTime::currentDateTimeUtc().addDays(1)});
    }
    bar->setTownInvites(invites);
    bar->setNotificationCount(2);
    bar->setMessagesUnread(1);

    // The crew arrives; Otto is at work while a charter edit waits: two pills.
    shownMembers = {crewMember(QStringLiteral("wren"), 1'500'000, true),
                    crewMember(QStringLiteral("otto"), 900'000, true),
                    crewMember(QStringLiteral("my-helper"), 500'000, false)};
    runTask(crew->monitor().refresh(0));
    ASSERT_EQ(wiring->page().rowCount(), 3);
    {
        TeamMemberRowModel *otto = wiring->page().rowAt(1);
        TeamMemberRowModel::Inputs inputs = otto->inputs();
        inputs.isWorking = true;
        CrewAttention edited;
        edited.kind = CrewAttention::Kind::charterEdited;
        edited.member = inputs.member.name;
        inputs.attention = edited;
        inputs.standing = CommunityStanding::updateAvailable(2);
        otto->setInputs(std::move(inputs));
        ASSERT_FALSE(otto->pillText().isEmpty());
        ASSERT_EQ(otto->statusKind(), QStringLiteral("pill"));
    }
    wiring->page().rowAt(0)->toggle();
    openPopover(); // settles again
    QQuickWindow *window = bar->popoverWindow();

    // The popover never outgrows the screen that holds it; its footer stays in view.
    QScreen *screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const int available = screen->availableGeometry().height();
    EXPECT_LE(window->height(), available);
    EXPECT_LE(view->height(), available);
    EXPECT_GT(view->implicitHeight(), available) << "fixture: the content is taller than the screen";
    QQuickItem *open = part(view, "openButton");
    ASSERT_NE(open, nullptr);
    EXPECT_LE(sceneRect(open).bottom(), window->height() + 0.5) << "\"Open Tarnwick\" falls off";
    EXPECT_TRUE(part(view, "popoverScroll")->property("interactive").toBool());
    // Its scroll bar says what it scrolls.
    QAccessibleInterface *scrollBar = QAccessible::queryAccessibleInterface(part(view, "popoverScrollBar"));
    ASSERT_NE(scrollBar, nullptr);
    EXPECT_EQ(scrollBar->role(), QAccessible::ScrollBar);
    EXPECT_EQ(scrollBar->text(QAccessible::Name), QStringLiteral("Scroll the popover"));

    // Every row, and everything it shows, inside the popover's width.
    const double width = view->width();
    for (const char *name : {"teamMemberRow", "teamDigestCard", "teamAddRow", "teamComingUp"}) {
        const QList<QQuickItem *> rows = visibleItemsNamed(view, name);
        EXPECT_FALSE(rows.isEmpty()) << name;
        for (QQuickItem *row : rows) {
            const QRectF rowRect = sceneRect(row);
            EXPECT_GE(rowRect.left(), -0.5) << name;
            EXPECT_LE(rowRect.right(), width + 0.5) << name;
            QList<QQuickItem *> inside;
            collectShown(row, inside);
            for (QQuickItem *item : inside) {
                if (item->width() <= 0 || item->objectName() == QLatin1String("lanternFocusRing")) {
                    continue;
                }
                const QRectF rect = sceneRect(item);
                EXPECT_LE(rect.right(), rowRect.right() + 0.5)
                    << name << " holds " << item->objectName().toStdString() << " past its end";
                EXPECT_GE(rect.left(), rowRect.left() - 0.5) << name << " " << item->objectName().toStdString();
            }
        }
    }
    const QList<QQuickItem *> addButtons = visibleItemsNamed(view, "crewAddButton");
    EXPECT_EQ(addButtons.size(), 3);

    // The planned line wraps between words: no line starts with the comma after the task.
    QQuickItem *planned = part(view, "teamPlanned");
    ASSERT_NE(planned, nullptr);
    ASSERT_TRUE(isShown(planned));
    QList<QQuickItem *> plannedItems;
    collectShown(planned, plannedItems);
    for (QQuickItem *item : plannedItems) {
        const QString text = item->property("text").toString();
        if (text.startsWith(QLatin1Char(','))) {
            EXPECT_GT(item->mapToItem(planned, QPointF(0, 0)).x(), 0.5)
                << "a line starts with \"" << text.toStdString() << "\"";
        }
    }

    // The chief of staff's face and name stand where the members' do.
    QQuickItem *firstRow = visibleItemsNamed(view, "teamMemberRow").value(0);
    ASSERT_NE(firstRow, nullptr);
    QQuickItem *memberFace = part(firstRow, "crewFace");
    QQuickItem *chiefFace = part(view, "digestFace");
    ASSERT_NE(memberFace, nullptr);
    ASSERT_NE(chiefFace, nullptr);
    EXPECT_NEAR(sceneRect(chiefFace).left(), sceneRect(memberFace).left(), 0.5);
    EXPECT_NEAR(sceneRect(part(view, "digestName")).left(), sceneRect(part(firstRow, "teamRowName")).left(), 0.5);

    // Tab reaches a row's toggle, which draws the kit's focus ring; the column scrolls it into view.
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }, 5s));
    QQuickItem *toggle = nullptr;
    for (int step = 0; step < 60 && toggle == nullptr; ++step) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *focused = window->activeFocusItem();
        if (focused != nullptr && focused->objectName() == QLatin1String("teamRowHeader")) {
            toggle = focused;
        }
    }
    ASSERT_NE(toggle, nullptr) << "Tab never reaches a row's toggle";
    QQuickItem *ring = nullptr;
    for (QQuickItem *child : toggle->childItems()) {
        if (child->objectName() == QLatin1String("lanternFocusRing")) {
            ring = child;
        }
    }
    ASSERT_NE(ring, nullptr) << "the toggle has no focus ring";
    EXPECT_TRUE(ring->isVisible());
    const QRectF shownToggle = sceneRect(toggle);
    EXPECT_GE(shownToggle.top(), -0.5);
    EXPECT_LE(shownToggle.bottom(), window->height() + 0.5);
}

// Loaded before the crew is read, then filled at the popover's width: a member whose name is far longer than the
// row beside two pills, and one with a short name beside two pills. The long name takes what the pills and the
// buttons leave and elides there, so the row and its give button stay inside the popover; the short name is
// drawn whole.
TEST_F(MenuPopoverTeamPageTest, AVeryLongNameBesideTwoPillsElidesInsideThePopoverAndAShortOneStaysWhole) {
    AppearanceScope appearance(false);
    QList<TeamMember> shownMembers;
    crew->monitor().setScan([&shownMembers](const QDateTime &now, const TeamScanner::Progress &) {
        return TeamSnapshot{now, shownMembers};
    });
    runTask(crew->monitor().refresh(0));
    bar->setQmlEngine(&popoverQml.engine());
    wire();
    bar->setupStatusItem();
    QQuickItem *view = openPopover();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(wiring->page().rowCount(), 0);

    const QString longName =
        QStringLiteral("Wilhelmina Augusta Fairweather-Pemberton of the Harbourside Release Notes and Changelogs");
    TeamMember wren = crewMember(QStringLiteral("wren"), 1'500'000, true);
    wren.persona->name = longName;
    shownMembers = {wren, crewMember(QStringLiteral("otto"), 900'000, true)};
    runTask(crew->monitor().refresh(0));
    ASSERT_EQ(wiring->page().rowCount(), 2);
    // Both at work while a charter edit waits: two pills each.
    for (int index = 0; index < 2; ++index) {
        TeamMemberRowModel *row = wiring->page().rowAt(index);
        TeamMemberRowModel::Inputs inputs = row->inputs();
        inputs.isWorking = true;
        CrewAttention edited;
        edited.kind = CrewAttention::Kind::charterEdited;
        edited.member = inputs.member.name;
        inputs.attention = edited;
        inputs.standing = CommunityStanding::updateAvailable(2);
        row->setInputs(std::move(inputs));
        ASSERT_FALSE(row->pillText().isEmpty());
        ASSERT_EQ(row->statusKind(), QStringLiteral("pill"));
    }
    openPopover(); // settles again

    const double width = view->width();
    const QList<QQuickItem *> rows = visibleItemsNamed(view, "teamMemberRow");
    ASSERT_EQ(rows.size(), 2);
    for (QQuickItem *row : rows) {
        const QRectF rowRect = sceneRect(row);
        EXPECT_GE(rowRect.left(), -0.5);
        EXPECT_LE(rowRect.right(), width + 0.5) << "the row is wider than the popover";
        QList<QQuickItem *> inside;
        collectShown(row, inside);
        for (QQuickItem *item : inside) {
            if (item->width() <= 0 || item->objectName() == QLatin1String("lanternFocusRing")) {
                continue;
            }
            const QRectF rect = sceneRect(item);
            EXPECT_LE(rect.right(), rowRect.right() + 0.5) << item->objectName().toStdString() << " past the row's end";
            EXPECT_GE(rect.left(), rowRect.left() - 0.5) << item->objectName().toStdString();
        }
        QQuickItem *give = part(row, "crewAddButton");
        ASSERT_NE(give, nullptr);
        EXPECT_TRUE(isShown(give));
        EXPECT_LE(sceneRect(give).right(), rowRect.right() + 0.5) << "the give button is cut off";
        EXPECT_TRUE(isShown(part(row, "teamRowPill")));
        EXPECT_TRUE(isShown(part(row, "teamRowStatusPill")));
    }
    QQuickItem *longText = part(rows[0], "teamRowName");
    QQuickItem *shortText = part(rows[1], "teamRowName");
    ASSERT_EQ(longText->property("text").toString(), longName);
    ASSERT_EQ(shortText->property("text").toString(), QStringLiteral("Otto"));
    EXPECT_TRUE(longText->property("truncated").toBool()) << "the long name elides";
    EXPECT_GE(longText->width(), 24) << "the long name keeps room";
    EXPECT_FALSE(shortText->property("truncated").toBool()) << "a short name is drawn whole";
    EXPECT_GE(shortText->width(), shortText->implicitWidth() - 0.5);
    // Beside either name the pills have room for their whole texts.
    for (QQuickItem *row : rows) {
        for (QQuickItem *pillText : visibleItemsNamed(row, "teamPillText")) {
            EXPECT_FALSE(pillText->property("truncated").toBool())
                << pillText->property("text").toString().toStdString() << " elides";
        }
    }
}
