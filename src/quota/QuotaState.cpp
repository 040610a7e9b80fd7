#include "quota/QuotaState.h"

#include "quota/PlanDisplayName.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tarnwick {

const QuotaState &QuotaState::initial() {
    static const QuotaState value = [] {
        QuotaState state;
        state.lastUpdated = QDateTime::currentDateTimeUtc();
        return state;
    }();
    return value;
}

const std::map<QString, QString> &QuotaState::planNames() {
    static const std::map<QString, QString> names = {
        {QStringLiteral("pro"), QStringLiteral("Pro")},
        {QStringLiteral("max5"), QStringLiteral("Max 5x")},
        {QStringLiteral("max20"), QStringLiteral("Max 20x")},
        {QStringLiteral("team"), QStringLiteral("Team")},
        {QStringLiteral("team_premium"), QStringLiteral("Team Premium")},
        {QStringLiteral("enterprise"), QStringLiteral("Enterprise")},
    };
    return names;
}

QString QuotaState::displayName(const QString &planTier) {
    const auto found = planNames().find(planTier);
    if (found != planNames().end()) {
        return found->second;
    }
    return capitalizedWords(planTier);
}

QString QuotaState::formattedTokens() const {
    return formattedTokens(usedTokens);
}

namespace {

// `value` with `decimals` digits after a point, then `unit`. Rounded as the C library's "%.*f" rounds the binary
// value exactly, an exact tie to the even neighbour (1.5 and 2.5 both give 2), and always with a point: printf
// itself would write the user's decimal comma. Qt's own number formatting rounds ties away from zero.
QString fixedText(double value, int decimals, char unit) {
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size() - 1, value, std::chars_format::fixed, decimals);
    *result.ptr = unit;
    return QString::fromLatin1(buffer.data(), qsizetype(result.ptr + 1 - buffer.data()));
}

} // namespace

QString QuotaState::formattedTokens(qint64 tokens) {
    if (tokens < 1000) {
        return QString::number(tokens);
    }
    if (tokens < 999500) {
        const double thousands = double(tokens) / 1000.0;
        if (thousands == std::floor(thousands)) {
            return QString::number(qint64(thousands)) + QLatin1Char('K');
        }
        return fixedText(thousands, 0, 'K');
    }
    if (tokens < 1000000) {
        return QStringLiteral("1M"); // would otherwise read 1000K
    }
    const double millions = double(tokens) / 1000000.0;
    if (millions == std::floor(millions)) {
        return QString::number(qint64(millions)) + QLatin1Char('M');
    }
    return fixedText(millions, 3, 'M');
}

QString QuotaState::percentPrefix() const {
    return isRealQuota ? QString() : QStringLiteral("~");
}

QString QuotaState::tokenTitleText() const {
    return isOffline ? formattedTokens() + QStringLiteral(" / offline") : formattedTokens();
}

QuotaState QuotaState::merging(const AnthropicQuotaState &anthropic) const {
    if (!anthropic.isVendorReading()) {
        return *this;
    }
    QuotaState merged = *this;
    merged.anthropicState = anthropic;
    // A reading without a five-hour window has no figure of its own: showing it as a real 0 % would claim the
    // plan is untouched, so the service's estimate stays and is marked as one.
    if (anthropic.fiveHourPct) {
        merged.percentUsed = *anthropic.fiveHourPct;
        merged.isRealQuota = true;
    } else {
        merged.isRealQuota = false;
    }
    if (const std::optional<QString> name =
            tarnwick::planDisplayName(anthropic.subscriptionType, anthropic.rateLimitTier)) {
        merged.planTier = *name;
    }
    return merged;
}

} // namespace tarnwick
