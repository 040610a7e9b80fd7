#include "ui/popover/LauncherUsageCardModel.h"

#include "ui/kit/PopoverFormat.h"

#include <QTimeZone>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <set>

namespace tarnwick {

namespace {

QString limitName(SessionPace::Limit limit) {
    return SessionPace::rawValue(limit);
}

QString withLowerFirst(QString text) {
    if (!text.isEmpty()) {
        text[0] = text[0].toLower();
    }
    return text;
}

// "resets in 3h 12m" as a sentence: "Resets in 3h 12m.". An empty phrase counts as none.
std::optional<QString> resetSentence(const std::optional<QString> &phrase) {
    if (!phrase || phrase->isEmpty()) {
        return std::nullopt;
    }
    QString sentence = *phrase;
    sentence[0] = sentence[0].toUpper();
    return sentence + QLatin1Char('.');
}

// A percentage the card can show: a number that is not finite is treated as absent (it has no rounded form).
std::optional<double> usablePercent(const std::optional<double> &percent) {
    if (!percent || !std::isfinite(*percent)) {
        return std::nullopt;
    }
    return percent;
}

std::optional<SessionPace::Warning> warningFor(SessionPace::Limit limit, double percent,
                                               const std::optional<QDateTime> &reset, const QDateTime &now) {
    if (!reset || !reset->isValid() || !now.isValid()) {
        return std::nullopt;
    }
    return SessionPace::warning(limit, percent, *reset, now);
}

QString money(double amount) {
    return QStringLiteral("$") + formatMoney(amount);
}

QString tokens(qint64 count) {
    return SevenDayBurn::formatTokens(count) + QStringLiteral(" tokens");
}

// Each distinct text once, sorted.
QStringList distinctSorted(const std::set<QString> &texts) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (const QString &text : texts) {
        list.append(text);
    }
    return list;
}

} // namespace

LauncherUsageCardModel::LauncherUsageCardModel(QObject *parent)
    : QObject(parent)
    , bars_(new LauncherChartBars(this)) {}

LauncherUsageCardModel::~LauncherUsageCardModel() = default;

