#include "costs/views/ActionsUsageCard.h"

#include "costs/aws/CostDates.h"
#include "ui/kit/PopoverFormat.h"

#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace ActionsUsageCard {

namespace {

const QString kSeparator = QStringLiteral(", ");

} // namespace

QString money(double amount) {
    return formatMoney(amount, QStringLiteral("USD"), 2);
}

Figures figures(const ActionsOrgUsage &usage, const QString &title, const QDateTime &now) {
    Figures result;
    result.title = title;
    for (const ActionsRepoUsage &repo : usage.repos) {
        result.billed += repo.net;
        result.minutes += repo.minutes;
    }
    result.allowance = usage.includedAllowance();
    result.used = usage.allowanceUsed();
    result.projection = monthEndForecast(result.used + result.billed, now);
    result.usage = usage;
    return result;
}

QString monthTitle(const QString &title, const QString &month, const QLocale &locale) {
    return title + QStringLiteral(" · ") + monthName(month, 0, false, locale).value_or(QStringLiteral("This month"));
}

Caption allowanceCaption(const Figures &figures) {
    if (!figures.allowance) {
        return {{}, actions::formatMinutes(figures.minutes), QStringLiteral(" this month")};
    }
    if (figures.billed > 0) {
        return {money(*figures.allowance) + QStringLiteral(" free used up"), {}, {}};
    }
    return {{}, money(figures.used), QStringLiteral(" of ") + money(*figures.allowance) + QStringLiteral(" free")};
}

Caption budgetCaption(const Figures &figures, const QString &month, const QLocale &locale) {
    const std::optional<ActionsBudget> &budget = figures.usage.budget;
    if (figures.billed > 0 && budget) {
        return {budget->stopsUsage ? QStringLiteral("Runs stop at ") : QStringLiteral("Budget "),
                money(budget->amount),
                {}};
    }
    const std::optional<QString> next = monthName(month, 1, true, locale);
    if (!next) {
        return {};
    }
    return {QStringLiteral("Resets ") + *next + QStringLiteral(" 1"), {}, {}};
}

std::optional<StatusLine> statusLine(const Figures &figures, std::optional<double> projected) {
    const std::optional<ActionsBudget> &budget = figures.usage.budget;
    if (budget && budget->stopsUsage && budget->amount > 0 && figures.billed / budget->amount >= 0.8) {
        return StatusLine{money(std::max(budget->amount - figures.billed, 0.0)) +
                              QStringLiteral(" left before runs are blocked"),
                          true};
    }
    if (figures.billed <= 0 && figures.allowance && projected) {
        if (*projected > *figures.allowance) {
            return StatusLine{QStringLiteral("On pace for ") + money(*projected) + QStringLiteral(", past the free ") +
                                  money(*figures.allowance),
                              true};
        }
        return StatusLine{
            QStringLiteral("On pace for ") + money(*projected) + QStringLiteral(", inside the free allowance"), false};
    }
    if (figures.usage.lastMonthBilled > 0) {
        return StatusLine{
            QStringLiteral("Last month ") + money(figures.usage.lastMonthBilled) + QStringLiteral(" billed"), false};
    }
    return std::nullopt;
}

std::optional<BudgetPill> budgetPill(const Figures &figures) {
    const std::optional<ActionsBudget> &budget = figures.usage.budget;
    if (!budget || budget->amount <= 0 || figures.billed <= 0) {
        return std::nullopt;
    }
    const double share = figures.billed / budget->amount;
    return BudgetPill{formatPercent(share) + QStringLiteral(" of budget"), share >= 0.8};
}

QString accessibilitySummary(const Figures &figures, std::optional<double> projected) {
    QStringList parts{figures.title + kSeparator + money(figures.billed) + QStringLiteral(" billed")};
    if (figures.allowance) {
        parts << money(figures.used) + QStringLiteral(" of the free ") + money(*figures.allowance) +
                     QStringLiteral(" used");
    }
    if (const std::optional<StatusLine> status = statusLine(figures, projected)) {
        parts << status->text;
    }
    return parts.join(kSeparator);
}

QString accessibilityHint(bool expanded) {
    return expanded ? QStringLiteral("Hides the repositories") : QStringLiteral("Shows the repositories");
}

