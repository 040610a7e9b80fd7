#include "costs/actions/ActionsFetcher.h"

#include "costs/actions/ActionsJsonReading.h"
#include "costs/actions/GitHubCLI.h"
#include "costs/aws/CostDates.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tarnwick {

namespace {

using Json = nlohmann::json;

// A reply that is not the form asked for.
using Unreadable = actions::reading::Rejected;
using actions::reading::array;
using actions::reading::boolean;
using actions::reading::number;
using actions::reading::optional;
using actions::reading::required;
using actions::reading::string;

Json parse(const QByteArray &bytes) {
    Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded()) {
        throw Unreadable{};
    }
    return root;
}

ActionsUsageLine usageLine(const Json &value) {
    ActionsUsageLine line;
    line.product = string(required(value, "product"));
    line.sku = string(required(value, "sku"));
    line.quantity = number(required(value, "quantity"));
    line.unitType = string(required(value, "unitType"));
    line.grossAmount = number(required(value, "grossAmount"));
    line.discountAmount = number(required(value, "discountAmount"));
    line.netAmount = number(required(value, "netAmount"));
    if (const Json *repository = optional(value, "repositoryName")) {
        line.repositoryName = string(*repository);
    }
    return line;
}

QString usagePath(const QString &org, const QDateTime &date) {
    const UtcCalendar::Parts parts = utcCalendar().parts(date);
    return QStringLiteral("/organizations/%1/settings/billing/usage?year=%2&month=%3")
        .arg(org)
        .arg(parts.year)
        .arg(parts.month);
}

bool hasActionsMinutes(const std::vector<ActionsUsageLine> &lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const ActionsUsageLine &line) { return line.isActionsMinutes(); });
}

