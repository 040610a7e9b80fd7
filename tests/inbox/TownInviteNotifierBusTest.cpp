// The town-invite banners and the click routing against a dbusmock notification server: posting, pacing,
// stale banners, removals, pushed invites and where each click leads.
#include "inbox/TownInviteNotifier.h"

#include "inbox/TownInviteLedger.h"
#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/Preferences.h"
#include "quota/ClaudeSignInNotifier.h"
#include "quota/PaceNotifier.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/ServiceConfig.h"

#include "../quota/QuotaTestSupport.h"
#include "DBusHarness.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

using tarnwick::ClaudeSignInNotifier;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::PaceNotifier;
using tarnwick::TownInvite;
using tarnwick::TownInviteLedger;
using tarnwick::TownInviteNotifier;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Notifications;
using tarnwick::platform::Preferences;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// Noon on 10 January 2024 in London (UTC then).
const QDateTime noon(QDate(2024, 1, 10), QTime(12, 0), Qt::UTC);

// The first field gets a "row-" prefix so it differs from the invite id: invite("inv1") carries
// "row-inv1" and "inv1". Code that keyed a banner or a ledger entry by the wrong one would miss
// "town-inv1" and fail the tests.
TownInvite invite(const QString &id, const QString &name = QStringLiteral("Ada"),
                  const QString &place = QStringLiteral("the harbour"), std::optional<QDateTime> expiresAt = {}) {
    return TownInvite{QStringLiteral("row-") + id, id, name, place, expiresAt};
}

// Wires the notifiers to a mock notification server on the session bus. What the user would notice
// is recorded in plain members: pages in opened, and counts for popovers, crew jobs and sign-ins.
class TownInviteNotifierTest : public ::testing::Test {
protected:
    // The order of the steps here is part of what the tests check, since a response goes through
    // the handlers in the order they were added. Both notifiers are therefore made in the body,
    // after the crew's handler is in place.
    TownInviteNotifierTest() {
        // The crew's handler comes first, then the sign-in notifier's (made just below), then the invites'.
        pace.addResponseHandler([this](const PaceNotifier::Response &response) {
            // Returning false leaves the response to the later handlers; returning true ends its
            // journey. A crew job that carries a message's user info must stop here and open no
            // page.
            if (!response.identifier.startsWith(QLatin1String("crew-job-"))) {
                return false;
            }
            ++crewResponses;
            return true;
        });
        // Zone and locale are given outright, so nothing in the sign-in notifier's calendar
        // depends on the machine that runs the test.
        signIn = std::make_unique<ClaudeSignInNotifier>(
            defaults, pace, centre, clock, systemLog, [this] { ++signIns; },
            ClaudeSignInNotifier::Calendar{QTimeZone("Europe/London"), QLocale(QLocale::English)});
        notifier = std::make_unique<TownInviteNotifier>(defaults, pace, centre, clock, log);
        // Records the address in place of opening a browser.
        notifier->setOnOpen([this](const QUrl &url) { opened.push_back(url); });
        // Counts the clicks that end at the pace notifier itself, as a pace alert's does.
        pace.setOnOpen([this] { ++popovers; });
        // TheAppRegistersItsThreeCategories makes no registration of its own; it reads what this
        // call and the constructors above have set up.
        notifier->registerCategories();
    }

    // Compares whole messages, so a line with a number in it has to be given with that number, as
    // in "Removed 2 message banner(s)".
    qsizetype logged(const QString &line) const {
        qsizetype count = 0;
        for (const DebugLog::Entry &entry : log.entries()) {
            count += entry.message == line ? 1 : 0;
        }
        return count;
    }

    // Puts a notification on screen as if it had arrived from elsewhere (a push, another part of the app).
    uint deliver(const QString &identifier, const QString &thread, const QVariantMap &userInfo) {
        // Posts straight through the notification centre and bypasses the invite notifier, so the
        // ledger knows nothing of this banner.
        Notifications::Request request;
        request.identifier = identifier;
        request.title = identifier;
        request.threadIdentifier = thread;
        request.userInfo = userInfo;
        // Waits for the server's answer, because the id that click() needs is the one the server
        // assigned.
        const Notifications::PostResult result = runTask(centre.post(request), 30s);
        EXPECT_TRUE(result.ok()) << result.errorText.toStdString();
        return result.serverId;
    }

