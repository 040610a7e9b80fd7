/*
 * Drives a community catalog against a local HTTP server, a temporary store folder and a clock
 * that moves only when told, and checks what it holds, when it downloads and when it counts as
 * stale. The fixture publishes signed catalogs as server routes, and the catalogs it makes fetch
 * through a getter that counts downloads and can be held back by a gate. Store, faces, log and
 * clock are shared within one test, so a second catalog starts from what the first one stored. A
 * test publishes first, then refreshes, then looks at the held catalog, the face paths and the log
 * lines.
 */
#include "CommunityTestSupport.h"

#include "FakeHttpServer.h"
#include "RunTask.h"

#include "community/CommunityCatalog.h"
#include "community/CommunityFetch.h"
#include "community/CommunityStore.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

using tarnwick::CommunityCatalog;
using tarnwick::CommunityFaces;
using tarnwick::CommunityFetch;
using tarnwick::CommunityKeys;
using tarnwick::CommunityStore;
using tarnwick::platform::ManualClock;
using tarnwick::test::catalogJson;
using tarnwick::test::CommunityPublisher;
using tarnwick::test::faceImage;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::Json;
using tarnwick::test::jsonBytes;
using tarnwick::test::memberJson;
using tarnwick::test::RecordingCommunityLog;
using tarnwick::test::runTask;
using tarnwick::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// The same instant as the default date in publish(), so a catalog published by default has age
// zero until a test moves the clock.
const QDateTime signedAt = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());

// The keys are made on first use and shared by the tests, so what publish() signs verifies under
// the default keys of catalog().
const CommunityPublisher &publisher() {
    static const CommunityPublisher instance;
    return instance;
}

// Holds a fetch until opened, so a test can look at a refresh that is still downloading.
class Gate : public QObject {
    Q_OBJECT
public:
    bool open = true;
    // Counts the fetches that have reached the closed gate; it is not lowered when they go on.
    int waiting = 0;
    void release() {
        // Set before the signal, so a fetch that begins while the waiting ones resume passes
        // straight through.
        open = true;
        emit opened();
    }
signals:
    void opened();
};

class CommunityCatalogTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Built from the folder's path, so the folder has to be declared above it.
    CommunityStore store{folder.path() + "/Community"};
    FakeHttpServer server;
    CommunityFetch fetch;
    ManualClock clock{signedAt};
    CommunityFaces faces;
    RecordingCommunityLog log;
    Gate gate;
    int downloads = 0;

    CommunityFetch::Get gatedGet() {
        return [this](const QUrl &url, qint64 limit) -> QCoro::Task<QByteArray> {
            // Counting only the signatures file makes one refresh count once, however many catalog
            // and face files follow. The count rises before the gate, so a held download is
            // already included.
            if (url.fileName() == "community.sig.json")
                ++downloads;
            if (!gate.open) {
                ++gate.waiting;
                co_await qCoro(&gate, &Gate::opened);
            }
            co_return co_await fetch.get(url, limit);
        };
    }

    // Returns only after the stored copy has been looked for, so a test can check held() at once.
    // The getter captures the fixture, which must outlive the catalog.
    std::unique_ptr<CommunityCatalog> catalog(const CommunityKeys &keys = publisher().keys()) {
        auto made = std::make_unique<CommunityCatalog>(store, keys, gatedGet(), clock,
                                                       server.url().toString() + "/crew", faces, &log);
        EXPECT_TRUE(waitUntil([&] { return made->storedCopyLoaded(); }));
        return made;
    }

    // Calling it again serves a newer or older version at the same paths. The signatures are made
    // over the very bytes that are served, since encoding the JSON a second time for signing would
    // risk a different hash.
    void publish(qint64 version, const QString &publishedAt = "2026-03-02T10:00:00Z") {
        const Json members = Json::array({memberJson()});
        const QByteArray catalogBytes = jsonBytes(catalogJson(version, members));
        server.route("GET", "/crew/community.json", FakeResponse::json(200, catalogBytes));
        server.route("GET", "/crew/community.sig.json",
                     FakeResponse::json(200, publisher().signaturesFor(catalogBytes, version, publishedAt)));
        server.route("GET", "/crew/" + QString::fromStdString(members[0]["face"].get<std::string>()),
                     FakeResponse::text(200, faceImage("moth")));
    }
};

} // namespace

TEST_F(CommunityCatalogTest, WithAKeyMissingNothingIsLoadedOrFetched) {
    publish(7);
    auto full = catalog();
    runTask(full->refresh(600s)); // a stored copy for the next catalog
    ASSERT_TRUE(full->held().has_value());
    // Empties the faces left by the first catalog, so the check below shows whether the second one
    // adds any from the stored copy.
    faces.replace({});
    const CommunityKeys noEcdsa{std::nullopt, publisher().keys().mldsa};
    auto missing = catalog(noEcdsa);
    downloads = 0;
    // An interval of zero rules out the waiting time as the reason for no download.
    runTask(missing->refresh(0s));
    EXPECT_FALSE(missing->held().has_value());
    EXPECT_TRUE(faces.paths().isEmpty());
    EXPECT_FALSE(missing->isStale());
    EXPECT_EQ(downloads, 0);
}

