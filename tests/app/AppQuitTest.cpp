// The built app leaves nothing it started running, however it ends: a crew job whose claude has a child and a
// `setsid` grandchild goes with a stopped, killed or crashed app, and a quit never waits on a tool that hangs
// while one of the app's workers waits for it.
#include "BindMount.h"
#include "BuiltApp.h"
#include "CrewLeftRunning.h"
#include "ProcessTestSupport.h"
#include "RunTask.h"
#include "SanitizerOptions.h"
#include "TempHome.h"
#include "TestStatusNotifierWatcher.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/engine/CrewCalendarStore.h"
#include "crew/engine/CrewInstaller.h"
#include "worktrees/WorktreeGit.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

using tarnwick::CrewCalendarFile;
using tarnwick::CrewCalendarMonitor;
using tarnwick::CrewCalendarStore;
using tarnwick::CrewInstaller;
using tarnwick::CrewJob;
using tarnwick::CrewRun;
using tarnwick::WorktreeGit;
using tarnwick::test::BindMount;
using tarnwick::test::BuiltApp;
using tarnwick::test::catalogRole;
using tarnwick::test::processRuns;
using tarnwick::test::TempHome;
using tarnwick::test::TestStatusNotifierWatcher;
using tarnwick::test::waitUntil;
using namespace std::chrono_literals;

namespace {

const QString member = QStringLiteral("security-reviewer");

// How long the app may take to reach what a test waits for (a sanitizer build on a loaded machine starts slowly),
// and for a process to go once the app has ended. Bounds on events, not margins: each wait ends at the event.
constexpr auto launchLimit = 90s;
constexpr auto goneLimit = 30s;
// The quit must come well before the hanging tools' own time-outs (60 s for tracker3, 30 s for git).
constexpr auto quitLimit = 20s;

// A zone in which it is about noon now, so that a job due this minute is due today for the app, whenever the test
// runs ("Etc/GMT-5" is five hours ahead of UTC).
QString zoneNearNoon() {
    const int offset = 12 - QDateTime::currentDateTimeUtc().time().hour();
    if (offset == 0) {
        return QStringLiteral("Etc/GMT");
    }
    return QStringLiteral("Etc/GMT%1%2").arg(offset > 0 ? u'-' : u'+').arg(std::abs(offset));
}

// The crew's stand-in claude: for the crew's job (`claude -p ... --agent <member>`) it starts a child and a
// grandchild that calls setsid and has a child of its own, notes the four pids in `pids` ("leader child
// grandchild its-child"), then waits. Any other use of claude fails at once.
QByteArray crewClaude(const QString &pids) {
    return QByteArray("#!/bin/sh\n"
                      "pids='") +
           QFile::encodeName(pids) +
           "'\n"
           "case \" $* \" in *\" --agent \"*) ;; *) exit 1 ;; esac\n"
           "sleep 300 &\n"
           "child=$!\n"
           "setsid /bin/sh -c 'sleep 300 & echo $$ $! > \"$1.grand\"; wait' sh \"$pids\" &\n"
           "while [ ! -s \"$pids.grand\" ]; do sleep 0.05; done\n"
           "echo $$ $child $(cat \"$pids.grand\") > \"$pids.part\"\n"
           "mv \"$pids.part\" \"$pids\"\n"
           "wait\n";
}

// A tool that hangs: it ignores SIGTERM, as its child does, notes both pids in `pids` and waits for the child.
QByteArray hangingTool(const QString &pids) {
    return QByteArray("#!/bin/sh\n"
                      "trap '' TERM\n"
                      "sleep 300 &\n"
                      "echo $$ $! > '") +
           QFile::encodeName(pids) + ".part'\nmv '" + QFile::encodeName(pids) + ".part' '" + QFile::encodeName(pids) +
           "'\nwait\n";
}

// The pids a stand-in noted in `path` once it has; none when it has not within the launch limit or the app ended
// first.
std::vector<qint64> notedPids(const QString &path, const QProcess &app) {
    if (!waitUntil([&] { return QFile::exists(path) || app.state() == QProcess::NotRunning; }, launchLimit) ||
        !QFile::exists(path)) {
        return {};
    }
    QFile file(path);
    std::vector<qint64> pids;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &word : file.readAll().simplified().split(' ')) {
            if (const qint64 pid = word.toLongLong(); pid > 0) {
                pids.push_back(pid);
            }
        }
    }
    return pids;
}

