// The updater of a package-managed installation: it never finds an update and says where updates come from.
#include "app/PackageManagedUpdater.h"
#include "app/UpdaterDelegate.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTest>

#include <memory>

using tarnwick::PackageManagedUpdater;
using tarnwick::UpdateItem;
using tarnwick::UpdaterDelegate;
using namespace tarnwick::test;

namespace {

// Writes down every callback, in order.
class RecordingDelegate final : public UpdaterDelegate {
public:
    void updaterDidFinishLoadingFeed(int itemCount) override { events << QStringLiteral("feed %1").arg(itemCount); }
    void updaterDidFindValidUpdate(const UpdateItem &item) override {
        events << QStringLiteral("found ") + item.version;
    }
    void updaterDidNotFindUpdate(const QString &errorDescription) override {
        events << QStringLiteral("none: ") + errorDescription;
    }
    bool updaterWillInstallUpdateOnQuit(const UpdateItem &, std::function<void()>) override {
        events << QStringLiteral("install on quit");
        return true;
    }
    void updaterWillHandleShowingUpdate(bool willShow) override {
        events << QStringLiteral("handle showing %1").arg(willShow);
    }
    void updaterWillShowModalAlert() override { events << QStringLiteral("will show alert"); }
    void updaterDidShowModalAlert() override { events << QStringLiteral("did show alert"); }
    void updaterWillFinishUpdateSession() override { events << QStringLiteral("finish session"); }

    QStringList events;
};

} // namespace

TEST(PackageManagedUpdater, KeepsItsSwitchesInMemoryWithAFixedDailyInterval) {
    RecordingDelegate delegate;
    PackageManagedUpdater updater(&delegate);
    EXPECT_FALSE(updater.isStarted());
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_FALSE(updater.automaticallyDownloadsUpdates());
    EXPECT_DOUBLE_EQ(updater.updateCheckInterval(), 86400);

    updater.start();
    EXPECT_TRUE(updater.isStarted());
    for (const bool on : {true, false, true}) {
        updater.setAutomaticallyChecksForUpdates(on);
        EXPECT_EQ(updater.automaticallyChecksForUpdates(), on);
        updater.setAutomaticallyDownloadsUpdates(!on);
        EXPECT_EQ(updater.automaticallyDownloadsUpdates(), !on);
    }
    // Starting and switching on schedule nothing: no feed is ever read. A report goes out in a later turn of the
    // event loop; a marker queued now comes through after anything queued so far.
    ASSERT_TRUE(waitForQueuedEvents());
    EXPECT_TRUE(delegate.events.isEmpty());
}

TEST(PackageManagedUpdater, AUserCheckReportsNoUpdateLaterAndEndsTheSession) {
    RecordingDelegate delegate;
    PackageManagedUpdater updater(&delegate);
    updater.start();
    updater.checkForUpdates();
    EXPECT_TRUE(delegate.events.isEmpty()); // never from inside the call
    ASSERT_TRUE(waitUntil([&] { return delegate.events.size() >= 2; }));
    ASSERT_TRUE(waitForQueuedEvents()); // anything more would have been queued with the report
    const QStringList expected{QStringLiteral("none: ") + PackageManagedUpdater::noUpdateText(),
                               QStringLiteral("finish session")};
    EXPECT_EQ(delegate.events, expected);
}

TEST(PackageManagedUpdater, WithAPresenterTheReasonIsShownAsTheUpdatersAlert) {
    RecordingDelegate delegate;
    PackageManagedUpdater updater(&delegate);
    QStringList shown;
    updater.setAlertPresenter([&](const QString &text) {
        shown << text;
        delegate.events << QStringLiteral("presented");
    });
    updater.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return delegate.events.size() >= 5; }));
    const QStringList expected{QStringLiteral("none: ") + PackageManagedUpdater::noUpdateText(),
                               QStringLiteral("will show alert"), QStringLiteral("presented"),
                               QStringLiteral("did show alert"), QStringLiteral("finish session")};
    EXPECT_EQ(delegate.events, expected);
    EXPECT_EQ(shown, QStringList{PackageManagedUpdater::noUpdateText()});
}

TEST(PackageManagedUpdater, ChecksAskedForBeforeTheReportJoinIt) {
    RecordingDelegate delegate;
    PackageManagedUpdater updater(&delegate);
    updater.checkForUpdates();
    updater.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return delegate.events.size() >= 2; }));
    ASSERT_TRUE(waitForQueuedEvents()); // a second report would have been queued with the first
    EXPECT_EQ(delegate.events.size(), 2);

    updater.checkForUpdates(); // a new check after the report gets its own
    ASSERT_TRUE(waitUntil([&] { return delegate.events.size() >= 4; }));
}

TEST(PackageManagedUpdater, AnUpdaterThatGoesAwayReportsNothing) {
    RecordingDelegate delegate;
    auto updater = std::make_unique<PackageManagedUpdater>(&delegate);
    updater->checkForUpdates();
    updater.reset();
    ASSERT_TRUE(waitForQueuedEvents()); // the report it had queued goes with it
    EXPECT_TRUE(delegate.events.isEmpty());
}

TEST(PackageManagedUpdater, TheReasonSendsTheUserToThePackageManagerInLinuxWords) {
    const QString text = PackageManagedUpdater::noUpdateText();
    EXPECT_TRUE(text.contains(QStringLiteral("package manager")));
    for (const char *word : {"Mac", "macOS", "App Store", "System Settings", "Finder", "Dock", "⌘"}) {
        EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << word;
    }
}
