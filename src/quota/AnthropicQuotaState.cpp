#include "quota/AnthropicQuotaState.h"

#include "saver/InternetDateTime.h"

#include <QDate>
#include <QTime>

namespace tarnwick {

namespace {

std::optional<double> inDollars(const std::optional<double> &hundredths) {
    if (!hundredths) {
        return std::nullopt;
    }
    return *hundredths / 100.0;
}

std::optional<double> utilization(const std::optional<UtilizationWindow> &window) {
    if (!window) {
        return std::nullopt;
    }
    return window->utilization;
}

} // namespace

QDateTime AnthropicQuotaState::distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

AnthropicQuotaState AnthropicQuotaState::empty() {
    return AnthropicQuotaState{};
}

std::optional<QDateTime> AnthropicQuotaState::parseResetTime(const std::optional<QString> &text) {
    if (!text) {
        return std::nullopt;
    }
    return InternetDateTime::parse(*text, InternetDateTime::Fraction::optional);
}

AnthropicQuotaState AnthropicQuotaState::fromUsage(const AnthropicUsageResponse &response,
                                                   const ClaudeOAuthCredentials &credentials, const QDateTime &now) {
    AnthropicQuotaState state;
    state.source = Source::oauthAPI;
    state.lastUpdated = now;
    state.subscriptionType = credentials.subscriptionType;
    state.rateLimitTier = credentials.rateLimitTier;
    if (response.fiveHour) {
        state.fiveHourPct = response.fiveHour->utilization;
        state.fiveHourResetsAt = parseResetTime(response.fiveHour->resetsAt);
    }
    if (response.sevenDay) {
        state.sevenDayPct = response.sevenDay->utilization;
        state.sevenDayResetsAt = parseResetTime(response.sevenDay->resetsAt);
    }
    state.sonnetPct = utilization(response.sevenDaySonnet);
    state.opusPct = utilization(response.sevenDayOpus);
    if (response.extraUsage && response.extraUsage->isEnabled) {
        state.extraUsageEnabled = true;
        state.usedCredits = inDollars(response.extraUsage->usedCredits);
        state.monthlyLimit = inDollars(response.extraUsage->monthlyLimit);
    }
    return state;
}

} // namespace tarnwick
