// The GitHub Actions monitor over a fake GitHub whose fetches can be held open, a manual clock and a temporary
// home: when it fetches, what it publishes and keeps, and what a switch-off or a reset leaves of a fetch.
#include "FifoWatchdog.h"
#include "RunTask.h"
#include "TempHome.h"

#include "costs/actions/ActionsErrorCopy.h"
#include "costs/actions/ActionsMonitor.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QTimer>

#include <stdexcept>

#include <sys/stat.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

const QString kOrgsPath = QStringLiteral("/user/orgs?per_page=100");

QDateTime at(int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), QTimeZone::utc());
}

// GitHub with one organization, "acme", whose card shows `net` dollars billed this month. The organization list
// is where a fetch starts: while `hold` is set it waits there until release(); `failure` makes it throw.
class FakeGitHub : public GitHubReading {
public:
    QCoro::Task<QByteArray> get(QString path) override {
        if (path == kOrgsPath) {
            ++fetches;
            if (hold) {
                // Waits for release(), which restarts the gate at 0.
                if (!gate_.isActive()) {
                    gate_.start(std::chrono::hours(1));
                }
                QTimer *const gate = &gate_;
                co_await gate;
            }
            if (failure) {
                const std::optional<ActionsError> error = failure;
                throw *error;
            }
            if (foreignFailure) {
                throw std::runtime_error("disk on fire");
            }
            QByteArray orgs = R"([{"login":"acme","id":1}])";
            co_return orgs;
        }
        if (path.startsWith(QStringLiteral("/organizations/acme/settings/billing/usage?year=")) &&
            path.endsWith(QStringLiteral("&month=") + QString::number(currentMonth))) {
            QByteArray report = R"({"usageItems":[{"product":"actions","sku":"linux_2_core","quantity":10,)"
                                R"("unitType":"minutes","grossAmount":)" +
                                QByteArray::number(net) + R"(,"discountAmount":0,"netAmount":)" +
                                QByteArray::number(net) + R"(,"repositoryName":"app"}]})";
            co_return report;
        }
        if (path.startsWith(QStringLiteral("/organizations/acme/settings/billing/usage?"))) {
            QByteArray empty = R"({"usageItems":[]})";
            co_return empty;
        }
        // Everything else (budgets, plan, public repositories): GitHub refuses, which leaves them unknown.
        throw ActionsError::noOrganizations();
    }

    void release() {
        if (gate_.isActive()) {
            gate_.start(0);
        }
    }

    bool hold = false;
    std::optional<ActionsError> failure;
    bool foreignFailure = false;
    int currentMonth = 3;
    double net = 1.5;
    int fetches = 0;

private:
    QTimer gate_;
};

class ActionsMonitorTest : public ::testing::Test {
protected:
    ActionsMonitorTest() { github.hold = false; }
    ~ActionsMonitorTest() override {
        // A fetch still held would outlive the test.
        github.hold = false;
        github.release();
        EXPECT_TRUE(waitUntil([this] { return !monitor || !monitor->isRefreshing(); }))
            << "a fetch was still under way at the end";
    }

    QString cachePath() const { return home.file(QStringLiteral(".local/share/Tarnwick/github-actions.json")); }

    void make(bool enabled, std::optional<QString> cache = std::nullopt, bool useCache = true) {
        if (enabled) {
            preferences.setValue(QStringLiteral("githubActionsEnabled"), true);
        }
        monitor = std::make_unique<ActionsMonitor>(github, preferences, useCache ? cache.value_or(cachePath()) : cache,
                                                   clock);
    }

    // Switches on and waits for the fetch that starts.
    void switchOnAndFetch() {
        monitor->setEnabled(true);
        ASSERT_TRUE(waitUntil([this] { return github.fetches > 0 && !monitor->isRefreshing(); }));
    }

    void refresh(int maxAge) { runTask(monitor->refresh(maxAge)); }

    static ActionsSnapshot snapshotOf(const QDateTime &fetchedAt, double net = 2) {
        ActionsSnapshot snapshot;
        snapshot.fetchedAt = fetchedAt;
        snapshot.month = fetchedAt.toString(QStringLiteral("yyyy-MM"));
        ActionsOrgUsage org;
        org.org = QStringLiteral("cached");
        ActionsRepoUsage repo;
        repo.name = QStringLiteral("web");
        repo.net = net;
        org.repos.push_back(repo);
        snapshot.orgs.push_back(org);
        return snapshot;
    }

