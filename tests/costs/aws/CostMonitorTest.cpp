// The cost monitor against a fake fetcher and a hand-driven clock: when it fetches, what it keeps in its
// cache file, what a reset does to a fetch under way, and which cost alerts it posts.
#include "costs/aws/CostMonitor.h"

#include "costs/aws/CostDates.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTimer>

#include <coroutine>
#include <deque>
#include <memory>
#include <variant>
#include <vector>

#include <sys/stat.h>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// Holds a fetch until opened.
class Gate {
public:
    struct Passage {
        // A raw pointer: the tests keep the gate on their stack, and it has to live until open()
        // has resumed the fetch.
        Gate *gate;
        bool await_ready() const noexcept { return gate->open_; }
        void await_suspend(std::coroutine_handle<> waiting) { gate->waiting_.push_back(waiting); }
        void await_resume() const noexcept {}
    };
    Passage passage() { return {this}; }
    void open() {
        // Set first, so a fetch that arrives during or after the loop is not held.
        open_ = true;
        // The exchange empties the member before the first resume, so no handle can be resumed
        // twice, and the loop runs over a list that nothing else can change.
        for (const std::coroutine_handle<> handle : std::exchange(waiting_, {})) {
            handle.resume();
        }
    }

private:
    bool open_ = false;
    std::vector<std::coroutine_handle<>> waiting_;
};

// What the fake fetcher answers, in turn; once the list is used up, a reading of account 111.
struct FetchScript {
    // The moment each fetch was given, noted before the gate, so a held fetch is counted already.
    std::vector<QDateTime> calls;
    std::deque<std::variant<CostSnapshot, CostError>> outcomes;
    // Belongs to the test. It must be cleared or replaced before the Gate it points to goes away,
    // or the next fetch would wait at a dead object.
    Gate *gate = nullptr;
    // Chosen limits lie on both sides of it: 100 and 200 are passed, 500 and 1000 are not.
    double spent = 250.75;
};

class FakeFetcher : public CostFetching {
public:
    explicit FakeFetcher(std::shared_ptr<FetchScript> script)
        : script_(std::move(script)) {}

    QCoro::Task<CostSnapshot> fetch(QDateTime now) const override {
        // Copied into the coroutine's frame before the first suspension, so the rest of the fetch
        // does not need the fetcher, which the monitor's factory makes anew on each call.
        const std::shared_ptr<FetchScript> script = script_;
        script->calls.push_back(now);
        if (script->gate != nullptr) {
            Gate::Passage passage = script->gate->passage();
            co_await passage;
        }
        if (!script->outcomes.empty()) {
            // Copied out and removed before it is thrown or returned, so a failure is used up as
            // well and the next fetch gets the next outcome.
            std::variant<CostSnapshot, CostError> outcome = script->outcomes.front();
            script->outcomes.pop_front();
            if (const CostError *error = std::get_if<CostError>(&outcome)) {
                throw *error;
            }
            co_return std::get<CostSnapshot>(outcome);
        }
        // Cuts the day key down to its month: 2026-03-15 gives 2026-03, and the row below is dated
        // 2026-03-01, so the spend counts for the month of the fetch.
        const QString month = dayKey(now).left(7);
        CostSnapshot reading = CostSnapshot::fromRows(
            {{month + QStringLiteral("-01"), QStringLiteral("111"), script->spent, QStringLiteral("USD"), true}}, now);
        co_return reading;
    }

private:
    std::shared_ptr<FetchScript> script_;
};

// Records what the monitor asks of it and decides nothing. post() does not look at enabled, so an
// alert sent while alerts are off would show up in posts.
class FakeNotifier : public AlertNotifying {
public:
    struct Post {
        QString id;
        QString title;
        QString body;
        bool operator==(const Post &other) const = default;
    };
    bool costAlertsEnabled() const override { return enabled; }
    void requestPermissionIfNeeded() override { ++permissionRequests; }
    void post(const QString &id, const QString &title, const QString &body) override {
        posts.push_back({id, title, body});
    }

    bool enabled = true;
    int permissionRequests = 0;
    std::vector<Post> posts;
};

// The month follows from fetchedAt, so a reading of 28 February belongs to 2026-02. Last month is
// split over two accounts, 30 and 5, so its total of 35 shows that accounts are added up.
CostSnapshot reading(const QDateTime &fetchedAt, double thisMonth = 40) {
    CostSnapshot snapshot;
    snapshot.fetchedAt = fetchedAt;
    snapshot.currency = QStringLiteral("USD");
    snapshot.month = dayKey(fetchedAt).left(7);
    snapshot.thisMonth = {{QStringLiteral("111"), thisMonth}};
    snapshot.lastMonth = {{QStringLiteral("111"), 30}, {QStringLiteral("222"), 5}};
    return snapshot;
}

