#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <unicode/calendar.h>

#include <cstdint>

namespace tarnwick {

// The Awake feature's fixed English words for short durations, spelled-out minutes, clock times, how long ago,
// counted nouns and name lists. Pure functions; numbers in plain digits.
struct AwakeText {
    AwakeText() = delete;

    // Whole minutes rounded up, at least one: "1 min", "59 min", "1 h", "1 h 30 min". A non-finite or huge input
    // is clamped to the range the minute count can hold (NaN counts as 0).
    static QString duration(double seconds);
    // "30 minutes" below an hour, "1 hour", "8 hours" for whole hours.
    static QString minutes(std::int64_t minutes);
    // "09:05" on the 24-hour clock, in the calendar's time zone.
    static QString clockTime(const QDateTime &date, const icu::Calendar &calendar);
    // The same in the user's calendar and time zone.
    static QString clockTime(const QDateTime &date);
    // "12 s ago" under a minute, else the duration to the nearest minute: "3 min ago"; a future date is "0 s ago".
    static QString ago(const QDateTime &date, const QDateTime &now);
    // "1 agent", "0 agents", "2 agents".
    static QString count(std::int64_t n, const QString &singular, const QString &plural);
    // "", "Codex", "Claude and Codex", "Claude and 2 others".
    static QString names(const QStringList &names);
};

} // namespace tarnwick
