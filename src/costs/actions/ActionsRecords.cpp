#include "costs/actions/ActionsRecords.h"

#include "costs/actions/ActionsJsonReading.h"
#include "saver/InternetDateTime.h"

#include <nlohmann/json.hpp>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace tarnwick {

namespace {

using Json = nlohmann::ordered_json;

// ---- Writing ----

std::string text(const QString &value) {
    return value.toStdString();
}

// "2026-03-14T09:30:00Z": UTC, whole seconds.
std::string date(const QDateTime &value) {
    const QDateTime utc = value.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(), time.hour(),
                             time.minute(), time.second())
        .toStdString();
}

Json encode(const ActionsRepoUsage &repo) {
    Json object;
    object["name"] = text(repo.name);
    if (repo.runner) {
        object["runner"] = text(*repo.runner);
    }
    object["isPublic"] = repo.isPublic;
    object["minutes"] = repo.minutes;
    object["gross"] = repo.gross;
    object["discount"] = repo.discount;
    object["net"] = repo.net;
    return object;
}

Json encode(const ActionsOrgUsage &org) {
    Json object;
    object["org"] = text(org.org);
    if (org.plan) {
        object["plan"] = text(*org.plan);
    }
    Json repos = Json::array();
    for (const ActionsRepoUsage &repo : org.repos) {
        repos.push_back(encode(repo));
    }
    object["repos"] = std::move(repos);
    object["lastMonthBilled"] = org.lastMonthBilled;
    if (org.budget) {
        Json budget;
        budget["amount"] = org.budget->amount;
        budget["stopsUsage"] = org.budget->stopsUsage;
        object["budget"] = std::move(budget);
    }
    return object;
}

// ---- Reading ----

// Any fault of the file; caught once at the top and folded into "no snapshot".
using actions::reading::array;
using actions::reading::boolean;
using actions::reading::number;
using actions::reading::object;
using actions::reading::optional;
using actions::reading::Rejected;
using actions::reading::required;
using actions::reading::string;

ActionsRepoUsage repoFrom(const Json &value) {
    object(value);
    ActionsRepoUsage repo;
    repo.name = string(required(value, "name"));
    if (const Json *runner = optional(value, "runner")) {
        repo.runner = string(*runner);
    }
    repo.isPublic = boolean(required(value, "isPublic"));
    repo.minutes = number(required(value, "minutes"));
    repo.gross = number(required(value, "gross"));
    repo.discount = number(required(value, "discount"));
    repo.net = number(required(value, "net"));
    return repo;
}

ActionsOrgUsage orgFrom(const Json &value) {
    object(value);
    ActionsOrgUsage org;
    org.org = string(required(value, "org"));
    if (const Json *plan = optional(value, "plan")) {
        org.plan = string(*plan);
    }
    for (const Json &repo : array(required(value, "repos"))) {
        org.repos.push_back(repoFrom(repo));
    }
    org.lastMonthBilled = number(required(value, "lastMonthBilled"));
    if (const Json *budget = optional(value, "budget")) {
        object(*budget);
        org.budget = ActionsBudget{number(required(*budget, "amount")), boolean(required(*budget, "stopsUsage"))};
    }
    return org;
}

bool lowerEquals(const QString &value, QLatin1String expected) {
    return value.toLower() == expected;
}

} // namespace

bool ActionsUsageLine::isActionsMinutes() const {
    return lowerEquals(product, QLatin1String("actions")) && lowerEquals(unitType, QLatin1String("minutes"));
}

std::vector<ActionsRepoUsage> ActionsRepoUsage::group(const std::vector<ActionsUsageLine> &lines,
                                                      const QSet<QString> &publicRepos) {
    // Groups in the order their first line appears; lines keep report order inside a group.
    std::vector<std::pair<QString, std::vector<ActionsUsageLine>>> groups;
    for (const ActionsUsageLine &line : lines) {
        if (!line.isActionsMinutes()) {
            continue;
        }
        const QString key = line.repositoryName.value_or(QString());
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto &entry) { return entry.first == key; });
        if (found == groups.end()) {
            groups.emplace_back(key, std::vector<ActionsUsageLine>{});
            found = std::prev(groups.end());
        }
        found->second.push_back(line);
    }
    std::vector<ActionsRepoUsage> rows;
    rows.reserve(groups.size());
    for (const auto &[key, groupLines] : groups) {
        rows.push_back(summarize(key, groupLines, publicRepos));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ActionsRepoUsage &a, const ActionsRepoUsage &b) {
        if (a.gross != b.gross) {
            return a.gross > b.gross;
        }
        if (a.minutes != b.minutes) {
            return a.minutes > b.minutes;
        }
        return a.name < b.name;
    });
    return rows;
}

