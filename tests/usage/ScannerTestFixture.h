#pragma once

#include "platform/Preferences.h"
#include "service/ClientPolicyService.h"
#include "usage/ActivityMonitor.h"
#include "usage/ClaudeCacheJournal.h"

#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "RunTask.h"
#include "TempHome.h"
#include "UsageTestDoubles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QString>

#include <chrono>
#include <type_traits>
#include <utility>

namespace tarnwick::test {

// What the session scanners' tests share: a temporary home with the app's preferences and client policy, a fake
// ingest server, an idle time and activity monitor to drive the cycle, and the waits for scans to finish.
// `Scanner` is one of the session scanners, `Cache` its cache with a strict `decode()`; the scanner's cache file
// lies at <home>/.cache/Tarnwick/<cacheFile>.
template <typename Scanner, typename Cache> class ScannerTestFixture : public ::testing::Test {
protected:
    ScannerTestFixture(QString apiKey, QString cacheFile)
        : apiKey_(std::move(apiKey))
        , cacheFile_(std::move(cacheFile)) {}

    SharedLogOutsideTestHome sharedLog;
    TempHome home;
    platform::Preferences defaults{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};
    ClientPolicyService policy{defaults, ClientPolicyService::defaultStorageKey()};
    QNetworkAccessManager network;
    FakeHttpServer server;
    FixedIdleTime idle;
    ActivityMonitor monitor{ActivityMonitor::defaultIdleThreshold, idle};

    QString cachePath() const { return home.file(QStringLiteral(".cache/Tarnwick/") + cacheFile_); }

    // Waits until the scanner has finished `count` scans in all and is idle again, its cache written.
    static void waitForScans(Scanner &scanner, quint64 count) {
        using namespace std::chrono_literals;
        const auto saving = [&] {
            if constexpr (requires { scanner.isSavingCache(); })
                return scanner.isSavingCache();
            return false;
        };
        ASSERT_TRUE(waitUntil(
            [&] { return scanner.cycle().completedScans() >= count && !scanner.isScanning() && !saving(); }, 30s))
            << "scans finished: " << scanner.cycle().completedScans();
    }
    // Starts the scanner with the test's key (which reloads its cache) and waits for the scan that follows.
    void startAndWait(Scanner &scanner) const {
        const quint64 before = scanner.cycle().completedScans();
        scanner.start(apiKey_);
        waitForScans(scanner, before + 1);
    }
    // A wake starts a cycle of a running scanner, without reloading its cache.
    void wakeAndWait(Scanner &scanner) {
        const quint64 before = scanner.cycle().completedScans();
        monitor.prepareForSleep(false);
        waitForScans(scanner, before + 1);
    }

    // A wake, once everyone listening has heard it: the scanner's cycle, listening since its start, acts on it first,
    // and a scan it starts is under way (isScanning) from there.
    void wakeAndHear() {
        bool heard = false;
        const QMetaObject::Connection connection =
            QObject::connect(&monitor, &ActivityMonitor::isSleepingChanged, [&] { heard = true; });
        monitor.prepareForSleep(false);
        ASSERT_TRUE(waitUntil([&] { return heard; })) << "the wake was not announced";
        QObject::disconnect(connection);
    }

    // The cache as the scanner would read it from its files.
    Cache cacheOnDisk() const {
        if constexpr (std::is_same_v<Cache, ClaudeScannerCache>) {
            EXPECT_TRUE(QFile::exists(cachePath())) << "no cache file";
            return ClaudeCacheJournal::read(cachePath()).cache;
        }
        QFile file(cachePath());
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no cache file";
            return {};
        }
        return Cache::decode(file.readAll());
    }

private:
    const QString apiKey_;
    const QString cacheFile_;
};

} // namespace tarnwick::test