class CostMonitorTest : public ::testing::Test {
protected:
    // Call it before make(): the monitor takes its first snapshot from this file when it is built.
    // The folder has to be created first, since the temporary home starts without it.
    void writeCache(const CostSnapshot &snapshot) {
        QDir().mkpath(QFileInfo(cacheFile).path());
        QFile file(cacheFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(snapshot.toJson());
    }

    // The new monitor is built before the assignment destroys the one before it. A test that needs
    // the old one gone first resets the member itself.
    CostMonitor &make() {
        monitor = std::make_unique<CostMonitor>([this] { return connected; },
                                                [this]() -> std::shared_ptr<const CostFetching> {
                                                    // Read on each call, so the factory itself can fail,
                                                    // which is a different path from a fetch that fails.
                                                    if (fetcherError) {
                                                        throw *fetcherError;
                                                    }
                                                    // Each fetcher is new, but they share one script, so
                                                    // the calls and outcomes carry over from fetch to
                                                    // fetch and from monitor to monitor.
                                                    return std::make_shared<FakeFetcher>(script);
                                                },
                                                cacheFile, CostAlertStore(defaults), notifier, clock, 1ms);
        return *monitor;
    }

    int fetches() const { return int(script->calls.size()); }

    // Until the schedule's next wake has run: its timer's timeout resumes the sleeping loop, which reads the boot
    // clock and, once the hour is up, refreshes (a fetch starts right there), all before the timeout reaches this
    // later connection.
    [[nodiscard]] bool waitForScheduleWake() const {
        // The schedule's timer is a direct child of the monitor. Without one no schedule is
        // sleeping, and the wait fails at once instead of running into its time limit.
        auto *const timer = monitor->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        if (timer == nullptr) {
            return false;
        }
        bool woke = false;
        const QMetaObject::Connection connection = QObject::connect(timer, &QTimer::timeout, [&woke] { woke = true; });
        const bool answered = waitUntil([&] { return woke; });
        // The connection refers to the local flag, so it must be gone before this method returns,
        // or the timer's next timeout would write to a dead variable.
        QObject::disconnect(connection);
        return answered;
    }

    void run(QCoro::Task<void> task) { runTask(std::move(task)); }

    // First, because the preferences and the cache path below are built from it, and so the last
    // to be destroyed.
    TempHome home;
    platform::Preferences defaults{home.file(QStringLiteral("config/preferences.json"))};
    platform::ManualClock clock{utc(2026, 3, 15, 9)};
    FakeNotifier notifier;
    std::shared_ptr<FetchScript> script = std::make_shared<FetchScript>();
    QString cacheFile = home.file(QStringLiteral("data/Tarnwick/aws-costs.json"));
    bool connected = true;
    std::optional<CostError> fetcherError;
    // Last, so it is destroyed first, while the notifier and the clock it was given still exist.
    std::unique_ptr<CostMonitor> monitor;
};

} // namespace

TEST_F(CostMonitorTest, TheDefaultCacheFileLivesInApplicationSupport) {
    EXPECT_EQ(CostMonitor::defaultCacheFile(), home.file(QStringLiteral(".local/share/Tarnwick/aws-costs.json")));
}

TEST_F(CostMonitorTest, ACacheOfThisMonthTenHoursOldSparesTheScheduleButNotThePopover) {
    // Ten hours lies between the two limits: under the day the schedule allows and over the hour
    // the popover allows.
    const CostSnapshot cached = reading(clock.now().addSecs(-10 * 3600));
    writeCache(cached);
    CostMonitor &costs = make();
    EXPECT_EQ(costs.snapshot(), cached);
    EXPECT_EQ(costs.thisMonthTotal(), 40);
    EXPECT_EQ(costs.lastMonthTotal(), 35);

    costs.startSchedule();
    EXPECT_TRUE(costs.hasSchedule());
    // The schedule's first turn runs inside startSchedule(), so the count is final here without
    // any waiting.
    EXPECT_EQ(fetches(), 0) << "the schedule's first turn";

    run(costs.refresh(CostMonitor::popoverMaxAge));
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(costs.thisMonthTotal(), 250.75);
}

