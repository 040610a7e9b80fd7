// The Infra page's model over a real cost monitor in a temporary home, for the page's view tests: the monitor's
// cache file holds what a test gives, its fetches follow a script (held at a gate, then a reading or an error),
// and its clock stands at March 11th, ten days of the month over (forecasts are 3.1 × the spend).
#pragma once

#include "RunTask.h"
#include "TempHome.h"

#include "costs/aws/AlertNotifying.h"
#include "costs/aws/CostMonitor.h"
#include "costs/views/AWSCostsViewModel.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>
#include <QTimer>

#include <memory>
#include <optional>

namespace tarnwick::test {

inline const QDateTime costsMarch = QDateTime(QDate(2026, 3, 11), QTime(10, 0), QTimeZone::utc());
inline const QLocale costsEnglish{QLocale::English, QLocale::UnitedStates};

// A fetch that waits at a gate while `hold` is set, then gives `reading` or throws `error`.
class GatedFetcher : public CostFetching {
public:
    struct Script {
        bool hold = false;
        QTimer gate;
        std::optional<CostSnapshot> reading;
        CostError error = CostError::network();
    };
    explicit GatedFetcher(std::shared_ptr<Script> script)
        : script_(std::move(script)) {}

    QCoro::Task<CostSnapshot> fetch(QDateTime) const override {
        const std::shared_ptr<Script> script = script_;
        if (script->hold) {
            QTimer *const gate = &script->gate;
            gate->start(std::chrono::hours(1));
            co_await gate;
        }
        if (!script->reading) {
            const CostError error = script->error;
            throw error;
        }
        CostSnapshot reading = *script->reading;
        co_return reading;
    }

private:
    std::shared_ptr<Script> script_;
};

class QuietNotifier : public AlertNotifying {
public:
    bool costAlertsEnabled() const override { return false; }
    void requestPermissionIfNeeded() override {}
    void post(const QString &, const QString &, const QString &) override {}
};

class AWSCostsStage : public ::testing::Test {
protected:
    ~AWSCostsStage() override {
        release();
        if (monitor) {
            EXPECT_TRUE(waitUntil([this] { return !monitor->isRefreshing(); }))
                << "a fetch was still under way at the end";
        }
    }

    // A monitor whose cache file holds `cached` (none: no file).
    void make(std::optional<CostSnapshot> cached) {
        const QString file = home.file(QStringLiteral("data/aws-costs.json"));
        QDir().mkpath(QFileInfo(file).path());
        QFile::remove(file);
        if (cached) {
            home.write(QStringLiteral("data/aws-costs.json"), cached->toJson());
        }
        model.setMonitor(nullptr);
        monitor = std::make_unique<CostMonitor>(
            [] { return true; },
            [this]() -> std::shared_ptr<const CostFetching> { return std::make_shared<GatedFetcher>(script); }, file,
            CostAlertStore(preferences), notifier, clock);
        model.setLocale(costsEnglish);
        model.setNow(costsMarch);
        model.setMonitor(monitor.get());
    }

    // A fetch that stays running until release().
    void startHeldFetch() {
        script->hold = true;
        refresh = std::make_unique<QCoro::Task<void>>(monitor->refreshNow());
        ASSERT_TRUE(waitUntil([this] { return monitor->isRefreshing(); }));
    }
    void release() {
        script->hold = false;
        if (script->gate.isActive()) {
            script->gate.start(0);
        }
    }
    // One fetch that ends in `failure`.
    void fail(CostError failure = CostError::network()) {
        script->reading.reset();
        script->error = std::move(failure);
        runTask(monitor->refreshNow());
    }

    TempHome home;
    platform::ManualClock clock{costsMarch};
    platform::Preferences preferences{home.file(QStringLiteral("prefs.json"))};
    QuietNotifier notifier;
    std::shared_ptr<GatedFetcher::Script> script = std::make_shared<GatedFetcher::Script>();
    std::unique_ptr<CostMonitor> monitor;
    std::unique_ptr<QCoro::Task<void>> refresh;
    AWSCostsViewModel model;
};

} // namespace tarnwick::test
