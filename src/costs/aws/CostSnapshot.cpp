#include "costs/aws/CostSnapshot.h"

#include "costs/aws/CostDates.h"
#include "saver/InternetDateTime.h"
#include "service/WireJson.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace tarnwick {

namespace {

using wire::Json;

double scaleOf(const SpendTrend &trend) {
    double scale = std::max(trend.thisMonth, trend.lastMonth);
    if (trend.forecast) {
        scale = std::max(scale, *trend.forecast);
    }
    return scale;
}

// An amount map: an object of numbers. Cached amounts are finite: a value that would not write back as a
// number is refused like any other of the wrong type.
QMap<QString, double> readAmounts(const Json &value) {
    wire::expectObject(value);
    QMap<QString, double> amounts;
    for (auto entry = value.begin(); entry != value.end(); ++entry) {
        const double amount = wire::number(entry.value());
        if (!std::isfinite(amount)) {
            throw DecodingError(DecodingError::Kind::wrongType, QString::fromStdString(entry.key()),
                                QStringLiteral("a number"));
        }
        amounts.insert(QString::fromStdString(entry.key()), amount);
    }
    return amounts;
}

QMap<QString, QString> readNames(const Json &value) {
    wire::expectObject(value);
    QMap<QString, QString> names;
    for (auto entry = value.begin(); entry != value.end(); ++entry) {
        names.insert(QString::fromStdString(entry.key()), wire::text(entry.value()));
    }
    return names;
}

QDateTime readMoment(const Json &value) {
    const std::optional<QDateTime> moment =
        InternetDateTime::parse(wire::text(value), InternetDateTime::Fraction::refused);
    // Only a moment the writer can give back in the same form: four-digit years in UTC.
    if (!moment || moment->date().year() < 1 || moment->date().year() > 9999) {
        throw DecodingError(DecodingError::Kind::wrongType, {}, QStringLiteral("a date and time in whole seconds"));
    }
    return *moment;
}

template <typename Value> Json objectOf(const QMap<QString, Value> &map) {
    Json object = Json::object();
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        if constexpr (std::is_same_v<Value, QString>) {
            object[entry.key().toStdString()] = entry.value().toStdString();
        } else {
            object[entry.key().toStdString()] = entry.value();
        }
    }
    return object;
}

double sum(const QMap<QString, double> &amounts) {
    double total = 0;
    for (const double amount : amounts) {
        total += amount;
    }
    return total;
}

} // namespace

double SpendTrend::spentFraction() const {
    const double scale = scaleOf(*this);
    return scale > 0 ? thisMonth / scale : 0;
}

double SpendTrend::forecastFraction() const {
    const double scale = scaleOf(*this);
    if (scale <= 0) {
        return 0;
    }
    return forecast ? *forecast / scale : thisMonth / scale;
}

CostSnapshot CostSnapshot::fromRows(const std::vector<CostRow> &rows, const QDateTime &now) {
    CostSnapshot snapshot;
    snapshot.fetchedAt = now;
    snapshot.month = monthKey(now);
    snapshot.currency = rows.empty() ? QStringLiteral("USD") : rows.front().unit;
    for (const CostRow &row : rows) {
        if (row.periodStart.startsWith(snapshot.month)) {
            snapshot.thisMonth[row.account] += row.amount;
            snapshot.estimated = snapshot.estimated || row.estimated;
        } else {
            snapshot.lastMonth[row.account] += row.amount;
        }
    }
    return snapshot;
}

bool CostSnapshot::counts(const QDateTime &now) const {
    return month == monthKey(now);
}

double CostSnapshot::thisMonthTotal() const {
    return sum(thisMonth);
}

double CostSnapshot::lastMonthTotal() const {
    return sum(lastMonth);
}

std::vector<AccountCost> CostSnapshot::accounts(const std::optional<CostSnapshot> &snapshot, const QDateTime &now,
                                                const QMap<QString, QString> &names) {
    std::vector<AccountCost> rows;
    if (!snapshot || !snapshot->counts(now)) {
        return rows;
    }
    QSet<QString> seen;
    const auto add = [&](const QString &account) {
        if (seen.contains(account)) {
            return;
        }
        seen.insert(account);
        AccountCost row;
        row.accountId = account;
        row.thisMonth = snapshot->thisMonth.value(account, 0);
        row.lastMonth = snapshot->lastMonth.value(account, 0);
        if (snapshot->accountNames && snapshot->accountNames->contains(account)) {
            row.name = snapshot->accountNames->value(account);
        } else if (names.contains(account)) {
            row.name = names.value(account);
        }
        row.forecast = monthEndForecast(row.thisMonth, now);
        rows.push_back(std::move(row));
    };
    for (auto entry = snapshot->thisMonth.cbegin(); entry != snapshot->thisMonth.cend(); ++entry) {
        add(entry.key());
    }
    for (auto entry = snapshot->lastMonth.cbegin(); entry != snapshot->lastMonth.cend(); ++entry) {
        add(entry.key());
    }
    std::sort(rows.begin(), rows.end(), [](const AccountCost &left, const AccountCost &right) {
        if (left.thisMonth != right.thisMonth) {
            return left.thisMonth > right.thisMonth;
        }
        if (left.lastMonth != right.lastMonth) {
            return left.lastMonth > right.lastMonth;
        }
        return left.accountId < right.accountId;
    });
    return rows;
}

QByteArray CostSnapshot::toJson() const {
    Json object = Json::object();
    object["fetchedAt"] = fetchedAt.toUTC().toString(Qt::ISODate).toStdString();
    object["currency"] = currency.toStdString();
    object["month"] = month.toStdString();
    object["thisMonth"] = objectOf(thisMonth);
    object["lastMonth"] = objectOf(lastMonth);
    object["estimated"] = estimated;
    if (accountNames) {
        object["accountNames"] = objectOf(*accountNames);
    }
    return wire::encode(object);
}

std::optional<CostSnapshot> CostSnapshot::fromJson(const QByteArray &bytes) {
    try {
        const Json object = wire::parse(bytes);
        wire::expectObject(object);
        CostSnapshot snapshot;
        snapshot.fetchedAt = wire::required(object, "fetchedAt", readMoment);
        snapshot.currency = wire::required(object, "currency", wire::text);
        snapshot.month = wire::required(object, "month", wire::text);
        snapshot.thisMonth = wire::required(object, "thisMonth", readAmounts);
        snapshot.lastMonth = wire::required(object, "lastMonth", readAmounts);
        snapshot.estimated = wire::required(object, "estimated", wire::boolean);
        snapshot.accountNames = wire::optional(object, "accountNames", readNames);
        return snapshot;
    } catch (const std::exception &) { // DecodingError, or the JSON library's own on a value it cannot give

        return std::nullopt;
    }
}

void PrintTo(const CostSnapshot &snapshot, std::ostream *out) {
    *out << snapshot.toJson().constData();
}

void PrintTo(const AccountCost &row, std::ostream *out) {
    *out << row.accountId.toStdString() << " name=" << row.name.value_or(QStringLiteral("-")).toStdString()
         << " this=" << row.thisMonth << " last=" << row.lastMonth << " forecast=";
    if (row.forecast) {
        *out << *row.forecast;
    } else {
        *out << "-";
    }
}

} // namespace tarnwick
