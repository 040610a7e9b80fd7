#pragma once

#include "quota/AnthropicQuotaState.h"
#include "quota/SessionPace.h"
#include "saver/SevenDayBurn.h"
#include "ui/popover/LauncherChartBars.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

// Everything the usage card of the Code page shows, worked out from its inputs: the popover's model hands it
// the Claude quota, the seven-day burn, the popover's clock and the reset phrase, and the card's QML only
// binds to what this object publishes. The only state of its own is the chart's hovered day, which
// the card's hover layer moves through hoverAt() and hoverLeft() and which survives new inputs.
class LauncherUsageCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the popover's model")
    // One row per window on course to hit its cap, the session first: maps with "limit" ("session" or "week"),
    // "title" ("Session cap in 1h 20m"), "resetPhrase" ("35m before reset") and "text" (the full sentence).
    Q_PROPERTY(QVariantList paceWarnings READ paceWarningList NOTIFY changed)
    // The seven-day chart: present with a burn that holds tokens.
    Q_PROPERTY(bool showsChart READ showsChart NOTIFY changed)
    Q_PROPERTY(QString chartTooltip READ chartTooltip CONSTANT)
    Q_PROPERTY(QString chartTitle READ chartTitle NOTIFY summaryChanged)
    Q_PROPERTY(QString chartSpend READ chartSpend NOTIFY summaryChanged)
    Q_PROPERTY(QString chartTokens READ chartTokens NOTIFY summaryChanged)
    // Every text the spend and the tokens line can show, so each line can reserve the widest.
    Q_PROPERTY(QStringList spendTexts READ spendTexts NOTIFY changed)
    Q_PROPERTY(QStringList tokenTexts READ tokenTexts NOTIFY changed)
    // "Today", or the last day's long label when the data is older; empty without days.
    Q_PROPERTY(QString todayLabel READ todayLabel NOTIFY changed)
    Q_PROPERTY(LauncherChartBars *bars READ bars CONSTANT)
    // The index of the bar under the pointer, or -1.
    Q_PROPERTY(int hoveredDay READ hoveredDay NOTIFY hoveredDayChanged)
    // The quota section: the columns and the extra-usage block.
    Q_PROPERTY(bool showsQuota READ showsQuota NOTIFY changed)
    // One map per window with a percentage, the session first: "limit", "title", "percentText" ("43%"), "hot",
    // "fraction" (the bar's share, unclamped), "tooltip", "accessibleLabel".
    Q_PROPERTY(QVariantList columns READ columnList NOTIFY changed)
    Q_PROPERTY(bool showsExtraUsage READ showsExtraUsage NOTIFY changed)
    Q_PROPERTY(QString extraUsageText READ extraUsageText NOTIFY changed)
    Q_PROPERTY(double extraUsageFraction READ extraUsageFraction NOTIFY changed)
    Q_PROPERTY(bool extraUsageDanger READ extraUsageDanger NOTIFY changed)
    Q_PROPERTY(QString extraUsageAccessibleLabel READ extraUsageAccessibleLabel NOTIFY changed)
    Q_PROPERTY(QString extraUsageTitle READ extraUsageTitle CONSTANT)
    // The name the card is read out by: "Usage", then the week's spend and tokens, the quota columns and the
    // extra usage, those shown.
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)