RepoAmount repoAmount(const ActionsRepoUsage &repo) {
    if (repo.isPublic && repo.net <= 0) {
        return {QStringLiteral("Free"), true};
    }
    return {money(repo.gross), false};
}

QVariantMap row(const ActionsOrgUsage &usage, const QString &title, const QString &month, const QDateTime &now,
                bool expanded, const QLocale &locale) {
    const Figures card = figures(usage, title, now);
    QVariantMap map;
    map.insert(QStringLiteral("org"), usage.org);
    map.insert(QStringLiteral("title"), title);
    map.insert(QStringLiteral("monthTitle"), monthTitle(title, month, locale));
    map.insert(QStringLiteral("billed"), money(card.billed));
    map.insert(QStringLiteral("expanded"), expanded);

    const std::optional<BudgetPill> pill = budgetPill(card);
    map.insert(QStringLiteral("hasPill"), pill.has_value());
    map.insert(QStringLiteral("pillText"), pill ? pill->text : QString());
    map.insert(QStringLiteral("pillAccent"), pill && pill->accent);

    const std::optional<ActionsMeter> meter = usage.meter(card.projection);
    map.insert(QStringLiteral("hasMeter"), meter.has_value());
    map.insert(QStringLiteral("meterSpent"), meter ? meter->spent : 0.0);
    map.insert(QStringLiteral("meterPace"), meter ? meter->pace : 0.0);
    map.insert(QStringLiteral("hasMark"), meter && meter->allowanceMark.has_value());
    map.insert(QStringLiteral("meterMark"), meter ? meter->allowanceMark.value_or(0.0) : 0.0);

    const Caption left = allowanceCaption(card);
    map.insert(QStringLiteral("leftLead"), left.lead);
    map.insert(QStringLiteral("leftStrong"), left.strong);
    map.insert(QStringLiteral("leftTrail"), left.trail);
    const Caption right = budgetCaption(card, month, locale);
    map.insert(QStringLiteral("rightLead"), right.lead);
    map.insert(QStringLiteral("rightStrong"), right.strong);
    map.insert(QStringLiteral("rightTrail"), right.trail);

    const std::optional<StatusLine> status = statusLine(card, card.projection);
    map.insert(QStringLiteral("hasStatus"), status.has_value());
    map.insert(QStringLiteral("statusText"), status ? status->text : QString());
    map.insert(QStringLiteral("statusWarning"), status && status->warning);

    map.insert(QStringLiteral("summary"), accessibilitySummary(card, card.projection));
    map.insert(QStringLiteral("hint"), accessibilityHint(expanded));

    QVariantList repos;
    bool first = true;
    for (const ActionsRepoUsage &repo : usage.repos) {
        const RepoAmount amount = repoAmount(repo);
        QVariantMap entry;
        entry.insert(QStringLiteral("name"), repo.name);
        entry.insert(QStringLiteral("runner"), repo.runner.value_or(QString()));
        entry.insert(QStringLiteral("isPublic"), repo.isPublic);
        entry.insert(QStringLiteral("amount"), amount.text);
        entry.insert(QStringLiteral("free"), amount.free);
        entry.insert(QStringLiteral("minutes"), actions::formatMinutes(repo.minutes));
        entry.insert(QStringLiteral("ruleAbove"), !first);
        QStringList spoken{repo.name};
        if (repo.runner) {
            spoken << *repo.runner;
        }
        if (repo.isPublic) {
            spoken << QStringLiteral("public");
        }
        spoken << amount.text << actions::formatMinutes(repo.minutes);
        entry.insert(QStringLiteral("accessibleName"), spoken.join(kSeparator));
        repos.append(entry);
        first = false;
    }
    map.insert(QStringLiteral("repoCount"), repos.size());
    map.insert(QStringLiteral("listName"), QStringLiteral("Scroll the repositories of ") + title);
    map.insert(QStringLiteral("repos"), repos);
    return map;
}

double listHeight(double contentHeight) {
    return std::min(std::max(contentHeight, 0.0), listMaxHeight);
}

} // namespace ActionsUsageCard

namespace ActionsMeterBar {

double partWidth(double fraction, double width, double height) {
    if (!(fraction > 0)) {
        return 0;
    }
    return std::max(std::min(fraction, 1.0) * width, height);
}

double markOffset(double mark, double width) {
    return std::round(mark * width - 1);
}

} // namespace ActionsMeterBar

} // namespace tarnwick