// Every live process but this one whose environment names `home` as its home: all the app started carries it
// (HOME, or TARNWICK_HOME where the app's own environment is passed on), and nothing else does.
std::vector<qint64> processesOfHome(const QString &home) {
    const QByteArray homes[] = {"HOME=" + QFile::encodeName(home), "TARNWICK_HOME=" + QFile::encodeName(home)};
    std::vector<qint64> found;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric || pid == ::getpid() || !processRuns(pid)) {
            continue;
        }
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray &variable : environ.readAll().split('\0')) {
            if (variable == homes[0] || variable == homes[1]) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

// The app's environment over a temporary home: offscreen, no display of the machine's, the service's addresses
// on a closed local port, the stand-ins of `bin` first on the PATH, and a time zone where it is about noon.
QProcessEnvironment appEnvironment(const TempHome &home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    for (const char *display : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) {
        environment.remove(QString::fromLatin1(display));
    }
    for (const char *service : {"TARNWICK_API_URL", "TARNWICK_INGEST_URL", "TARNWICK_AUTH_URL", "TARNWICK_WEB_URL",
                                "TARNWICK_SITE_URL", "TARNWICK_VENDOR_URL", "TARNWICK_CREW_RELEASES_URL"}) {
        environment.insert(QString::fromLatin1(service), QStringLiteral("http://127.0.0.1:9"));
    }
    environment.insert(QStringLiteral("PATH"),
                       home.mkdir(QStringLiteral("bin")) + u':' + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("TZ"), zoneNearNoon());
    tarnwick::test::recordAllocationStacks(environment);
    return environment;
}

// After the app has ended: every pid of `pids` and everything else that carries the home go. What is still there
// at the limit fails the test and is killed, so that a failure leaves nothing behind either.
void expectAllGone(const TempHome &home, const std::vector<qint64> &pids, const char *what) {
    const auto running = [&] {
        std::vector<qint64> found = processesOfHome(home.path());
        for (const qint64 pid : pids) {
            if (processRuns(pid) && std::find(found.begin(), found.end(), pid) == found.end()) {
                found.push_back(pid);
            }
        }
        return found;
    };
    std::vector<qint64> left;
    EXPECT_TRUE(waitUntil([&] { return (left = running()).empty(); }, goneLimit))
        << what << ": " << left.size() << " processes the app started still run, among them " << left.front();
    for (const qint64 pid : left) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

class CrewJobAtAppEnd : public ::testing::TestWithParam<int> {};

} // namespace

// A crew member hired and a job of its due now: the app starts the job at launch. Stopped (SIGTERM), killed
// (SIGKILL) or crashed (SIGSEGV), the app takes the whole job with it: the claude process, its child, the
// grandchild that left for a session of its own and that one's child.
TEST_P(CrewJobAtAppEnd, NothingOfTheJobOutlivesTheApp) {
    const int signal = GetParam();
    const TempHome home;
    const QString folder = home.mkdir(QStringLiteral("work/app"));
    home.write(QStringLiteral(".claude/agents/") + member + QStringLiteral(".md"),
               CrewInstaller(home.path()).agentText(catalogRole(member), CrewInstaller::Model::inherit).toUtf8());
    const QString pids = home.file(QStringLiteral("job-pids"));
    home.write(QStringLiteral(".local/bin/claude"), crewClaude(pids), 0755);
    CrewCalendarFile calendar;
    CrewJob job;
    job.id = QUuid::createUuid();
    job.agent = member;
    job.task = QStringLiteral("Look over the code.");
    job.folder = folder;
    // Due this very minute: occurrences fall on whole minutes.
    job.first = double(QDateTime::currentSecsSinceEpoch() / 60 * 60);
    calendar.jobs.push_back(job);
    const CrewCalendarStore store(CrewInstaller(home.path()).supportDirectory() + QStringLiteral("/Calendar"));
    store.saveCalendar(calendar);

    // A panel's tray watcher on the private session bus, as on a desktop.
    TestStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.start());
    BuiltApp app(appEnvironment(home), home.path());
    ASSERT_TRUE(app.process().waitForStarted(10000));
    const std::vector<qint64> family = notedPids(pids, app.process());
    ASSERT_EQ(family.size(), 4u) << "the job did not start:\n" << app.output().toStdString();
    for (const qint64 pid : family) {
        ASSERT_TRUE(processRuns(pid)) << pid;
    }

    app.signal(signal);
    ASSERT_TRUE(waitUntil([&] { return !app.isRunning(); }, goneLimit)) << "the app did not end:\n"
                                                                        << app.output().toStdString();
    if (signal == SIGTERM) {
        EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << app.output().toStdString();
        EXPECT_EQ(app.process().exitCode(), 0) << app.output().toStdString();
        // The job's end is written before the app goes: nothing is left "running" for a later launch.
        const std::vector<CrewRun> runs = store.readCalendar().runs;
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].state, CrewRun::State::failed);
        EXPECT_EQ(runs[0].note, CrewCalendarMonitor::quitNote());
        EXPECT_FALSE(runs[0].processGroup.has_value());
    }
    expectAllGone(home, family, ::sigabbrev_np(signal));
    const QStringList warnings = app.unexpectedQtWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << "Qt warnings of the app: " << warnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ends, CrewJobAtAppEnd, ::testing::Values(SIGTERM, SIGKILL, SIGSEGV),
                         [](const ::testing::TestParamInfo<int> &param) {
                             return std::string("SIG") + ::sigabbrev_np(param.param);
                         });

