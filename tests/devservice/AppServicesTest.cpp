// The app's own services against the local service, as `make run` wires them: what the Dashboard, the
// Leaderboard, the saver's board, the inbox and the community forms load for someone trying the app locally.
#include "DevService.h"

#include "community/CommunityDraft.h"
#include "community/CommunitySubmissions.h"
#include "dashboard/DashboardService.h"
#include "inbox/InboxService.h"
#include "platform/Clock.h"
#include "saver-app/ScreensaverLeaderboard.h"
#include "service/APIClient.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/KeychainService.h"

#include "DBusHarness.h"
#include "LoginPageSession.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include <memory>

namespace tarnwick::devservice {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// Given no zone, this is noon in local time. Midday keeps times a few hours either way on 10 June,
// which matters for boards that count by day.
const QDateTime noon(QDate(2025, 6, 10), QTime(12, 0));

// Port 0 lets the system choose a free port, so runs side by side do not collide. The real address
// is known once the service exists.
DevServiceOptions anyPort() {
    DevServiceOptions options;
    options.port = 0;
    return options;
}

// Declaration order matters here: the initializer of `auth` calls base(), which reads `service`,
// and it also takes `network` and `browser`. All three must stay above it.
class AppServicesTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::SessionKeyring keyring;
    QDateTime serviceNow = noon;
    DevService service{anyPort()};
    QNetworkAccessManager network;
    LoginPageSession browser{network};
    AuthService auth{network, browser,
                     AuthService::Endpoints{QUrl(base() + QStringLiteral("/auth/login")),
                                            QUrl(base() + QStringLiteral("/oauth2/token")),
                                            QStringLiteral("localclient")}};
    KeychainService store;
    platform::ManualClock clock{noon.toUTC()};
    DebugLog log{std::unique_ptr<DebugLogFile>()};

    // Signed in as the app is after the browser came back.
    void SetUp() override {
        // The clock reads serviceNow on each call rather than copying it, so a test can move the
        // service's time after signing in.
        service.setClock([this] { return serviceNow; });
        const AuthService::SignInResult signedIn = runTask(auth.signIn());
        // The services under test are given the store and not the sign-in result, so the tokens
        // have to be in the store before one of them loads.
        runTask(store.saveTokens(signedIn.idToken, signedIn.refreshToken));
    }

    QString base() const { return service.url().toString(); }
};

// The steps share one dashboard, so later reads build on earlier loads. Nothing is uploaded, which
// puts the user last: rank 7 behind six builders, on the Dashboard and the saver's board alike.
TEST_F(AppServicesTest, TheDashboardLeaderboardAndSaverBoardsFill) {
    DashboardService dashboard(store, auth, &network, base(), &clock);
    dashboard.setDebugLog(log);
    runTask(dashboard.refresh(true));
    const DashboardBoards *boards = dashboard.state().boards();
    ASSERT_NE(boards, nullptr) << "the boards are in reach";
    EXPECT_EQ(boards->todayRanks.size(), 6U);
    EXPECT_EQ(boards->weekRanks.size(), 6U);
    ASSERT_TRUE(boards->race);
    EXPECT_EQ(boards->race->yourRank, 7);
    EXPECT_TRUE(boards->personal);

    runTask(dashboard.selectRace(QStringLiteral("prs")));
    ASSERT_TRUE(dashboard.race(QStringLiteral("prs")));
    EXPECT_EQ(dashboard.race(QStringLiteral("prs"))->kind(), DashboardService::RaceLoad::Kind::ready);
    runTask(dashboard.loadNearYou(QStringLiteral("lines_net"), 0ms));
    EXPECT_EQ(dashboard.nearYou().value(QStringLiteral("lines_net")).kind(), DashboardService::RaceLoad::Kind::ready);

    runTask(dashboard.loadReactions(QStringLiteral("lines_net")));
    EXPECT_FALSE(dashboard.boardReactions().value(QStringLiteral("lines_net")).counts.isEmpty());
    // The reaction is followed by a fresh load, so the last expectation rests on what the service
    // kept and not just on what the dashboard showed at once.
    runTask(dashboard.react(QStringLiteral("🔥"), QStringLiteral("local-builder-2"), QStringLiteral("lines_net")));
    runTask(dashboard.loadReactions(QStringLiteral("lines_net")));
    EXPECT_EQ(
        dashboard.boardReactions().value(QStringLiteral("lines_net")).mine.value(QStringLiteral("local-builder-2")),
        QStringLiteral("🔥"))
        << "the reaction stands when the board is read again";
    // A part that fails to load would leave an entry in the log, so an empty log covers the parts
    // that have no expectation of their own.
    EXPECT_TRUE(log.entries().isEmpty()) << "no part failed";

    ScreensaverLeaderboard saver(store, auth, &network, base(), &clock);
    saver.setDebugLog(log);
    const std::optional<ScreensaverSnapshot::Leaderboard> board = runTask(saver.refresh(true));
    ASSERT_TRUE(board);
    EXPECT_EQ(board->entries.size(), 7U);
    EXPECT_EQ(board->yourRank, 7);
}

