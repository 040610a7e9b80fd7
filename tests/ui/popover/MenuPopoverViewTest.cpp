// The popover's menu content over a real status-bar controller: what shows in which state (by the parts'
// names), the header's texts, clicks reaching the controller, the hidden Ctrl shortcuts in the popover's own
// window, and a picture of a busy popover in each appearance kept under the build tree
// (test-artifacts/popover-light.png and popover-dark.png) for a look by eye.
#include "../kit/LanternTestSupport.h"
#include "AccessibleTree.h"
#include "FeatureRows.h"

#include "app/StatusBarController.h"
#include "app/statusbar/LauncherRowModel.h"
#include "app/statusbar/StatusBarRow.h"
#include "awake/AwakeModel.h"
#include "awake/AwakePlace.h"
#include "crew/views/CrewPlace.h"
#include "dashboard/LauncherLeaderboardModel.h"
#include "disk/DiskPlace.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "ui/kit/GlyphPaths.h"
#include "ui/kit/LanternPalette.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PopUpMenuArea.h"
#include "ui/popover/MenuPopoverModel.h"

#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "RunTask.h"
#include "SettledFrames.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace std::chrono_literals;
using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The invite's side of a saver environment; the rest left empty.
tarnwick::ScreensaverEnvironment saverEnvironment(std::function<bool()> carried, std::function<bool()> installed,
                                                  std::function<std::optional<QString>()> install = {},
                                                  std::function<void()> picker = {}) {
    // The callables are taken by value and moved into place. An install or picker that the caller
    // leaves out stays an empty std::function in the result.
    tarnwick::ScreensaverEnvironment environment;
    environment.isCarried = std::move(carried);
    environment.isInstalled = std::move(installed);
    environment.install = std::move(install);
    environment.openPicker = std::move(picker);
    return environment;
}

// Compiled into the binary as a Qt resource. showView loads it directly, while the picture and
// shortcut tests get their content from the controller's own window.
const QUrl menuViewUrl(QStringLiteral("qrc:/Tarnwick/Popover/MenuPopoverView.qml"));

// An online reading with an age instead of a fixed time: the timestamp is counted back from the
// current UTC clock, so quotaRead(10) is ten seconds old whenever the test runs.
QuotaState quotaRead(qint64 secondsAgo, QString planTier = QStringLiteral("max20")) {
    QuotaState quota;
    quota.isOffline = false;
    quota.planTier = std::move(planTier);
    quota.lastUpdated = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
    return quota;
}

// Rounded up, so that a fractional layout is not cut off at the edge: a height of 410.2 gives 411
// pixels.
QSize implicitSizeOf(QQuickItem *item) {
    return QSize(static_cast<int>(std::ceil(item->implicitWidth())),
                 static_cast<int>(std::ceil(item->implicitHeight())));
}