// A crew job that kills its own supervisor (`kill -9 $PPID`) once `go` is there: the running app ends everything
// the job started at once and reaps what came to it, and calendar.json names the run until nothing of it runs.
TEST(CrewJobKillsItsSupervisor, TheAppEndsTheJobBeforeItsRecordLetsGo) {
    const TempHome home;
    const QString folder = home.mkdir(QStringLiteral("work/app"));
    home.write(QStringLiteral(".claude/agents/") + member + QStringLiteral(".md"),
               CrewInstaller(home.path()).agentText(catalogRole(member), CrewInstaller::Model::inherit).toUtf8());
    const QString pids = home.file(QStringLiteral("job-pids"));
    const QString go = home.file(QStringLiteral("go"));
    QByteArray claude = crewClaude(pids);
    claude.chop(QByteArray("wait\n").size());
    claude += "while [ ! -e '" + QFile::encodeName(go) + "' ]; do sleep 0.05; done\nkill -9 $PPID\nwait\n";
    home.write(QStringLiteral(".local/bin/claude"), claude, 0755);
    CrewCalendarFile calendar;
    CrewJob job;
    job.id = QUuid::createUuid();
    job.agent = member;
    job.task = QStringLiteral("Look over the code.");
    job.folder = folder;
    job.first = double(QDateTime::currentSecsSinceEpoch() / 60 * 60);
    calendar.jobs.push_back(job);
    const CrewCalendarStore store(CrewInstaller(home.path()).supportDirectory() + QStringLiteral("/Calendar"));
    store.saveCalendar(calendar);

    TestStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.start());
    BuiltApp app(appEnvironment(home), home.path());
    ASSERT_TRUE(app.process().waitForStarted(10000));
    const std::vector<qint64> family = notedPids(pids, app.process());
    ASSERT_EQ(family.size(), 4u) << "the job did not start:\n" << app.output().toStdString();
    const std::optional<qint64> group = tarnwick::test::groupOf(family[0]);
    ASSERT_TRUE(group.has_value());
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<CrewRun> runs = store.readCalendar().runs;
        return runs.size() == 1 && runs[0].processGroup == group;
    }));

    home.write(QStringLiteral("go"), "");
    // Each time calendar.json is looked at: once it no longer names the run, nothing of the job runs.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<CrewRun> runs = store.readCalendar().runs;
            if (runs.size() == 1 && runs[0].processGroup.has_value()) {
                return false;
            }
            for (const qint64 pid : family) {
                EXPECT_FALSE(processRuns(pid)) << "still running once the record let go: " << pid;
            }
            return true;
        },
        goneLimit));
    const std::vector<CrewRun> runs = store.readCalendar().runs;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].state, CrewRun::State::failed);
    EXPECT_TRUE(runs[0].note.value_or(QString()).contains(
        QStringLiteral("Its supervisor was ended before it finished, so Tarnwick ended the job.")))
        << runs[0].note.value_or(QString()).toStdString();
    // What came to the app, as the subreaper of a killed supervisor, is reaped by it: not even a zombie is left.
    for (const qint64 pid : family) {
        EXPECT_TRUE(waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, goneLimit)) << pid;
    }
    EXPECT_TRUE(app.isRunning());

    app.signal(SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return !app.isRunning(); }, goneLimit)) << app.output().toStdString();
    EXPECT_EQ(app.process().exitCode(), 0) << app.output().toStdString();
    const QStringList warnings = app.unexpectedQtWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << "Qt warnings of the app: " << warnings.join(u'\n').toStdString();
}

