// The texts and figures of an organization card, and the meter's geometry.
#include "costs/views/ActionsUsageCard.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace tarnwick;
namespace Card = tarnwick::ActionsUsageCard;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);

QDateTime day(int month, int dayOfMonth) {
    return QDateTime(QDate(2026, month, dayOfMonth), QTime(12, 0), QTimeZone::utc());
}

ActionsRepoUsage repo(const char *name, double net, double discount = 0, bool isPublic = false, double gross = -1,
                      double minutes = 100) {
    ActionsRepoUsage row;
    row.name = QString::fromUtf8(name);
    row.net = net;
    row.discount = discount;
    row.gross = gross < 0 ? net + discount : gross;
    row.isPublic = isPublic;
    row.minutes = minutes;
    return row;
}

ActionsOrgUsage org(std::optional<QString> plan, std::vector<ActionsRepoUsage> repos,
                    std::optional<ActionsBudget> budget = std::nullopt, double lastMonth = 0) {
    ActionsOrgUsage usage;
    usage.org = QStringLiteral("acme");
    usage.plan = std::move(plan);
    usage.repos = std::move(repos);
    usage.budget = budget;
    usage.lastMonthBilled = lastMonth;
    return usage;
}

} // namespace

TEST(ActionsCardText, CaptionsPillAndStatusLine) {
    const struct {
        const char *name;
        ActionsOrgUsage usage;
        QDateTime now;
        QString left;
        QString leftStrong;
        QString right;
        std::optional<Card::BudgetPill> pill;
        std::optional<Card::StatusLine> status;
    } cases[] = {
        {"no allowance: the minutes",
         org(QStringLiteral("enterprise"), {repo("a", 0, 0, false, 0, 1234.4)}),
         day(12, 10),
         "1,234 min this month",
         "1,234 min",
         "Resets Jan 1",
         std::nullopt,
         std::nullopt},
        {"no allowance keeps last month's line",
         org(std::nullopt, {}, std::nullopt, 4),
         day(3, 10),
         "0 min this month",
         "0 min",
         "Resets Apr 1",
         std::nullopt,
         Card::StatusLine{"Last month $4.00 billed", false}},
        {"nothing billed inside the allowance",
         org(QStringLiteral("free"), {repo("a", 0, 3.10)}),
         day(12, 11),
         "$3.10 of $12.00 free",
         "$3.10",
         "Resets Jan 1",
         std::nullopt,
         Card::StatusLine{"On pace for $9.61, inside the free allowance", false}},
        {"nothing billed, on pace past the allowance",
         org(QStringLiteral("free"), {repo("a", 0, 10)}),
         day(3, 11),
         "$10.00 of $12.00 free",
         "$10.00",
         "Resets Apr 1",
         std::nullopt,
         Card::StatusLine{"On pace for $31.00, past the free $12.00", true}},
        {"days 1 to 3 have no projection",
         org(QStringLiteral("free"), {repo("a", 0, 10)}),
         day(3, 3),
         "$10.00 of $12.00 free",
         "$10.00",
         "Resets Apr 1",
         std::nullopt,
         std::nullopt},
        {"billed, a budget that stops runs, under 80 %",
         org(QStringLiteral("team"), {repo("a", 5, 18)}, ActionsBudget{10, true}),
         day(3, 11),
         "$18.00 free used up",
         "",
         "Runs stop at $10.00",
         Card::BudgetPill{"50% of budget", false},
         std::nullopt},
        {"billed, from 80 % of a budget that stops runs",
         org(QStringLiteral("team"), {repo("a", 8, 18)}, ActionsBudget{10, true}),
         day(3, 11),
         "$18.00 free used up",
         "",
         "Runs stop at $10.00",
         Card::BudgetPill{"80% of budget", true},
         Card::StatusLine{"$2.00 left before runs are blocked", true}},
        {"billed past the budget",
         org(QStringLiteral("team"), {repo("a", 12, 18)}, ActionsBudget{10, true}),
         day(3, 11),
         "$18.00 free used up",
         "",
         "Runs stop at $10.00",
         Card::BudgetPill{"120% of budget", true},
         Card::StatusLine{"$0.00 left before runs are blocked", true}},
        {"a budget that does not stop runs",
         org(QStringLiteral("team"), {repo("a", 9, 18)}, ActionsBudget{10, false}, 3),
         day(3, 11),
         "$18.00 free used up",
         "",
         "Budget $10.00",
         Card::BudgetPill{"90% of budget", true},
         Card::StatusLine{"Last month $3.00 billed", false}},
        {"a share above 999 %",
         org(std::nullopt, {repo("a", 101)}, ActionsBudget{10, false}),
         day(3, 11),
         "100 min this month",
         "100 min",
         "Budget $10.00",
         Card::BudgetPill{"999%+ of budget", true},
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Card::Figures figures = Card::figures(c.usage, QStringLiteral("GitHub Actions"), c.now);
        const QString month = c.now.toString(QStringLiteral("yyyy-MM"));
        EXPECT_EQ(Card::allowanceCaption(figures).text(), c.left);
        EXPECT_EQ(Card::allowanceCaption(figures).strong, c.leftStrong);
        EXPECT_EQ(Card::budgetCaption(figures, month, english).text(), c.right);
        EXPECT_EQ(Card::budgetPill(figures), c.pill);
        EXPECT_EQ(Card::statusLine(figures, figures.projection), c.status);
    }
}

TEST(ActionsCardText, RunsStopAtPutsTheAmountInTheStrongPart) {
    const Card::Figures figures =
        Card::figures(org(QStringLiteral("team"), {repo("a", 5)}, ActionsBudget{10, true}), "x", day(3, 11));
    EXPECT_EQ(Card::budgetCaption(figures, QStringLiteral("2026-03"), english),
              (Card::Caption{QStringLiteral("Runs stop at "), QStringLiteral("$10.00"), {}}));
}

TEST(ActionsCardText, AccessibilitySummaryAndMonthTitle) {
    const Card::Figures figures =
        Card::figures(org(QStringLiteral("free"), {repo("a", 0, 3.10)}), QStringLiteral("acme"), day(12, 11));
    EXPECT_EQ(Card::accessibilitySummary(figures, figures.projection),
              QStringLiteral("acme, $0.00 billed, $3.10 of the free $12.00 used, On pace for $9.61, inside the free "
                             "allowance"));
    const Card::Figures plain = Card::figures(org(std::nullopt, {}), QStringLiteral("acme"), day(3, 2));
    EXPECT_EQ(Card::accessibilitySummary(plain, plain.projection), QStringLiteral("acme, $0.00 billed"));
    EXPECT_EQ(Card::monthTitle(QStringLiteral("acme"), QStringLiteral("2026-03"), english),
              QStringLiteral("acme · March"));
    EXPECT_EQ(Card::monthTitle(QStringLiteral("acme"), QStringLiteral("2026-13"), english),
              QStringLiteral("acme · This month"));
    EXPECT_EQ(Card::accessibilityHint(false), QStringLiteral("Shows the repositories"));
    EXPECT_EQ(Card::accessibilityHint(true), QStringLiteral("Hides the repositories"));
}

TEST(ActionsCardText, MonthNames) {
    const struct {
        const char *key;
        int offset;
        bool shortForm;
        std::optional<QString> name;
    } cases[] = {
        {"2026-12", 1, true, QStringLiteral("Jan")}, {"2026-01", -1, false, QStringLiteral("December")},
        {"2026-05", 0, false, QStringLiteral("May")}, {"2026-00", 0, false, std::nullopt},
        {"2026-13", 0, false, std::nullopt},          {"2026", 0, false, std::nullopt},
        {"year-05", 0, false, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(monthName(QString::fromLatin1(c.key), c.offset, c.shortForm, english), c.name) << c.key;
    }
}

TEST(ActionsCardText, RepositoryAmounts) {
    EXPECT_EQ(Card::repoAmount(repo("site", 0, 2, true)), (Card::RepoAmount{QStringLiteral("Free"), true}));
    EXPECT_EQ(Card::repoAmount(repo("app", 0, 2.5, false)), (Card::RepoAmount{QStringLiteral("$2.50"), false}));
    EXPECT_EQ(Card::repoAmount(repo("big", 1, 0, true, 1)), (Card::RepoAmount{QStringLiteral("$1.00"), false}));
}

TEST(ActionsCardText, AnOrganizationWithoutRepositories) {
    const QVariantMap row =
        Card::row(org(QStringLiteral("free"), {}), QStringLiteral("GitHub Actions"), "2026-03", day(3, 11), true, english);
    EXPECT_EQ(row.value("billed").toString(), QStringLiteral("$0.00"));
    EXPECT_EQ(row.value("repoCount").toInt(), 0);
    EXPECT_EQ(row.value("monthTitle").toString(), QStringLiteral("GitHub Actions · March"));
    EXPECT_EQ(row.value("hint").toString(), QStringLiteral("Hides the repositories"));
}

TEST(ActionsCardText, MeterGeometry) {
    const struct {
        double fraction;
        double width;
    } parts[] = {{0, 0}, {-0.2, 0}, {0.001, 8}, {0.5, 150}, {1, 300}, {1.7, 300}};
    for (const auto &p : parts) {
        EXPECT_DOUBLE_EQ(ActionsMeterBar::partWidth(p.fraction, 300, 8), p.width) << p.fraction;
    }
    EXPECT_DOUBLE_EQ(ActionsMeterBar::markOffset(0.5, 300), 149);
    EXPECT_DOUBLE_EQ(ActionsMeterBar::markOffset(0.5, 301), 150) << "149.5 rounds away from zero";
    EXPECT_DOUBLE_EQ(ActionsMeterBar::markOffset(0.25, 101), 24);
    EXPECT_DOUBLE_EQ(Card::listHeight(80), 80);
    EXPECT_DOUBLE_EQ(Card::listHeight(400), 150);
}