// Scene coordinates are what QTest's mouse functions take for the window. The item must have its
// final geometry by now, which is why the tests call redraw before they click something that has
// just appeared or moved.
QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Holds a real controller whose outgoing actions are replaced by recorders. A test sets state on
// the controller or its feature rows, builds the view with showView, acts on it by mouse or key,
// and then compares the strings gathered in calls.
class MenuPopoverViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The preferences file lives in the test's own temporary home, so a value one test stores
        // does not reach the next.
        preferences = std::make_unique<platform::Preferences>(home.file(QStringLiteral("prefs.json")));
        log = std::make_unique<DebugLog>(std::unique_ptr<DebugLogFile>());
        bar = std::make_unique<StatusBarController>();
        featureRows = tarnwick::test::addFeatureRows(*bar);
        // The controller gets plain pointers here. The fixture keeps ownership of the preferences
        // and the log, and both have to outlive the controller.
        bar->setPreferences(preferences.get());
        bar->setLog(log.get());
        // Each recorder appends one string, so comparing the whole list checks which action ran,
        // how many times and in what order. An action that carries a value adds it after a colon,
        // as in "joinTown:inv-7".
        bar->onRefreshNow = [this] { calls << QStringLiteral("refreshNow"); };
        featureRows.quota->onClaudeSignIn = [this] { calls << QStringLiteral("claudeSignIn"); };
        bar->onSettings = [this] { calls << QStringLiteral("settings"); };
        bar->onCheckForUpdates = [this] { calls << QStringLiteral("checkForUpdates"); };
        bar->onJoinTown = [this](const QString &id) { calls << QStringLiteral("joinTown:") + id; };
        bar->showShellPlace = [this](const tarnwick::ShellPlace &place) {
            calls << QStringLiteral("show:") + place.name();
        };
    }

    // The controller goes first, while the engine, the preferences and the awake model it was
    // given are still alive.
    void TearDown() override {
        bar.reset();
        // No event loop runs at this point, so objects released with deleteLater would linger past
        // the fixture's members. A null receiver delivers the pending deletions of all objects in
        // this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The view over the controller, shown offscreen at its own size.
    QQuickItem *showView(QmlTestEngine &qml) {
        // The controller is passed as an initial property and is therefore set before the view's
        // bindings are first evaluated. It travels as a plain QObject pointer inside the QVariant.
        auto *view = qobject_cast<QQuickItem *>(
            qml.create(menuViewUrl, {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(bar.get())}}));
        // ASSERT macros need a function returning void, so the failure is added by hand and null
        // is returned. Callers check the result with ASSERT_NE before they use it.
        if (view == nullptr) {
            ADD_FAILURE() << "the view did not load";
            return nullptr;
        }
        // The popover has a fixed width, and other checks build on it: with a margin of 14 on both
        // sides, a card is 344 - 28 = 316 wide.
        EXPECT_DOUBLE_EQ(view->implicitWidth(), 344);
        redraw(qml, view);
        return view;
    }

    // Draws the view again at its own size, once its layouts have settled after a change.
    void redraw(QmlTestEngine &qml, QQuickItem *view) {
        // Rendering can itself change the implicit size, for instance when a text wraps. If the
        // view asks for 600 in height and wants 620 once drawn, the next round draws at 620 and
        // returns if that still holds. Four rounds that all change the size count as a failure.
        for (int round = 0; round < 4; ++round) {
            const QSize before = implicitSizeOf(view);
            picture = qml.render(view, before);
            if (implicitSizeOf(view) == before) {
                return;
            }
        }
        ADD_FAILURE() << "the view's size does not settle";
    }

    // Null when the view has no "model" property or it holds an object of another type, because
    // qobject_cast checks the type at run time.
    static MenuPopoverModel *modelOf(QQuickItem *view) {
        return qobject_cast<MenuPopoverModel *>(view->property("model").value<QObject *>());
    }

    // isVisible takes the ancestors into account, so an item inside a hidden page is not shown
    // even if its own flag is set. A part that does not exist counts as not shown too, which lets
    // tests ask about parts that are created on demand.
    static bool shown(QQuickItem *view, const char *name) {
        QQuickItem *item = part(view, name);
        return item != nullptr && item->isVisible();
    }

    // A busy popover: a plan, a fresh reading with the session and week figures and a week of usage, the
    // sign-in ending soon, Code and Agents, an invite and the notification banner.
    void busyState() {
        // This hook is what gives the popover its Agents page. It is set before any view exists,
        // so no change signal is needed here, unlike in the test that sets it under a live view.
        featureRows.crew->refreshTeam = [this](int age) { calls << QStringLiteral("team:") + QString::number(age); };
        // 245 seconds, a little over four whole minutes, which the header shows as "4 min ago".
        QuotaState quota = quotaRead(4 * 60 + 5);
        AnthropicQuotaState vendor = AnthropicQuotaState::empty();
        vendor.source = AnthropicQuotaState::Source::oauthAPI;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        vendor.fiveHourPct = 62.4;
        vendor.fiveHourResetsAt = now.addSecs(2 * 3600 + 12 * 60);
        vendor.sevenDayPct = 84.0;
        vendor.sevenDayResetsAt = now.addDays(3);
        vendor.extraUsageEnabled = true;
        vendor.usedCredits = 12.5;
        vendor.monthlyLimit = 50;
        vendor.subscriptionType = QStringLiteral("claude_max");
        vendor.rateLimitTier = QStringLiteral("default_claude_max_20x");
        quota.anthropicState = vendor;
        bar->setQuotaState(quota);
        std::vector<DailyUsage> days;
        // Seven days, oldest first, with one day of no usage in the middle so that an empty bar is
        // drawn as well.
        const qint64 tokens[] = {820'000, 1'240'000, 0, 310'000, 2'050'000, 1'600'000, 940'000};
        for (int day = 0; day < 7; ++day) {
            // day - 6 runs from -6 to 0, so the last entry is today. The tokens are split evenly
            // over the two counts, and the last figure grows with them: 820,000 tokens give
            // 820,000 / 250,000 = 3.28.
            days.push_back(DailyUsage{now.addDays(day - 6).toString(QStringLiteral("yyyy-MM-dd")), tokens[day] / 2,
                                      tokens[day] / 2, static_cast<double>(tokens[day]) / 250'000.0});
        }
        bar->setSevenDayBurn(SevenDayBurn::from(days));
        // Ninety seconds beyond two hours, so the time the test itself takes does not bring the
        // remainder below two hours and change the "2 h" in the note.
        bar->setClaudeSignIn(ClaudeSignInState::endingSoon(QDateTime::currentDateTimeUtc().addSecs(2 * 3600 + 90)));
        // The two ids serve different ends: the first one names the drawn row, townInvite_7, and
        // the second is what a click sends, joinTown:inv-7.
        bar->setTownInvites({TownInvite{QStringLiteral("7"), QStringLiteral("inv-7"), QStringLiteral("Grace Hopper"),
                                        QStringLiteral("the harbour"), QDateTime::currentDateTimeUtc().addDays(1)}});
        // The two counts feed separate rows: this one the notification banner, the next one the
        // messages row, which then reads "1 unread message".
        bar->setNotificationCount(2);
        bar->setMessagesUnread(1);
        // Keep-awake holds the machine until the user says otherwise.
        awake.setHold(AwakeHold::timer(std::nullopt));
        // The row is given the address of the fixture's own model, so hold changes made through
        // that member afterwards reach the same object.
        featureRows.awake->setModel(&awake);
    }

    // Declared first and so destroyed last: the preferences file below lies in this directory.
    TempHome home;
    // The engine of the controller's own popover content (TearDown drops the controller and its content first).
    QmlTestEngine popoverQml;
    // Members are destroyed in reverse order, so the preferences, the log and the awake model, all
    // declared before the controller, outlive it even if TearDown has not reset it.
    std::unique_ptr<platform::Preferences> preferences;
    std::unique_ptr<DebugLog> log;
    AwakeModel awake;
    std::unique_ptr<StatusBarController> bar;
    // The tests' way to the single feature rows of the controller, for hooks and signals that
    // belong to a row and not to the controller itself.
    tarnwick::test::FeatureRows featureRows;
    QStringList calls;
    // The latest picture, overwritten by each redraw and by the grabs of the popover's own window.
    QImage picture;
};

// The parameter is the appearance: true for dark, false for light.
class MenuPopoverPicture : public MenuPopoverViewTest, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_P(MenuPopoverPicture, DrawsABusyPopoverAndKeepsAPicture) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // The clean-up row looks for leftovers with moving dots (no disk monitor here): with motion reduced they
    // stand still, so two frames in a row can match.
    ReduceMotionScope still(true);
    // The whole state is in place before the window opens, so the first layout already has its
    // rows and the banner has something unread to announce.
    busyState();
    // The popover's own window: the banner announces what was unread when it opened.
    bar->setQmlEngine(&popoverQml.engine());
    bar->setupStatusItem();
    bar->openPopover();
    ASSERT_TRUE(bar->popoverShown());
    // Showing a window is asynchronous. Until it is exposed the scene need not have been rendered,
    // so a grab taken earlier could come out empty.
    ASSERT_TRUE(waitUntil([&] { return bar->popoverWindow()->isExposed(); }, 5s));
    QQuickItem *view = bar->popoverContent();
    ASSERT_NE(view, nullptr);
    // Wrapped texts and the usage card settle their heights over a few frames; the window follows the
    // content's size, held to the screen's. The picture is kept once two frames in a row come out the same.
    const QRect screen = bar->popoverWindow()->screen()->availableGeometry();
    EXPECT_TRUE(grabUntilSettled(*bar->popoverWindow(), picture, 8, [&] {
        return bar->popoverWindow()->size() == StatusBarController::fittedSize(QSizeF(implicitSizeOf(view)), screen);
    })) << "the popover's layout does not settle";
    // Every row got its full size: a wrapped invite is two lines high, and a row shown late is laid out.
    for (const char *name : {"townInvite_7", "usageCard", "bannerRow", "messagesRow"}) {
        // A row squeezed by its layout would have a height below its implicit one, and text would
        // be cut. Comparing the two catches that without fixing a pixel height that depends on the
        // font.
        QQuickItem *row = part(view, name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_DOUBLE_EQ(row->height(), row->implicitHeight()) << name;
        EXPECT_DOUBLE_EQ(row->width(), 344 - 2 * 14) << name;
    }
    ASSERT_FALSE(picture.isNull());

    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    // mkpath creates missing parent folders and also succeeds when the folder is already there, so
    // repeated runs simply overwrite the pictures.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + (dark ? QStringLiteral("/popover-dark.png") : QStringLiteral("/popover-light.png"));
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();

    // A point near the top left corner, inside the margin around the content, so the page's own
    // background shows there.
    EXPECT_EQ(picture.pixelColor(2, 2), LanternPalette::page.resolve(dark));
    // A popover left blank or mostly undrawn would have few different colours, so this is a rough
    // check that the content was really painted.
    EXPECT_GT(distinctColours(picture, 48), 40);
    EXPECT_EQ(part<QObject>(view, "headerTagText")->property("text").toString(), QStringLiteral("MAX 20\u00D7"));
    EXPECT_EQ(part<QObject>(view, "headerTagText")->property("color").value<QColor>(),
              Palette::accentText.resolve(dark));
    EXPECT_EQ(part<QObject>(view, "lastReadText")->property("text").toString(), QStringLiteral("4 min ago"));
    EXPECT_EQ(part<QObject>(view, "noteText")->property("text").toString(),
              QStringLiteral("Claude Code sign-in ends in 2 h."));
    for (const char *name : {"header", "popoverTabs", "connectionNote", "townInvite_7", "usageCard", "bannerRow",
                             "messagesRow", "openButton", "moreButton", "leaderboardRow", "crewRowDivider", "crewRow",
                             "awakeRowDivider", "awakeRow", "cleanUpRowDivider", "cleanUpRow"}) {
        EXPECT_TRUE(shown(view, name)) << name;
    }
    // The three launcher rows under the leaderboard, each a full card width, top to bottom.
    const std::pair<const char *, const char *> facts[] = {
        {"crewRow", "Hire your first"}, {"awakeRow", "Until you say"}, {"cleanUpRow", "Looking"}};
    // The starting mark for the loop below. Each row's top must lie strictly below the previous
    // one, so equal positions, as from rows stacked on each other, fail as well.
    double above = part(view, "leaderboardRow")->mapToScene(QPointF(0, 0)).y();
    for (const auto &[name, fact] : facts) {
        QQuickItem *row = part(view, name);
        // The facts follow from the state: a hold without an end gives "Until you say", and with
        // no disk monitor the clean-up row is still "Looking".
        EXPECT_EQ(row->property("fact").toString(), QString::fromUtf8(fact)) << name;
        EXPECT_DOUBLE_EQ(row->width(), 344 - 2 * 14) << name;
        EXPECT_GT(row->height(), 0) << name;
        const double top = row->mapToScene(QPointF(0, 0)).y();
        EXPECT_GT(top, above) << name;
        above = top;
    }
    // Drawn where the layout put them: the tabs' selected fill and the open button's capsule.
    QQuickItem *code = part(view, "pageTab_claude");
    ASSERT_NE(code, nullptr);
    // Four pixels in from the left edge, at half height, where the fill shows and not the title.
    // Scene positions are used directly as picture pixels, which relies on a scale factor of 1.
    const QPointF inCode = code->mapToScene(QPointF(4, code->height() / 2));
    EXPECT_EQ(picture.pixelColor(inCode.toPoint()), Palette::accent.resolve(dark));
    QQuickItem *open = part(view, "openButton");
    // Three pixels under the top edge, so that the sample lands on the capsule and not on the text
    // in its middle.
    const QPointF inOpen = open->mapToScene(QPointF(open->width() / 2, 3));
    EXPECT_EQ(picture.pixelColor(inOpen.toPoint()), LanternPalette::buttonFill.resolve(dark));
}

// Bool() runs the test once with false and once with true, and appearanceName turns the value into
// the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(LightAndDark, MenuPopoverPicture, ::testing::Bool(), appearanceName);

TEST_F(MenuPopoverViewTest, WithOnePageAndNothingConnectedTheColumnStartsWithTheNote) {
    // Stored before the view is built. It takes away the Agents page, which leaves the Code page
    // alone, and a switch with a single page is not shown.
    preferences->setValue(QStringLiteral("teamTabEnabled"), false);
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(shown(view, "popoverTabs"));
    EXPECT_FALSE(shown(view, "inboxCard"));
    ASSERT_TRUE(shown(view, "connectionNote"));
    EXPECT_EQ(part<QObject>(view, "noteText")->property("text").toString(),
              QStringLiteral("Connect Claude Code or Codex to see your usage here."));
    EXPECT_EQ(part<QObject>(view, "noteText")->property("textFormat").toInt(), 0 /* Text.PlainText */);
    EXPECT_FALSE(part(view, "headerTag")->isVisible()) << "no plan, no tag";
    EXPECT_FALSE(part(view, "lastReadText")->isVisible()) << "nothing connected, no age";
    EXPECT_TRUE(shown(view, "refreshButton"));
    for (const char *absent : {"usageCard", "usageWaiting", "screensaverInvite", "bannerRow", "messagesRow",
                               "awsCostsSlot", "actionsUsageSlot", "agentsPageSlot"}) {
        EXPECT_FALSE(shown(view, absent)) << absent;
    }
    // The leaderboard and clean-up rows are always on the Code page; with the team tab off the crew row and
    // its divider are gone, and without keep-awake's model the Awake row and its divider.
    EXPECT_TRUE(shown(view, "launcherSection"));
    EXPECT_TRUE(shown(view, "leaderboardRow"));
    EXPECT_TRUE(shown(view, "cleanUpRowDivider"));
    EXPECT_TRUE(shown(view, "cleanUpRow"));
    for (const char *absent : {"crewRowDivider", "crewRow", "awakeRowDivider", "awakeRow"}) {
        EXPECT_FALSE(shown(view, absent)) << absent;
    }
    QQuickItem *cleanUp = part(view, "cleanUpRow");
    EXPECT_EQ(cleanUp->property("title").toString(), QStringLiteral("Clean up"));
    EXPECT_EQ(cleanUp->property("tooltip").toString(),
              QStringLiteral("See what your coding agents have left on this computer, and clear what is safe"));
    // The row is present from the start but has no findings yet, so it reports itself as loading.
    EXPECT_TRUE(cleanUp->property("loading").toBool());
    // The note sits directly under the header: nothing above it in the column.
    QQuickItem *column = part(view, "column");
    QQuickItem *note = part(view, "connectionNote");
    // Measured in the column's own coordinates, so the header's height plays no part. A hidden
    // item that still took up space would push the note down and show here.
    EXPECT_NEAR(note->mapToItem(column, QPointF(0, 0)).y(), 0, 0.5);
    EXPECT_NEAR(note->mapToItem(column, QPointF(0, 0)).x(), 14, 0.5);
    EXPECT_NEAR(note->width(), 344 - 28, 0.5);
}

TEST_F(MenuPopoverViewTest, OfflineShowsTheTagInDangerColoursAndTheReasonAsPlainText) {
    // The reading still carries a plan tier and a recent time. Being offline wins over both: the
    // tag says OFFLINE instead of the plan, and the age is hidden.
    QuotaState quota = quotaRead(10);
    quota.isOffline = true;
    // Contains markup on purpose. The reason has to reach the note unchanged, with its tags as
    // ordinary characters.
    quota.offlineReason = QStringLiteral("<b>Service</b> unreachable");
    bar->setQuotaState(quota);
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    QObject *tag = part<QObject>(view, "headerTagText");
    EXPECT_EQ(tag->property("text").toString(), QStringLiteral("OFFLINE"));
    EXPECT_EQ(tag->property("color").value<QColor>(), Palette::dangerText.resolve(false));
    EXPECT_EQ(part<QObject>(view, "headerTag")->property("color").value<QColor>(), Palette::dangerTint.resolve(false));
    EXPECT_FALSE(part(view, "lastReadText")->isVisible());
    EXPECT_EQ(part<QObject>(view, "noteText")->property("text").toString(), quota.offlineReason);
    EXPECT_EQ(part<QObject>(view, "noteButtonTitle")->property("text").toString(), QStringLiteral("Try again"));
    EXPECT_EQ(part<QObject>(view, "connectionNote")->property("color").value<QColor>(),
              Palette::dangerTint.resolve(false));

    // The click goes through the window, not straight to the button, so it also proves that
    // nothing lies on top of the button at that point.
    QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, centreOf(part(view, "noteButton")));
    EXPECT_EQ(calls, QStringList{QStringLiteral("refreshNow")});
}

TEST_F(MenuPopoverViewTest, CodePageShowsTheUsageOrWaitingCardAndTheSaverInvite) {
    bar->setQuotaState(quotaRead(10));
    // A connected plan whose usage has not arrived yet: this flag makes the waiting card stand in
    // until there is a week of data.
    bar->setAwaitingFirstPoll(true);
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(shown(view, "usageWaiting"));
    EXPECT_FALSE(shown(view, "usageCard"));
    SevenDayBurn week;
    week.bars = {1, 2};
    week.totalTokens = 3;
    // Set while the view is live, so the change from waiting card to usage card comes through the
    // view's bindings. Visibility can be checked right away; positions would need a redraw first.
    bar->setSevenDayBurn(week);
    EXPECT_TRUE(shown(view, "usageCard"));
    EXPECT_FALSE(shown(view, "usageWaiting"));
    EXPECT_FALSE(shown(view, "screensaverInvite"));

    int installs = 0;
    // The invite appears in exactly this combination: the app carries a saver and it is not
    // installed yet.
    featureRows.screensaverInvite->setEnvironment(saverEnvironment([] { return true; }, [] { return false; },
                                                                   [&]() -> std::optional<QString> {
                                                                       ++installs;
                                                                       // A text returned from install is the reason it
                                                                       // failed. The card stays up and shows it under the
                                                                       // invite.
                                                                       return QStringLiteral("The copy failed.");
                                                                   }));
    ASSERT_TRUE(shown(view, "screensaverInvite"));
    EXPECT_FALSE(shown(view, "screensaverError"));
    // The card has only just become visible, so its button has no dependable position until the
    // layout has run again.
    redraw(qml, view);
    QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, centreOf(part(view, "installButton")));
    EXPECT_EQ(installs, 1);
    ASSERT_TRUE(shown(view, "screensaverError"));
    EXPECT_EQ(part<QObject>(view, "screensaverError")->property("text").toString(), QStringLiteral("The copy failed."));
    EXPECT_EQ(part<QObject>(view, "screensaverError")->property("color").value<QColor>(),
              Palette::dangerText.resolve(false));
    // The error line changes the card's height and can move the buttons, so the place of "Not now"
    // is worked out afresh.
    redraw(qml, view);
    QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, centreOf(part(view, "notNowButton")));
    EXPECT_FALSE(shown(view, "screensaverInvite"));

    // Another page hides the Code page's items.
    featureRows.crew->refreshTeam = [](int) {};
    // The hook is a plain callable, and assigning it tells nobody. The signal makes the view look
    // at its pages again, so that "team" exists before it is chosen.
    emit featureRows.crew->attentionChanged();
    bar->setPopoverPage(QStringLiteral("team"));
    EXPECT_TRUE(shown(view, "agentsPageSlot"));
    EXPECT_FALSE(shown(view, "usageCard"));
}

