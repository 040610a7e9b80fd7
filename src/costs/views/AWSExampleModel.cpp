/*
 * Sums a fixed table of accounts and turns it into the strings, trend pill and row maps that a
 * view reads through properties. rebuild() fills the cached month key, pill and rows and then
 * emits changed(); the constructor, setNow() and setLocale() all end in it. The sums depend on the
 * table alone, so neither the moment nor the locale can change them.
 */
#include "AWSExampleModel.h"

#include "costs/aws/CostDates.h"
#include "costs/views/AccountCostRow.h"
#include "ui/kit/PopoverFormat.h"

namespace tarnwick {

const std::vector<AccountCost> &AWSExampleModel::accounts() {
    static const std::vector<AccountCost> table{
        {QStringLiteral("000000000001"), QStringLiteral("Acme production"), 214.40, 301.10, 388.00},
        {QStringLiteral("000000000002"), QStringLiteral("Acme staging"), 48.90, 92.30, 86.00},
        {QStringLiteral("000000000003"), QStringLiteral("Sandbox"), 6.15, 14.80, 11.00},
    };
    return table;
}

SpendTrend AWSExampleModel::trend() {
    SpendTrend sum;
    for (const AccountCost &account : accounts()) {
        sum.thisMonth += account.thisMonth;
        sum.lastMonth += account.lastMonth;
        // An account without a forecast adds nothing, and the sum stays empty when none has one,
        // so pill() can tell no forecast from a forecast of 0.
        if (account.forecast) {
            sum.forecast = sum.forecast.value_or(0) + *account.forecast;
        }
    }
    return sum;
}

std::optional<CostTrendPill> AWSExampleModel::pill(const QString &monthKey, const QLocale &locale) {
    const SpendTrend figures = trend();
    // Written as not greater than 0 so that a NaN is turned away too; the division below then has
    // a positive divisor.
    if (!figures.forecast || !(figures.lastMonth > 0)) {
        return std::nullopt;
    }
    CostTrendPill result;
    // With the table's figures this is 485.00 / 408.20 - 1, about 0.188; rising stays false
    // because 485.00 is not above 1.2 × 408.20 = 489.84.
    result.change = *figures.forecast / figures.lastMonth - 1;
    result.rising = *figures.forecast > 1.2 * figures.lastMonth;
    result.suffix =
        QStringLiteral(" vs ") + monthName(monthKey, -1, true, locale).value_or(QStringLiteral("last month"));
    return result;
}

AWSExampleModel::AWSExampleModel(QObject *parent)
    : QObject(parent)
    , now_(QDateTime::currentDateTimeUtc()) {
    rebuild();
}

void AWSExampleModel::setNow(const QDateTime &now) {
    now_ = now;
    rebuild();
}

void AWSExampleModel::setLocale(const QLocale &locale) {
    locale_ = locale;
    rebuild();
}

QString AWSExampleModel::headerText() const {
    // The count is part of the text, so it has to follow the number of rows in accounts().
    return QStringLiteral("3 accounts · ") +
           monthName(monthKey_, 0, false, locale_).value_or(QStringLiteral("This month"));
}

QString AWSExampleModel::totalText() const {
    return formatMoney(trend().thisMonth, QStringLiteral("USD"), 2);
}

QVariantMap AWSExampleModel::trendValue() const {
    const SpendTrend figures = trend();
    return {
        {QStringLiteral("thisMonth"), figures.thisMonth},
        {QStringLiteral("lastMonth"), figures.lastMonth},
        {QStringLiteral("hasForecast"), figures.forecast.has_value()},
        {QStringLiteral("forecast"), figures.forecast.value_or(0)},
    };
}

void AWSExampleModel::rebuild() {
    // Comes first because the pill and the month names below are built from this key.
    monthKey_ = monthKey(now_);
    pill_ = pill(monthKey_, locale_);
    AccountCostRow::Context context;
    context.currency = QStringLiteral("USD");
    context.lastMonthName = monthName(monthKey_, -1, false, locale_).value_or(QStringLiteral("Last month"));
    context.lastMonthShortName = monthName(monthKey_, -1, true, locale_).value_or(QStringLiteral("last month"));
    context.total = trend().thisMonth;
    rows_.clear();
    for (const AccountCost &account : accounts()) {
        rows_.append(AccountCostRow{account, context, std::nullopt}.toVariant(false));
    }
    emit changed();
}

} // namespace tarnwick

#include "moc_AWSExampleModel.cpp"
