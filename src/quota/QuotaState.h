#pragma once

#include "quota/AnthropicQuotaState.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>

namespace tarnwick {

// The value behind the menu-bar figure: today's tokens, the plan's request window and the share of it used
// as the service counts them, whether the last poll failed, and, once merged, the Claude plan quota read from
// the vendor. A plain value, copied, never shared.
struct QuotaState {
    qint64 usedTokens = 0;    // today's tokens (the realtime reply's total)
    qint64 usedRequests = 0;  // requests in the plan's window
    qint64 limitRequests = 0; // the request limit of that window
    QString planTier;         // the service's tier ("max5"), or after a vendor merge the plan's name ("Max 20X")
    double percentUsed = 0;   // 0 to 100: the quota reply's, or after a vendor merge the five-hour figure
    QDateTime lastUpdated;
    bool isOffline = true;    // the last poll's realtime call failed (and before the first poll)
    QString offlineReason;    // the failure text of the last failed or partial poll
    bool hasQuota = true;     // false after a poll without a quota reply
    bool isRealQuota = false; // percentUsed is the vendor's own five-hour figure
    std::optional<AnthropicQuotaState> anthropicState; // the Claude quota the merge used
    double tokensPerMinute = 0;

    bool operator==(const QuotaState &) const = default;

    // The value before the first poll, made once: offline with no reason, hasQuota true, lastUpdated the moment
    // of the first call (it does not move on later calls).
    static const QuotaState &initial();

    // The service's plan tiers and their display names ("max20" is "Max 20x").
    static const std::map<QString, QString> &planNames();
    // The name of a tier: from planNames() (exact match), else the tier with each word capitalised.
    static QString displayName(const QString &planTier);
    QString planDisplayName() const { return displayName(planTier); }

    // The compact token text of the menu bar: 999, 12K, 1M, 1.235M. Rounded as C's "%.0f" and "%.3f" do
    // (an exact tie goes to the even neighbour: 1,500 and 2,500 both give 2K).
    QString formattedTokens() const;
    static QString formattedTokens(qint64 tokens);

    // The title's pieces: "~" before the percentage while it is the service's estimate (nothing for the
    // vendor's own figure), and the token text with " / offline" while the last poll failed.
    QString percentPrefix() const;
    QString tokenTitleText() const;

    // This state merged with the Claude quota. Only a vendor reading (oauthAPI) changes it: its state is
    // attached, the plan's name replaces the tier when there is one, and when it has a five-hour figure that
    // becomes percentUsed and the quota counts as real. A reading without a five-hour window keeps the
    // service's percentage and does not count as real. Every other field stays the service's.
    QuotaState merging(const AnthropicQuotaState &anthropic) const;
};

} // namespace tarnwick