TEST_F(MenuPopoverViewTest, RowsSendTheirActions) {
    busyState();
    // A soft policy takes over the banner row: it shows the policy's message with an "Update"
    // action in place of the notification count. The messages row is left as it was.
    ClientPolicy soft;
    soft.level = ClientPolicyLevel::soft;
    soft.message = QStringLiteral("Tarnwick 2.0 is out.");
    bar->setClientPolicy(soft);
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(part<QObject>(view, "townInvite_7")->property("helpText").toString(),
              QStringLiteral("Grace Hopper wants to chat. They're at the harbour."));
    // Both banner rows hold parts with the same names, so the search has to start from the row in
    // question and not from the view.
    EXPECT_EQ(part<QObject>(part(view, "bannerRow"), "bannerText")->property("text").toString(),
              QStringLiteral("Tarnwick 2.0 is out."));
    EXPECT_EQ(part<QObject>(part(view, "bannerRow"), "bannerActionTitle")->property("text").toString(),
              QStringLiteral("Update"));
    EXPECT_EQ(part<QObject>(part(view, "messagesRow"), "bannerText")->property("text").toString(),
              QStringLiteral("1 unread message"));
    // Drops whatever building the state and the view has recorded, such as a team refresh, so that
    // the list below holds the clicks alone.
    calls.clear();
    for (const char *name : {"townInvite_7", "bannerRow", "openButton", "crewRow", "awakeRow", "cleanUpRow"}) {
        // An earlier click may have changed the layout, so every position is taken from a fresh
        // one.
        redraw(qml, view);
        QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, centreOf(part(view, name)));
    }
    // Six clicks, six entries, in the order of the loop above. The place names are asked from the
    // place types, so the check does not depend on how they are spelt.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("joinTown:inv-7"), QStringLiteral("checkForUpdates"),
                                  QStringLiteral("show:dashboard"),
                                  QStringLiteral("show:") + CrewPlace::of(CrewPage::overview()).name(),
                                  QStringLiteral("show:") + AwakePlace::of(AwakeView::Page::overview).name(),
                                  QStringLiteral("show:") + DiskPlace::of(DiskView::Page::overview()).name()}));
    // The rows' tooltips are their own help texts.
    EXPECT_EQ(part(view, "awakeRow")->property("tooltip").toString(),
              QStringLiteral("Staying awake Until you say. Until you turn it off"));
    EXPECT_EQ(part(view, "crewRow")->property("tooltip").toString(), QStringLiteral("Open Agents"));
    // Tabs: a click on Agents stores the page.
    redraw(qml, view);
    QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, centreOf(part(view, "pageTab_team")));
    EXPECT_EQ(bar->popoverPage(), QStringLiteral("team"));
    EXPECT_EQ(part<QObject>(view, "pageTab_team")->property("helpText").toString(), QStringLiteral("Agents (Ctrl+2)"));
    QObject *more = part<QObject>(view, "moreMenuArea");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->property("items").toList().size(), 6);
    EXPECT_EQ(part<QObject>(view, "moreButton")->property("helpText").toString(),
              QStringLiteral("Settings, diagnostics, updates, sign out, quit"));
}