    // Sorted, so a comparison doesn't depend on the order of arrival: "pace-session-1" is listed
    // before "town-a" even when it was posted later.
    QStringList deliveredIdentifiers() const {
        QStringList identifiers;
        for (const Notifications::Delivered &banner : centre.delivered()) {
            identifiers.append(banner.identifier);
        }
        identifiers.sort();
        return identifiers;
    }

    // Counts the close requests that reached the server, which shows that a banner was really
    // taken down and not just dropped from the centre's own list.
    qsizetype closeCalls() const { return callsOf(*server, QStringLiteral("CloseNotification")).size(); }

    // Plays the server's part: it sends the signal a desktop sends when the user picks an action.
    // Without a second argument it is a click on the banner itself.
    void click(uint serverId, const QString &action = Notifications::defaultActionIdentifier) {
        emitAction(*server, serverId, action);
    }

    // Lets the clicks' later work run: opening happens on a later turn of the event loop. The server answers a ping
    // after the clicks it sent before, and the answer is handled after what their handling queued.
    void settle() const {
        // A failed assertion here leaves this helper but not the test that called it; the test
        // goes on with the failure recorded.
        ASSERT_TRUE(waitForBusRoundTrip(QDBusConnection::sessionBus(), server->busName())) << "the server is gone";
    }

    // Members are built from top to bottom and destroyed in reverse. The time zone comes first so
    // that it holds while everything below is made and torn down.
    ScopedEnvironment zone{"TZ", QByteArray("Europe/London")};
    TempHome home;
    // Lives inside the temporary home, so home has to be declared above it.
    Preferences defaults{home.file(QStringLiteral("config/preferences.json"))};
    // A null file means the lines are not written to disk; the tests read them back through
    // entries().
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    Notifications centre{QDBusConnection::sessionBus(), 30s};
    // Stands still at noon until a test moves it. The ledger's day and the night-time refusal
    // follow this clock, not the real one.
    ManualClock clock{noon};
    RecordingSystemLog systemLog;
    // Built from the four objects named here, so it must stay below them.
    PaceNotifier pace{defaults, centre, clock, systemLog};
    // Held by pointer so that a derived fixture can take the server away after the constructor has
    // run.
    std::unique_ptr<DBusMock> server = std::make_unique<DBusMock>(QStringLiteral("notification_daemon"),
                                                                  plainTextServer());
    // Both are filled in the constructor's body and, being declared after pace and centre, are
    // destroyed before them.
    std::unique_ptr<ClaudeSignInNotifier> signIn;
    std::unique_ptr<TownInviteNotifier> notifier;
    std::vector<QUrl> opened;
    int popovers = 0;
    int crewResponses = 0;
    int signIns = 0;
};

} // namespace

// Follows one invite from the call on the bus to the delivered banner, the log line and the
// ledger, then offers the same invite a second time.
TEST_F(TownInviteNotifierTest, AnInviteBecomesABannerOnce) {
    runTask(notifier->showAndWait({invite(QStringLiteral("inv1"))}), 30s);

    const QList<NotifyCall> calls = notifyCalls(*server);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().summary, QStringLiteral("Ada is in town"));
    EXPECT_EQ(calls.first().body, QStringLiteral("Ada wants to chat. They're at the harbour."));
    // The protocol sends actions as a flat list of key and label pairs, so these two strings are a
    // single action.
    EXPECT_EQ(calls.first().actions, (QStringList{Notifications::defaultActionIdentifier, QStringLiteral("Open")}));
    // The arguments of Notify are application name, replaced id, icon, summary, body, actions,
    // hints and timeout, so index 6 holds the hints.
    const QVariant rawHints = callsOf(*server, QStringLiteral("Notify")).first().value(6);
    // Qt may hand over a nested map still packed in a QDBusArgument. Calling toMap() on that would
    // give an empty map, hence the two ways of reading it.
    const QVariantMap hints = rawHints.canConvert<QDBusArgument>()
                                  ? qdbus_cast<QVariantMap>(rawHints.value<QDBusArgument>())
                                  : rawHints.toMap();
    EXPECT_EQ(hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));

    const std::optional<Notifications::Delivered> banner = centre.deliveredNotification(QStringLiteral("town-inv1"));
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->categoryIdentifier, QStringLiteral("TOWN_INVITE"));
    EXPECT_EQ(banner->threadIdentifier, QStringLiteral("town"));
    // The invite id travels in the user info because the click routing reads it from there.
    EXPECT_EQ(banner->userInfo, (QVariantMap{{QStringLiteral("invite_id"), QStringLiteral("inv1")}}));
    EXPECT_EQ(logged(QStringLiteral("Town invite banner posted")), 1);

    // Loaded anew through the notifier, so this checks what was stored. The day is the clock's
    // date in the form "2024-01-10".
    const TownInviteLedger ledger = notifier->loadLedger();
    EXPECT_TRUE(ledger.seen.contains(QStringLiteral("inv1")));
    EXPECT_EQ(ledger.shownToday, 1);
    EXPECT_EQ(ledger.day, QStringLiteral("2024-01-10"));

    // The next poll lists it again: nothing more.
    runTask(notifier->showAndWait({invite(QStringLiteral("inv1"))}), 30s);
    // The count covers both polls: 1 after the first and still 1 now, because "inv1" is in the
    // ledger's seen list.
    EXPECT_EQ(notifyCalls(*server).size(), 1);
}

