#pragma once

// What the tests of the whole application delegate share: the fakes it is built with (idle time, prompt,
// browser sign-in, workspace) and a fixture holding a temporary home, a keyring on the private session bus,
// a fake service on 127.0.0.1 that every service URL points at, and the delegate's environment over them.
#include "app/AppDelegate.h"
#include "app/ConfirmationPrompt.h"
#include "awake/AwakeSystem.h"
#include "dictation/DictationSwitch.h"

#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "quota/PollingService.h"
#include "service/AuthError.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/KeychainService.h"
#include "service/WebAuthSession.h"
#include "ui/shell/AppShellWindow.h"

#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "KeyringCleanUp.h"
#include "RecordingWorkspace.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QList>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <memory>

namespace tarnwick::test {

// Lets the event loop run a little, so that anything wrongly started would have sent its request.
inline void settle(std::chrono::milliseconds time = std::chrono::milliseconds(200)) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

class FixedIdle : public platform::IdleTime {
public:
    std::optional<double> secondsSinceLastInput() override { return 0.0; }
};

// Answers every question the way the test says (no, unless told) and remembers what was asked.
class ScriptedPrompt : public ConfirmationPrompt {
public:
    bool answer = false;
    QList<Request> asked;
    QCoro::Task<bool> ask(Request request) override {
        asked.append(request);
        co_return answer;
    }
};

// A browser sign-in the user always closes.
class ClosedBrowser : public WebAuthSession {
public:
    int opened = 0;
    QCoro::Task<QUrl> authenticate(QUrl, QString) override {
        ++opened;
        throw AuthError(AuthError::Kind::cancelled);
        co_return QUrl();
    }
    void cancel() override {}
};

class DelegateFixture : public ::testing::Test {
protected:
    DelegateFixture()
        : apiURL_("TARNWICK_API_URL", server.url().toString().toUtf8())
        , ingestURL_("TARNWICK_INGEST_URL", server.url().toString().toUtf8())
        , authURL_("TARNWICK_AUTH_URL", server.url().toString().toUtf8())
        , webURL_("TARNWICK_WEB_URL", server.url().toString().toUtf8())
        , vendorURL_("TARNWICK_VENDOR_URL", server.url().toString().toUtf8())
        , preferences(home.file(QStringLiteral(".config/test-preferences.json")))
        , log(std::unique_ptr<DebugLogFile>()) {}

    ~DelegateFixture() override { stopDelegate(); }

    // Stops the delegate, then empties the keyring for the next case (from a fixture's destructor).
    void stopDelegateAndEmptyKeyring(const KeychainService &keychain) {
        stopDelegate();
        emptyKeyringAfterCase(keychain);
    }

    // Stops the delegate's polling and drops it (before anything it was given goes).
    void stopDelegate() {
        if (delegate) {
            delegate->pollingService().stop();
        }
        delegate.reset();
    }

    // Makes the delegate over `env` and launches it; fails the test when the launch does not finish in time.
    AppDelegate &launchDelegate(AppDelegate::Environment env) {
        delegate = std::make_unique<AppDelegate>(std::move(env));
        QSignalSpy finished(delegate.get(), &AppDelegate::launchFinished);
        delegate->applicationDidFinishLaunching();
        EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }, std::chrono::seconds(30)));
        return *delegate;
    }

    // The environment over the fakes: no setup window, no login item, no tray item.
    AppDelegate::Environment baseEnvironment() {
        AppDelegate::Environment env;
        env.preferences = &preferences;
        env.clock = &platform::Clock::system();
        env.idleTime = &idle;
        env.workspace = &workspace;
        env.webAuth = &browser;
        env.log = &log;
        env.homeDirectory = home.path();
        env.keychainServiceName = serviceName;
        env.formerKeychainServiceName = formerServiceName;
        env.prompt = &prompt;
        env.showSetup = [](bool) {};
        env.quit = [this] { ++quits; };
        env.registerLoginItem = false;
        env.showTrayItem = false;
        env.shellWindow = &shellWindow;
        env.featureSettings.set(DictationSwitch{.startsAtLaunch = false});
        // Keep-awake holds nothing on the machine running the tests and reads it as a quiet desktop on power.
        AwakeSystem awake;
        awake.setHolding = [this](bool on) { awakeHolds.append(on); };
        awake.power = [] { return AwakePower(); };
        awake.isHot = [] { return false; };
        awake.lowPowerMode = [] { return false; };
        awake.others = [] { return QList<AwakeOther>(); };
        awake.runningPrograms = [] { return QSet<QString>(); };
        env.featureSettings.set(awake);
        return env;
    }

    TempHome home;
    QList<bool> awakeHolds;
    SessionKeyring keyring;
    FakeHttpServer server;

private:
    ScopedEnvironment apiURL_;
    ScopedEnvironment ingestURL_;
    ScopedEnvironment authURL_;
    ScopedEnvironment webURL_;
    ScopedEnvironment vendorURL_;

protected:
    const QString serviceName = QStringLiteral("com.tarnwick.test.") + QUuid::createUuid().toString(QUuid::Id128);
    const QString formerServiceName = QStringLiteral("com.tandrel.test.") + QUuid::createUuid().toString(QUuid::Id128);
    platform::Preferences preferences;
    DebugLog log;
    FixedIdle idle;
    RecordingWorkspace workspace;
    ClosedBrowser browser;
    ScriptedPrompt prompt;
    int quits = 0;
    // The delegate's own shell window, in place of the app's shared one.
    AppShellWindow shellWindow;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace tarnwick::test