// A feature from outside the app, as a newcomer would write it: its row draws a launcher row of its own,
// between Awake's and the clean-up's, over a model it feeds, and carries its own action, which the drawn row's
// click and QML alike send by its key. Nothing of the controller or the popover knows of it.
class CounterRow final : public StatusBarRow {
public:
    // The model is made in the initialiser list because show writes through it, and it already has
    // its values when the drawn row is added. It is parented to this row and is deleted with it.
    explicit CounterRow(StatusBarController &owner)
        : StatusBarRow(owner)
        , model_(new LauncherRowModel(this)) {
        // The click does not count by itself but sends the action's key through the controller, so
        // mouse and QML take the same path. The action is registered just below, in time for any
        // click.
        model_->onOpen = [this] { this->bar().handleAction(QStringLiteral("countUp")); };
        show();
        // The row passes itself as the action's owner, which ties the action to it: once the row
        // is released, the key is no longer handled.
        owner.addAction(this, {.key = QStringLiteral("countUp"),
                               .takesText = false,
                               .keepsPopoverOpen = true,
                               .run = [this](const PopoverAction &) {
                                   // The count alone changes nothing on screen. show has to
                                   // follow, so that the model gets the new values.
                                   ++count;
                                   show();
                               }});
        // The name becomes the item's name in the view, with "Divider" added for the line above
        // it. The order value places the row after Awake's and before the clean-up's.
        owner.addDrawnRow({.name = QStringLiteral("counterRow"),
                           .order = 25,
                           .glyph = Glyph::line(GlyphPaths::plus),
                           .component = QUrl(QStringLiteral("qrc:/Tarnwick/Popover/LauncherModelRow.qml")),
                           .model = model_});
    }
    int count = 0;

private:
    // Fills in a complete set of values each time, not just the changed fact. The view joins title
    // and fact into the accessible name, as in "Counter: 1".
    void show() {
        LauncherRowValues values;
        values.title = QStringLiteral("Counter");
        values.fact = QString::number(count);
        values.help = QStringLiteral("Count one more");
        model_->setValues(values);
    }
    // Not owned through this pointer: the model is a QObject child of the row.
    LauncherRowModel *model_;
};