TEST_F(CommunityCatalogTest, ARefreshAdoptsTheCatalogAndItsFaces) {
    publish(7);
    auto shared = catalog();
    EXPECT_FALSE(shared->held().has_value());
    EXPECT_FALSE(shared->isStale());
    runTask(shared->refresh(600s));
    ASSERT_TRUE(shared->held().has_value());
    EXPECT_EQ(shared->member("moth").value().id, "moth");
    // Ids are matched with their case.
    EXPECT_FALSE(shared->member("Moth").has_value());
    EXPECT_EQ(faces.path("moth"), store.facePath(shared->held()->members[0]));

    // A new catalog starts from the stored copy; a face deleted by hand has no entry.
    ASSERT_TRUE(QFile::remove(store.facePath(shared->held()->members[0])));
    auto again = catalog();
    ASSERT_TRUE(again->held().has_value());
    EXPECT_FALSE(faces.path("moth").has_value());
}

TEST_F(CommunityCatalogTest, TheMinimumIntervalCountsFailedAttemptsToo) {
    server.route("GET", "/crew/community.sig.json", FakeResponse::text(503, "busy"));
    auto shared = catalog();
    runTask(shared->refresh(600s));
    EXPECT_EQ(log.lines,
              QStringList{"Tarnwick community: kept the last verified catalog: HTTP 503 for community.sig.json"});
    runTask(shared->refresh(600s));
    EXPECT_EQ(downloads, 1);
    // One second short of the 600 counted from the failed attempt, so there is still no download;
    // the next advance reaches exactly 600, which is enough.
    clock.advance(599s);
    runTask(shared->refresh(600s));
    EXPECT_EQ(downloads, 1);
    clock.advance(1s);
    publish(7);
    runTask(shared->refresh(600s));
    EXPECT_EQ(downloads, 2);
    EXPECT_TRUE(shared->held().has_value());
}

TEST_F(CommunityCatalogTest, ARefreshWhileDownloadingReturnsAtOnce) {
    publish(7);
    auto shared = catalog();
    gate.open = false;
    bool firstDone = false;
    // Kept as a named object because the coroutine still reads its captures through the lambda
    // after it has been suspended.
    auto first = [&]() -> QCoro::Task<void> {
        co_await shared->refresh(0s);
        firstDone = true;
    };
    auto running = first();
    ASSERT_TRUE(waitUntil([&] { return gate.waiting == 1; }));
    // The gate is still closed, so this can finish only by returning without waiting for the first
    // refresh. The count staying at 1 shows it started no download of its own.
    runTask(shared->refresh(0s));
    EXPECT_EQ(downloads, 1);
    EXPECT_FALSE(firstDone);
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_TRUE(shared->held().has_value());
}

TEST_F(CommunityCatalogTest, AStaleDownloadMakesTheLibraryUnavailableUntilAFreshOne) {
    publish(7);
    auto shared = catalog();
    runTask(shared->refresh(0s));
    ASSERT_TRUE(shared->member("moth").has_value());
    const auto facesBefore = faces.paths();

    clock.advance(std::chrono::hours(24));
    // The clock now stands at 3 March 10:00, which makes this signature eleven days old.
    publish(8, "2026-02-20T10:00:00Z"); // signed more than seven days before now
    runTask(shared->refresh(0s));
    EXPECT_TRUE(shared->servedStale());
    EXPECT_TRUE(shared->isStale());
    EXPECT_FALSE(shared->member("moth").has_value());
    // Version 8 is not adopted. Version 7 is only one day old, so the staleness above comes from
    // the stale download and not from the held copy's own age.
    EXPECT_EQ(shared->held()->catalogVersion, 7);
    EXPECT_EQ(faces.paths(), facesBefore);

    // Signed one hour before the clock's time, so it is adopted and clears the stale mark.
    publish(9, "2026-03-03T09:00:00Z");
    runTask(shared->refresh(0s));
    EXPECT_FALSE(shared->servedStale());
    EXPECT_FALSE(shared->isStale());
    EXPECT_EQ(shared->held()->catalogVersion, 9);
}

TEST_F(CommunityCatalogTest, OtherFailuresKeepEverythingWithOneLine) {
    publish(7);
    auto shared = catalog();
    runTask(shared->refresh(0s));
    const auto held = shared->held();
    const auto facesBefore = faces.paths();
    log.lines.clear();
    // Correctly signed and fresh, but below the version 7 already seen, so the rollback guard is
    // what refuses it. Unlike a stale download, this leaves the library available.
    publish(6);
    runTask(shared->refresh(0s));
    EXPECT_EQ(shared->held(), held);
    EXPECT_FALSE(shared->servedStale());
    EXPECT_EQ(faces.paths(), facesBefore);
    EXPECT_EQ(log.lines, QStringList{"Tarnwick community: kept the last verified catalog: catalog version 6 is older "
                                     "than version 7, seen before"});
}

TEST_F(CommunityCatalogTest, AStoredCatalogSignedEightDaysAgoIsHeldButStale) {
    publish(7);
    runTask(catalog()->refresh(0s));
    // Eight days is past the limit of seven, yet loading from disk still accepts the copy; only
    // its members are withheld.
    clock.advance(std::chrono::hours(24 * 8));
    auto later = catalog();
    ASSERT_TRUE(later->held().has_value());
    EXPECT_TRUE(later->isStale());
    EXPECT_FALSE(later->member("moth").has_value());
    // The same catalog is judged anew as the clock moves: exactly seven days old is still good,
    // and so is a signing time up to 3,600 seconds ahead of the clock.
    clock.setNow(signedAt.addSecs(604'800));
    EXPECT_FALSE(later->isStale());
    clock.setNow(signedAt.addSecs(-3'600));
    EXPECT_FALSE(later->isStale());
    clock.setNow(signedAt.addSecs(-3'601));
    EXPECT_TRUE(later->isStale());
}

#include "CommunityCatalogTest.moc"
