#pragma once

#include "costs/actions/ActionsRecords.h"
#include "ui/kit/PopoverFormat.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarnwick {

// The texts and figures of one organization's card. The card only shows them: every rule lives here.
namespace ActionsUsageCard {

// What the card derives from an organization each time it is drawn.
struct Figures {
    QString title;
    // This month's billed amount: the sum of the rows' net amounts.
    double billed = 0;
    double minutes = 0;
    std::optional<double> allowance;
    double used = 0;
    // The month-end spend (allowance used + billed) projected from `now`; none on days 1 to 3.
    std::optional<double> projection;
    ActionsOrgUsage usage;
};

Figures figures(const ActionsOrgUsage &usage, const QString &title, const QDateTime &now);

// A caption with one part in semibold ink between two plain parts (any may be empty).
struct Caption {
    QString lead;
    QString strong;
    QString trail;

    QString text() const { return lead + strong + trail; }
    bool operator==(const Caption &) const = default;
};

struct StatusLine {
    QString text;
    bool warning = false;
    bool operator==(const StatusLine &) const = default;
};

struct BudgetPill {
    QString text;
    // From 80 % of the budget on: the accent colours.
    bool accent = false;
    bool operator==(const BudgetPill &) const = default;
};

// "$1,234.50": US dollars with two decimals.
QString money(double amount);

// The month row's text: the title, " · " and the full month name, or "This month" without one.
QString monthTitle(const QString &title, const QString &month, const QLocale &locale);
Caption allowanceCaption(const Figures &figures);
// The right caption; `month` is the card's "yyyy-MM".
Caption budgetCaption(const Figures &figures, const QString &month, const QLocale &locale);
std::optional<StatusLine> statusLine(const Figures &figures, std::optional<double> projected);
std::optional<BudgetPill> budgetPill(const Figures &figures);
QString accessibilitySummary(const Figures &figures, std::optional<double> projected);
// The header's hint: what pressing it does.
QString accessibilityHint(bool expanded);

// A repository row's amount: "Free" (good) for a public repository with nothing billed, else its gross.
struct RepoAmount {
    QString text;
    bool free = false;
    bool operator==(const RepoAmount &) const = default;
};
RepoAmount repoAmount(const ActionsRepoUsage &repo);

// Everything the card's QML binds to, for one organization, as a plain map (names are plain text).
QVariantMap row(const ActionsOrgUsage &usage, const QString &title, const QString &month, const QDateTime &now,
                bool expanded, const QLocale &locale);

// How tall the repository list may grow before it scrolls.
constexpr double listMaxHeight = 150;
// The list's height for content of `contentHeight`.
double listHeight(double contentHeight);

} // namespace ActionsUsageCard

// The meter's geometry for a bar `width` long and `height` thick.
namespace ActionsMeterBar {

// A part's length: 0 for a fraction of 0 or less, else the fraction of the width (at most all of it) and never
// shorter than the bar is thick.
double partWidth(double fraction, double width, double height);
// How far right the 2-pt allowance mark stands: mark × width − 1, rounded to a whole point, halves away from 0.
double markOffset(double mark, double width);

} // namespace ActionsMeterBar

} // namespace tarnwick