TEST_F(MenuPopoverViewTest, AFeatureFromOutsideDrawsItsRowAndRunsItsAction) {
    awake.setHold(AwakeHold::timer(std::nullopt));
    featureRows.awake->setModel(&awake);
    // The controller takes ownership and hands back a reference. It stays valid until the rows are
    // released, so the count must not be read after that.
    CounterRow &counter = bar->addRow(std::make_unique<CounterRow>(*bar));
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    // Drawn by its order, with its divider, among the app's rows.
    for (const char *name : {"crewRow", "awakeRow", "counterRowDivider", "counterRow", "cleanUpRow"}) {
        EXPECT_TRUE(shown(view, name)) << name;
    }
    const auto top = [&](const char *name) { return part(view, name)->mapToScene(QPointF(0, 0)).y(); };
    EXPECT_LT(top("awakeRow"), top("counterRowDivider"));
    EXPECT_LT(top("counterRowDivider"), top("counterRow"));
    EXPECT_LT(top("counterRow"), top("cleanUpRowDivider"));
    QQuickItem *row = part(view, "counterRow");
    EXPECT_EQ(row->property("title").toString(), QStringLiteral("Counter"));
    EXPECT_EQ(row->property("tooltip").toString(), QStringLiteral("Count one more"));
    EXPECT_EQ(row->property("accessibleName").toString(), QStringLiteral("Counter: 0"));

    // Its click sends its action; the action keeps the popover open as the feature asked.
    redraw(qml, view);
    QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, centreOf(row));
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(row->property("accessibleName").toString(), QStringLiteral("Counter: 1"));
    // Sends the same key from the QML side, without a mouse. True means the key was handled, and
    // the count goes from 1 to 2.
    EXPECT_TRUE(modelOf(view)->send(QStringLiteral("countUp")));
    EXPECT_EQ(counter.count, 2);
    EXPECT_TRUE(bar->keepsPopoverOpen(PopoverAction::feature(QStringLiteral("countUp"))));

    // The feature's row going takes its drawn row and its action with it.
    bar->releaseRows();
    // Released objects may be waiting on deleteLater. Delivering those deletions here makes the
    // checks below see the final state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // All rows were released, the app's own included, so the list is empty and not merely one
    // shorter.
    EXPECT_EQ(modelOf(view)->launcherRows()->rowCount(), 0);
    EXPECT_FALSE(bar->handleAction(QStringLiteral("countUp")));
}

TEST_F(MenuPopoverViewTest, TheBoardsLeaderboardRowStartsOverAsTheCodePageShowsAgain) {
    // Without this hook there would be no Agents page for choosePage to switch to further down.
    featureRows.crew->refreshTeam = [](int) {};
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    LauncherLeaderboardModel &board = *featureRows.dashboard->leaderboard();
    EXPECT_EQ(modelOf(view)->launcherRows()->names().value(0), QStringLiteral("leaderboardRow"));
    EXPECT_FALSE(shown(view, "leaderboardRowDivider")) << "the first row has no divider";
    // Read from the board instead of written out, so the test holds whichever metric the board
    // starts with.
    const QString first = board.metric();
    board.selectBoard(QStringLiteral("prs"));
    ASSERT_EQ(board.metric(), QStringLiteral("prs"));
    modelOf(view)->choosePage(QStringLiteral("team"));
    EXPECT_FALSE(shown(view, "leaderboardRow"));
    EXPECT_EQ(board.metric(), QStringLiteral("prs")) << "kept while another page shows";
    // Coming back is what resets the board. The metric was still "prs" while the other page
    // showed, so leaving the page does not do it.
    modelOf(view)->choosePage(QStringLiteral("claude"));
    EXPECT_TRUE(shown(view, "leaderboardRow"));
    EXPECT_EQ(board.metric(), first);
}

