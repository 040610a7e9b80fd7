/*
 * Converts between QDateTime and stored seconds through whole Unix milliseconds, shifted by the
 * reference date's offset. Time comes either from the system or from two counters moved by hand;
 * these hold nanoseconds, and the wall counter is cut to milliseconds only when read.
 */
#include "platform/Clock.h"

#include <cmath>
#include <ctime>

namespace tarnwick::platform {

namespace {

constexpr qint64 referenceDateUnixMilliseconds = Clock::referenceDateUnixSeconds * 1000;

// QDateTime holds years far beyond this, but a stored date past ±100,000 years is damage, not data,
// and the bound keeps the millisecond arithmetic well away from overflow.
constexpr double largestReferenceSeconds = 100000.0 * 366 * 86400;

QDateTime defaultStart() {
    return QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace

Clock &Clock::system() {
    static SystemClock clock;
    return clock;
}

QDateTime Clock::referenceDate() {
    return QDateTime::fromSecsSinceEpoch(referenceDateUnixSeconds, Qt::UTC);
}

std::optional<double> Clock::referenceSeconds(const QDateTime &date) {
    if (!date.isValid()) {
        return std::nullopt;
    }
    // Subtracting whole milliseconds first leaves the division as the main rounding step; dates
    // before 2001 come out negative.
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceDateUnixMilliseconds) / 1000.0;
}

QDateTime Clock::fromReferenceSeconds(double seconds) {
    // NaN and infinities must stop here, since llround has no defined result for them.
    if (!std::isfinite(seconds) || std::fabs(seconds) > largestReferenceSeconds) {
        return {};
    }
    // For example, 0.0016 scales to 1.6, rounds to 2 and yields Unix millisecond 978307200002.
    const auto milliseconds = static_cast<qint64>(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(milliseconds + referenceDateUnixMilliseconds, Qt::UTC);
}

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

Clock::Duration SystemClock::bootTime() const {
    timespec value = {};
    ::clock_gettime(CLOCK_BOOTTIME, &value);
    return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
}

ManualClock::ManualClock(const QDateTime &start, Duration bootTime)
    : sinceUnixEpoch_(std::chrono::milliseconds((start.isValid() ? start : defaultStart()).toMSecsSinceEpoch()))
    , bootTime_(bootTime) {}

QDateTime ManualClock::now() const {
    // Unlike a cast, floor rounds toward the past before 1970 too: -1.5 ms reads as -2, not -1.
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(sinceUnixEpoch_);
    return QDateTime::fromMSecsSinceEpoch(milliseconds.count(), Qt::UTC);
}

Clock::Duration ManualClock::bootTime() const {
    return bootTime_;
}

void ManualClock::advance(Duration by) {
    sinceUnixEpoch_ += by;
    bootTime_ += by;
}

void ManualClock::setNow(const QDateTime &date) {
    if (date.isValid()) {
        // Overwrites the whole counter, so a sub-millisecond remainder left by earlier advances is
        // dropped.
        sinceUnixEpoch_ = std::chrono::milliseconds(date.toMSecsSinceEpoch());
    }
}

void ManualClock::setBootTime(Duration value) {
    bootTime_ = value;
}

} // namespace tarnwick::platform