TEST_F(TownInviteNotifierTest, TheAppRegistersItsThreeCategories) {
    QStringList identifiers;
    for (const Notifications::Category &category : centre.categories()) {
        identifiers.append(category.identifier);
    }
    // Compares the order too: the invites' category comes first and the sign-in's last.
    EXPECT_EQ(identifiers,
              (QStringList{QStringLiteral("TOWN_INVITE"), QStringLiteral("CREW_JOB"), QStringLiteral("CLAUDE_SIGNIN")}));
    EXPECT_TRUE(centre.category(QStringLiteral("TOWN_INVITE"))->actions.isEmpty());
    EXPECT_EQ(centre.category(QStringLiteral("CREW_JOB"))->actions.size(), 2);
}

// The banner "town-pushed" matches the invite "pushed" by its identifier. The poll must record the
// invite as seen without using up any of the day's count.
TEST_F(TownInviteNotifierTest, AnInviteAlreadyOnScreenIsSeenNotPostedNotCounted) {
    deliver(QStringLiteral("town-pushed"), QStringLiteral("town"), {});
    runTask(notifier->showAndWait({invite(QStringLiteral("pushed"))}), 30s);
    EXPECT_EQ(notifyCalls(*server).size(), 1) << "only the banner already there";
    const TownInviteLedger ledger = notifier->loadLedger();
    EXPECT_TRUE(ledger.seen.contains(QStringLiteral("pushed")));
    EXPECT_EQ(ledger.shownToday, 0);
    EXPECT_EQ(logged(QStringLiteral("Town invite banner posted")), 0);
}

TEST_F(TownInviteNotifierTest, ClosedAndExpiredInvitesLoseTheirBannersAtTheNextPoll) {
    // The third invite expires 60 seconds after noon and has an empty place; at noon it still gets
    // its banner.
    runTask(notifier->showAndWait({invite(QStringLiteral("a")), invite(QStringLiteral("b")),
                                   invite(QStringLiteral("c"), QStringLiteral("Cy"), QString(), noon.addSecs(60))}),
            30s);
    ASSERT_EQ(deliveredIdentifiers(), (QStringList{QStringLiteral("town-a"), QStringLiteral("town-b"),
                                                   QStringLiteral("town-c")}));
    // A banner that is no invite, to show that clearing stale invites passes it by.
    deliver(QStringLiteral("pace-session-1"), QString(), {});

    // b has left the list, c has expired (its expiry is now).
    clock.setNow(noon.addSecs(60));
    // c is still in the list, so only its expiry can remove it. The clock stands exactly at that
    // moment, which shows that an expiry equal to now counts as expired.
    runTask(notifier->showAndWait({invite(QStringLiteral("a")),
                                   invite(QStringLiteral("c"), QStringLiteral("Cy"), QString(), noon.addSecs(60))}),
            30s);
    EXPECT_EQ(deliveredIdentifiers(), (QStringList{QStringLiteral("pace-session-1"), QStringLiteral("town-a")}));
    // One request for b and one for c; a keeps its banner.
    EXPECT_EQ(closeCalls(), 2);

    // An empty list removes every invite banner, and only those.
    runTask(notifier->showAndWait({}), 30s);
    EXPECT_EQ(deliveredIdentifiers(), (QStringList{QStringLiteral("pace-session-1")}));
}