TEST_F(MenuPopoverViewTest, RefreshButtonSpinsOneTurnPerPress) {
    bar->setQuotaState(quotaRead(10));
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    QQuickItem *button = part(view, "refreshButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("helpText").toString(), QStringLiteral("Refresh (Ctrl+R)"));
    // The counter rises at once with the press, while the arrow's rotation is animated and follows
    // later. The second press does not wait for the first turn to end.
    for (int press = 1; press <= 2; ++press) {
        QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, centreOf(button));
        EXPECT_DOUBLE_EQ(button->property("turns").toDouble(), press);
    }
    EXPECT_EQ(calls, (QStringList{QStringLiteral("refreshNow"), QStringLiteral("refreshNow")}));
    QQuickItem *arrow = part(view, "refreshArrow");
    // Two presses make two full turns, 2 x 360 = 720 degrees. The small tolerance allows for the
    // animation's floating-point steps.
    ASSERT_TRUE(waitUntil([&] { return std::abs(arrow->rotation() - 720) < 0.01; }, 5s)) << arrow->rotation();
}

namespace {

// The controller's own popover window with the real content, opened and focused.
class MenuPopoverShortcutTest : public MenuPopoverViewTest {
protected:
    // A failed ASSERT in here leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void openPopover() {
        bar->setQmlEngine(&popoverQml.engine());
        bar->setupStatusItem();
        bar->openPopover();
        ASSERT_TRUE(bar->popoverShown());
        // Being shown is not enough for key events: shortcuts and focus need the active window,
        // and activation arrives asynchronously.
        ASSERT_TRUE(waitUntil([&] { return bar->popoverWindow()->isActive(); }, 5s));
        // Opening the popover can set off refreshes of its own. The recorder starts empty after
        // it, so tests see just what their keys cause.
        calls.clear();
    }
    // Sent to the window and not to an item, so the shortcut has to work whatever control has the
    // focus.
    void press(Qt::Key key) { QTest::keyClick(bar->popoverWindow(), key, Qt::ControlModifier); }
};

} // namespace

TEST_F(MenuPopoverShortcutTest, CtrlRRefreshesAndKeepsThePopoverOpen) {
    ASSERT_NO_FATAL_FAILURE(openPopover());
    press(Qt::Key_R);
    EXPECT_EQ(calls, QStringList{QStringLiteral("refreshNow")});
    EXPECT_TRUE(bar->popoverShown());
}

TEST_F(MenuPopoverShortcutTest, CtrlDigitsPickPagesInTabOrder) {
    // Records the age passed along, which lets the test see that choosing the page asks for a
    // refresh with the value 900.
    featureRows.costs->refreshActions = [this](int age) { calls << QStringLiteral("actions:") + QString::number(age); };
    featureRows.costs->setActionsEnabled(true);
    ASSERT_NO_FATAL_FAILURE(openPopover());
    // Code and Infra (no team monitor, so no Agents page): Ctrl+2 is Infra.
    press(Qt::Key_2);
    EXPECT_EQ(bar->popoverPage(), QStringLiteral("aws"));
    EXPECT_EQ(calls, QStringList{QStringLiteral("actions:900")});
    EXPECT_TRUE(bar->popoverShown());
    press(Qt::Key_1);
    EXPECT_EQ(bar->popoverPage(), QStringLiteral("claude"));
    // With two pages a third digit has no target. The page stays as it was instead of going to the
    // last one or round to the first.
    press(Qt::Key_3);
    EXPECT_EQ(bar->popoverPage(), QStringLiteral("claude")) << "no third page";
}

TEST_F(MenuPopoverShortcutTest, WithOnePageThereIsNoPageShortcut) {
    // A stored page that is not on offer here. If Ctrl+1 acted at all, the value would become
    // "claude", so an unchanged "aws" shows that the key did nothing.
    preferences->setValue(QStringLiteral("popoverPage"), QStringLiteral("aws"));
    ASSERT_NO_FATAL_FAILURE(openPopover());
    press(Qt::Key_1);
    EXPECT_EQ(bar->popoverPage(), QStringLiteral("aws")) << "Ctrl+1 does nothing with only the Code page";
    EXPECT_TRUE(bar->popoverShown());
}

TEST_F(MenuPopoverShortcutTest, CtrlOCtrlDAndCtrlCommaCloseAndAct) {
    const std::pair<Qt::Key, const char *> cases[] = {
        {Qt::Key_O, "show:dashboard"},
        {Qt::Key_D, "show:dashboard"},
        {Qt::Key_Comma, "settings"},
    };
    for (const auto &[key, expected] : cases) {
        SCOPED_TRACE(expected);
        // There is no window before the first round. In later rounds popoverShown is already
        // false, but the popover may still be closing, and opening it again has to wait until that
        // is over.
        if (bar->popoverWindow() != nullptr) {
            ASSERT_TRUE(waitUntil([&] { return !bar->popoverOpen(); }, 5s));
        }
        ASSERT_NO_FATAL_FAILURE(openPopover());
        press(key);
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(expected)});
        EXPECT_FALSE(bar->popoverShown());
    }
}