TEST_F(CostMonitorTest, ACacheOfLastMonthCountsForNothingUntilTheFirstRefresh) {
    // The spend of 500 is well over the limit of 100 set below, so only the month can keep the
    // alert from being posted.
    writeCache(reading(utc(2026, 2, 28, 23), 500));
    CostMonitor &costs = make();
    // The old reading is loaded and can be seen, but both totals stay unset while its month is not
    // the clock's.
    ASSERT_TRUE(costs.snapshot());
    EXPECT_EQ(costs.thisMonthTotal(), std::nullopt);
    EXPECT_EQ(costs.lastMonthTotal(), std::nullopt);
    costs.setAlertLimit(100, QStringLiteral("account:111"));
    EXPECT_TRUE(notifier.posts.empty()) << "last month's spend raises no alert";

    run(costs.refresh(CostMonitor::scheduleMaxAge));
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(costs.thisMonthTotal(), 250.75);
    // The limit was kept, and the fetched 250.75 of the current month passes it.
    EXPECT_EQ(notifier.posts.size(), 1U);
}

TEST_F(CostMonitorTest, AFailedFetchCountsAsAnAttemptAndKeepsTheOldSnapshot) {
    // Two hours old, so the popover's limit of an hour lets the first refresh through.
    const CostSnapshot cached = reading(clock.now().addSecs(-2 * 3600));
    writeCache(cached);
    script->outcomes.push_back(CostError::network());
    CostMonitor &costs = make();

    run(costs.refresh(CostMonitor::popoverMaxAge)); // 09:00
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(costs.error(), CostError::network());
    EXPECT_EQ(costs.snapshot(), cached);
    EXPECT_FALSE(costs.isRefreshing());
    EXPECT_EQ(costs.lastAttempt(), clock.now());

    // The kept reading is now two and a half hours old and would call for a fetch. Only the failed
    // attempt, half an hour ago, holds it back.
    clock.advance(30min);
    run(costs.refresh(CostMonitor::popoverMaxAge)); // 09:30
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(costs.error(), CostError::network()) << "a skipped refresh leaves the error";

    clock.advance(30min);
    run(costs.refresh(CostMonitor::popoverMaxAge)); // 10:00, exactly an hour after the attempt
    EXPECT_EQ(fetches(), 2);
    EXPECT_EQ(costs.error(), std::nullopt);
    EXPECT_EQ(costs.thisMonthTotal(), 250.75);
}

TEST_F(CostMonitorTest, ARefreshDuringAFetchReturnsWithoutQueuingAnother) {
    Gate gate;
    script->gate = &gate;
    CostMonitor &costs = make();
    QSignalSpy refreshing(&costs, &CostMonitor::isRefreshingChanged);
    // The fetch starts inside this call and stops at the gate, so the monitor is refreshing before
    // any event loop runs.
    QCoro::Task<void> first = costs.refresh(0s);
    EXPECT_TRUE(costs.isRefreshing());

    // All three must return at once. If one of them waited for the running fetch, run() could not
    // finish, because the gate is opened only further down.
    run(costs.refresh(0s));
    run(costs.refreshNow());
    run(costs.retry());
    EXPECT_EQ(fetches(), 1);

    gate.open();
    run(std::move(first));
    EXPECT_EQ(fetches(), 1);
    EXPECT_FALSE(costs.isRefreshing());
    // One signal for the start and one for the end: the three calls in between changed nothing.
    EXPECT_EQ(refreshing.count(), 2);
}

TEST_F(CostMonitorTest, RefreshNowRecordsTheAttemptAndRetryDoesNot) {
    script->outcomes.push_back(CostError::accessDenied());
    script->outcomes.push_back(CostError::accessDenied());
    CostMonitor &costs = make();

    run(costs.retry());
    EXPECT_EQ(fetches(), 1);
    // The failed retry leaves its error but no attempt, so the refresh below is not held back.
    // That refresh uses up the second scripted error and does record an attempt.
    EXPECT_EQ(costs.lastAttempt(), std::nullopt);
    EXPECT_EQ(costs.error(), CostError::accessDenied());
    run(costs.refresh(CostMonitor::popoverMaxAge));
    EXPECT_EQ(fetches(), 2) << "the retry did not count";

    // Moves the clock away from the refresh's attempt, so lastAttempt() can equal now only if
    // refreshNow() recorded its own.
    clock.advance(1min);
    run(costs.refreshNow());
    EXPECT_EQ(fetches(), 3);
    EXPECT_EQ(costs.lastAttempt(), clock.now());
    run(costs.refresh(CostMonitor::popoverMaxAge));
    EXPECT_EQ(fetches(), 3);
}

