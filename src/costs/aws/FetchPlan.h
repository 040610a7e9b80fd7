#pragma once

#include "costs/aws/AWSConnection.h"
#include "costs/aws/CostError.h"
#include "costs/aws/CostSnapshot.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <mutex>
#include <optional>

namespace tarnwick {

// What the next combined reading does for each login: the readings each login last gave, the logins whose
// reading may stand in for them once, and a pending retry. Reports come back from the combined fetch, so the
// fields are guarded by one lock that is never held across an await or a callback.
class FetchPlan {
public:
    using Readings = QHash<AWSConnection, CostSnapshot>;
    using Problems = QHash<AWSConnection, CostError>;
    using OnResults = std::function<void(const Readings &results, const Problems &problems)>;

    struct Retry {
        QSet<AWSConnection> only;  // read these again
        Problems standing;         // these fail again as they did, unasked
    };
    struct TakenRetry {
        QSet<AWSConnection> only;
        Problems standing;
        Readings readings;
    };

    void markReusable(QSet<AWSConnection> logins);
    void setRetry(QSet<AWSConnection> only, Problems standing);
    void clearRetry();
    std::optional<TakenRetry> takeRetry();
    Readings takeReusableReadings();
    void record(const Readings &results, const Problems &problems);
    void forget(const AWSConnection &login);
    void reset();

    // Set once, before any fetch.
    void setOnResults(OnResults onResults) { onResults_ = std::move(onResults); }

    Readings readings() const;
    QSet<AWSConnection> reusable() const;
    bool hasRetry() const;

private:
    mutable std::mutex lock_;
    Readings readings_;
    QSet<AWSConnection> reusable_;
    std::optional<Retry> retry_;
    OnResults onResults_;
};

} // namespace tarnwick