void LauncherUsageCardModel::setInputs(std::optional<AnthropicQuotaState> quota, std::optional<SevenDayBurn> burn,
                                       QDateTime now, ResetText resetText) {
    paceRows_.clear();
    columns_.clear();
    extraUsage_.reset();
    showsQuota_ = false;

    if (quota) {
        const struct {
            SessionPace::Limit limit;
            const char *title;
            std::optional<double> percent;
            std::optional<QDateTime> reset;
        } windows[] = {
            {SessionPace::Limit::session, "Session", usablePercent(quota->fiveHourPct), quota->fiveHourResetsAt},
            {SessionPace::Limit::week, "Week", usablePercent(quota->sevenDayPct), quota->sevenDayResetsAt},
        };
        for (const auto &window : windows) {
            if (!window.percent) {
                continue;
            }
            const double percent = *window.percent;
            const bool weekly = window.limit == SessionPace::Limit::week;
            const QString title = QString::fromLatin1(window.title);
            const std::optional<SessionPace::Warning> warning = warningFor(window.limit, percent, window.reset, now);

            Column column;
            column.limit = window.limit;
            column.title = title;
            column.percent = percent;
            column.percentText = percentText(percent);
            column.hot = percent >= hotPercent;
            column.fraction = percent / 100.0;
            if (warning) {
                column.warningText = paceWarningText(warning->minutesToCap, warning->minutesCappedBeforeReset, weekly);
                paceRows_.push_back(PaceRow{
                    window.limit,
                    title + QLatin1Char(' ') +
                        withLowerFirst(QStringLiteral("Cap in ") + formatMinutes(warning->minutesToCap)),
                    formatMinutes(warning->minutesCappedBeforeReset) + QStringLiteral(" before reset"),
                    *column.warningText,
                });
            }
            // A window without a reset date has no reset sentence, so the phrase is asked only with a date.
            if (window.reset && resetText) {
                column.resetSentence = resetSentence(resetText(window.reset, now));
            }
            QStringList tooltip;
            if (column.warningText) {
                tooltip.append(*column.warningText);
            }
            if (column.resetSentence) {
                tooltip.append(*column.resetSentence);
            }
            column.tooltip = tooltip.join(QLatin1Char(' '));
            QStringList label{title + QLatin1Char(' ') + column.percentText.chopped(1) +
                              QStringLiteral(" percent used.")};
            if (column.resetSentence) {
                label.append(*column.resetSentence);
            }
            if (column.warningText) {
                label.append(*column.warningText);
            }
            column.accessibleLabel = label.join(QLatin1Char(' '));
            columns_.push_back(std::move(column));
        }
        showsQuota_ = !columns_.empty();

        if (showsQuota_ && quota->extraUsageEnabled && quota->usedCredits && quota->monthlyLimit &&
            *quota->monthlyLimit > 0 && std::isfinite(*quota->usedCredits) && std::isfinite(*quota->monthlyLimit)) {
            const double used = *quota->usedCredits;
            const double limit = *quota->monthlyLimit;
            const double fraction = std::clamp(used / limit, 0.0, 1.0);
            extraUsage_ = ExtraUsage{money(used) + QStringLiteral(" / ") + money(limit), fraction,
                                     fraction >= extraUsageDangerFraction};
        }
    }

    burn_.reset();
    todayLabel_.reset();
    const bool hadHover = hoveredDay_ >= 0;
    spendTexts_.clear();
    tokenTexts_.clear();
    if (burn && burn->totalTokens > 0) {
        burn_ = std::move(burn);
        if (!burn_->days.empty()) {
            const SevenDayBurn::Day &last = burn_->days.back();
            todayLabel_ = last.isToday(now, QTimeZone::systemTimeZone()) ? QStringLiteral("Today") : last.longLabel();
        }
        std::set<QString> spends{money(burn_->costUsd)};
        std::set<QString> counts{tokens(burn_->totalTokens)};
        for (const SevenDayBurn::Day &day : burn_->days) {
            spends.insert(money(day.costUsd));
            counts.insert(tokens(day.tokens));
        }
        spendTexts_ = distinctSorted(spends);
        tokenTexts_ = distinctSorted(counts);
    }
    // Without a chart there is no hover layer to report the pointer leaving, so the hover goes with the chart.
    if (!burn_) {
        hoveredDay_ = -1;
    }
    updateBars();
    emit changed();
    emit summaryChanged();
    if (hadHover && hoveredDay_ < 0) {
        emit hoveredDayChanged();
    }
}

void LauncherUsageCardModel::updateBars() {
    std::vector<LauncherChartBars::Bar> bars;
    if (burn_) {
        const qint64 peak = peakOf(burn_->bars);
        const std::size_t count = burn_->bars.size();
        bars.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const qint64 value = burn_->bars[i];
            LauncherChartBars::Bar bar;
            bar.value = value;
            bar.height = barHeight(value, peak);
            bar.highlighted = hoveredDay_ >= 0 ? static_cast<std::size_t>(hoveredDay_) == i : i + 1 == count;
            if (i < burn_->days.size()) {
                const SevenDayBurn::Day &day = burn_->days[i];
                bar.accessibleLabel = day.longLabel() + QStringLiteral(": ") + money(day.costUsd) +
                                      QStringLiteral(", ") + tokens(day.tokens);
            } else {
                bar.accessibleLabel = tokens(value);
            }
            bars.push_back(std::move(bar));
        }
    }
    bars_->setBars(std::move(bars));
}

void LauncherUsageCardModel::hoverAt(double x, double width) {
    const int count = burn_ ? static_cast<int>(burn_->bars.size()) : 0;
    const std::optional<int> index = hoverIndex(x, width, count);
    if (!index || *index == hoveredDay_) {
        return;
    }
    hoveredDay_ = *index;
    updateBars();
    emit hoveredDayChanged();
    emit summaryChanged();
}

void LauncherUsageCardModel::hoverLeft() {
    if (hoveredDay_ < 0) {
        return;
    }
    hoveredDay_ = -1;
    updateBars();
    emit hoveredDayChanged();
    emit summaryChanged();
}

QString LauncherUsageCardModel::accessibleHint(bool openable) const {
    return openable ? QStringLiteral("Opens the Dashboard") : QString();
}

