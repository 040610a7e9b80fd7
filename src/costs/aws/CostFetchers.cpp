#include "costs/aws/CostFetchers.h"

#include "costs/aws/CostDates.h"

#include <algorithm>

namespace tarnwick {

QCoro::Task<CostSnapshot> AWSCostFetcher::fetch(QDateTime now) const {
    // The task keeps its own copy of the client: the fetcher may be gone before the replies are.
    return [](AWSAPI api, std::optional<QString> profile, QDateTime moment) -> QCoro::Task<CostSnapshot> {
        const CostPeriod period = costPeriod(moment);
        std::vector<AWSCostRow> costRows;
        std::optional<CostError> failure;
        try {
            costRows = co_await api.costAndUsage(period.start, period.end);
        } catch (const AWSRequestCancelled &) {
            throw;
        } catch (...) {
            failure = CostError::from(std::current_exception());
        }
        if (failure) {
            if (failure->kind() == CostError::Kind::needsSignIn && !failure->profile() && profile) {
                failure = CostError::needsSignIn(profile);
            }
            throw *failure;
        }

        std::vector<CostRow> rows;
        rows.reserve(costRows.size());
        std::transform(costRows.cbegin(), costRows.cend(), std::back_inserter(rows), CostRow::from);
        CostSnapshot snapshot = CostSnapshot::fromRows(rows, moment);

        QMap<QString, QString> names;
        try {
            names = co_await api.listAccounts();
        } catch (const AWSRequestCancelled &) {
            throw;
        } catch (...) {
            // Names are a nicety: a member account, a missing permission or no organization leaves them out.
        }
        if (!names.isEmpty()) {
            snapshot.accountNames = std::move(names);
        }
        co_return snapshot;
    }(api_, profile_, std::move(now));
}

QCoro::Task<CostSnapshot> FailedCostFetcher::fetch(QDateTime) const {
    return [](CostError error) -> QCoro::Task<CostSnapshot> {
        throw error;
        co_return CostSnapshot{};
    }(error_);
}

namespace costfetch {

bool reusable(const std::optional<CostSnapshot> &reuse, bool atAnyAge, const QDateTime &now) {
    if (!reuse || reuse->month != monthKey(now)) {
        return false;
    }
    return atAnyAge || reuse->fetchedAt.secsTo(now) < 3600;
}

QCoro::Task<Outcome> runPart(std::shared_ptr<const CostFetching> fetcher, std::optional<CostSnapshot> reuse,
                             bool atAnyAge, QDateTime now) {
    Outcome outcome;
    if (reusable(reuse, atAnyAge, now)) {
        outcome.snapshot = std::move(reuse);
        co_return outcome;
    }
    try {
        if (!fetcher) {
            throw CostError::notConnected();
        }
        outcome.snapshot = co_await fetcher->fetch(now);
    } catch (const AWSRequestCancelled &) {
        outcome.cancelled = true;
    } catch (...) {
        outcome.problem = CostError::from(std::current_exception());
    }
    co_return outcome;
}

CostSnapshot merge(const std::vector<CostSnapshot> &snapshots) {
    CostSnapshot merged = snapshots.front();
    QMap<QString, QString> names;
    for (const CostSnapshot &snapshot : snapshots) {
        merged.fetchedAt = std::min(merged.fetchedAt, snapshot.fetchedAt);
        merged.estimated = merged.estimated || snapshot.estimated;
        for (auto entry = snapshot.thisMonth.cbegin(); entry != snapshot.thisMonth.cend(); ++entry) {
            if (!merged.thisMonth.contains(entry.key())) {
                merged.thisMonth.insert(entry.key(), entry.value());
            }
        }
        for (auto entry = snapshot.lastMonth.cbegin(); entry != snapshot.lastMonth.cend(); ++entry) {
            if (!merged.lastMonth.contains(entry.key())) {
                merged.lastMonth.insert(entry.key(), entry.value());
            }
        }
        if (snapshot.accountNames) {
            for (auto entry = snapshot.accountNames->cbegin(); entry != snapshot.accountNames->cend(); ++entry) {
                if (!names.contains(entry.key())) {
                    names.insert(entry.key(), entry.value());
                }
            }
        }
    }
    merged.accountNames = names.isEmpty() ? std::nullopt : std::optional<QMap<QString, QString>>(names);
    return merged;
}

} // namespace costfetch

} // namespace tarnwick
