// The launch of the whole app with a FIFO in the place of every file it reads at launch: the delegate is made and
// launched, its event loop keeps turning, and no read waits for a writer, on the main thread or on a worker.
#include "app/AppDelegate.h"

#include "agents/ConfigService.h"

#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "quota/PollingService.h"
#include "saver-app/ScreensaverInstaller.h"
#include "service/KeychainService.h"
#include "usage/ClaudeSessionScanner.h"
#include "usage/CodexSessionScanner.h"
#include "usage/MistralVibeSessionScanner.h"

#include "DelegateTestSupport.h"
#include "FeatureParts.h"
#include "FifoWatchdog.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using tarnwick::AppDelegate;
using tarnwick::KeychainService;
using tarnwick::ScreensaverInstaller;
using tarnwick::platform::Paths;
using tarnwick::test::DelegateFixture;
using tarnwick::test::FakeResponse;
using tarnwick::test::FifoWatchdog;
using tarnwick::test::partsOf;
using tarnwick::test::runTask;
using tarnwick::test::waitUntil;
using Account = KeychainService::Account;

namespace {

// A file the app reads at launch: who it belongs to and where it lies, from the home folder.
struct LaunchRead {
    const char *who;
    QString relative;
};

// The launch as a user would have it: signed in, the team tab and the GitHub Actions spend on, the login item
// registered, the screen saver installed (an older build than the app carries) under XScreenSaver. Two launches share
// the table between them: one with a FIFO in the place of each file that says what the app is to do (a source's key,
// the preferences), the other with those files in place and the key of each source given, so that every scanner starts
// and reads its caches and logs.
class AppDelegateLaunchFifoTest : public DelegateFixture {
protected:
    AppDelegateLaunchFifoTest()
        : keychain(serviceName) {
        server.setFallback([](const tarnwick::test::RecordedRequest &) { return FakeResponse::json(404, "{}"); });
        // The app carries a newer saver than the installed one, so the launch reads the installed one's build and
        // brings it up to date, under an XScreenSaver whose programs are not there.
        const QString carried = home.file(QStringLiteral("app/share/tarnwick/Tarnwick.saver"));
        home.write(QStringLiteral("app/share/tarnwick/Tarnwick.saver/build-info.json"),
                   R"({"build": "9", "version": "9.0"})");
        ScreensaverInstaller::setBundledSaverPath(carried);
        ScreensaverInstaller::System system;
        system.xscreensaverInUse = [] { return true; };
        system.settingsProcesses = [] { return std::vector<qint64>(); };
        system.processRuns = [](qint64) { return false; };
        system.terminate = [](qint64) {};
        system.settingsProgram = home.file(QStringLiteral("bin/no-xscreensaver-settings"));
        system.commandProgram = home.file(QStringLiteral("bin/no-xscreensaver-command"));
        ScreensaverInstaller::setSystem(system);
    }
    ~AppDelegateLaunchFifoTest() override {
        stopDelegateAndEmptyKeyring(keychain);
        ScreensaverInstaller::setBundledSaverPath({});
        ScreensaverInstaller::setSystem({});
    }

    QString inHome(const QString &absolute) const { return absolute.mid(home.path().size() + 1); }

    // The files that say what is connected and what is on.
    QList<LaunchRead> settingsReads() const {
        const QString support = inHome(Paths::applicationSupport()) + QLatin1Char('/');
        const QString config = inHome(Paths::configHome()) + QLatin1Char('/');
        return {
            {"the preferences", inHome(Paths::preferencesFile())},
            {"the login item", config + QStringLiteral("autostart/tarnwick.desktop")},
            {"the desktop's folder names", config + QStringLiteral("user-dirs.dirs")},
            {"Claude Code's settings", QStringLiteral(".claude/settings.json")},
            {"Claude Code's sign-in", QStringLiteral(".claude/.credentials.json")},
            {"Codex's configuration", QStringLiteral(".codex/config.toml")},
            {"Mistral Vibe's configuration", QStringLiteral(".vibe/config.toml")},
            {"the sources' keys", QStringLiteral(".tarnwick/config.json")},
            {"the AWS configuration", QStringLiteral(".aws/config")},
            {"the AWS credentials", QStringLiteral(".aws/credentials")},
            {"XScreenSaver's settings", QStringLiteral(".xscreensaver")},
            {"the screen saver's build", inHome(Paths::installedSaver()) + QStringLiteral("/build-info.json")},
            {"the keep-awake log", support + QStringLiteral("awake-log.json")},
            {"the GitHub Actions cache", support + QStringLiteral("github-actions.json")},
            {"the AWS cost cache", support + QStringLiteral("aws-costs.json")},
            {"the community submissions", support + QStringLiteral("Community/submissions.json")},
            {"the crew calendar", support + QStringLiteral("Crew/Calendar/calendar.json")},
            {"the crew's direct jobs", support + QStringLiteral("Crew/Calendar/direct.json")},
            {"the crew's history", support + QStringLiteral("Crew/History/state.json")},
            {"the crew's guard", support + QStringLiteral("Crew/guard.sh")},
            {"the crew's scheduled findings", support + QStringLiteral("Crew/scheduled-findings.json")},
        };
    }

