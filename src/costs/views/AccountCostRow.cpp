#include "costs/views/AccountCostRow.h"

#include "costs/views/CostTrendPill.h"
#include "ui/kit/PopoverFormat.h"

#include <QStringList>
#include <QVariantList>

namespace tarnwick {

namespace {

constexpr double hotShare = 1.2;

} // namespace

QString AccountCostRow::displayName(const AccountCost &account) {
    if (account.name) {
        return *account.name;
    }
    return QStringLiteral("Account ") + account.accountId.left(4) + QStringLiteral("\u2026");
}

std::optional<double> AccountCostRow::change() const {
    if (!account.forecast || !(account.lastMonth > 0)) {
        return std::nullopt;
    }
    return *account.forecast / account.lastMonth - 1;
}

bool AccountCostRow::runningHot() const {
    return account.forecast && account.lastMonth > 0 && *account.forecast > hotShare * account.lastMonth;
}

bool AccountCostRow::overAlert() const {
    return alertLimit && account.thisMonth > *alertLimit;
}

QString AccountCostRow::money(double amount) const {
    return formatMoney(amount, context.currency, 2);
}

std::optional<QString> AccountCostRow::changeText() const {
    const std::optional<double> ratio = change();
    if (!ratio) {
        return std::nullopt;
    }
    const CostTrendPill pill{*ratio, runningHot(), {}};
    return pill.arrow() + QLatin1Char(' ') + pill.percent();
}

QString AccountCostRow::changeColor() const {
    if (runningHot()) {
        return QStringLiteral("accentText");
    }
    const std::optional<double> ratio = change();
    return ratio && *ratio < -CostTrendPill::flatBand ? QStringLiteral("good") : QStringLiteral("secondaryText");
}

QString AccountCostRow::secondaryText() const {
    if (account.forecast) {
        return QStringLiteral("to ") + money(*account.forecast);
    }
    if (account.lastMonth > 0) {
        return context.lastMonthShortName + QLatin1Char(' ') + money(account.lastMonth);
    }
    return {};
}

QString AccountCostRow::amountColor() const {
    return overAlert() ? QStringLiteral("danger") : QStringLiteral("ink");
}

QString AccountCostRow::bellColor() const {
    return overAlert() ? QStringLiteral("danger") : QStringLiteral("secondaryText");
}

QString AccountCostRow::barColor() const {
    return overAlert() ? QStringLiteral("danger") : QStringLiteral("accent");
}

QString AccountCostRow::background(bool hot, bool hovering, bool expanded) {
    if (hot) {
        return QStringLiteral("accentTint");
    }
    return hovering || expanded ? QStringLiteral("rowHover") : QString();
}

QString AccountCostRow::alertActionTitle() const {
    return alertLimit ? QStringLiteral("Change alert") : QStringLiteral("Set an alert");
}

std::vector<AccountCostRow::Fact> AccountCostRow::facts() const {
    std::vector<Fact> result;
    result.push_back({QStringLiteral("Spent so far"), money(account.thisMonth)});
    result.push_back({QStringLiteral("On pace for"),
                      account.forecast ? money(*account.forecast) : QStringLiteral("Too early to say")});
    result.push_back({context.lastMonthName, money(account.lastMonth)});
    const std::optional<double> ratio = change();
    result.push_back({QStringLiteral("Heading"),
                      ratio ? CostTrendPill{*ratio, false, {}}.changeWords() : QStringLiteral("Nothing to compare")});
    if (account.forecast && context.daysInMonth && *context.daysInMonth >= 1) {
        result.push_back({QStringLiteral("Per day"), money(*account.forecast / *context.daysInMonth)});
    }
    if (context.total && *context.total > 0) {
        result.push_back({QStringLiteral("Share of the bill"), formatPercent(account.thisMonth / *context.total)});
    }
    if (alertLimit) {
        result.push_back({QStringLiteral("Alert at"), money(*alertLimit)});
        if (overAlert()) {
            result.push_back({QStringLiteral("Over alert by"), money(account.thisMonth - *alertLimit), true});
        } else {
            result.push_back({QStringLiteral("Left before alert"), money(*alertLimit - account.thisMonth)});
        }
    }
    return result;
}

QString AccountCostRow::accessibleSummary() const {
    QStringList items{displayName() + QStringLiteral(", ") + money(account.thisMonth) + QStringLiteral(" so far")};
    if (const std::optional<double> ratio = change()) {
        items << CostTrendPill{*ratio, false, {}}.changeWords() + QStringLiteral(" on ") + context.lastMonthName;
    }
    if (account.forecast) {
        items << QStringLiteral("on pace for ") + money(*account.forecast);
    }
    if (alertLimit) {
        items << (overAlert() ? QStringLiteral("over its alert") : QStringLiteral("alert set"));
    }
    return items.join(QStringLiteral(", "));
}

QString AccountCostRow::accessibleHint(bool expanded) {
    return expanded ? QStringLiteral("Hides details") : QStringLiteral("Shows details");
}

QVariantMap AccountCostRow::toVariant(bool expanded) const {
    QVariantList factList;
    for (const Fact &fact : facts()) {
        factList.append(
            QVariantMap{{QStringLiteral("label"), fact.label},
                        {QStringLiteral("value"), fact.value},
                        {QStringLiteral("critical"), fact.critical},
                        {QStringLiteral("accessibleName"), fact.label + QStringLiteral(", ") + fact.value}});
    }
    const std::optional<QString> changed = changeText();
    return {
        {QStringLiteral("id"), account.id()},
        {QStringLiteral("title"), displayName()},
        {QStringLiteral("expanded"), expanded},
        {QStringLiteral("hasAlert"), alertLimit.has_value()},
        {QStringLiteral("amount"), money(account.thisMonth)},
        {QStringLiteral("amountColor"), amountColor()},
        {QStringLiteral("bellColor"), bellColor()},
        {QStringLiteral("barColor"), barColor()},
        {QStringLiteral("hasChange"), changed.has_value()},
        {QStringLiteral("changeText"), changed.value_or(QString())},
        {QStringLiteral("changeColor"), changeColor()},
        {QStringLiteral("secondaryText"), secondaryText()},
        {QStringLiteral("hot"), runningHot()},
        {QStringLiteral("trend"), QVariantMap{{QStringLiteral("thisMonth"), account.thisMonth},
                                              {QStringLiteral("lastMonth"), account.lastMonth},
                                              {QStringLiteral("hasForecast"), account.forecast.has_value()},
                                              {QStringLiteral("forecast"), account.forecast.value_or(0)}}},
        {QStringLiteral("facts"), factList},
        {QStringLiteral("accountLine"), QStringLiteral("AWS account ") + account.accountId},
        {QStringLiteral("alertActionTitle"), alertActionTitle()},
        {QStringLiteral("billingActionTitle"), QStringLiteral("Open in AWS Billing")},
        {QStringLiteral("alertLimit"), alertLimit ? QVariant(*alertLimit) : QVariant()},
        {QStringLiteral("accessibleName"), accessibleSummary()},
        {QStringLiteral("accessibleHint"), accessibleHint(expanded)},
    };
}

} // namespace tarnwick
