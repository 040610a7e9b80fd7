#pragma once

#include "saver/ScreensaverStyle.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace tarnwick {

// The one file the app and the saver exchange: the user's current usage, written by the app whenever it
// changes and read back by the saver every few seconds. Format version 1: one JSON object whose keys are the
// field names in snake_case ("updated_at", "seven_day", ...), sorted and pretty-printed; dates are RFC 3339 in
// UTC with whole seconds and "Z"; absent optionals are left out, never written as null.
//
// A reader accepts a file only when every required field is there with the right JSON type, at every level,
// and "version" is 1; anything else gives no snapshot at all, never a partly read one.
struct ScreensaverSnapshot {
    static constexpr qint64 currentVersion = 1;

    // One bar of the seven-day burn.
    struct Day {
        QString date; // "yyyy-MM-dd", the service's day string passed through
        qint64 tokens = 0;

        bool operator==(const Day &) const = default;
    };

    // Today's tokens of one agent source.
    struct Source {
        QString name; // display name
        qint64 tokens = 0;

        bool operator==(const Source &) const = default;
    };

    // Today's board.
    struct Leaderboard {
        struct Entry {
            qint64 rank = 0;
            QString name;
            double value = 0; // the user's value of the metric
            bool isYou = false;

            bool operator==(const Entry &) const = default;
        };

        QString metric; // what is ranked: "lines shipped"
        QDateTime fetchedAt;
        std::optional<qint64> yourRank;
        std::optional<double> yourValue; // absent when no row is the user's
        qint64 totalUsers = 0;
        std::vector<Entry> entries; // in display order

        bool operator==(const Leaderboard &) const = default;
    };

    // Why encoded() could not write a snapshot: a number that JSON cannot hold (NaN or infinity) or a date
    // that is not valid.
    class EncodingError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    qint64 version = currentVersion;
    QDateTime updatedAt; // when the app's quota state was last updated, not when the file was written
    qint64 tokens = 0;   // tokens used today
    double percentUsed = 0;
    bool isRealQuota = false; // percentUsed is the AI vendor's own reading
    QString plan;             // the plan's display name
    bool isOffline = false;
    double tokensPerMinute = 0;
    std::optional<QDateTime> resetsAt; // the vendor's five-hour window resets
    std::vector<Day> sevenDay;         // in the order of SevenDayBurn::days; may be empty
    std::optional<ScreensaverStyle> style;
    std::optional<std::vector<Source>> sources; // an empty list is not the same as none
    std::optional<Leaderboard> leaderboard;

    // Every field compares, updatedAt included: dates as instants, doubles numerically (NaN equals nothing),
    // lists element by element in order.
    bool operator==(const ScreensaverSnapshot &) const = default;

    // The file's bytes. Dates lose any fraction of a second. Throws EncodingError when a double is not finite
    // or a date is invalid; nothing is produced then.
    QByteArray encoded() const;
    // The snapshot in `bytes`, or none when they are not an acceptable version-1 snapshot. Never says why.
    static std::optional<ScreensaverSnapshot> decode(const QByteArray &bytes);

    // The real user's home folder: TARNWICK_HOME when set, else the password database's entry for the real
    // user id, else the process's home folder. Never $HOME first, which a launcher may have changed.
    static QString realHome();
    // The file under `home`: $XDG_DATA_HOME/Tarnwick/screensaver.json, XDG_DATA_HOME taken as the app's paths
    // take it (the session's absolute value unless TARNWICK_HOME is set, else <home>/.local/share).
    static QString filePath(const QString &home);
    // filePath(realHome()): the one place the app writes and the saver reads.
    static QString filePath() { return filePath(realHome()); }
};

} // namespace tarnwick
