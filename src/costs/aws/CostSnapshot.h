#pragma once

#include "costs/aws/AWSAPI.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <iosfwd>
#include <optional>
#include <vector>

namespace tarnwick {

// One line of Cost Explorer spend as a fetcher hands it over: one account in one month.
struct CostRow {
    QString periodStart; // "yyyy-MM-dd", the first of a month
    QString account;
    double amount = 0;
    QString unit;
    bool estimated = false;

    static CostRow from(const AWSCostRow &row) {
        return {row.periodStart, row.account, row.amount, row.unit, row.estimated};
    }
    bool operator==(const CostRow &other) const = default;
};

// One account's row of the cost views, derived from a snapshot. Its id, "account:" and the account id, is also
// the account's cost alert subject.
struct AccountCost {
    QString accountId;
    std::optional<QString> name;
    double thisMonth = 0;
    double lastMonth = 0;
    std::optional<double> forecast;

    QString id() const { return QStringLiteral("account:") + accountId; }
    bool operator==(const AccountCost &other) const = default;
};

// The three figures of one spend bar, placed on one scale: the largest of them.
struct SpendTrend {
    double thisMonth = 0;
    double lastMonth = 0;
    std::optional<double> forecast;

    // This month ÷ the scale; 0 when the scale is 0 or less.
    double spentFraction() const;
    // The forecast ÷ the scale, or the spent fraction without a forecast; 0 when the scale is 0 or less.
    double forecastFraction() const;
};

// One reading of the AWS spend: this month's and last month's cost per linked account, in one currency. A
// reading counts only while its month is the current UTC month. Amounts are kept as AWS gave them.
struct CostSnapshot {
    QDateTime fetchedAt;
    QString currency;
    QString month; // "yyyy-MM", UTC
    QMap<QString, double> thisMonth;
    QMap<QString, double> lastMonth;
    bool estimated = false;
    std::optional<QMap<QString, QString>> accountNames; // none when reading the names failed

    // Sums the rows per account: a row whose period starts in `now`'s month counts for this month, every other
    // for last month. The currency is the first row's ("USD" without rows); estimated when a row of this month
    // is. No names.
    static CostSnapshot fromRows(const std::vector<CostRow> &rows, const QDateTime &now);

    // Whether the reading belongs to the UTC month of `now`.
    bool counts(const QDateTime &now) const;
    double thisMonthTotal() const;
    double lastMonthTotal() const;

    // The rows of the cost views: every account of either month, with 0 where a month lacks it, the
    // snapshot's name or else the local one, and this month's forecast; highest this month first, then highest
    // last month, then by account id. None for an absent snapshot or one that no longer counts.
    static std::vector<AccountCost> accounts(const std::optional<CostSnapshot> &snapshot, const QDateTime &now,
                                             const QMap<QString, QString> &names);

    // The cache file's form: one compact JSON object with the field names as keys, "fetchedAt" as
    // "yyyy-MM-ddTHH:mm:ssZ", "accountNames" left out when absent.
    QByteArray toJson() const;
    // Reads that form, all or nothing: none for anything that is not JSON, lacks a required key, or holds a
    // value of another type (a fractional "fetchedAt" included). Unknown keys are ignored.
    static std::optional<CostSnapshot> fromJson(const QByteArray &bytes);

    bool operator==(const CostSnapshot &other) const = default;
};

// GoogleTest's printers.
void PrintTo(const CostSnapshot &snapshot, std::ostream *out);
void PrintTo(const AccountCost &row, std::ostream *out);

} // namespace tarnwick