    TempHome home;
    platform::ManualClock clock{at(3, 14, 10)};
    platform::Preferences preferences{home.file(QStringLiteral("prefs.json"))};
    FakeGitHub github;
    std::unique_ptr<ActionsMonitor> monitor;
};

} // namespace

TEST_F(ActionsMonitorTest, SwitchingOnFetchesOnALaterTurnAndKeepsTheSnapshotInItsFile) {
    make(false);
    EXPECT_FALSE(monitor->isEnabled());
    monitor->setEnabled(true);
    EXPECT_EQ(github.fetches, 0) << "the fetch starts on a later turn";
    EXPECT_EQ(preferences.boolValue(QStringLiteral("githubActionsEnabled")), true);
    ASSERT_TRUE(waitUntil([this] { return github.fetches == 1 && !monitor->isRefreshing(); }));
    ASSERT_TRUE(monitor->snapshot().has_value())
        << (monitor->error() ? monitor->error()->debugText().toStdString() : std::string("no error"));
    EXPECT_EQ(monitor->snapshot()->month, QStringLiteral("2026-03"));
    ASSERT_EQ(monitor->currentOrgs().size(), 1u);
    EXPECT_EQ(monitor->currentOrgs()[0].org, QStringLiteral("acme"));
    EXPECT_FALSE(monitor->error().has_value());

    QFile file(cachePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ActionsSnapshot::decode(file.readAll()), monitor->snapshot());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(cachePath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(ActionsMonitorTest, SettingTheValueItHasWritesAndFetchesNothing) {
    make(false);
    monitor->setEnabled(false);
    EXPECT_FALSE(preferences.contains(QStringLiteral("githubActionsEnabled")));
    make(true);
    preferences.remove(QStringLiteral("githubActionsEnabled"));
    monitor->setEnabled(true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(preferences.contains(QStringLiteral("githubActionsEnabled")));
    EXPECT_EQ(github.fetches, 0);
}

TEST_F(ActionsMonitorTest, SwitchingOnWhileAnEarlierFetchRunsStartsNoSecondOneAndKeepsItsResult) {
    make(false);
    github.hold = true;
    monitor->setEnabled(true);
    ASSERT_TRUE(waitUntil([this] { return github.fetches == 1; }));
    EXPECT_TRUE(monitor->isRefreshing());
    monitor->setEnabled(false);
    monitor->setEnabled(true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(github.fetches, 1);
    github.release();
    ASSERT_TRUE(waitUntil([this] { return !monitor->isRefreshing(); }));
    EXPECT_EQ(github.fetches, 1);
    ASSERT_TRUE(monitor->snapshot().has_value());
    EXPECT_TRUE(QFile::exists(cachePath()));
}

TEST_F(ActionsMonitorTest, SwitchingOffMidFetchClearsEverythingAtOnceAndDropsTheOutcome) {
    make(true);
    QDir().mkpath(QFileInfo(cachePath()).path());
    QFile seed(cachePath());
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write(snapshotOf(at(3, 14, 9)).encode());
    seed.close();
    make(true);
    ASSERT_TRUE(monitor->snapshot().has_value()) << "read at start while on";

    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a failing fetch" : "a good fetch");
        github.failure = fails ? std::optional(ActionsError::network()) : std::nullopt;
        github.hold = true;
        clock.advance(std::chrono::hours(1));
        monitor->startRefresh(900);
        ASSERT_TRUE(waitUntil([this] { return monitor->isRefreshing(); }));
        monitor->setEnabled(false);
        EXPECT_FALSE(monitor->snapshot().has_value());
        EXPECT_FALSE(monitor->error().has_value());
        EXPECT_FALSE(QFile::exists(cachePath()));
        EXPECT_TRUE(monitor->isRefreshing());
        github.release();
        ASSERT_TRUE(waitUntil([this] { return !monitor->isRefreshing(); }));
        EXPECT_FALSE(monitor->snapshot().has_value());
        EXPECT_FALSE(monitor->error().has_value());
        EXPECT_FALSE(QFile::exists(cachePath()));
        preferences.setValue(QStringLiteral("githubActionsEnabled"), true);
        make(true);
    }
}

TEST_F(ActionsMonitorTest, AFailureHoldsRefreshesOffForTheirMaximumAge) {
    make(true);
    github.failure = ActionsError::needsSignIn();
    clock.setNow(at(3, 14, 10));
    refresh(900);
    EXPECT_EQ(github.fetches, 1);
    ASSERT_TRUE(monitor->error().has_value());
    EXPECT_EQ(*monitor->error(), ActionsError::needsSignIn());

    const struct {
        int minute;
        int maxAge;
        bool fetches;
    } cases[] = {{1, 60, true}, {10, 900, false}, {15, 900, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("10:%1 with %2 s").arg(c.minute).arg(c.maxAge).toStdString());
        make(true);
        clock.setNow(at(3, 14, 10));
        refresh(0);
        const int before = github.fetches;
        clock.setNow(at(3, 14, 10, c.minute));
        refresh(c.maxAge);
        EXPECT_EQ(github.fetches - before, c.fetches ? 1 : 0);
    }
}

TEST_F(ActionsMonitorTest, FreshnessOfTheSnapshotFromTheFile) {
    const struct {
        const char *name;
        QDateTime fetchedAt;
        QDateTime now;
        bool fetches;
        size_t currentOrgs;
    } cases[] = {
        {"current, 5 min old", at(3, 14, 9, 55), at(3, 14, 10), false, 1},
        {"yesterday, in last month", at(2, 28, 18), at(3, 1, 9), true, 0},
        {"in the future (the clock was set back)", at(3, 14, 10, 10), at(3, 14, 10), false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        home.write(QStringLiteral(".local/share/Tarnwick/github-actions.json"), snapshotOf(c.fetchedAt).encode());
        clock.setNow(c.now);
        github.fetches = 0;
        make(true);
        ASSERT_TRUE(monitor->snapshot().has_value());
        EXPECT_EQ(monitor->currentOrgs().size(), c.currentOrgs);
        github.currentMonth = c.now.date().month();
        refresh(900);
        EXPECT_EQ(github.fetches, c.fetches ? 1 : 0);
    }
}

TEST_F(ActionsMonitorTest, AFutureAttemptCountsAsFreshUntilTheClockHasPassedItByTheMaximumAge) {
    make(true);
    clock.setNow(at(3, 14, 10, 30));
    github.failure = ActionsError::network();
    refresh(0);
    clock.setNow(at(3, 14, 10));
    refresh(900);
    EXPECT_EQ(github.fetches, 1);
    clock.setNow(at(3, 14, 10, 44));
    refresh(900);
    EXPECT_EQ(github.fetches, 1);
    clock.setNow(at(3, 14, 10, 45));
    refresh(900);
    EXPECT_EQ(github.fetches, 2);
}

TEST_F(ActionsMonitorTest, OffAtStartTheFileIsNeitherReadNorDeleted) {
    const QByteArray bytes = snapshotOf(at(3, 14, 9)).encode();
    home.write(QStringLiteral(".local/share/Tarnwick/github-actions.json"), bytes);
    make(false);
    EXPECT_FALSE(monitor->snapshot().has_value());
    EXPECT_TRUE(monitor->currentOrgs().empty());
    refresh(0);
    EXPECT_EQ(github.fetches, 0);
    EXPECT_EQ(home.read(QStringLiteral(".local/share/Tarnwick/github-actions.json")), bytes);
}

TEST_F(ActionsMonitorTest, WithoutAFileItWorksFromMemory) {
    make(true, std::nullopt, false);
    refresh(0);
    EXPECT_TRUE(monitor->snapshot().has_value());
    EXPECT_FALSE(QFile::exists(cachePath()));
}

TEST_F(ActionsMonitorTest, AnUnwritableFileLeavesThePublishedStateAlone) {
    home.mkdir(QStringLiteral(".local/share/Tarnwick/github-actions.json"));
    make(true);
    EXPECT_FALSE(monitor->snapshot().has_value()) << "a folder reads as no file";
    refresh(0);
    EXPECT_TRUE(monitor->snapshot().has_value());
    EXPECT_FALSE(monitor->error().has_value());
}

TEST_F(ActionsMonitorTest, AFifoWhereTheFileBelongsDoesNotHoldTheLaunch) {
    home.mkdir(QStringLiteral(".local/share/Tarnwick"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(cachePath()).constData(), 0600), 0);
    FifoWatchdog watchdog({cachePath()});
    make(true);
    EXPECT_TRUE(watchdog.finish()) << "the cache was opened as a file";
    EXPECT_FALSE(monitor->snapshot().has_value());
    refresh(0);
    EXPECT_TRUE(monitor->snapshot().has_value());
}

TEST_F(ActionsMonitorTest, AResetDuringAFetchLeavesNothingOfIt) {
    make(true);
    refresh(0);
    ASSERT_TRUE(monitor->snapshot().has_value());
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a failing fetch" : "a good fetch");
        github.failure = fails ? std::optional(ActionsError::network()) : std::nullopt;
        github.hold = true;
        monitor->startRefresh(0);
        ASSERT_TRUE(waitUntil([this] { return monitor->isRefreshing(); }));
        monitor->reset();
        EXPECT_TRUE(monitor->isEnabled());
        github.release();
        ASSERT_TRUE(waitUntil([this] { return !monitor->isRefreshing(); }));
        EXPECT_FALSE(monitor->snapshot().has_value());
        EXPECT_FALSE(monitor->error().has_value());
        EXPECT_FALSE(QFile::exists(cachePath()));
        github.hold = false;
    }
}

TEST_F(ActionsMonitorTest, SignOutWhileOnKeepsTheSwitchAndTheNextRefreshFetches) {
    make(true);
    refresh(0);
    ASSERT_TRUE(QFile::exists(cachePath()));
    monitor->reset();
    EXPECT_TRUE(monitor->isEnabled());
    EXPECT_EQ(preferences.boolValue(QStringLiteral("githubActionsEnabled")), true);
    EXPECT_FALSE(monitor->snapshot().has_value());
    EXPECT_FALSE(QFile::exists(cachePath()));
    refresh(900);
    EXPECT_EQ(github.fetches, 2);
    EXPECT_TRUE(monitor->snapshot().has_value());
}

TEST_F(ActionsMonitorTest, AFailureKeepsTheSnapshotAndAGoodFetchClearsTheError) {
    make(true);
    refresh(0);
    const std::optional<ActionsSnapshot> kept = monitor->snapshot();
    github.foreignFailure = true;
    refresh(0);
    EXPECT_EQ(monitor->snapshot(), kept);
    ASSERT_TRUE(monitor->error().has_value());
    EXPECT_EQ(*monitor->error(), ActionsError::other(QStringLiteral("GitHub usage couldn't be read.")));
    github.foreignFailure = false;
    refresh(0);
    EXPECT_FALSE(monitor->error().has_value());
}

TEST(ActionsErrorCopy, EveryKindHasItsTexts) {
    using Info = ActionsErrorCopy::Info;
    const struct {
        ActionsError error;
        Info info;
    } cases[] = {
        {ActionsError::cliMissing(),
         {"GitHub usage needs the GitHub CLI",
          "Tarnwick reads GitHub through the gh command, which isn't installed on this computer.", std::nullopt,
          QUrl("https://cli.github.com/")}},
        {ActionsError::needsSignIn(),
         {"Sign in to the GitHub CLI", "Run gh auth login in a terminal and the usage comes back on its own.",
          QStringLiteral("gh auth login"), std::nullopt}},
        {ActionsError::noOrganizations(),
         {"No organization billing to show",
          "GitHub shares Actions usage only with an organization's owners and billing managers.", std::nullopt,
          std::nullopt}},
        {ActionsError::network(),
         {"Couldn't reach GitHub", "Check your internet connection. Usage will update next time you open this.",
          std::nullopt, std::nullopt}},
        {ActionsError::other(QStringLiteral("GitHub said no.")),
         {"Couldn't load GitHub usage", "GitHub said no.", std::nullopt, std::nullopt}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error.debugText().toStdString());
        const Info info = ActionsErrorCopy::info(c.error);
        EXPECT_EQ(info.title, c.info.title);
        EXPECT_EQ(info.detail, c.info.detail);
        EXPECT_EQ(info.command, c.info.command);
        EXPECT_EQ(info.link, c.info.link);
    }
}
