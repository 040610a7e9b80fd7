#pragma once

#include "platform/IdleTime.h"

#include <QObject>

#include <QCoroSignal>
#include <QCoroTask>

#include <chrono>
#include <optional>

namespace tarnwick::test {

// An idle time the test sets.
class FixedIdleTime : public platform::IdleTime {
public:
    explicit FixedIdleTime(std::optional<double> seconds = std::nullopt)
        : seconds_(seconds) {}
    std::optional<double> secondsSinceLastInput() override { return seconds_; }
    void set(std::optional<double> seconds) { seconds_ = seconds; }

private:
    std::optional<double> seconds_;
};

// Holds scans until the test opens it, so a test can act while a scan is under way.
class ScanGate : public QObject {
    Q_OBJECT
public:
    // Suspends until open() (or ten seconds).
    QCoro::Task<void> pass() {
        ++waiting_;
        co_await qCoro(this, &ScanGate::opened, std::chrono::seconds(10));
        --waiting_;
    }
    void open() { emit opened(); }
    int waiting() const { return waiting_; }

signals:
    void opened();

private:
    int waiting_ = 0;
};

} // namespace tarnwick::test