    // The scanners' caches and the agents' logs, read once the sources are connected.
    QList<LaunchRead> logReads() const {
        const QString caches = inHome(Paths::caches()) + QLatin1Char('/');
        const QDate today = QDate::currentDate();
        const QString codexDay = QStringLiteral(".codex/sessions/%1/%2/%3/")
                                     .arg(today.year(), 4, 10, QLatin1Char('0'))
                                     .arg(today.month(), 2, 10, QLatin1Char('0'))
                                     .arg(today.day(), 2, 10, QLatin1Char('0'));
        return {
            {"the Claude Code scanner's cache", caches + QStringLiteral("claude-scanner-cache.json")},
            {"the Codex scanner's cache", caches + QStringLiteral("codex-scanner-cache.json")},
            {"the Mistral Vibe scanner's cache", caches + QStringLiteral("mistral-vibe-scanner-cache.json")},
            {"a Claude Code session log",
             QStringLiteral(".claude/projects/-work-app/") + fifoSession + QStringLiteral(".jsonl")},
            {"a Codex session log", codexDay + QStringLiteral("rollout-fifo.jsonl")},
            {"a Mistral Vibe session's facts", QStringLiteral(".vibe/logs/session/fifo/meta.json")},
            {"a Claude Code agent", QStringLiteral(".claude/agents/fifo.md")},
        };
    }

    // Gives every source its key, each in its own file, and one real session beside the FIFOs.
    void connectEverySource() {
        home.write(QStringLiteral(".claude/settings.json"),
                   R"({"env": {"CLAUDE_CODE_ENABLE_TELEMETRY": "1", "OTEL_EXPORTER_OTLP_HEADERS": "x-api-key=)" +
                       apiKey.toUtf8() + R"("}})");
        tarnwick::ConfigService(home.path()).writeCodexTelemetry(QStringLiteral("tw_codexkey0123456789abcdef"));
        tarnwick::ConfigService(home.path())
            .saveSource(tarnwick::ConfigService::mistralVibeType, QStringLiteral("tw_vibekey0123456789abcdef"));
        home.write(QStringLiteral(".claude/projects/-work-app/11111111-2222-3333-4444-555555555555.jsonl"),
                   R"({"type": "user", "sessionId": "11111111-2222-3333-4444-555555555555", "cwd": "/work/app"})"
                   "\n");
    }

    // Makes a FIFO at each file of `reads`; their paths.
    QStringList makeFifos(const QList<LaunchRead> &reads) {
        QStringList fifos;
        for (const LaunchRead &read : reads) {
            const QString path = home.file(read.relative);
            EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path())) << read.who;
            EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << read.who << ": " << path.toStdString();
            fifos.append(path);
        }
        return fifos;
    }

    // Makes the app and launches it with a FIFO at each of `reads`, waits until the launch is over, what it started
    // has run once and the event loop has turned, and stops it again: the FIFOs that a read waited on.
    QStringList launch(const QList<LaunchRead> &reads) {
        runTask(keychain.save(apiKey, Account::apiKey));
        QDir().mkpath(Paths::installedSaver());
        FifoWatchdog stuck(makeFifos(reads), 120s);
        {
            // The app's own preferences file is read as the app starts.
            tarnwick::platform::Preferences appPreferences(Paths::preferencesFile());
            appPreferences.setValue(QStringLiteral("teamTabEnabled"), true);
            appPreferences.setValue(QStringLiteral("githubActionsEnabled"), true);
            AppDelegate::Environment env = baseEnvironment();
            env.preferences = &appPreferences;
            env.registerLoginItem = true;
            delegate = std::make_unique<AppDelegate>(env);
            QSignalSpy finished(delegate.get(), &AppDelegate::launchFinished);
            QSignalSpy claudeScans(&partsOf(*delegate).claudeScanner(), &tarnwick::ClaudeSessionScanner::scanFinished);
            QSignalSpy codexScans(&partsOf(*delegate).codexScanner(), &tarnwick::CodexSessionScanner::scanFinished);
            QSignalSpy vibeScans(&partsOf(*delegate).mistralVibeScanner(),
                                 &tarnwick::MistralVibeSessionScanner::scanFinished);
            delegate->applicationDidFinishLaunching();
            // The hang guard bounds these waits; their own limit is only past it.
            EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }, 300s)) << "the launch did not finish";
            const auto scanned = [](const auto &scanner, const QSignalSpy &scans) {
                return !scanner.isRunning() || scans.count() > 0;
            };
            EXPECT_TRUE(waitUntil(
                [&] {
                    return scanned(partsOf(*delegate).claudeScanner(), claudeScans) &&
                           scanned(partsOf(*delegate).codexScanner(), codexScans) &&
                           scanned(partsOf(*delegate).mistralVibeScanner(), vibeScans);
                },
                300s))
                << "a scanner did not finish its first scan";
            bool turned = false;
            QTimer::singleShot(0, [&turned] { turned = true; });
            EXPECT_TRUE(waitUntil([&turned] { return turned; }, 300s)) << "the event loop did not turn";
            stopDelegate();
        }
        // What the launch left to the workers is over too.
        QThreadPool::globalInstance()->waitForDone();
        return stuck.stuck();
    }

    void expectNoneWaitedOn(const QList<LaunchRead> &reads, const QStringList &waited) {
        for (const LaunchRead &read : reads) {
            EXPECT_FALSE(waited.contains(home.file(read.relative)))
                << "the launch waited on a FIFO in the place of " << read.who << " (" << read.relative.toStdString()
                << ")";
        }
    }

    const QString apiKey = QStringLiteral("tw_launchkey0123456789abcdef");
    const QString fifoSession = QStringLiteral("99999999-8888-7777-6666-555555555555");
    KeychainService keychain;
};

TEST_F(AppDelegateLaunchFifoTest, FifosInThePlaceOfTheSettingsLeaveTheLaunchResponsive) {
    const QList<LaunchRead> reads = settingsReads();
    expectNoneWaitedOn(reads, launch(reads));
}

TEST_F(AppDelegateLaunchFifoTest, FifosInThePlaceOfTheCachesAndLogsLeaveTheLaunchResponsive) {
    connectEverySource();
    const QList<LaunchRead> reads = logReads();
    expectNoneWaitedOn(reads, launch(reads));
}

} // namespace