TEST_F(CostMonitorTest, WithoutALoginNothingIsFetched) {
    connected = false;
    CostMonitor &costs = make();
    // A maximum age of zero would let a refresh through, so the missing login is the only thing
    // that stops it.
    run(costs.refresh(0s));
    run(costs.refreshNow());
    run(costs.retry());
    EXPECT_EQ(fetches(), 0);
    EXPECT_EQ(costs.error(), std::nullopt);
}

TEST_F(CostMonitorTest, AFetcherThatCannotBeBuiltSetsTheErrorOnly) {
    const CostSnapshot cached = reading(clock.now().addSecs(-2 * 3600));
    writeCache(cached);
    fetcherError = CostError::notConnected();
    CostMonitor &costs = make();
    QSignalSpy refreshing(&costs, &CostMonitor::isRefreshingChanged);
    run(costs.refreshNow());
    EXPECT_EQ(costs.error(), CostError::notConnected());
    EXPECT_EQ(costs.lastAttempt(), std::nullopt);
    EXPECT_EQ(costs.snapshot(), cached);
    // The factory throws before the monitor starts refreshing, so neither the busy state nor an
    // attempt is seen, and the cached reading stays.
    EXPECT_EQ(refreshing.count(), 0);
    EXPECT_EQ(fetches(), 0);
}

TEST_F(CostMonitorTest, TheCacheIsPrivateAndWrittenWhole) {
    CostMonitor &costs = make();
    run(costs.refreshNow());
    ASSERT_TRUE(QFileInfo::exists(cacheFile));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(cacheFile).constData(), &status), 0);
    // The mask drops the file type bits and keeps the permissions together with the set-id and
    // sticky bits: readable and writable by the owner, nothing else.
    EXPECT_EQ(status.st_mode & 07777, 0600U);
    // Hidden entries are listed too, so a temporary file left behind would be found even under a
    // dot name.
    EXPECT_EQ(QDir(QFileInfo(cacheFile).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("aws-costs.json")});

    QFile file(cacheFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(CostSnapshot::fromJson(file.readAll()), costs.snapshot());

    // A new launch reads it back.
    CostMonitor again([] { return true; }, [] { return std::shared_ptr<const CostFetching>(); }, cacheFile,
                      CostAlertStore(defaults), notifier, clock);
    EXPECT_EQ(again.snapshot(), costs.snapshot());
}

TEST_F(CostMonitorTest, ASaveThatFailsLeavesWhatWasThereAndNoTemporaryFile) {
    // A folder where the file belongs: the rename over it fails.
    QDir().mkpath(cacheFile + QStringLiteral("/kept"));
    CostMonitor &costs = make();
    // A directory cannot be read as a cache, and the monitor simply starts without a reading.
    EXPECT_EQ(costs.snapshot(), std::nullopt);
    run(costs.refreshNow());
    EXPECT_EQ(costs.thisMonthTotal(), 250.75) << "the reading is published all the same";
    EXPECT_TRUE(QFileInfo(cacheFile + QStringLiteral("/kept")).isDir());
    EXPECT_EQ(QDir(QFileInfo(cacheFile).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("aws-costs.json")});
}

