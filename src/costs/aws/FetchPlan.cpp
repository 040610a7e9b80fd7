#include "costs/aws/FetchPlan.h"

namespace tarnwick {

void FetchPlan::markReusable(QSet<AWSConnection> logins) {
    const std::lock_guard<std::mutex> guard(lock_);
    reusable_ = std::move(logins);
}

void FetchPlan::setRetry(QSet<AWSConnection> only, Problems standing) {
    const std::lock_guard<std::mutex> guard(lock_);
    retry_ = Retry{std::move(only), std::move(standing)};
}

void FetchPlan::clearRetry() {
    const std::lock_guard<std::mutex> guard(lock_);
    retry_.reset();
}

std::optional<FetchPlan::TakenRetry> FetchPlan::takeRetry() {
    const std::lock_guard<std::mutex> guard(lock_);
    if (!retry_) {
        return std::nullopt;
    }
    TakenRetry taken{std::move(retry_->only), std::move(retry_->standing), readings_};
    retry_.reset();
    return taken;
}

FetchPlan::Readings FetchPlan::takeReusableReadings() {
    const std::lock_guard<std::mutex> guard(lock_);
    Readings taken;
    for (auto it = readings_.cbegin(); it != readings_.cend(); ++it) {
        if (reusable_.contains(it.key())) {
            taken.insert(it.key(), it.value());
        }
    }
    reusable_.clear();
    return taken;
}

void FetchPlan::record(const Readings &results, const Problems &problems) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        // A login that failed this time keeps its earlier reading: it may still stand in later.
        for (auto it = results.cbegin(); it != results.cend(); ++it) {
            readings_.insert(it.key(), it.value());
        }
    }
    if (onResults_) {
        onResults_(results, problems);
    }
}

void FetchPlan::forget(const AWSConnection &login) {
    const std::lock_guard<std::mutex> guard(lock_);
    readings_.remove(login);
}

void FetchPlan::reset() {
    const std::lock_guard<std::mutex> guard(lock_);
    readings_.clear();
    reusable_.clear();
    retry_.reset();
}

FetchPlan::Readings FetchPlan::readings() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return readings_;
}

QSet<AWSConnection> FetchPlan::reusable() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return reusable_;
}

bool FetchPlan::hasRetry() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return retry_.has_value();
}

} // namespace tarnwick
