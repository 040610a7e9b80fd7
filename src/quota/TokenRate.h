#pragma once

#include <QDateTime>

#include <optional>

namespace tarnwick {

// Turns the token totals of successive polls into a tokens-per-minute figure. Samples closer than 20 s to
// the one the rate was last computed from do not move it; a falling total or a gap of more than 30 minutes
// gives 0 for one sample.
struct TokenRate {
    struct Sample {
        qint64 tokens = 0;
        QDateTime at;

        bool operator==(const Sample &) const = default;
    };

    static constexpr double minimumSeconds = 20;
    static constexpr double maximumSeconds = 1800;

    std::optional<Sample> last; // the sample the rate was last computed from
    double perMinute = 0;

    // Takes the token total `tokens` seen at `at`, updates the record and returns the current rate.
    double update(qint64 tokens, const QDateTime &at);

    bool operator==(const TokenRate &) const = default;
};

} // namespace tarnwick
