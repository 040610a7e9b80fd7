#pragma once

#include "service/InstanceStatusResponse.h"
#include "service/QuotaResponse.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarnwick {

// One connected usage source as the settings page shows it, identified by `id`. Built in the app from
// the calls made with the source's key; never on the wire.
struct SourceStatus {
    enum class ConnectionState {
        connected, // data is arriving
        waiting,   // set up, no data counted yet
        notConfigured,
    };

    QString id; // the configured source's type
    QString displayName;
    std::optional<QString> keyPrefix;    // the key's first ten characters and "..."
    std::optional<QDateTime> lastSeenAt; // when the service last received data from the source
    qint64 todayTokens = 0;
    std::optional<QString> backendStatus; // "status" of the instance status
    bool isConfigured = false;
    double percentUsed = 0; // the instance quota's "percent_used"

    bool operator==(const SourceStatus &) const = default;

    // Fills the status of one configured source from its key and the replies of the instance status and
    // instance quota calls (empty when that call failed: 0 tokens and no state, or 0 percent).
    static SourceStatus fromReplies(QString id, QString displayName, const std::optional<QString> &apiKey,
                                    const std::optional<InstanceStatusResponse> &instanceStatus,
                                    const std::optional<QuotaResponse> &instanceQuota);

    ConnectionState connectionState() const;

    // One line for the settings row. The "Last seen" forms depend on the time of the call, so viewers
    // recompute it when they redraw; the overload with `now` is the same text at a given instant.
    QString detailText() const;
    QString detailText(const QDateTime &now) const;
};

} // namespace tarnwick