// From the keyboard alone: Tab goes through every control of a busy popover in reading order and back to the
// first; each has a name for assistive technology and draws the kit's focus ring, which changes the picture.
TEST_F(MenuPopoverShortcutTest, TabReachesEveryControlInOrderEachNamedAndRinged) {
    AppearanceScope appearance(false);
    busyState();
    ASSERT_NO_FATAL_FAILURE(openPopover());
    QQuickWindow *window = bar->popoverWindow();
    // The popover opens with the keyboard on its first control; Tab goes round from there.
    ASSERT_TRUE(waitUntil([&] { return window->activeFocusItem() != nullptr; }));
    EXPECT_EQ(window->activeFocusItem()->objectName(), QStringLiteral("refreshButton"));
    // One step back from the first control, which goes round to the last. The first Tab in the
    // loop then lands on the first control again, so the recorded order begins there.
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    QStringList order;
    // The limit only ends a focus chain that never returns to its start. Normally the loop breaks
    // earlier: 17 controls are expected, and the 18th Tab is back at the first.
    for (int step = 0; step < 30; ++step) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        if (!order.isEmpty() && focused->objectName() == order.first()) {
            break;
        }
        order << focused->objectName();
        SCOPED_TRACE(focused->objectName().toStdString());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focused);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty());
        QQuickItem *ring = part(focused, "lanternFocusRing");
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ring->isVisible());
        // Across the ring's top edge (its accent line and the card-coloured line inside it, which shows on an
        // accent fill), the picture changes. Compared with the same frame without the ring: the popover is taller
        // than the test screen, so Tab also scrolls its column.
        const QImage after = window->grabWindow();
        // Made transparent instead of hidden or unfocused, so that focus, layout and scroll
        // position stay the same and the two frames can differ by the ring alone.
        ring->setOpacity(0);
        const QImage before = window->grabWindow();
        ring->setOpacity(1);
        bool changed = false;
        // The middles of the ring's top three pixel rows. A difference in one of them is enough,
        // since a line of the ring can have the same colour as what lies beneath it.
        for (double y : {0.5, 1.5, 2.5}) {
            const QPoint point = ring->mapToScene(QPointF(ring->width() / 2, y)).toPoint();
            changed = changed || before.pixelColor(point) != after.pixelColor(point);
        }
        EXPECT_TRUE(changed);
    }
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("refreshButton"), QStringLiteral("pageTab_claude"),
                           QStringLiteral("pageTab_team"), QStringLiteral("noteButton"), QStringLiteral("townInvite_7"),
                           QStringLiteral("usageCardBody"), QStringLiteral("leaderboardTitle"),
                           QStringLiteral("leaderboardTab_lines_net"), QStringLiteral("leaderboardTab_prs"),
                           QStringLiteral("leaderboardTab_active_seconds"), QStringLiteral("crewRow"),
                           QStringLiteral("awakeRow"), QStringLiteral("cleanUpRow"), QStringLiteral("bannerRow"),
                           QStringLiteral("messagesRow"), QStringLiteral("openButton"), QStringLiteral("moreButton")}));
}

// The page switch's segments are made anew with each page: the focus is never dropped with the old ones. A
// segment chosen by key keeps the focus on the new segment of its page; a shortcut that hides the focused
// control puts the focus on the segment of the page that appeared.
TEST_F(MenuPopoverShortcutTest, APageSwitchNeverDropsTheFocus) {
    // One row per way of switching: which control has the focus, the key pressed there, and the
    // page and focused control expected afterwards.
    struct Case {
        const char *name;
        const char *focused;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *page;
        const char *focusedAfter;
    };
    const Case cases[] = {
        {"Space on a segment", "pageTab_team", Qt::Key_Space, Qt::NoModifier, "team", "pageTab_team"},
        {"Return on a segment", "pageTab_team", Qt::Key_Return, Qt::NoModifier, "team", "pageTab_team"},
        {"Ctrl+2 from the Code page's card", "usageCardBody", Qt::Key_2, Qt::ControlModifier, "team", "pageTab_team"},
    };
    busyState();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openPopover());
        QQuickWindow *window = bar->popoverWindow();
        QQuickItem *view = bar->popoverContent();
        ASSERT_NE(view, nullptr);
        // The popover keeps its page between cases, so after the first one it is on "team". Ctrl+1
        // brings it back to the common starting page.
        if (bar->popoverPage() != QLatin1String("claude")) {
            QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
        }
        ASSERT_EQ(bar->popoverPage(), QStringLiteral("claude"));
        QQuickItem *start = part(view, c.focused);
        ASSERT_NE(start, nullptr);
        // Focus is given with the Tab reason, as if the user had arrived by keyboard.
        start->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, c.key, c.modifiers);
        EXPECT_EQ(bar->popoverPage(), QString::fromLatin1(c.page));
        // The new segment may get its focus a little later than the page changes, so this waits.
        // Items are compared by name, because the segment focused before may have been replaced by
        // another object with the same name.
        ASSERT_TRUE(waitUntil([&] {
            return window->activeFocusItem() != nullptr &&
                   window->activeFocusItem()->objectName() == QLatin1String(c.focusedAfter);
        }));
        EXPECT_TRUE(window->activeFocusItem()->isVisible());
    }
}

TEST_F(MenuPopoverShortcutTest, KeysWorkTheFocusedControls) {
    busyState();
    ASSERT_NO_FATAL_FAILURE(openPopover());
    QQuickWindow *window = bar->popoverWindow();
    QQuickItem *view = bar->popoverContent();
    ASSERT_NE(view, nullptr);
    // Return on the usage card asks for the Dashboard.
    part(view, "usageCardBody")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(calls, QStringList{QStringLiteral("show:dashboard")});
    // Space on "More" opens its menu, as a click does.
    if (!window->isActive()) {
        // Return on the card may have closed the popover along with asking for the Dashboard, and
        // the next key needs an active window.
        ASSERT_NO_FATAL_FAILURE(openPopover());
    }
    // The content is asked for again instead of using the pointer from before the reopening.
    auto *menuArea = part<PopUpMenuArea>(bar->popoverContent(), "moreMenuArea");
    ASSERT_NE(menuArea, nullptr);
    // Connected before the key is pressed, because the spy counts only signals sent after it was
    // made.
    QSignalSpy opened(menuArea, &PopUpMenuArea::menuOpened);
    part(bar->popoverContent(), "moreButton")->forceActiveFocus();
    QTest::keyClick(bar->popoverWindow(), Qt::Key_Space);
    EXPECT_EQ(opened.count(), 1);
    // An open popup would hold on to mouse and keyboard input, so it is closed before the fixture
    // is torn down. The cast gives null, and nothing is done, when no such menu is active.
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        menu->close();
    }
}

