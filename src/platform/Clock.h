#pragma once

#include <QDateTime>

#include <chrono>
#include <optional>

namespace tarnwick::platform {

// Where time comes from. Services take a Clock& so tests and developer tools can drive time by hand
// (ManualClock); the application hands them Clock::system().
//
// Two clocks, for two purposes:
//  - now(): the wall clock, in UTC. It can jump (the user or NTP sets it), so it names moments that are
//    shown or stored, never intervals that must be measured.
//  - bootTime(): a monotonic clock that keeps counting while the machine sleeps (CLOCK_BOOTTIME), for
//    deadlines and ages that must include the time spent asleep.
//
// The stored forms keep dates as seconds since the reference date, 2001-01-01T00:00:00Z (Unix time
// 978307200), possibly with a fraction; referenceSeconds() and fromReferenceSeconds() convert.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;

    // 2001-01-01T00:00:00Z in Unix seconds.
    static constexpr qint64 referenceDateUnixSeconds = 978307200;

    Clock() = default;
    virtual ~Clock() = default;
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;

    virtual QDateTime now() const = 0;
    virtual Duration bootTime() const = 0;

    // The clock of the running system, one per process.
    static Clock &system();

    // The reference date as a UTC QDateTime.
    static QDateTime referenceDate();
    // Seconds since the reference date (with the millisecond fraction QDateTime keeps); empty for an invalid date.
    static std::optional<double> referenceSeconds(const QDateTime &date);
    // The UTC date `seconds` after the reference date, rounded to the millisecond. Invalid for a value
    // that is not finite or lies outside the years QDateTime can hold, so a damaged stored number never
    // turns into a plausible-looking date.
    static QDateTime fromReferenceSeconds(double seconds);
};

// The system's clocks: QDateTime::currentDateTimeUtc() and clock_gettime(CLOCK_BOOTTIME).
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    Duration bootTime() const override;
};

// A clock that moves only when told to, for tests and developer tools. advance() moves both clocks,
// as real time does (asleep or awake); setNow() moves only the wall clock, as a user changing the
// time would (an invalid date is ignored). Use it from one thread.
class ManualClock final : public Clock {
public:
    // Starts at `start` (UTC; 2024-01-01T00:00:00Z when invalid or left out) with `bootTime` on the boot clock.
    explicit ManualClock(const QDateTime &start = {}, Duration bootTime = std::chrono::hours(1));

    QDateTime now() const override;
    Duration bootTime() const override;

    void advance(Duration by);
    void setNow(const QDateTime &date);
    void setBootTime(Duration value);

private:
    // Kept in nanoseconds so that small steps add up on the wall clock as they do on the boot clock.
    Duration sinceUnixEpoch_;
    Duration bootTime_;
};

} // namespace tarnwick::platform
