#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace tarnwick {

// One line of GitHub's billing usage report for one organization and month. Only ever read from GitHub.
struct ActionsUsageLine {
    QString product;
    QString sku;
    double quantity = 0;
    QString unitType;
    double grossAmount = 0;
    double discountAmount = 0;
    double netAmount = 0;
    // Absent for usage not tied to a repository.
    std::optional<QString> repositoryName;

    // Run-time minutes of Actions: product "actions" and unit "minutes", in any letter case.
    bool isActionsMinutes() const;

    bool operator==(const ActionsUsageLine &) const = default;
};

// The organization's Actions budget.
struct ActionsBudget {
    double amount = 0;
    // GitHub stops Actions runs once the budget is spent.
    bool stopsUsage = false;

    bool operator==(const ActionsBudget &) const = default;
};

// One row of an organization card: one repository, or "Other" for the usage that names none.
struct ActionsRepoUsage {
    QString name;
    // "macOS", "Windows" or "Linux": the family of the row's costliest SKU, when it names one.
    std::optional<QString> runner;
    bool isPublic = false;
    double minutes = 0;
    double gross = 0;
    double discount = 0;
    double net = 0;

    bool operator==(const ActionsRepoUsage &) const = default;

    // The rows of one organization's report: only Actions-minutes lines, one row per repository, costliest
    // first (then more minutes, then by name). `publicRepos` is matched exactly, letter case included.
    static std::vector<ActionsRepoUsage> group(const std::vector<ActionsUsageLine> &lines,
                                               const QSet<QString> &publicRepos);
    // One row from the lines of one repository; an empty `repository` is the "Other" row, never public.
    static ActionsRepoUsage summarize(const QString &repository, const std::vector<ActionsUsageLine> &lines,
                                      const QSet<QString> &publicRepos);
};

// What the meter bar of an organization card draws, each a fraction of the bar's length.
struct ActionsMeter {
    double spent = 0;
    // Never less than `spent`.
    double pace = 0;
    // Where the allowance line stands, only when it falls strictly inside the bar.
    std::optional<double> allowanceMark;

    bool operator==(const ActionsMeter &) const = default;
};

// One organization's Actions usage this month.
struct ActionsOrgUsage {
    QString org;
    std::optional<QString> plan;
    std::vector<ActionsRepoUsage> repos;
    // Net amount billed for Actions minutes last month.
    double lastMonthBilled = 0;
    std::optional<ActionsBudget> budget;

    bool operator==(const ActionsOrgUsage &) const = default;

    // The plan's free Actions allowance in US dollars a month: 12 for "free", 18 for "team", none otherwise.
    std::optional<double> includedAllowance() const;
    // The private rows' discounts, at most the allowance when the plan has one. Public rows never count.
    double allowanceUsed() const;
    // The allowance used plus everything billed.
    double spend() const;
    // The bar for a projected month-end spend (none in the first days of a month); none when there is
    // nothing to draw against.
    std::optional<ActionsMeter> meter(std::optional<double> projected) const;
};

// One fetch: a month of Actions usage for the user's organizations.
struct ActionsSnapshot {
    // When the fetch began.
    QDateTime fetchedAt;
    // "yyyy-MM" of `fetchedAt` in UTC.
    QString month;
    std::vector<ActionsOrgUsage> orgs;

    bool operator==(const ActionsSnapshot &) const = default;

    // The file form: one compact JSON object, keys in a fixed order, "fetchedAt" in whole seconds UTC.
    QByteArray encode() const;
    // Empty when `bytes` is not that form (a required key missing, a value of the wrong type).
    static std::optional<ActionsSnapshot> decode(const QByteArray &bytes);
};

// Texts of the Actions records. Kept apart from the popover kit's "1h 5m" minute text, which reads
// durations, not billed minute counts.
namespace actions {

// "macOS", "Windows" or "Linux" when the SKU names that family (tested in this order), else none.
std::optional<QString> runnerName(const QString &sku);

// "1,235 min": rounded half away from zero, US grouping whatever the user's locale. A count that is not a
// finite number reads as 0.
QString formatMinutes(double minutes);

} // namespace actions

} // namespace tarnwick