namespace {

// What a test of a hanging tool holds while the app runs: the mounts that put the stand-in in place and a stand-in
// for the indexer.
struct ToolPlace {
    std::vector<std::unique_ptr<BindMount>> mounts;
    QProcess indexer;
    ~ToolPlace() {
        if (indexer.state() != QProcess::NotRunning) {
            indexer.kill();
            indexer.waitForFinished(5000);
        }
    }
};

// A tool the app runs soon after launch on a worker that waits for it, and what makes the app run it.
struct HangingTool {
    const char *name;
    // Sets the home up so that the app runs `script` as the tool; false when this machine cannot.
    bool (*setUp)(const TempHome &home, const QByteArray &script, ToolPlace &place);
};

void PrintTo(const HangingTool &tool, std::ostream *out) {
    *out << tool.name;
}

// The file-indexing check of the speed page: while the indexer runs, it counts with `tracker3` (looked up on the
// PATH) what is indexed under each folder it lists, ~/.claude among them.
bool setUpTracker(const TempHome &home, const QByteArray &script, ToolPlace &place) {
    home.mkdir(QStringLiteral(".claude"));
    home.write(QStringLiteral("bin/tracker3"), script, 0755);
    // The indexer's miner as the app recognises it, by its program's name. It carries nothing of the home.
    const QString miner = home.file(QStringLiteral("indexer/tracker-miner-fs-3"));
    home.mkdir(QStringLiteral("indexer"));
    if (!QFile::copy(QStringLiteral("/bin/sleep"), miner)) {
        return false;
    }
    QProcessEnvironment bare;
    bare.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    place.indexer.setProcessEnvironment(bare);
    place.indexer.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    place.indexer.start(miner, {QStringLiteral("300")});
    return place.indexer.waitForStarted(10000);
}

// The worktree check: a repository a Claude Code session ran in, with a worktree of Claude Code's in it, is looked
// at with the one git the worktree code trusts, at a fixed place; the stand-in is bound over it in the test's own
// mount namespace.
bool setUpGit(const TempHome &home, const QByteArray &script, ToolPlace &place) {
    const QString repository = home.mkdir(QStringLiteral("work/app"));
    home.mkdir(QStringLiteral("work/app/.git"));
    home.mkdir(QStringLiteral("work/app/.claude/worktrees/feature"));
    home.write(QStringLiteral(".claude/projects/-work-app/session.jsonl"),
               QByteArray(R"({"type":"user","cwd":")") + QFile::encodeName(repository) + "\"}\n");
    const QString standIn = home.write(QStringLiteral("stand-ins/git"), script, 0755);
    for (const QString &candidate : WorktreeGit::defaultCandidates()) {
        if (QFile::exists(candidate)) {
            place.mounts.push_back(std::make_unique<BindMount>(standIn, candidate));
            if (!place.mounts.back()->mounted()) {
                return false;
            }
        }
    }
    return !place.mounts.empty();
}

class HangingToolAtQuit : public ::testing::TestWithParam<HangingTool> {};

} // namespace

// SIGTERM while a worker of the app waits on a tool that hangs (and ignores SIGTERM, as its child does): the app
// ends on its own, cleanly, long before the tool's time-out, and the tool and its child go with it.
TEST_P(HangingToolAtQuit, TheQuitDoesNotWaitAndTheToolGoes) {
    const HangingTool &tool = GetParam();
    const TempHome home;
    const QString pids = home.file(QStringLiteral("tool-pids"));
    ToolPlace place;
    if (!tool.setUp(home, hangingTool(pids), place)) {
        GTEST_SKIP() << "no stand-in for " << tool.name << " here (a mount namespace of the test's own needs root)";
    }

    // A panel's tray watcher on the private session bus, as on a desktop.
    TestStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.start());
    QProcessEnvironment environment = appEnvironment(home);
    if (std::string_view(tool.name) == "tracker3") {
        // The leak check's walk of the threads crashes in LeakSanitizer itself here (GCC 12, glibc 2.36: a
        // dynamic TLS range it reads as starting near 0) while the file-indexing worker is still parked in its
        // tool, and fails the exit code; what this test checks is the quit and the tool's end, not leaks.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    }
    BuiltApp app(environment, home.path());
    ASSERT_TRUE(app.process().waitForStarted(10000));
    const std::vector<qint64> hanging = notedPids(pids, app.process());
    ASSERT_EQ(hanging.size(), 2u) << tool.name << " did not run:\n" << app.output().toStdString();

    app.signal(SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !app.isRunning(); }, quitLimit)) << "the quit waited for " << tool.name << ":\n"
                                                                        << app.output().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !app.isRunning(); }, goneLimit)) << app.output().toStdString();
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << app.output().toStdString();
    EXPECT_EQ(app.process().exitCode(), 0) << app.output().toStdString();
    expectAllGone(home, hanging, tool.name);
    const QStringList warnings = app.unexpectedQtWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << "Qt warnings of the app: " << warnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tools, HangingToolAtQuit,
                         ::testing::Values(HangingTool{"tracker3", setUpTracker}, HangingTool{"git", setUpGit}),
                         [](const ::testing::TestParamInfo<HangingTool> &param) { return param.param.name; });