// The three lookups of a card, each of which only adds to it: a failure is an absent answer.
QCoro::Task<std::optional<ActionsBudget>> budgetOrNone(ActionsFetcher *fetcher, QString org) {
    try {
        co_return co_await fetcher->budget(org);
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> planOrNone(ActionsFetcher *fetcher, QString org) {
    try {
        co_return co_await fetcher->orgPlan(org);
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<QSet<QString>> publicReposOrNone(ActionsFetcher *fetcher, QString org) {
    try {
        co_return co_await fetcher->publicRepos(org);
    } catch (...) {
    }
    co_return QSet<QString>{};
}

} // namespace

ActionsFetcher::ActionsFetcher(GitHubReading &api)
    : api_(&api) {}

bool ActionsFetcher::isUsableLogin(const QString &login) {
    if (login.isEmpty() || login.size() > 39) {
        return false;
    }
    return std::all_of(login.begin(), login.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
    });
}

bool ActionsFetcher::orgOrder(const ActionsOrgUsage &a, const ActionsOrgUsage &b) {
    const double left = a.spend();
    const double right = b.spend();
    if (left != right) {
        return left > right;
    }
    return a.org < b.org;
}

QCoro::Task<ActionsSnapshot> ActionsFetcher::fetch(QDateTime now) {
    const QString month = dayKey(now).left(7);
    QStringList logins = co_await organizations();
    if (logins.isEmpty()) {
        throw ActionsError::noOrganizations();
    }
    if (logins.size() > maximumOrganizations) {
        logins = logins.mid(0, maximumOrganizations);
    }
    std::vector<ActionsOrgUsage> orgs;
    int read = 0;
    for (const QString &login : logins) {
        std::optional<ActionsOrgUsage> usage;
        bool refused = false;
        try {
            usage = co_await orgUsage(login, now);
        } catch (const ActionsError &error) {
            if (error.kind() != ActionsError::Kind::noOrganizations) {
                throw;
            }
            refused = true;
        }
        if (refused) {
            continue;
        }
        ++read;
        if (usage) {
            orgs.push_back(std::move(*usage));
        }
    }
    if (read == 0) {
        throw ActionsError::noOrganizations();
    }
    std::stable_sort(orgs.begin(), orgs.end(), &ActionsFetcher::orgOrder);
    ActionsSnapshot snapshot;
    snapshot.fetchedAt = now;
    snapshot.month = month;
    snapshot.orgs = std::move(orgs);
    co_return snapshot;
}

QCoro::Task<QStringList> ActionsFetcher::organizations() {
    const QByteArray reply = co_await api_->get(QStringLiteral("/user/orgs?per_page=100"));
    QStringList logins;
    try {
        const Json root = parse(reply);
        for (const Json &entry : array(root)) {
            logins.append(string(required(entry, "login")));
        }
    } catch (const Unreadable &) {
        // An unreadable list holds no organization.
        co_return QStringList{};
    }
    // The logins go into request paths unescaped, so only GitHub's own login characters pass.
    logins.removeIf([](const QString &login) { return !isUsableLogin(login); });
    co_return logins;
}

QCoro::Task<std::optional<ActionsOrgUsage>> ActionsFetcher::orgUsage(QString org, QDateTime now) {
    const std::vector<ActionsUsageLine> thisMonth = co_await usageReport(org, now);
    const UtcCalendar::Parts parts = utcCalendar().parts(now);
    const int lastYear = parts.month == 1 ? parts.year - 1 : parts.year;
    const int lastMonthNumber = parts.month == 1 ? 12 : parts.month - 1;
    const std::vector<ActionsUsageLine> lastMonth =
        co_await usageReport(org, utcCalendar().startOfDay(lastYear, lastMonthNumber, 1));
    if (!hasActionsMinutes(thisMonth) && !hasActionsMinutes(lastMonth)) {
        co_return std::nullopt;
    }
    // Started together, so their `gh` runs overlap; each folds its failure into an absent answer.
    auto budgetTask = budgetOrNone(this, org);
    auto planTask = planOrNone(this, org);
    auto reposTask = publicReposOrNone(this, org);
    std::optional<ActionsBudget> foundBudget = co_await budgetTask;
    std::optional<QString> plan = co_await planTask;
    const QSet<QString> publicNames = co_await reposTask;

    ActionsOrgUsage usage;
    usage.org = org;
    usage.plan = std::move(plan);
    usage.repos = ActionsRepoUsage::group(thisMonth, publicNames);
    for (const ActionsUsageLine &line : lastMonth) {
        if (line.isActionsMinutes()) {
            usage.lastMonthBilled += line.netAmount;
        }
    }
    usage.budget = foundBudget;
    co_return usage;
}

QCoro::Task<std::vector<ActionsUsageLine>> ActionsFetcher::usageReport(QString org, QDateTime date) {
    const QByteArray reply = co_await api_->get(usagePath(org, date));
    std::vector<ActionsUsageLine> lines;
    bool readable = true;
    try {
        const Json root = parse(reply);
        if (const Json *items = optional(root, "usageItems")) {
            for (const Json &item : array(*items)) {
                lines.push_back(usageLine(item));
            }
        }
    } catch (const Unreadable &) {
        readable = false;
    }
    if (!readable) {
        throw ActionsError::other(QStringLiteral("GitHub sent a usage report Tarnwick couldn't read."));
    }
    co_return lines;
}

QCoro::Task<std::optional<ActionsBudget>> ActionsFetcher::budget(QString org) {
    const QByteArray reply = co_await api_->get(QStringLiteral("/organizations/%1/settings/billing/budgets").arg(org));
    std::optional<ActionsBudget> found;
    bool readable = true;
    try {
        const Json root = parse(reply);
        for (const Json &entry : array(required(root, "budgets"))) {
            const Json *sku = optional(entry, "budget_product_sku");
            const Json *scope = optional(entry, "budget_scope");
            const QString skuText = sku ? string(*sku) : QString();
            const QString scopeText = scope ? string(*scope) : QString();
            const double amount = number(required(entry, "budget_amount"));
            const Json *prevent = optional(entry, "prevent_further_usage");
            const bool stops = prevent ? boolean(*prevent) : false;
            // Every entry is read, so a malformed one later in the list still makes the reply unreadable.
            if (!found && sku && scope && skuText.toLower() == QLatin1String("actions") &&
                scopeText.toLower() == QLatin1String("organization")) {
                found.emplace();
                found->amount = amount;
                found->stopsUsage = stops;
            }
        }
    } catch (const Unreadable &) {
        readable = false;
    }
    if (!readable) {
        throw ActionsError::other(QStringLiteral("GitHub sent budgets Tarnwick couldn't read."));
    }
    co_return found;
}

QCoro::Task<std::optional<QString>> ActionsFetcher::orgPlan(QString org) {
    const QByteArray reply = co_await api_->get(QStringLiteral("/orgs/%1").arg(org));
    std::optional<QString> name;
    bool readable = true;
    try {
        const Json root = parse(reply);
        if (const Json *plan = optional(root, "plan")) {
            name = string(required(*plan, "name"));
        }
    } catch (const Unreadable &) {
        readable = false;
    }
    if (!readable) {
        throw ActionsError::other(QStringLiteral("GitHub sent an organization Tarnwick couldn't read."));
    }
    co_return name;
}

QCoro::Task<QSet<QString>> ActionsFetcher::publicRepos(QString org) {
    const QString first = QStringLiteral("/orgs/%1/repos?type=public&per_page=%2").arg(org).arg(pageSize);
    QSet<QString> names;
    // A full page may have more behind it: without the later pages their repositories would count as private
    // and their free minutes as use of the allowance.
    for (int page = 1; page <= maximumRepoPages; ++page) {
        const QString path = page == 1 ? first : first + QStringLiteral("&page=%1").arg(page);
        QByteArray reply;
        if (page == 1) {
            reply = co_await api_->get(path);
        } else {
            bool failed = false;
            try {
                reply = co_await api_->get(path);
            } catch (...) {
                failed = true;
            }
            if (failed) {
                co_return names;
            }
        }
        QStringList pageNames;
        bool readable = true;
        try {
            const Json root = parse(reply);
            for (const Json &entry : array(root)) {
                pageNames.append(string(required(entry, "name")));
            }
        } catch (const Unreadable &) {
            readable = false;
        }
        if (!readable) {
            if (page == 1) {
                throw ActionsError::other(QStringLiteral("GitHub sent repositories Tarnwick couldn't read."));
            }
            co_return names;
        }
        for (const QString &name : std::as_const(pageNames)) {
            names.insert(name);
        }
        if (pageNames.size() < pageSize) {
            break;
        }
    }
    co_return names;
}

} // namespace tarnwick
