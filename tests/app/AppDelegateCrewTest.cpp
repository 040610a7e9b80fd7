// The crew's jobs in the composed app: a launch settles what an earlier run left running whether the crew is on
// or not, and a quit during a job writes the job's outcome before the app is gone.
#include "app/AppDelegate.h"

#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/engine/CrewCalendarStore.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/team/CrewWiring.h"

#include "CrewLeftRunning.h"
#include "DelegateTestSupport.h"
#include "FeatureParts.h"
#include "ProcessTestSupport.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using tarnwick::AppDelegate;
using tarnwick::CrewCalendarMonitor;
using tarnwick::CrewCalendarStore;
using tarnwick::CrewDirectRun;
using tarnwick::CrewInstaller;
using tarnwick::CrewRun;
using tarnwick::test::catalogRole;
using tarnwick::test::DelegateFixture;
using tarnwick::test::FakeResponse;
using tarnwick::test::LeftRunning;
using tarnwick::test::partsOf;
using tarnwick::test::processRuns;
using tarnwick::test::waitUntil;

namespace {

const QString wren = QStringLiteral("security-reviewer");

class AppDelegateCrewTest : public DelegateFixture {
protected:
    AppDelegateCrewTest() {
        server.setFallback([](const tarnwick::test::RecordedRequest &) { return FakeResponse::json(404, "{}"); });
    }

    AppDelegate &launch() {
        delegate = std::make_unique<AppDelegate>(baseEnvironment());
        QSignalSpy finished(delegate.get(), &AppDelegate::launchFinished);
        delegate->applicationDidFinishLaunching();
        EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }, 30s));
        return *delegate;
    }

    CrewCalendarStore store() const {
        return CrewCalendarStore(CrewInstaller(home.path()).supportDirectory() + QStringLiteral("/Calendar"));
    }

    QString folder = home.mkdir(QStringLiteral("work/app"));
};

} // namespace

// An earlier run of the app was killed during two jobs; this launch has the crew switched off.
TEST_F(AppDelegateCrewTest, ALaunchWithTheCrewOffSettlesTheJobsLeftRunning) {
    preferences.setValue(QStringLiteral("teamTabEnabled"), false);
    LeftRunning(wren, folder).save(store().directory());

    AppDelegate &app = launch();
    EXPECT_FALSE(partsOf(app).crew().calendarLoaded());
    const std::vector<CrewRun> runs = store().readCalendar().runs;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].state, CrewRun::State::failed);
    EXPECT_EQ(runs[0].note, CrewCalendarMonitor::quitNote());
    const std::vector<CrewDirectRun> directs = store().readDirect();
    ASSERT_EQ(directs.size(), 1u);
    EXPECT_EQ(directs[0].state, CrewRun::State::failed);
    EXPECT_EQ(directs[0].note, CrewCalendarMonitor::quitNote());
}

// The app is quit during a job started by hand: once the delegate is gone, the file already says how the job
// ended and names no process, and the job's claude and its child are gone.
TEST_F(AppDelegateCrewTest, AQuitDuringAJobWritesItsOutcomeBeforeTheAppGoes) {
    const CrewInstaller installer(home.path(), CrewInstaller(home.path()).supportDirectory(),
                                  QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field"));
    home.write(QStringLiteral(".claude/agents/") + wren + QStringLiteral(".md"),
               installer.agentText(catalogRole(wren), CrewInstaller::Model::inherit).toUtf8());
    // Where the app looks for claude first: a crew job notes its pid and its child's, then waits for the child;
    // any other use of claude fails at once.
    const QByteArray pids = home.file(QStringLiteral("pids")).toUtf8();
    home.write(QStringLiteral(".local/bin/claude"),
               "#!/bin/sh\ncase \" $* \" in *' --agent '*) ;; *) exit 1 ;; esac\nsleep 300 &\necho $$ > '" + pids +
                   ".part'\necho $! >> '" + pids + ".part'\nmv '" + pids + ".part' '" + pids + "'\nwait\n",
               0755);

    AppDelegate &app = launch();
    ASSERT_TRUE(partsOf(app).crew().calendarLoaded());
    partsOf(app).crew().calendar()->startNow(wren, QStringLiteral("Look."), folder);
    ASSERT_TRUE(waitUntil([&] { return home.exists(QStringLiteral("pids")); }, 60s));
    std::vector<qint64> job;
    for (const QByteArray &line : home.read(QStringLiteral("pids")).trimmed().split('\n')) {
        job.push_back(line.trimmed().toLongLong());
    }
    ASSERT_EQ(job.size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return partsOf(app).crew().calendar()->direct().at(0).processGroup.has_value(); }));

    stopDelegate();
    const std::vector<CrewDirectRun> directs = store().readDirect();
    ASSERT_EQ(directs.size(), 1u);
    EXPECT_EQ(directs[0].state, CrewRun::State::failed);
    EXPECT_EQ(directs[0].note, QStringLiteral("Tarnwick quit while it was running."));
    EXPECT_TRUE(directs[0].finished.has_value());
    EXPECT_FALSE(directs[0].processGroup.has_value());
    EXPECT_FALSE(directs[0].processStart.has_value());
    for (const qint64 pid : job) {
        EXPECT_TRUE(waitUntil([&] { return !processRuns(pid); }, 30s)) << pid;
    }
}