TEST_F(CostMonitorTest, ResetForgetsTheReadingAndDeletesTheCache) {
    CostMonitor &costs = make();
    // The limit lies above the 250.75 fetched, so no alert is involved. It is there to show that a
    // reset drops the reading and keeps the limits.
    costs.setAlertLimit(1000, QStringLiteral("account:111"));
    run(costs.refreshNow());
    ASSERT_TRUE(QFileInfo::exists(cacheFile));
    costs.reset();
    EXPECT_EQ(costs.snapshot(), std::nullopt);
    EXPECT_EQ(costs.error(), std::nullopt);
    EXPECT_EQ(costs.lastAttempt(), std::nullopt);
    EXPECT_EQ(costs.thisMonthTotal(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(cacheFile));
    EXPECT_EQ(costs.alertLimits(), (QMap<QString, double>{{QStringLiteral("account:111"), 1000.0}}));
}

TEST_F(CostMonitorTest, AResetDuringAFetchDropsWhateverItBrings) {
    const struct Case {
        const char *name;
        std::optional<CostError> outcome;
    } cases[] = {{"a reading", std::nullopt}, {"a failure", CostError::network()}};
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        Gate gate;
        script->gate = &gate;
        if (item.outcome) {
            script->outcomes.push_back(*item.outcome);
        }
        notifier.posts.clear();
        CostMonitor &costs = make();
        // Setting the limit again re-arms the alert that the previous round's last fetch recorded,
        // so a dropped reading that still got through would be posted in the second round too.
        costs.setAlertLimit(100, QStringLiteral("account:111"));
        QCoro::Task<void> fetching = costs.refreshNow();
        ASSERT_TRUE(costs.isRefreshing());
        costs.reset();
        // The spies are made after the reset, so its own signals are not counted, only what the
        // late fetch might send.
        QSignalSpy snapshots(&costs, &CostMonitor::snapshotChanged);
        QSignalSpy errors(&costs, &CostMonitor::errorChanged);
        gate.open();
        run(std::move(fetching));
        EXPECT_FALSE(costs.isRefreshing());
        EXPECT_EQ(costs.snapshot(), std::nullopt);
        EXPECT_EQ(costs.error(), std::nullopt);
        EXPECT_EQ(snapshots.count() + errors.count(), 0);
        EXPECT_FALSE(QFileInfo::exists(cacheFile));
        EXPECT_TRUE(notifier.posts.empty());

        // The next fetch is of the new generation and counts again.
        script->gate = nullptr;
        // With the gate gone the fetch runs through. The scripted failure, if there was one, was
        // used up by the dropped fetch, so this one brings the default reading.
        run(costs.refreshNow());
        EXPECT_EQ(costs.thisMonthTotal(), 250.75);
        // The monitor goes before its cache file, and the next round's monitor then starts with
        // neither a reading nor an attempt.
        monitor.reset();
        QFile::remove(cacheFile);
        script->calls.clear();
    }
}

TEST_F(CostMonitorTest, TheScheduleRunsOnceAndFetchesAtMostDaily) {
    CostMonitor &costs = make();
    costs.startSchedule();
    // A second start must not begin a second loop, which would show as another fetch.
    costs.startSchedule();
    EXPECT_EQ(fetches(), 1) << "the first turn, with nothing cached";

    // An hour on, the loop wakes and finds the attempt an hour old: nothing to fetch.
    clock.advance(CostMonitor::scheduleInterval);
    ASSERT_TRUE(waitForScheduleWake());
    EXPECT_EQ(fetches(), 1);
    // A day after the attempt it fetches again.
    clock.advance(23h);
    EXPECT_TRUE(waitUntil([&] { return fetches() == 2; }));
    // One hour plus 23 makes a full day since the first attempt, and the fetch is given the
    // clock's present moment, not the one at which the sleep began.
    EXPECT_EQ(script->calls.back(), clock.now());
}

TEST_F(CostMonitorTest, TheScheduleSleepsOnTheBootClock) {
    CostMonitor &costs = make();
    costs.startSchedule();
    ASSERT_EQ(fetches(), 1);
    // The wall clock alone jumping a day ahead does not end the sleep.
    clock.setNow(clock.now().addDays(1));
    // The loop did wake, but by the boot clock its hour is not up, so it sleeps on although the
    // wall clock says the attempt is a day old.
    ASSERT_TRUE(waitForScheduleWake());
    EXPECT_EQ(fetches(), 1);
    // Now the sleep ends, and the wall clock moved earlier makes the attempt old enough, so both
    // clocks together lead to the fetch.
    clock.setBootTime(clock.bootTime() + CostMonitor::scheduleInterval);
    EXPECT_TRUE(waitUntil([&] { return fetches() == 2; }));
}

class CostMonitorAlertTest : public CostMonitorTest {
protected:
    // Runs before a test calls make(), so the monitor sees only December, the 2026-12 in the
    // alert's id.
    CostMonitorAlertTest() { clock.setNow(utc(2026, 12, 10, 12)); }

    CostMonitor &fetched() {
        CostMonitor &costs = make();
        run(costs.refreshNow());
        return costs;
    }

    const QString account = QStringLiteral("account:111");
    // The id is made of a fixed prefix, the limit's key and the month, so each account has one id
    // a month. The title names the limit passed, the body the amount spent.
    const FakeNotifier::Post alert{QStringLiteral("aws-cost-alert-account:111-2026-12"),
                                   QStringLiteral("Account 111 passed $200.00"),
                                   QStringLiteral("It has spent $250.75 on AWS so far this month.")};
};

