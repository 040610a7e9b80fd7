#pragma once

#include "costs/aws/CostSnapshot.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace tarnwick {

// One AWS account on the Infra page: a collapsed line (name, this month's amount, a spend bar, the change of the
// month-end forecast against last month, the alert state) that opens into facts, the account id and two
// actions. The rules of its texts and colours; colours are kit palette names ("" for none).
struct AccountCostRow {
    // The same for every row of the page.
    struct Context {
        std::optional<QString> currency;
        QString lastMonthName = QStringLiteral("Last month");
        QString lastMonthShortName = QStringLiteral("last month");
        std::optional<int> daysInMonth;
        std::optional<double> total;
    };
    struct Fact {
        QString label;
        QString value;
        bool critical = false;
        bool operator==(const Fact &other) const = default;
    };

    AccountCost account;
    Context context;
    std::optional<double> alertLimit;

    static inline const QString bellGlyph =
        QStringLiteral("M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 2h-15ZM10 20.5a2 2 0 0 0 4 0");
    static inline const QString chevronGlyph = QStringLiteral("M7.5 10l4.5 4.5 4.5-4.5");
    static inline const QString billingGlyph =
        QStringLiteral("M10 5H6a1 1 0 0 0-1 1v12a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1v-4M13 5h6v6M19 5l-8 8");

    // The account's name, else "Account ", the id's first four characters and "…".
    static QString displayName(const AccountCost &account);
    QString displayName() const { return displayName(account); }
    // The forecast against last month; only with a forecast and a last month above 0.
    std::optional<double> change() const;
    // The forecast beyond 1.2 × last month.
    bool runningHot() const;
    // Spend strictly above the alert amount.
    bool overAlert() const;
    QString money(double amount) const;

    // The secondary line: the arrow and percentage (only with a change), then "to " and the forecast; or, without
    // a forecast, last month's short name and amount; or nothing.
    std::optional<QString> changeText() const;
    QString changeColor() const;
    QString secondaryText() const;

    QString amountColor() const;
    QString bellColor() const;
    QString barColor() const;
    // accentTint when running hot, else rowHover while hovered or open, else none.
    QString background(bool hovering, bool expanded) const { return background(runningHot(), hovering, expanded); }
    static QString background(bool hot, bool hovering, bool expanded);
    QString alertActionTitle() const;

    std::vector<Fact> facts() const;
    // "Build, $41.20 so far, Up 12% on March, on pace for $120.00, alert set".
    QString accessibleSummary() const;
    static QString accessibleHint(bool expanded);

    // Everything the row's view shows, for QML.
    QVariantMap toVariant(bool expanded) const;
};

} // namespace tarnwick