TEST_F(MenuPopoverViewTest, FixedTextsComeFromTheModel) {
    busyState();
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    // The expected texts are taken from the model's own functions, so rewording one there does not
    // break the test. It fails when the view shows a text of its own instead.
    const std::pair<const char *, QString> texts[] = {
        {"wordmark", MenuPopoverModel::wordmark()},
        {"openTitle", MenuPopoverModel::openTitle()},
        {"openShortcut", MenuPopoverModel::openShortcut()},
        {"inviteText", MenuPopoverModel::inviteText(QStringLiteral("Grace Hopper"))},
        {"inviteJoin", MenuPopoverModel::inviteJoinTitle()},
    };
    for (const auto &[name, text] : texts) {
        QObject *shownText = part<QObject>(view, name);
        ASSERT_NE(shownText, nullptr) << name;
        EXPECT_EQ(shownText->property("text").toString(), text) << name;
    }
    EXPECT_EQ(part<QObject>(view, "openButton")->property("helpText").toString(), MenuPopoverModel::openHelp());
    EXPECT_EQ(part<QObject>(part(view, "messagesRow"), "bannerActionTitle")->property("text").toString(),
              MenuPopoverModel::messagesActionTitle());
    const std::pair<const char *, QString> names[] = {
        {"refreshButton", MenuPopoverModel::refreshTitle()},
        {"openButton", MenuPopoverModel::openTitle()},
        {"moreButton", MenuPopoverModel::moreTitle()},
        {"townInvite_7", QStringLiteral("Grace Hopper wants to chat in town. Join")},
    };
    // The accessible name can differ from the visible text: a button with just a symbol still
    // needs one, and the invite's name covers both its sentence and its Join button.
    for (const auto &[name, text] : names) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(part(view, name));
        ASSERT_NE(accessible, nullptr) << name;
        EXPECT_EQ(accessible->text(QAccessible::Name), text) << name;
    }
}

TEST_F(MenuPopoverViewTest, TheInboxCardFillsItsSlotWhileItemsExist) {
    // Sets the base address for the links checked below and lasts for this test's scope.
    tarnwick::test::ScopedEnvironment web("TARNWICK_WEB_URL", "https://web.example.test");
    // Stands in for the desktop's link opening: it notes the address in encoded form and reports
    // success, so no browser starts. The list is mutable because open is const in the interface.
    struct Recorder : platform::Workspace {
        OpenResult open(const QUrl &url, OpenPolicy) const override {
            opened << url.toString(QUrl::FullyEncoded);
            return {true, {}};
        }
        mutable QStringList opened;
    } workspace;
    bar->setWorkspace(&workspace);
    std::vector<InboxItem> items;
    // The three hooks read the same local vector by reference at each call. Changing the vector
    // notifies nobody, so every change below is followed by itemsChanged.
    featureRows.inbox->inboxHasItems = [&] { return !items.empty(); };
    featureRows.inbox->inboxItemCount = [&] { return qint64(items.size()); };
    featureRows.inbox->inboxItems = [&] { return items; };
    bar->setMessagesUnread(2);
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(shown(view, "inboxCard"));

    InboxItem thread;
    thread.id = QStringLiteral("dm-t 1");
    // The thread id contains a space on purpose: in the opened address it has to appear as t%201.
    thread.kind = InboxItem::Kind::message(QStringLiteral("t 1"));
    thread.person = QStringLiteral("Ana");
    thread.action = QStringLiteral("sent you 2 messages");
    // Counted back from the popover's own clock and not the system's, so the age is exactly 120
    // seconds, shown as "2m".
    thread.at = modelOf(view)->now().addSecs(-120);
    items = {thread};
    emit featureRows.inbox->itemsChanged();
    redraw(qml, view);
    ASSERT_TRUE(shown(view, "inboxCard"));
    EXPECT_FALSE(shown(view, "messagesRow")) << "the card covers the messages row";
    QQuickItem *row = part(view, "inboxRow0");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(part<QObject>(row, "inboxTime")->property("text").toString(), QStringLiteral("2m"))
        << "ages from the popover's clock";
    // One thread is listed, yet the badge reads 2, matching the unread figure set above and not
    // the number of rows.
    EXPECT_EQ(part<QObject>(view, "inboxBadgeText")->property("text").toString(), QStringLiteral("2"));
    QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, centreOf(row));
    redraw(qml, view);
    QTest::mouseClick(view->window(), Qt::LeftButton, Qt::NoModifier, centreOf(part(view, "inboxSeeAll")));
    // The row opens its own thread by query, while "see all" opens the plain messages page. The
    // order follows the two clicks.
    EXPECT_EQ(workspace.opened, (QStringList{QStringLiteral("https://web.example.test/messages?thread=t%201"),
                                             QStringLiteral("https://web.example.test/messages")}));

    items.clear();
    emit featureRows.inbox->itemsChanged();
    EXPECT_FALSE(shown(view, "inboxCard"));
}

TEST_F(MenuPopoverViewTest, WhatIsShownIsWhatIsReadOut) {
    busyState();
    QmlTestEngine qml;
    QQuickItem *view = showView(qml);
    ASSERT_NE(view, nullptr);
    QQuickWindow *window = view->window();

    // The page switch's segments are page tabs, the current one checked.
    for (const char *name : {"pageTab_claude", "pageTab_team"}) {
        QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(part(view, name));
        ASSERT_NE(tab, nullptr) << name;
        EXPECT_EQ(tab->role(), QAccessible::PageTab) << name;
        EXPECT_TRUE(tab->state().checkable) << name;
        // Turning the name into a std::string makes this a comparison of text; two char pointers
        // would be compared by address.
        EXPECT_EQ(tab->state().checked, std::string(name) == "pageTab_claude") << name;
    }

    // A banner row that is not shown is not left in the tree.
    for (const char *name : {"bannerRow", "messagesRow"}) {
        QQuickItem *row = part(view, name);
        ASSERT_NE(row, nullptr) << name;
        // Checked in both directions: a row on screen has to be in the tree, and a hidden one must
        // not be.
        EXPECT_EQ(inAccessibleTree(row), row->isVisible()) << name;
    }
    for (QAccessibleInterface *face : accessibleTree(window)) {
        // A name joined from two parts begins with a comma and a space when its first part is
        // empty.
        EXPECT_FALSE(face->text(QAccessible::Name).startsWith(QStringLiteral(", "))) << "half a name";
    }

    // The screensaver card says what it offers, not only "Install" and "Not now".
    featureRows.screensaverInvite->setEnvironment(saverEnvironment(
        [] { return true; }, [] { return false; }, []() -> std::optional<QString> { return std::nullopt; }));
    ASSERT_TRUE(shown(view, "screensaverInvite"));
    redraw(qml, view);
    for (const char *name : {"screensaverTitle", "screensaverText"}) {
        const QString text = part<QObject>(view, name)->property("text").toString();
        // Checked first, because looking up an empty name in the tree would say nothing about the
        // card's text.
        ASSERT_FALSE(text.isEmpty()) << name;
        EXPECT_NE(showingNamed(window, text, QAccessible::StaticText), nullptr) << name;
    }
    // Nothing on show may be reported as disabled to assistive technology. On failure the names
    // found are printed.
    EXPECT_TRUE(showingDisabled(window).isEmpty()) << showingDisabled(window).join(", ").toStdString();
}