TEST_F(CostMonitorAlertTest, ALimitAlreadyPassedAlertsAtOnceAndOnceAMonth) {
    CostMonitor &costs = fetched();
    QSignalSpy limits(&costs, &CostMonitor::alertLimitsChanged);
    // 250.75 is already over 200, so the alert comes from this call itself, without another fetch.
    costs.setAlertLimit(200, account);
    EXPECT_EQ(notifier.posts, std::vector<FakeNotifier::Post>{alert});
    EXPECT_EQ(limits.count(), 1);
    EXPECT_EQ(costs.alertLimits(), (QMap<QString, double>{{account, 200.0}}));
    // A second store over the same preferences sees the month, so the record is saved and not just
    // held by the monitor.
    EXPECT_EQ(CostAlertStore(defaults).notified(), (QMap<QString, QString>{{account, QStringLiteral("2026-12")}}));

    costs.checkAlerts();
    run(costs.refreshNow());
    EXPECT_EQ(notifier.posts.size(), 1U) << "once a month";

    costs.setAlertLimit(200, account);
    EXPECT_EQ(notifier.posts, (std::vector<FakeNotifier::Post>{alert, alert})) << "the same amount re-arms it";
}

TEST_F(CostMonitorAlertTest, OnlyTheFirstLimitAsksForPermission) {
    CostMonitor &costs = make();
    costs.setAlertLimit(500, account);
    EXPECT_EQ(notifier.permissionRequests, 1);
    costs.setAlertLimit(600, QStringLiteral("account:222"));
    // An empty amount removes the limit. Only when both are gone does the next one count as the
    // first again.
    costs.setAlertLimit(std::nullopt, account);
    costs.setAlertLimit(std::nullopt, QStringLiteral("account:222"));
    EXPECT_EQ(notifier.permissionRequests, 1);
    EXPECT_TRUE(costs.alertLimits().isEmpty());
    costs.setAlertLimit(700, account);
    EXPECT_EQ(notifier.permissionRequests, 2) << "no limit was left: this one is the first again";
}

TEST_F(CostMonitorAlertTest, WithAlertsOffNothingIsPostedOrRecorded) {
    notifier.enabled = false;
    CostMonitor &costs = fetched();
    costs.setAlertLimit(200, account);
    EXPECT_TRUE(notifier.posts.empty());
    // The month is not marked either, so an alert that could not be shown does not use up the
    // month's only one.
    EXPECT_TRUE(CostAlertStore(defaults).notified().isEmpty());
}

TEST_F(CostMonitorAlertTest, AnAccountKnownOnThisMachineAlertsUnderItsName) {
    CostMonitor &costs = make();
    // The title comes from this list and would otherwise read "Account 111", as in the other
    // tests.
    costs.setLocalNames([] { return QMap<QString, QString>{{QStringLiteral("111"), QStringLiteral("Prod")}}; });
    run(costs.refreshNow());
    costs.setAlertLimit(200, account);
    ASSERT_EQ(notifier.posts.size(), 1U);
    EXPECT_EQ(notifier.posts.front().title, QStringLiteral("Prod passed $200.00"));
}

TEST_F(CostMonitorAlertTest, AGoodFetchAlertsForEveryLimitPassedLargestSpendFirst) {
    CostSnapshot two = reading(clock.now(), 0);
    // Both pass their limits, 60 over 50 and 90 over 80. By key 111 would come first, so finding
    // 222 at the front shows that the spend decides the order.
    two.thisMonth = {{QStringLiteral("111"), 60}, {QStringLiteral("222"), 90}};
    two.accountNames = QMap<QString, QString>{{QStringLiteral("222"), QStringLiteral("Lab")}};
    script->outcomes.push_back(two);
    // Written straight into the preferences before the monitor is built, so no setAlertLimit()
    // call can post and both alerts must come from the fetch.
    defaults.setValue(CostAlertStore::limitsKey,
                      QVariantMap{{QStringLiteral("account:111"), 50.0}, {QStringLiteral("account:222"), 80.0}});
    fetched();
    ASSERT_EQ(notifier.posts.size(), 2U);
    EXPECT_EQ(notifier.posts.at(0).title, QStringLiteral("Lab passed $80.00"));
    EXPECT_EQ(notifier.posts.at(0).id, QStringLiteral("aws-cost-alert-account:222-2026-12"));
    EXPECT_EQ(notifier.posts.at(1).body, QStringLiteral("It has spent $60.00 on AWS so far this month."));
}