public:
    // The phrase of a window's reset ("resets in 3h 12m"), or none.
    using ResetText =
        std::function<std::optional<QString>(const std::optional<QDateTime> &reset, const QDateTime &now)>;

    struct PaceRow {
        SessionPace::Limit limit = SessionPace::Limit::session;
        QString title;       // "Session cap in 1h 20m"
        QString resetPhrase; // "35m before reset"
        QString text;        // the full warning sentence
        bool operator==(const PaceRow &) const = default;
    };

    struct Column {
        SessionPace::Limit limit = SessionPace::Limit::session;
        QString title;                        // "Session" or "Week"
        double percent = 0;                   // as given
        QString percentText;                  // rounded, halves away from zero: "43%"
        bool hot = false;                     // 80 % or more, unrounded
        double fraction = 0;                  // percent / 100, clamped when drawn
        std::optional<QString> resetSentence; // "Resets in 3h 12m."
        std::optional<QString> warningText;
        QString tooltip;         // the warning text and the reset sentence, those present
        QString accessibleLabel; // "Session 43 percent used." and the reset sentence and warning text
    };

    static constexpr double chartHeight = 52;
    static constexpr double chartBarSpacing = 4;
    static constexpr double chartStubHeight = 3;
    static constexpr double hotPercent = 80;
    static constexpr double extraUsageDangerFraction = 0.8;

    explicit LauncherUsageCardModel(QObject *parent = nullptr);
    ~LauncherUsageCardModel() override;

    // New inputs; everything published is worked out again and changed() is emitted.
    void setInputs(std::optional<AnthropicQuotaState> quota, std::optional<SevenDayBurn> burn, QDateTime now,
                   ResetText resetText);

    // The pointer at `x` over the chart's bars, `width` wide: the bar whose slot (its share of the width plus
    // one spacing) holds x becomes the hovered day, limited to the first and last bar. Nothing changes without
    // bars, or when that bar is already the hovered one.
    Q_INVOKABLE void hoverAt(double x, double width);
    // The pointer left the bars: no hovered day.
    Q_INVOKABLE void hoverLeft();
    // The card's accessibility hint: "Opens the Dashboard" when a click opens it, else empty.
    Q_INVOKABLE QString accessibleHint(bool openable) const;

    const std::vector<PaceRow> &paceRows() const { return paceRows_; }
    QVariantList paceWarningList() const;
    bool showsChart() const { return burn_.has_value(); }
    static QString chartTooltip();
    QString chartTitle() const;
    QString chartSpend() const;
    QString chartTokens() const;
    QStringList spendTexts() const { return spendTexts_; }
    QStringList tokenTexts() const { return tokenTexts_; }
    QString todayLabel() const { return todayLabel_.value_or(QString()); }
    LauncherChartBars *bars() const { return bars_; }
    int hoveredDay() const { return hoveredDay_; }
    bool showsQuota() const { return showsQuota_; }
    const std::vector<Column> &columns() const { return columns_; }
    QVariantList columnList() const;
    bool showsExtraUsage() const { return extraUsage_.has_value(); }
    QString extraUsageText() const { return extraUsage_ ? extraUsage_->text : QString(); }
    double extraUsageFraction() const { return extraUsage_ ? extraUsage_->fraction : 0.0; }
    bool extraUsageDanger() const { return extraUsage_ && extraUsage_->danger; }
    QString extraUsageAccessibleLabel() const;
    static QString extraUsageTitle() { return QStringLiteral("Extra usage"); }
    QString accessibleName() const;

    // The chart's scale: the largest bar, never below 1.
    static qint64 peakOf(const std::vector<qint64> &bars);
    // The drawn height of a bar of `value` tokens: value × 52 ÷ peak, never below the 3-pixel stub.
    static double barHeight(qint64 value, qint64 peak);
    // The bar under the pointer at `x` on a row of `count` bars `width` wide (see hoverAt), or none.
    static std::optional<int> hoverIndex(double x, double width, int count);
    // A percentage as shown: rounded to whole, halves away from zero, with "%".
    static QString percentText(double percent);

signals:
    void changed();
    void summaryChanged();
    void hoveredDayChanged();

private:
    struct ExtraUsage {
        QString text; // "$12.50 / $50.00"
        double fraction = 0;
        bool danger = false;
    };

    const SevenDayBurn::Day *hoveredDayRecord() const;
    void updateBars();

    std::optional<SevenDayBurn> burn_; // only with tokens
    std::vector<PaceRow> paceRows_;
    bool showsQuota_ = false;
    std::vector<Column> columns_;
    std::optional<ExtraUsage> extraUsage_;
    std::optional<QString> todayLabel_;
    QStringList spendTexts_;
    QStringList tokenTexts_;
    LauncherChartBars *bars_;
    int hoveredDay_ = -1;
};

} // namespace tarnwick