ActionsRepoUsage ActionsRepoUsage::summarize(const QString &repository, const std::vector<ActionsUsageLine> &lines,
                                             const QSet<QString> &publicRepos) {
    ActionsRepoUsage row;
    row.name = repository.isEmpty() ? QStringLiteral("Other") : repository;
    row.isPublic = !repository.isEmpty() && publicRepos.contains(repository);
    // The map walks SKUs in text order, so on a tie the first in that order keeps the lead.
    std::map<QString, double> grossBySku;
    for (const ActionsUsageLine &line : lines) {
        grossBySku[line.sku] += line.grossAmount;
        row.minutes += line.quantity;
        row.gross += line.grossAmount;
        row.discount += line.discountAmount;
        row.net += line.netAmount;
    }
    const std::pair<const QString, double> *costliest = nullptr;
    for (const auto &entry : grossBySku) {
        if (costliest == nullptr || entry.second > costliest->second) {
            costliest = &entry;
        }
    }
    if (costliest != nullptr) {
        row.runner = actions::runnerName(costliest->first);
    }
    return row;
}

std::optional<double> ActionsOrgUsage::includedAllowance() const {
    if (!plan) {
        return std::nullopt;
    }
    const QString name = plan->toLower();
    if (name == QLatin1String("free")) {
        return 12.0;
    }
    if (name == QLatin1String("team")) {
        return 18.0;
    }
    return std::nullopt;
}

double ActionsOrgUsage::allowanceUsed() const {
    double used = 0;
    for (const ActionsRepoUsage &repo : repos) {
        if (!repo.isPublic) {
            used += repo.discount;
        }
    }
    if (const auto allowance = includedAllowance()) {
        return std::min(used, *allowance);
    }
    return used;
}

double ActionsOrgUsage::spend() const {
    double billed = 0;
    for (const ActionsRepoUsage &repo : repos) {
        billed += repo.net;
    }
    return allowanceUsed() + billed;
}

std::optional<ActionsMeter> ActionsOrgUsage::meter(std::optional<double> projected) const {
    const double used = allowanceUsed();
    double billed = 0;
    for (const ActionsRepoUsage &repo : repos) {
        billed += repo.net;
    }
    const double spent = used + billed;
    const double pace = std::max(projected.value_or(spent), spent);
    const std::optional<double> allowance = includedAllowance();
    if (!(billed > 0) && allowance) {
        // Still all free: the bar ends at the allowance unless the pace runs past it.
        const double scale = std::max(pace, *allowance);
        ActionsMeter meter{spent / scale, pace / scale, std::nullopt};
        if (*allowance < scale) {
            meter.allowanceMark = *allowance / scale;
        }
        return meter;
    }
    const double line = allowance.value_or(used);
    const double top = budget ? line + budget->amount : line;
    const double scale = std::max(pace, top);
    if (!(scale > 0)) {
        return std::nullopt;
    }
    ActionsMeter meter{spent / scale, pace / scale, std::nullopt};
    if (line > 0 && line < scale) {
        meter.allowanceMark = line / scale;
    }
    return meter;
}

QByteArray ActionsSnapshot::encode() const {
    Json root;
    root["fetchedAt"] = date(fetchedAt);
    root["month"] = text(month);
    Json list = Json::array();
    for (const ActionsOrgUsage &org : orgs) {
        list.push_back(tarnwick::encode(org));
    }
    root["orgs"] = std::move(list);
    // QString's UTF-8 is always valid, so the strict handler never throws.
    return QByteArray::fromStdString(root.dump(-1, ' ', false, Json::error_handler_t::strict));
}

std::optional<ActionsSnapshot> ActionsSnapshot::decode(const QByteArray &bytes) {
    const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded()) {
        return std::nullopt;
    }
    try {
        object(root);
        ActionsSnapshot snapshot;
        const auto fetched =
            InternetDateTime::parse(string(required(root, "fetchedAt")), InternetDateTime::Fraction::optional);
        if (!fetched) {
            return std::nullopt;
        }
        snapshot.fetchedAt = *fetched;
        snapshot.month = string(required(root, "month"));
        for (const Json &org : array(required(root, "orgs"))) {
            snapshot.orgs.push_back(orgFrom(org));
        }
        return snapshot;
    } catch (const Rejected &) {
        return std::nullopt;
    }
}

namespace actions {

std::optional<QString> runnerName(const QString &sku) {
    const QString lower = sku.toLower();
    if (lower.contains(QLatin1String("macos"))) {
        return QStringLiteral("macOS");
    }
    if (lower.contains(QLatin1String("windows"))) {
        return QStringLiteral("Windows");
    }
    if (lower.contains(QLatin1String("linux"))) {
        return QStringLiteral("Linux");
    }
    return std::nullopt;
}

QString formatMinutes(double minutes) {
    // std::round takes halves away from zero; "+ 0.0" turns a rounded -0 into 0.
    const double whole = std::isfinite(minutes) ? std::round(minutes) + 0.0 : 0.0;
    // ICU's localized formatters are immutable and may be shared between threads.
    static const icu::number::LocalizedNumberFormatter formatter = icu::number::NumberFormatter::with()
                                                                       .precision(icu::number::Precision::integer())
                                                                       .grouping(UNUM_GROUPING_AUTO)
                                                                       .locale(icu::Locale("en_US"));
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString formatted = formatter.formatDouble(whole, status).toString(status);
    QString number;
    if (U_SUCCESS(status) && !formatted.isEmpty()) {
        number = QString(reinterpret_cast<const QChar *>(formatted.getBuffer()), formatted.length());
    } else {
        number = QString::number(whole, 'f', 0);
    }
    return number + QStringLiteral(" min");
}

} // namespace actions

} // namespace tarnwick
