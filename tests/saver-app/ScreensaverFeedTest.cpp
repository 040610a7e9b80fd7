// The app core's feed of the saver: the writer driven by the core's events and the board fetched only for an
// installed saver showing the leaderboard, against a fake service and a real keyring on a private session bus.
#include "saver-app/ScreensaverFeed.h"

#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "saver-app/ScreensaverInstaller.h"
#include "saver-app/ScreensaverLeaderboard.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/WebAuthSession.h"

#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "RunTask.h"
#include "SignedInService.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <memory>
#include <stdexcept>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The route and the request count both use this path, so boardRequests() counts just the board's
// fetches.
const QString dailyPath = QStringLiteral("/v1/leaderboard/daily");
const QByteArray dailyBody =
    R"({"today":{"your_rank":1,"total_users":2,"entries":[{"rank":1,"name":"Me","value":9,"is_you":true},)"
    R"({"rank":2,"name":"Ann","value":3,"is_you":false}]}})";

QuotaState onlineState() {
    QuotaState state;
    state.usedTokens = 77;
    state.planTier = QStringLiteral("pro");
    state.lastUpdated = QDateTime(QDate(2026, 12, 27), QTime(7, 0), Qt::UTC);
    state.isOffline = false;
    return state;
}

// Only the name and today's tokens are set; the other fields keep their defaults, as the tests
// compare nothing else.
SourceStatus status(const QString &name, qint64 tokens) {
    SourceStatus made;
    made.displayName = name;
    made.todayTokens = tokens;
    return made;
}

// The base class supplies the home, server, store and auth, and is built before the members, so
// preferences can take its path from home. The feed holds pointers to preferences and the base's
// objects; being declared last, it is destroyed first.
class ScreensaverFeedTest : public ::testing::Test, protected SignedInService {
protected:
    platform::Preferences preferences{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};
    std::unique_ptr<ScreensaverFeed> feed;

    void SetUp() override {
        server.route("GET", dailyPath, FakeResponse::json(200, dailyBody));
        feed = std::make_unique<ScreensaverFeed>(
            ScreensaverFeed::Dependencies{store, &auth, &network, server.url().toString(), &clock, &preferences,
                                          ScreensaverSnapshot::filePath(), &log});
    }

    void storeStyle(const char *style) { preferences.setValue(QStringLiteral("screensaverStyle"), QString(style)); }
    // An empty folder at the installed path is enough for the feed to count the saver as
    // installed; no program is needed.
    void install() const { ASSERT_TRUE(QDir().mkpath(ScreensaverInstaller::installedPath())); }
    // Reads the file afresh at each call, so each check sees the latest write. A missing file and
    // one that does not decode both give nullopt.
    std::optional<ScreensaverSnapshot> onDisk() const {
        QFile file(ScreensaverSnapshot::filePath());
        return file.open(QIODevice::ReadOnly) ? ScreensaverSnapshot::decode(file.readAll()) : std::nullopt;
    }
    qsizetype boardRequests() const { return server.requestsTo(dailyPath).size(); }
};

} // namespace

TEST_F(ScreensaverFeedTest, LaunchTakesTheStoredDesignAndTheFirstRealStateWrites) {
    EXPECT_EQ(feed->storedStyle(), ScreensaverStyle(ScreensaverStyle::matrix)) << "nothing stored";
    // An unknown stored name falls back to matrix, just as a missing one does.
    storeStyle("not a design");
    EXPECT_EQ(feed->storedStyle(), ScreensaverStyle(ScreensaverStyle::matrix));
    storeStyle("den");
    feed->launched();
    EXPECT_EQ(feed->writer().style(), ScreensaverStyle(ScreensaverStyle::den));
    // Launch sets the writer's design but writes no file; the file first appears when quotaShown()
    // brings a state.
    EXPECT_FALSE(QFileInfo::exists(ScreensaverSnapshot::filePath()));
    EXPECT_FALSE(feed->hasLeaderboard()) << "made on first use only";

    feed->quotaShown(onlineState(), std::nullopt);
    ASSERT_TRUE(onDisk().has_value());
    EXPECT_EQ(onDisk()->style, ScreensaverStyle(ScreensaverStyle::den));
    EXPECT_EQ(onDisk()->tokens, 77);

    feed->signedOut();
    EXPECT_FALSE(QFileInfo::exists(ScreensaverSnapshot::filePath()));
}

TEST_F(ScreensaverFeedTest, SourcesAreWrittenAndTheBoardFetchedOnlyForAnInstalledLeaderboard) {
    feed->quotaShown(onlineState(), std::nullopt);
    // Codex has 0 tokens today and is left out of the file, so one source remains of the two
    // given.
    runTask(feed->sourcesFetched({status(QStringLiteral("Claude Code"), 12), status(QStringLiteral("Codex"), 0)}));
    EXPECT_EQ(onDisk()->sources, (std::vector<ScreensaverSnapshot::Source>{{QStringLiteral("Claude Code"), 12}}));
    EXPECT_EQ(boardRequests(), 0) << "not installed, not the leaderboard";

    install();
    runTask(feed->sourcesFetched({}));
    // An empty list of sources is written as no list at all, not as a list with nothing in it.
    EXPECT_FALSE(onDisk()->sources.has_value());
    EXPECT_EQ(boardRequests(), 0) << "installed, but another design";

    // Stores the choice, writes the file with the new design and waits for the fetch, all within
    // the one task.
    runTask(feed->chooseStyle(ScreensaverStyle::leaderboard));
    EXPECT_EQ(preferences.value(QStringLiteral("screensaverStyle")), QVariant(QStringLiteral("leaderboard")));
    EXPECT_EQ(boardRequests(), 1) << "a chosen design forces a fetch";
    ASSERT_TRUE(onDisk()->leaderboard.has_value());
    EXPECT_EQ(onDisk()->leaderboard->entries.size(), 2u);

    runTask(feed->sourcesFetched({}));
    EXPECT_EQ(boardRequests(), 1) << "unforced within 240 s";
    runTask(feed->refreshBoard(true));
    EXPECT_EQ(boardRequests(), 2);

    // A failed fetch keeps the board held.
    server.route("GET", dailyPath, FakeResponse::json(500, "{}"));
    // The failed request still reaches the server and counts as the third, which is why the next
    // check expects 3 and not 2.
    runTask(feed->refreshBoard(true));
    EXPECT_TRUE(onDisk()->leaderboard.has_value());

    runTask(feed->chooseStyle(ScreensaverStyle::dashboard));
    EXPECT_EQ(feed->storedStyle(), ScreensaverStyle(ScreensaverStyle::dashboard));
    EXPECT_EQ(boardRequests(), 3) << "no fetch for another design";
    // The board leaves the file under another design, but the writer goes on holding it in memory.
    // That is what lets the switch back below show a board at once.
    EXPECT_FALSE(onDisk()->leaderboard.has_value());
    EXPECT_TRUE(feed->writer().leaderboard().has_value());

    // Back to the leaderboard: the held board is in the file before the forced fetch has answered.
    server.route("GET", dailyPath, FakeResponse::json(200, dailyBody));
    // A QCoro task runs from the call up to its first suspension, so the file is already rewritten
    // here although nothing has awaited the task. The count goes from 3 to 4 once runTask() has
    // driven it to its end.
    QCoro::Task<void> choosing = feed->chooseStyle(ScreensaverStyle::leaderboard);
    EXPECT_TRUE(onDisk()->leaderboard.has_value());
    EXPECT_EQ(boardRequests(), 3) << "still under way";
    runTask(std::move(choosing));
    EXPECT_EQ(boardRequests(), 4);
}