// These banners never went through the ledger, so the removal has to work from what is on screen.
TEST_F(TownInviteNotifierTest, RemovingAllInviteBannersLeavesTheOthers) {
    deliver(QStringLiteral("town-1"), QStringLiteral("town"), {});
    deliver(QStringLiteral("town-2"), QStringLiteral("town"), {});
    deliver(QStringLiteral("crew-job-x"), QString(), {});
    runTask(notifier->removeAllInviteBanners(), 30s);
    EXPECT_EQ(deliveredIdentifiers(), (QStringList{QStringLiteral("crew-job-x")}));
}

TEST_F(TownInviteNotifierTest, SwitchedOffInvitesAreSeenButNotPosted) {
    defaults.setValue(QStringLiteral("townInvitesEnabled"), false);
    runTask(notifier->showAndWait({invite(QStringLiteral("a"))}), 30s);
    EXPECT_TRUE(notifyCalls(*server).isEmpty());
    // Recorded although nothing was shown, so that turning the switch on later doesn't bring up a
    // pile of old invites.
    EXPECT_TRUE(notifier->loadLedger().seen.contains(QStringLiteral("a")));
    // Pushed later, with the switch back on: still refused, and its banner goes.
    defaults.setValue(QStringLiteral("townInvitesEnabled"), true);
    deliver(QStringLiteral("town-a"), QStringLiteral("town"), {});
    // Refused because the ledger has already seen "a", not because of the switch, which is on
    // again by now.
    EXPECT_FALSE(notifier->admitPushed(QStringLiteral("a")));
    // The removal may still be under way when admitPushed returns, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return centre.delivered().isEmpty(); }, 30s));
}

TEST_F(TownInviteNotifierTest, APushedInviteRefusedAtNightLosesItsBannerAndIsNotRecorded) {
    clock.setNow(noon.addSecs(10 * 3600)); // 22:00
    deliver(QStringLiteral("town-p"), QStringLiteral("town"), {{QStringLiteral("invite_id"), QStringLiteral("p")}});
    EXPECT_FALSE(notifier->admitPushed(QStringLiteral("p")));
    ASSERT_TRUE(waitUntil([&] { return centre.delivered().isEmpty(); }, 30s));
    // A night-time refusal must leave no trace in the ledger; a recorded id would also be refused
    // the next day.
    EXPECT_FALSE(notifier->loadLedger().seen.contains(QStringLiteral("p")));

    clock.setNow(noon);
    // The same id at an allowed hour is admitted and counts towards the day.
    EXPECT_TRUE(notifier->admitPushed(QStringLiteral("p")));
    EXPECT_EQ(notifier->loadLedger().shownToday, 1);
}

TEST_F(TownInviteNotifierTest, AnUnreadableLedgerIsReplacedByAFreshOne) {
    // Well-formed JSON that the ledger does not accept. It names "a", and yet the invite "a" is
    // posted below, so nothing is salvaged from it.
    defaults.setValue(QStringLiteral("townInvites.ledger"), QByteArray(R"({"seen": {"a": 1}, "muted": {}})"));
    EXPECT_EQ(notifier->loadLedger(), TownInviteLedger{});
    runTask(notifier->showAndWait({invite(QStringLiteral("a"))}), 30s);
    EXPECT_EQ(notifyCalls(*server).size(), 1);
    // Decodes the stored bytes directly: loadLedger answers with a fresh ledger for unreadable
    // data, so it could not show that the bad data was replaced.
    const std::optional<QByteArray> stored = defaults.dataValue(QStringLiteral("townInvites.ledger"));
    ASSERT_TRUE(stored);
    const std::optional<TownInviteLedger> ledger = TownInviteLedger::decoded(*stored);
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->shownToday, 1);
}

