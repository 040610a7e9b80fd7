#pragma once

#include "costs/actions/ActionsRecords.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarnwick {

class GitHubReading;

// One month of GitHub Actions usage for the user's organizations, read through `GitHubReading`. Keeps no
// state and writes nothing; every failure is an ActionsError. `api` must outlive it.
class ActionsFetcher {
public:
    static constexpr int maximumOrganizations = 10;
    // Public-repository pages asked for one organization at most.
    static constexpr int maximumRepoPages = 10;
    static constexpr int pageSize = 100;

    explicit ActionsFetcher(GitHubReading &api);

    // The snapshot of `now`'s month (in UTC). Organizations are read one after another; one GitHub refuses is
    // skipped, any other failure ends the fetch. `noOrganizations` when none could be read.
    QCoro::Task<ActionsSnapshot> fetch(QDateTime now);

    // The logins of the user's organizations that can go into a request path, in GitHub's order.
    QCoro::Task<QStringList> organizations();
    // One organization's card; none when it has no Actions minutes this month or last month.
    QCoro::Task<std::optional<ActionsOrgUsage>> orgUsage(QString org, QDateTime now);
    // The report lines of the month (in UTC) `date` falls in.
    QCoro::Task<std::vector<ActionsUsageLine>> usageReport(QString org, QDateTime date);
    // The first organization-wide Actions budget.
    QCoro::Task<std::optional<ActionsBudget>> budget(QString org);
    QCoro::Task<std::optional<QString>> orgPlan(QString org);
    // Every page of public repositories while pages come full, up to `maximumRepoPages`; a later page that
    // fails keeps the names already read.
    QCoro::Task<QSet<QString>> publicRepos(QString org);

    // Larger spend first; equal spends by login in plain text order.
    static bool orgOrder(const ActionsOrgUsage &a, const ActionsOrgUsage &b);
    // Not empty, at most 39 characters, only ASCII letters, digits and "-".
    static bool isUsableLogin(const QString &login);

private:
    GitHubReading *api_;
};

} // namespace tarnwick
