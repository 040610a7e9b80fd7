// The composed app where the desktop lacks something: the saver's picker without XScreenSaver is the app's own
// Screensaver page, and a debug log that cannot reach its file is told in a notification.
#include "app/AppDelegate.h"

#include "platform/Notifications.h"
#include "platform/Paths.h"
#include "saver-app/ScreensaverEnvironment.h"
#include "saver-app/ScreensaverInstaller.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "settings/SettingsPlace.h"
#include "settings/SettingsTab.h"
#include "ui/shell/AppShellWindow.h"
#include "ui/shell/ShellPlace.h"

#include "DBusHarness.h"
#include "DelegateTestSupport.h"
#include "RunTask.h"
#include "saver-app/ScreensaverSettingsTab.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <memory>

using namespace std::chrono_literals;
using tarnwick::AppDelegate;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::ScreensaverEnvironment;
using tarnwick::ScreensaverInstaller;
using tarnwick::SettingsPlace;
using tarnwick::SettingsTab;
using tarnwick::ShellPlace;
using tarnwick::test::DBusMock;
using tarnwick::test::DelegateFixture;
using tarnwick::test::waitUntil;

namespace {

class AppDelegateNoticesTest : public DelegateFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(tarnwick::test::onPrivateSessionBus());
        // A session without XScreenSaver: the app hosts the saver it carries.
        ScreensaverInstaller::System system;
        system.xscreensaverInUse = [] { return false; };
        ScreensaverInstaller::setSystem(system);
        const QString carried = home.file(QStringLiteral("app/share/tarnwick/Tarnwick.saver"));
        home.write(QStringLiteral("app/share/tarnwick/Tarnwick.saver/build-info.json"),
                   R"({"build": "7", "version": "1.0"})");
        home.write(QStringLiteral("app/share/tarnwick/Tarnwick.saver/tarnwick-saver"), "#!/bin/sh\n", 0755);
        ScreensaverInstaller::setBundledSaverPath(carried);
    }
    void TearDown() override {
        stopDelegate();
        ScreensaverInstaller::setBundledSaverPath({});
        ScreensaverInstaller::setSystem({});
    }

    AppDelegate &launch(AppDelegate::Environment env) {
        delegate = std::make_unique<AppDelegate>(std::move(env));
        QSignalSpy finished(delegate.get(), &AppDelegate::launchFinished);
        delegate->applicationDidFinishLaunching();
        EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }, 10s));
        return *delegate;
    }

    // A log of the delegate's own, made by a test; it goes after the delegate (TearDown drops that first).
    std::unique_ptr<DebugLog> failingLog;
};

QList<QVariantList> notifyCalls(const DBusMock &mock) {
    QList<QVariantList> found;
    for (const QVariant &entry : mock.methodCalls(QStringLiteral("/org/freedesktop/Notifications"))) {
        const QVariantList call = entry.toList();
        if (call.value(1).toString() == QLatin1String("Notify")) {
            found.append(call.value(2).toList());
        }
    }
    return found;
}

} // namespace

// The popover's Install, as its card runs it: the install, then the picker on a later turn. Without XScreenSaver
// the picker is the Screensaver page of the app's window, and nothing is logged about a missing window.
TEST_F(AppDelegateNoticesTest, InstallWithoutXScreenSaverOpensTheScreensaverPage) {
    launch(baseEnvironment());
    ASSERT_FALSE(shellWindow.isOpen());
    const ScreensaverEnvironment saver = ScreensaverEnvironment::installer();
    ASSERT_EQ(saver.install(), std::nullopt);
    ASSERT_TRUE(ScreensaverInstaller::isInstalled());
    saver.openPicker();
    ASSERT_TRUE(waitUntil([&] { return shellWindow.isOpen(); }, 30s));
    EXPECT_EQ(shellWindow.router().place(), SettingsPlace::of(tarnwick::ScreensaverSettingsTab::key));
    for (const DebugLog::Entry &entry : log.entries()) {
        EXPECT_FALSE(entry.message.startsWith(QStringLiteral("Screen saver picker:"))) << entry.message.toStdString();
    }
}

// At 0 bytes free (here: a file where the log's folder goes) the user still hears that the log is lost: one
// notification however many lines fail, naming the reason.
TEST_F(AppDelegateNoticesTest, ADebugLogThatCannotBeWrittenIsToldInOneNotification) {
    DBusMock notificationServer(QStringLiteral("notification_daemon"));
    const QString folder = home.file(QStringLiteral("unwritable-logs"));
    home.write(QStringLiteral("unwritable-logs"), "a file where the folder should be");
    failingLog = std::make_unique<DebugLog>(std::make_unique<DebugLogFile>(folder));
    DebugLog &failing = *failingLog;
    failing.flush();
    ASSERT_TRUE(waitUntil([&] { return !failing.fileProblem().isEmpty(); }));

    AppDelegate::Environment env = baseEnvironment();
    env.log = &failing;
    launch(env);
    for (int i = 0; i < 20; ++i) {
        failing.log(QStringLiteral("lost %1").arg(i));
    }
    failing.flush();
    const auto told = [&] {
        QList<QVariantList> calls;
        for (const QVariantList &call : notifyCalls(notificationServer)) {
            if (call.value(3).toString() == QLatin1String("Tarnwick can't write its debug log")) {
                calls.append(call);
            }
        }
        return calls;
    };
    ASSERT_TRUE(waitUntil([&] { return !told().isEmpty(); }, 10s));
    tarnwick::test::settle(500ms);
    const QList<QVariantList> calls = told();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].value(4).toString().contains(folder + QStringLiteral("/debug.log")))
        << calls[0].value(4).toString().toStdString();
}