TEST_F(TownInviteNotifierTest, MessageBannersGoByThreadOrAllAndReactionsTogether) {
    // Banners are recognised by their thread or by their user info. m1 has both, m2 has only the
    // user info and m3 only the thread; r1 and r2 split the same way for reactions.
    const QVariantMap dm1{{QStringLiteral("type"), QStringLiteral("dm")}, {QStringLiteral("thread_id"), QStringLiteral("1")}};
    deliver(QStringLiteral("m1"), QStringLiteral("dm-1"), dm1);
    deliver(QStringLiteral("m2"), QString(), dm1);
    deliver(QStringLiteral("m3"), QStringLiteral("dm-2"), {});
    deliver(QStringLiteral("r1"), QStringLiteral("reactions"), {});
    deliver(QStringLiteral("r2"), QString(), {{QStringLiteral("type"), QStringLiteral("reaction")}});
    deliver(QStringLiteral("town-x"), QStringLiteral("town"), {});

    // Thread "1" takes m1 and m2, hence the 2 in the log line; m3 belongs to thread "2".
    runTask(notifier->removeMessageBanners(QStringLiteral("1")), 30s);
    EXPECT_EQ(logged(QStringLiteral("Removed 2 message banner(s)")), 1);
    EXPECT_EQ(deliveredIdentifiers(), (QStringList{QStringLiteral("m3"), QStringLiteral("r1"), QStringLiteral("r2"),
                                                   QStringLiteral("town-x")}));

    // No thread means every message banner. Only m3 is left by now, and the reactions are not
    // counted as messages.
    runTask(notifier->removeMessageBanners(std::nullopt), 30s);
    EXPECT_EQ(logged(QStringLiteral("Removed 1 message banner(s)")), 1);
    runTask(notifier->removeReactionBanners(), 30s);
    EXPECT_EQ(logged(QStringLiteral("Removed 2 reaction banner(s)")), 1);
    EXPECT_EQ(deliveredIdentifiers(), (QStringList{QStringLiteral("town-x")}));

    // Nothing left to remove: nothing said.
    runTask(notifier->removeReactionBanners(), 30s);
    runTask(notifier->removeMessageBanners(std::nullopt), 30s);
    // The three removals above logged one line each; the two empty ones added nothing.
    EXPECT_EQ(log.entries().size(), 3);
}

TEST_F(TownInviteNotifierTest, AnInviteClickRemovesItsBannerAndOpensTheTownPage) {
    // The space in the id shows that it is encoded into the address and comes back whole.
    runTask(notifier->showAndWait({invite(QStringLiteral("inv 7"))}), 30s);
    const std::optional<Notifications::Delivered> banner = centre.deliveredNotification(QStringLiteral("town-inv 7"));
    ASSERT_TRUE(banner);
    click(banner->serverId);
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }, 30s));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().path(), QStringLiteral("/town"));
    EXPECT_EQ(QUrlQuery(opened.front()).queryItemValue(QStringLiteral("invite"), QUrl::FullyDecoded),
              QStringLiteral("inv 7"));
    // The page opens and the banner goes in separate steps, so each is waited for.
    ASSERT_TRUE(waitUntil([&] { return centre.delivered().isEmpty(); }, 30s));
    // A click that the invite handler takes must not also reach the popover.
    EXPECT_EQ(popovers, 0);
}