// Only the service's clock moves, by 7200 seconds; the dashboard's ManualClock stays at noon.
// Boards that still fill, together with a changed token in the store, show that the refresh took
// place and was saved.
TEST_F(AppServicesTest, AnExpiredSignInIsRefreshedAndTheBoardsStillFill) {
    const std::optional<QString> first = runTask(store.read(KeychainService::Account::idToken));
    serviceNow = noon.addSecs(2 * 3600); // past the id token's hour
    DashboardService dashboard(store, auth, &network, base(), &clock);
    dashboard.setDebugLog(log);
    runTask(dashboard.refresh(true));
    EXPECT_NE(dashboard.state().boards(), nullptr);
    EXPECT_NE(runTask(store.read(KeychainService::Account::idToken)), first) << "the refreshed token is stored";
}

TEST_F(AppServicesTest, TheInboxFillsWithTheNewestThreadFirst) {
    InboxService inbox(store, &auth, &network, base());
    inbox.setDebugLog(log);
    // The 2 and 1 equal the unread notifications and unread messages the service starts with. One
    // thread and two notifications make the three items, with the thread ahead of the reaction.
    runTask(inbox.refresh(2, 1, noon));
    ASSERT_EQ(inbox.items().size(), 3U);
    EXPECT_TRUE(inbox.items()[0].kind.isMessage());
    EXPECT_EQ(inbox.items()[1].kind, InboxItem::Kind::of(InboxItem::Kind::Type::reaction));
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(AppServicesTest, ARoleSubmittedFromTheCrewIsListedAndARequestIsTaken) {
    APIClient api(base(), std::nullopt, &network);
    const std::optional<QString> idToken = runTask(store.read(KeychainService::Account::idToken));
    ASSERT_TRUE(idToken);
    // CommunitySubmissions is handed the store and no key, so a minted key has to be saved there
    // before the first submit.
    runTask(store.save(runTask(api.createAPIKey(QStringLiteral("claude-code"), *idToken)).key,
                       KeychainService::Account::apiKey));

    CommunitySubmissions submissions(CommunitySubmissionLinks(home.file(QStringLiteral("links.json"))), store, clock,
                                     log, base(), &network);
    // As the submit page fills it from the agent's file.
    CommunityDraft draft(QStringLiteral("quill"),
                         QStringLiteral("---\nname: quill\ndescription: Keeps the changelog\n"
                                        "tools: Read, Grep\n---\nWrite one line per change.\n"));
    // The agent's text holds a name, a description and tools but no licence, so that answer is set
    // separately, as a person would on the form.
    draft.licence = true;
    runTask(submissions.submit(draft, QStringLiteral("quill")));
    ASSERT_EQ(submissions.submissions().size(), 1);
    ASSERT_TRUE(submissions.submission(QStringLiteral("quill")));
    // The text says `quill` and the listed name is `Quill`: the draft turns the file's name into a
    // display name.
    EXPECT_EQ(submissions.submission(QStringLiteral("quill"))->name, QStringLiteral("Quill"));
    EXPECT_EQ(submissions.submission(QStringLiteral("quill"))->status, QStringLiteral("pending"));

    draft.name = QStringLiteral("Quill II");
    // The third argument is the id of the earlier submission. With it the call replaces that
    // entry, so the list keeps one item under the new name; without it this would be a new
    // submission.
    runTask(submissions.submit(draft, QStringLiteral("quill"), submissions.submission(QStringLiteral("quill"))->id));
    ASSERT_EQ(submissions.submissions().size(), 1) << "answered again, not sent twice";
    EXPECT_EQ(submissions.submissions()[0].name, QStringLiteral("Quill II"));

    EXPECT_NO_THROW(runTask(submissions.request(QStringLiteral("A role that reviews SQL"))));
}

} // namespace
} // namespace tarnwick::devservice
