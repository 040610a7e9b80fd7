#pragma once

#include "costs/aws/AWSAPI.h"
#include "costs/aws/CostError.h"
#include "costs/aws/CostSnapshot.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

// Something that reads one cost snapshot. `fetch` throws a CostError, or AWSRequestCancelled when the owner
// of the requests stopped them (no failure to show: the work simply ends). Main thread. The task holds what
// it needs: the fetcher may go away while it runs.
class CostFetching {
public:
    virtual ~CostFetching() = default;
    virtual QCoro::Task<CostSnapshot> fetch(QDateTime now) const = 0;
};

// One login: this month and last month in one Cost Explorer request, then the organization's account names
// (none when that lookup fails for any reason: a member account, a missing permission, no organization).
// `profile` is the login's profile, if it is one: AWS answering that the sign-in ended names no profile, and
// the command that signs in again needs it.
class AWSCostFetcher : public CostFetching {
public:
    explicit AWSCostFetcher(AWSAPI api, std::optional<QString> profile = std::nullopt)
        : api_(std::move(api))
        , profile_(std::move(profile)) {}
    QCoro::Task<CostSnapshot> fetch(QDateTime now) const override;

private:
    AWSAPI api_;
    std::optional<QString> profile_;
};

// A login whose problem is already known: throws it, touching nothing.
class FailedCostFetcher : public CostFetching {
public:
    explicit FailedCostFetcher(CostError error)
        : error_(std::move(error)) {}
    QCoro::Task<CostSnapshot> fetch(QDateTime now) const override;

private:
    CostError error_;
};

namespace costfetch {

// What one part of a combined fetch ended with.
struct Outcome {
    std::optional<CostSnapshot> snapshot;
    std::optional<CostError> problem;
    bool cancelled = false;
};

// Whether a reading may stand in for a fetch at `now`: of the current month, and under an hour old unless any
// age will do.
bool reusable(const std::optional<CostSnapshot> &reuse, bool atAnyAge, const QDateTime &now);
QCoro::Task<Outcome> runPart(std::shared_ptr<const CostFetching> fetcher, std::optional<CostSnapshot> reuse,
                             bool atAnyAge, QDateTime now);
// The snapshots of several logins as one, in order: the earliest fetchedAt, the first's currency and month,
// the first amount and the first name seen per account, names absent when none is known, estimated when any
// is. `snapshots` is not empty.
CostSnapshot merge(const std::vector<CostSnapshot> &snapshots);

} // namespace costfetch

// Several logins read side by side and merged into one snapshot; each login's outcome is reported back under
// its key. The order of the parts decides every tie and which problem is thrown when no part succeeds.
template <typename Key> class CombinedCostFetcher : public CostFetching {
public:
    struct Part {
        Key key;
        std::shared_ptr<const CostFetching> fetcher;
        std::optional<CostSnapshot> reuse; // a reading taken earlier for this key
        bool reuseAtAnyAge = false;        // take `reuse` whatever its age, as long as it is of this month
    };
    using Readings = QHash<Key, CostSnapshot>;
    using Problems = QHash<Key, CostError>;
    // Awaited once per fetch, before the merge, also when every part failed or there are none.
    using Report = std::function<QCoro::Task<void>(Readings readings, Problems problems)>;

    CombinedCostFetcher(std::vector<Part> parts, Report report)
        : parts_(std::move(parts))
        , report_(std::move(report)) {}

    const std::vector<Part> &parts() const { return parts_; }

    QCoro::Task<CostSnapshot> fetch(QDateTime now) const override { return run(parts_, report_, std::move(now)); }

private:
    static QCoro::Task<CostSnapshot> run(std::vector<Part> parts, Report report, QDateTime now) {
        // Each part's task runs at once up to its first request, so all requests are in flight together;
        // awaiting them in part order then keeps the order of the results whatever order they finish in.
        std::vector<QCoro::Task<costfetch::Outcome>> running;
        running.reserve(parts.size());
        for (const Part &part : parts) {
            running.push_back(costfetch::runPart(part.fetcher, part.reuse, part.reuseAtAnyAge, now));
        }
        std::vector<costfetch::Outcome> outcomes;
        outcomes.reserve(running.size());
        for (QCoro::Task<costfetch::Outcome> &task : running) {
            outcomes.push_back(co_await std::move(task));
        }
        for (const costfetch::Outcome &outcome : outcomes) {
            if (outcome.cancelled) {
                throw AWSRequestCancelled();
            }
        }

        Readings readings;
        Problems problems;
        std::vector<CostSnapshot> snapshots;
        for (std::size_t index = 0; index < parts.size(); ++index) {
            const costfetch::Outcome &outcome = outcomes[index];
            if (outcome.snapshot) {
                readings.insert(parts[index].key, *outcome.snapshot);
                snapshots.push_back(*outcome.snapshot);
            } else {
                problems.insert(parts[index].key, *outcome.problem);
            }
        }
        if (report) {
            co_await report(readings, problems);
        }
        if (snapshots.empty()) {
            if (parts.empty()) {
                throw CostError::notConnected();
            }
            throw *outcomes.front().problem;
        }
        co_return costfetch::merge(snapshots);
    }

    std::vector<Part> parts_;
    Report report_;
};

} // namespace tarnwick