TEST_F(TownInviteNotifierTest, EachClickGoesWhereItsRuleSays) {
    // Links are built on the configured web address, so a message's link counts as one of the
    // app's own pages.
    const QString web = QUrl(tarnwick::ServiceConfig::webBaseURL()).toString();
    // One click and what may come of it. The log line is set where nothing opens and no counter
    // moves, since the test would otherwise have nothing to wait for.
    struct Case {
        const char *name;
        QString identifier;
        QVariantMap userInfo;
        QString action;
        std::optional<QString> opensPath; // none: no page
        int popovers;
        int crew;
        const char *line;
    };
    const QVariantMap messageWithLink{{QStringLiteral("type"), QStringLiteral("dm")},
                                      {QStringLiteral("url"), web + QStringLiteral("/messages?thread=9")}};
    const QVariantMap messageWithThread{{QStringLiteral("type"), QStringLiteral("dm")},
                                        {QStringLiteral("thread_id"), QStringLiteral("9")}};
    // This link leads to another host, and there is no thread id to build a page from, so nothing
    // may open.
    const QVariantMap messageWithout{{QStringLiteral("type"), QStringLiteral("dm")},
                                     {QStringLiteral("url"), QStringLiteral("https://elsewhere.example/x")}};
    const QVariantMap reaction{{QStringLiteral("type"), QStringLiteral("reaction")}};
    // The crew row carries a message's link on purpose: its identifier has to win over its user
    // info. The last row matches no page rule and ends at the popover.
    const std::vector<Case> cases = {
        {"message with its link", QStringLiteral("n1"), messageWithLink, QStringLiteral("default"),
         QStringLiteral("/messages"), 0, 0, nullptr},
        {"message by its thread, any action", QStringLiteral("n2"), messageWithThread, QStringLiteral("other"),
         QStringLiteral("/messages"), 0, 0, nullptr},
        {"message without a usable link", QStringLiteral("n3"), messageWithout, QStringLiteral("default"),
         std::nullopt, 0, 0, "Message alert had no usable link; nothing opened"},
        {"reaction", QStringLiteral("n4"), reaction, QStringLiteral("default"), QStringLiteral("/notifications"), 0,
         0, nullptr},
        {"invite by its user info", QStringLiteral("n5"), {{QStringLiteral("invite_id"), QStringLiteral("z")}},
         QStringLiteral("default"), QStringLiteral("/town"), 0, 0, nullptr},
        {"crew job, even with a message's user info", QStringLiteral("crew-job-daily"), messageWithLink,
         QStringLiteral("CREW_JOB_RUN"), std::nullopt, 0, 1, nullptr},
        {"pace alert", QStringLiteral("pace-session-1"), {}, QStringLiteral("default"), std::nullopt, 1, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each row; the log is not, which does no harm as long as just one row waits for
        // a log line.
        opened.clear();
        popovers = 0;
        crewResponses = 0;
        const uint id = deliver(c.identifier, QString(), c.userInfo);
        click(id, c.action);
        // Ends at the first effect of any kind, so a wrong one fails the checks below at once and
        // does not run into the time limit.
        ASSERT_TRUE(waitUntil([&] { return !opened.empty() || popovers > 0 || crewResponses > 0 ||
                                           (c.line && logged(QString::fromLatin1(c.line)) > 0); },
                              30s));
        // Gives a second, unwanted effect time to appear before the counts are compared.
        settle();
        if (c.opensPath) {
            // Stops the test here on a mismatch, because front() on an empty vector is undefined.
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened.front().path(), *c.opensPath);
        } else {
            EXPECT_TRUE(opened.empty());
        }
        EXPECT_EQ(popovers, c.popovers);
        EXPECT_EQ(crewResponses, c.crew);
    }
}

TEST_F(TownInviteNotifierTest, ASignInClickNeverOpensAPage) {
    // The user info would lead to a message or an invite page if the sign-in notifier's handler
    // did not come before the invites'.
    const uint id = deliver(QStringLiteral("claude-signin"), QString(),
                            {{QStringLiteral("type"), QStringLiteral("dm")},
                             {QStringLiteral("invite_id"), QStringLiteral("z")}});
    click(id);
    ASSERT_TRUE(waitUntil([&] { return signIns > 0 || popovers > 0 || !opened.empty(); }, 30s));
    settle();
    EXPECT_TRUE(opened.empty());
}

// The base constructor finishes with the server running, so setup is the same as above; the server
// disappears just before the test body.
class TownInviteNotifierWithoutServerTest : public TownInviteNotifierTest {
protected:
    TownInviteNotifierWithoutServerTest() { server.reset(); }
};

TEST_F(TownInviteNotifierWithoutServerTest, TheLedgerStillAdvancesAndNothingIsLogged) {
    runTask(notifier->showAndWait({invite(QStringLiteral("a"))}), 30s);
    const TownInviteLedger ledger = notifier->loadLedger();
    EXPECT_TRUE(ledger.seen.contains(QStringLiteral("a")));
    // The invite counts as shown although no server took it. With nothing on screen, the "posted"
    // line must be missing too.
    EXPECT_EQ(ledger.shownToday, 1);
    EXPECT_TRUE(log.entries().isEmpty());
}
