#include "crew/team/CrewWiring.h"

#include "RunTask.h"
#include "TempHome.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewKeeper.h"
#include "crew/engine/CrewRole.h"
#include "crew/engine/CrewWatcher.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimeZone>

using tarnwick::CrewAttention;
using tarnwick::CrewInstaller;
using tarnwick::CrewKeeper;
using tarnwick::CrewRole;
using tarnwick::CrewWiring;
using tarnwick::TeamMonitor;
using tarnwick::platform::ManualClock;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

const QString jsonField = QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field");

} // namespace

TEST(CrewWiring, FeedsTheStatusBarHooksAndHandsOnNewAttention) {
    TempHome home;
    ManualClock clock(QDateTime(QDate(2026, 12, 20), QTime(9, 0), QTimeZone::utc()));
    const QString claude = home.mkdir(QStringLiteral(".claude"));
    CrewInstaller installer(home.path(), home.file(QStringLiteral("support")), jsonField);
    CrewRole role;
    role.id = QStringLiteral("wren");
    role.name = QStringLiteral("Wren");
    role.title = QStringLiteral("Reviewer");
    role.does = QStringLiteral("Reads.");
    role.tools = {QStringLiteral("Read")};
    role.instructions = QStringLiteral("Read.");
    installer.install(role, CrewInstaller::Model::sonnet);
    // A scheduled run reported the ledger's finding: one item asks for attention.
    home.write(QStringLiteral(".claude/agent-memory/wren/ledger.md"),
               "- [open] 2026-12-01 | shop | a.cpp:1 | First.\n");
    home.write(QStringLiteral("support/scheduled-findings.json"),
               "{\"wren\":[\"2026-12-01 | shop | a.cpp:1 | First.\"]}");

    CrewWiring wiring(std::make_unique<TeamMonitor>(claude, CrewKeeper(installer), clock));
    int changed = 0;
    std::vector<QList<CrewAttention>> fresh;
    QObject::connect(&wiring, &CrewWiring::attentionChanged, [&changed] { ++changed; });
    QObject::connect(&wiring, &CrewWiring::newAttention,
                     [&fresh](const QList<CrewAttention> &items) { fresh.push_back(items); });

    // With the team tab off nothing starts.
    wiring.start(false);
    EXPECT_FALSE(wiring.started());
    EXPECT_FALSE(wiring.monitor().hasNewAttentionHook());

    wiring.start(true);
    EXPECT_TRUE(wiring.started());
    ASSERT_TRUE(waitUntil([&] { return fresh.size() == 1; }));
    EXPECT_GE(changed, 1);
    EXPECT_EQ(fresh[0].size(), 1);
    EXPECT_TRUE(wiring.attentionWaiting());
    EXPECT_TRUE(wiring.hasAttention());
    EXPECT_EQ(wiring.unnoticedMembers(), std::vector<QString>{QStringLiteral("wren")});
    EXPECT_FALSE(wiring.monitor().snapshot()); // the light refresh does not scan

    wiring.markNoticed();
    EXPECT_FALSE(wiring.attentionWaiting());
    EXPECT_TRUE(wiring.hasAttention());
    EXPECT_TRUE(wiring.unnoticedMembers().empty());

    wiring.refresh(60);
    ASSERT_TRUE(waitUntil([&] { return wiring.monitor().snapshot().has_value() && !wiring.monitor().isRefreshing(); }));
    EXPECT_EQ(fresh.size(), 1U); // announced once only
}

TEST(CrewWiring, LoadsTheCalendarOnceAndRunsAnAnsweredJob) {
    TempHome home;
    ManualClock clock(QDateTime(QDate(2026, 12, 20), QTime(9, 0), QTimeZone::utc()));
    const QString claude = home.mkdir(QStringLiteral(".claude"));
    CrewInstaller installer(home.path(), home.file(QStringLiteral("support")), jsonField);
    CrewWiring wiring(std::make_unique<TeamMonitor>(claude, CrewKeeper(installer), clock));
    EXPECT_EQ(wiring.calendar(), nullptr);
    wiring.loadCalendar(nullptr); // nothing set up: nothing to load
    EXPECT_FALSE(wiring.calendarLoaded());

    std::vector<tarnwick::CrewJob> ran;
    wiring.setUpCalendar(home.path(), clock, nullptr,
                         [&ran](tarnwick::CrewJob job) -> QCoro::Task<tarnwick::CrewJobRunner::Outcome> {
                             ran.push_back(job);
                             tarnwick::CrewJobRunner::Outcome outcome;
                             outcome.state = tarnwick::CrewRun::State::done;
                             co_return outcome;
                         });
    ASSERT_NE(wiring.calendar(), nullptr);
    const QString folder = CrewInstaller(home.path()).supportDirectory() + QStringLiteral("/Calendar");
    EXPECT_EQ(wiring.calendar()->store().directory(), folder);

    tarnwick::CrewJob asks;
    asks.id = QUuid::createUuid();
    asks.agent = QStringLiteral("wren");
    asks.folder = home.path();
    asks.first = static_cast<double>(clock.now().toSecsSinceEpoch());
    asks.asksFirst = true;
    tarnwick::CrewCalendarFile file;
    file.jobs = {asks};
    tarnwick::CrewCalendarStore(folder).saveCalendar(file);

    wiring.loadCalendar(nullptr);
    EXPECT_TRUE(wiring.calendarLoaded());
    EXPECT_TRUE(wiring.watcher()->isWatching());
    ASSERT_EQ(wiring.calendar()->file().runs.size(), 1u);
    EXPECT_EQ(wiring.calendar()->file().runs.at(0).state, tarnwick::CrewRun::State::waiting);
    wiring.loadCalendar(nullptr); // once only
    EXPECT_TRUE(ran.empty());

    runTask(wiring.runJob(*wiring.calendar()->file().runs.at(0).key()));
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran.at(0).id, asks.id);
    EXPECT_EQ(wiring.calendar()->file().runs.at(0).state, tarnwick::CrewRun::State::done);
}