QVariantList LauncherUsageCardModel::paceWarningList() const {
    QVariantList list;
    for (const PaceRow &row : paceRows_) {
        list.append(QVariantMap{
            {QStringLiteral("limit"), limitName(row.limit)},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("resetPhrase"), row.resetPhrase},
            {QStringLiteral("text"), row.text},
        });
    }
    return list;
}

QVariantList LauncherUsageCardModel::columnList() const {
    QVariantList list;
    for (const Column &column : columns_) {
        list.append(QVariantMap{
            {QStringLiteral("limit"), limitName(column.limit)},
            {QStringLiteral("title"), column.title},
            {QStringLiteral("percentText"), column.percentText},
            {QStringLiteral("hot"), column.hot},
            {QStringLiteral("fraction"), column.fraction},
            {QStringLiteral("tooltip"), column.tooltip},
            {QStringLiteral("accessibleLabel"), column.accessibleLabel},
        });
    }
    return list;
}

QString LauncherUsageCardModel::chartTooltip() {
    return QStringLiteral("Input and output tokens. Cached input is not counted.");
}

const SevenDayBurn::Day *LauncherUsageCardModel::hoveredDayRecord() const {
    if (!burn_ || hoveredDay_ < 0 || static_cast<std::size_t>(hoveredDay_) >= burn_->days.size()) {
        return nullptr;
    }
    return &burn_->days[static_cast<std::size_t>(hoveredDay_)];
}

QString LauncherUsageCardModel::chartTitle() const {
    const SevenDayBurn::Day *day = hoveredDayRecord();
    if (day == nullptr) {
        return QStringLiteral("Last 7 days");
    }
    if (todayLabel_ && *day == burn_->days.back()) {
        return *todayLabel_;
    }
    return day->longLabel();
}

QString LauncherUsageCardModel::chartSpend() const {
    if (!burn_) {
        return {};
    }
    const SevenDayBurn::Day *day = hoveredDayRecord();
    return money(day != nullptr ? day->costUsd : burn_->costUsd);
}

QString LauncherUsageCardModel::chartTokens() const {
    if (!burn_) {
        return {};
    }
    const SevenDayBurn::Day *day = hoveredDayRecord();
    return tokens(day != nullptr ? day->tokens : burn_->totalTokens);
}

QString LauncherUsageCardModel::extraUsageAccessibleLabel() const {
    return extraUsage_ ? extraUsageTitle() + QStringLiteral(" ") + extraUsage_->text : QString();
}

QString LauncherUsageCardModel::accessibleName() const {
    QStringList parts{QStringLiteral("Usage.")};
    if (burn_) {
        // The week as a whole, whichever bar the pointer is over.
        parts << QStringLiteral("Last 7 days: ") + money(burn_->costUsd) + QStringLiteral(", ") +
                     tokens(burn_->totalTokens) + QStringLiteral(".");
    }
    for (const Column &column : columns_) {
        parts << column.accessibleLabel;
    }
    if (extraUsage_) {
        parts << extraUsageAccessibleLabel() + QStringLiteral(".");
    }
    return parts.join(QLatin1Char(' '));
}

qint64 LauncherUsageCardModel::peakOf(const std::vector<qint64> &bars) {
    qint64 peak = 1;
    for (qint64 value : bars) {
        peak = std::max(peak, value);
    }
    return peak;
}

double LauncherUsageCardModel::barHeight(qint64 value, qint64 peak) {
    const double scale = static_cast<double>(std::max<qint64>(peak, 1));
    return std::max(static_cast<double>(value) * chartHeight / scale, chartStubHeight);
}

std::optional<int> LauncherUsageCardModel::hoverIndex(double x, double width, int count) {
    if (count <= 0 || !std::isfinite(x) || !std::isfinite(width)) {
        return std::nullopt;
    }
    const double slot = (width + chartBarSpacing) / count;
    if (!(slot > 0)) {
        return std::nullopt;
    }
    const double position = std::trunc(x / slot);
    return static_cast<int>(std::clamp(position, 0.0, static_cast<double>(count - 1)));
}

QString LauncherUsageCardModel::percentText(double percent) {
    return formatWholePercent(percent);
}

} // namespace tarnwick

#include "moc_LauncherUsageCardModel.cpp"
