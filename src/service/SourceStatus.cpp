#include "service/SourceStatus.h"

#include "saver/InternetDateTime.h"

#include <QTextBoundaryFinder>

#include <array>
#include <charconv>

namespace tarnwick {

namespace {

const QString noDataYetStatus = QStringLiteral("connected_no_data");
const QString activeStatus = QStringLiteral("active");

// The first `count` user-perceived characters, so a cut never splits a character in two.
QString leadingCharacters(const QString &text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    while (taken < count && finder.toNextBoundary() != -1)
        ++taken;
    return taken < count ? text : text.left(finder.position());
}

// "%.1f" with a point whatever the process's locale (the C library's printf follows LC_NUMERIC, which
// Qt sets from the environment); std::to_chars rounds to nearest like printf does.
QString oneDecimal(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
}

} // namespace

SourceStatus SourceStatus::fromReplies(QString id, QString displayName, const std::optional<QString> &apiKey,
                                       const std::optional<InstanceStatusResponse> &instanceStatus,
                                       const std::optional<QuotaResponse> &instanceQuota) {
    SourceStatus source;
    source.id = std::move(id);
    source.displayName = std::move(displayName);
    if (apiKey)
        source.keyPrefix = leadingCharacters(*apiKey, 10) + QStringLiteral("...");
    if (instanceStatus) {
        if (instanceStatus->lastSeenAt)
            source.lastSeenAt =
                InternetDateTime::parse(*instanceStatus->lastSeenAt, InternetDateTime::Fraction::required);
        source.todayTokens = instanceStatus->today.totalTokens;
        source.backendStatus = instanceStatus->status;
    }
    source.isConfigured = true;
    if (instanceQuota)
        source.percentUsed = instanceQuota->percentUsed;
    return source;
}

SourceStatus::ConnectionState SourceStatus::connectionState() const {
    if (!isConfigured)
        return ConnectionState::notConfigured;
    if (backendStatus == noDataYetStatus)
        return ConnectionState::waiting;
    if (backendStatus == activeStatus)
        return ConnectionState::connected;
    if (todayTokens > 0)
        return ConnectionState::connected;
    return ConnectionState::waiting;
}

QString SourceStatus::detailText() const {
    return detailText(QDateTime::currentDateTimeUtc());
}

QString SourceStatus::detailText(const QDateTime &now) const {
    if (backendStatus == noDataYetStatus)
        return QStringLiteral("Connected, waiting for first parsed data");
    if (!lastSeenAt) {
        if (todayTokens <= 0)
            return QStringLiteral("Waiting for first data");
        if (todayTokens >= 1'000'000)
            return oneDecimal(static_cast<double>(todayTokens) / 1'000'000.0) + QStringLiteral("M tokens today");
        if (todayTokens >= 1'000)
            return oneDecimal(static_cast<double>(todayTokens) / 1'000.0) + QStringLiteral("K tokens today");
        return QString::number(todayTokens) + QStringLiteral(" tokens today");
    }
    // Whole seconds, cut toward zero; a time in the future counts as just now.
    const qint64 seconds = lastSeenAt->msecsTo(now) / 1000;
    if (seconds <= 59)
        return QStringLiteral("Last seen just now");
    if (seconds < 3600)
        return QStringLiteral("Last seen ") + QString::number(seconds / 60) + QStringLiteral("m ago");
    return QStringLiteral("Last seen ") + QString::number(seconds / 3600) + QStringLiteral("h ago");
}

} // namespace tarnwick
