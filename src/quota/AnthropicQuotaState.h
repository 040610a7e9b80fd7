#pragma once

#include "quota/AnthropicUsageResponse.h"
#include "quota/ClaudeOAuthCredentials.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarnwick {

// The Claude plan's quota as the app sees it: the vendor's figures read with the user's own token, or a note
// that they are not current. A plain value; every field may be changed in place. It has no JSON form: what
// goes to the service is QuotaSnapshotPayload.
struct AnthropicQuotaState {
    enum class Source {
        oauthAPI,   // read from the vendor's usage endpoint: the only kind that counts as a vendor reading
        webCookies, // declared; nothing produces it
        tandrelP90, // the vendor figures are not current; the service's own estimate counts, any figures here are stale
        none,       // nothing has been read yet
    };

    Source source = Source::none;
    std::optional<double> fiveHourPct;         // percent of the five-hour window used (not clamped)
    std::optional<QDateTime> fiveHourResetsAt; // when that window resets
    std::optional<double> sevenDayPct;         // percent of the seven-day window used
    std::optional<QDateTime> sevenDayResetsAt;
    std::optional<double> sonnetPct; // percent of the seven-day Sonnet window used
    std::optional<double> opusPct;   // percent of the seven-day Opus window used
    bool extraUsageEnabled = false;
    std::optional<double> usedCredits;       // extra-usage credits used, in dollars
    std::optional<double> monthlyLimit;      // monthly extra-usage limit, in dollars
    std::optional<QString> subscriptionType; // copied from the credentials
    std::optional<QString> rateLimitTier;    // copied from the credentials
    QDateTime lastUpdated = distantPast();   // when the vendor figures were read

    bool operator==(const AnthropicQuotaState &) const = default;

    // Whether the figures are the vendor's own reading (source oauthAPI).
    bool isVendorReading() const { return source == Source::oauthAPI; }

    // The state before any reading: source none, nothing read, lastUpdated distantPast().
    static AnthropicQuotaState empty();
    // A date long before any real reading (0001-01-01T00:00:00Z), so every age test counts it as old.
    static QDateTime distantPast();

    // The state made from a successful usage reply and the credentials whose token was used, read at `now`:
    // the windows' percentages and reset times (a reset text that is not an internet date-time leaves the time
    // absent), extra usage only when enabled (amounts divided by 100), the plan codes from the credentials.
    static AnthropicQuotaState fromUsage(const AnthropicUsageResponse &response,
                                         const ClaudeOAuthCredentials &credentials, const QDateTime &now);

    // Reads a vendor reset time: an ISO 8601 internet date-time, with or without fractional seconds.
    static std::optional<QDateTime> parseResetTime(const std::optional<QString> &text);
};

} // namespace tarnwick
