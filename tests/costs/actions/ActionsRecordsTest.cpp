// The records of GitHub Actions spend: rows from report lines, the plan's allowance, the meter, the minute text
// and the snapshot file.
#include "costs/actions/ActionsRecords.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

using namespace tarnwick;

namespace {

ActionsUsageLine line(std::optional<QString> repository, const QString &sku, double quantity, double gross,
                      double discount = 0, double net = 0, const QString &product = QStringLiteral("actions"),
                      const QString &unit = QStringLiteral("minutes")) {
    return ActionsUsageLine{product, sku, quantity, unit, gross, discount, net, std::move(repository)};
}

ActionsRepoUsage row(const QString &name, double discount, double net, bool isPublic = false) {
    ActionsRepoUsage repo;
    repo.name = name;
    repo.isPublic = isPublic;
    repo.discount = discount;
    repo.gross = discount + net;
    repo.net = net;
    return repo;
}

ActionsOrgUsage org(std::optional<QString> plan, std::vector<ActionsRepoUsage> repos,
                    std::optional<ActionsBudget> budget = std::nullopt) {
    return ActionsOrgUsage{QStringLiteral("acme"), std::move(plan), std::move(repos), 0, budget};
}

} // namespace

TEST(ActionsRecordsTest, OnlyActionsMinutesInAnyCaseFormRowsAndUnnamedLinesAreTheNeverPublicOther) {
    const std::vector<ActionsUsageLine> lines = {
        line(QStringLiteral("web"), QStringLiteral("linux_2_core"), 10, 0.08, 0.08, 0, QStringLiteral("Actions"),
             QStringLiteral("Minutes")),
        line(QStringLiteral("web"), QStringLiteral("actions_storage"), 5, 3.0, 0, 3.0, QStringLiteral("actions"),
             QStringLiteral("GigabyteHours")),
        line(QStringLiteral("web"), QStringLiteral("copilot"), 5, 4.0, 0, 4.0, QStringLiteral("copilot"),
             QStringLiteral("minutes")),
        line(std::nullopt, QStringLiteral("linux_2_core"), 2, 0.016),
        line(QString(), QStringLiteral("linux_2_core"), 3, 0.024),
    };
    const auto rows = ActionsRepoUsage::group(lines, {QStringLiteral("web"), QStringLiteral("Other")});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, QStringLiteral("web"));
    EXPECT_TRUE(rows[0].isPublic);
    EXPECT_DOUBLE_EQ(rows[0].minutes, 10);
    EXPECT_EQ(rows[1].name, QStringLiteral("Other"));
    EXPECT_FALSE(rows[1].isPublic);
    EXPECT_DOUBLE_EQ(rows[1].minutes, 5);
    EXPECT_DOUBLE_EQ(rows[1].gross, 0.04);

    EXPECT_TRUE(ActionsRepoUsage::group({lines[1], lines[2]}, {}).empty());
}

TEST(ActionsRecordsTest, ARowSumsItsLinesAndTakesTheRunnerOfItsCostliestSku) {
    struct Case {
        const char *what;
        std::vector<ActionsUsageLine> lines;
        std::optional<QString> runner;
    };
    const QString repo = QStringLiteral("api");
    const std::vector<Case> cases = {
        {"the costliest SKU wins",
         {line(repo, "linux_2_core", 100, 0.8), line(repo, "macos_3_core", 10, 0.6),
          line(repo, "macos_3_core", 10, 0.6)},
         QStringLiteral("macOS")},
        {"a tie goes to the SKU first in text order",
         {line(repo, "windows_4_core", 10, 0.5), line(repo, "linux_4_core", 10, 0.5)},
         QStringLiteral("Linux")},
        {"an unknown SKU gives no runner", {line(repo, "gpu_runner", 10, 2.0), line(repo, "linux", 1, 0.1)}, {}},
        {"macOS is tested before Linux", {line(repo, "Linux_on_MACOS", 1, 1)}, QStringLiteral("macOS")},
        {"Windows in capitals", {line(repo, "WINDOWS_2_CORE", 1, 1)}, QStringLiteral("Windows")},
    };
    for (const Case &c : cases) {
        const ActionsRepoUsage summary = ActionsRepoUsage::summarize(repo, c.lines, {});
        EXPECT_EQ(summary.runner, c.runner) << c.what;
    }
    const ActionsRepoUsage sums = ActionsRepoUsage::summarize(
        repo, {line(repo, "linux", 10, 1.0, 0.25, 0.75), line(repo, "linux", 5, 0.5, 0.5, 0)}, {});
    EXPECT_EQ(sums, (ActionsRepoUsage{repo, QStringLiteral("Linux"), false, 15, 1.5, 0.75, 0.75}));
}

TEST(ActionsRecordsTest, RowsOrderByGrossThenMinutesThenNameAndPublicNamesMatchExactly) {
    const std::vector<ActionsUsageLine> lines = {
        line(QStringLiteral("b"), "linux", 5, 1.0),  line(QStringLiteral("a"), "linux", 5, 1.0),
        line(QStringLiteral("c"), "linux", 50, 1.0), line(QStringLiteral("Web"), "linux", 1, 9.0),
        line(QStringLiteral("z"), "linux", 1, 0.5),
    };
    const auto rows = ActionsRepoUsage::group(lines, {QStringLiteral("web")});
    QStringList names;
    for (const auto &repo : rows) {
        names << repo.name;
    }
    EXPECT_EQ(names, (QStringList{"Web", "c", "a", "b", "z"}));
    EXPECT_FALSE(rows[0].isPublic);
}

TEST(ActionsRecordsTest, ThePlanGivesTheAllowanceAndOnlyPrivateDiscountsUseIt) {
    EXPECT_EQ(org(QStringLiteral("Team"), {}).includedAllowance(), 18.0);
    EXPECT_EQ(org(QStringLiteral("FREE"), {}).includedAllowance(), 12.0);
    EXPECT_EQ(org(QStringLiteral("enterprise"), {}).includedAllowance(), std::nullopt);
    EXPECT_EQ(org(std::nullopt, {}).includedAllowance(), std::nullopt);

    const std::vector<ActionsRepoUsage> repos = {row("a", 10.0, 0), row("b", 5.0, 0), row("site", 100.0, 0, true)};
    EXPECT_DOUBLE_EQ(org(QStringLiteral("free"), repos).allowanceUsed(), 12.0);
    EXPECT_DOUBLE_EQ(org(QStringLiteral("enterprise"), repos).allowanceUsed(), 15.0);
    EXPECT_DOUBLE_EQ(org(std::nullopt, repos).allowanceUsed(), 15.0);
    EXPECT_DOUBLE_EQ(org(QStringLiteral("free"), {row("a", 10.0, 2.5)}).spend(), 12.5);
}

TEST(ActionsRecordsTest, TheMeterScalesToTheAllowanceTheBudgetOrThePace) {
    struct Case {
        const char *what;
        ActionsOrgUsage usage;
        std::optional<double> projected;
        std::optional<ActionsMeter> meter;
    };
    const std::vector<Case> cases = {
        {"free, all free, no projection: the allowance is the end", org(QStringLiteral("free"), {row("a", 6.0, 0)}),
         std::nullopt, ActionsMeter{0.5, 0.5, std::nullopt}},
        {"free, all free, a projection past the allowance", org(QStringLiteral("free"), {row("a", 6.0, 0)}), 24.0,
         ActionsMeter{0.25, 1.0, 0.5}},
        {"team, billed, with a budget", org(QStringLiteral("team"), {row("a", 18.0, 2.0)}, ActionsBudget{30.0, false}),
         25.0, ActionsMeter{20.0 / 48.0, 25.0 / 48.0, 18.0 / 48.0}},
        {"no plan, rows or budget", org(std::nullopt, {}), std::nullopt, std::nullopt},
        {"no plan or rows, a budget", org(std::nullopt, {}, ActionsBudget{50.0, true}), std::nullopt,
         ActionsMeter{0, 0, std::nullopt}},
        {"a projection below the spend is drawn at the spend", org(QStringLiteral("free"), {row("a", 6.0, 0)}), 3.0,
         ActionsMeter{0.5, 0.5, std::nullopt}},
    };
    for (const Case &c : cases) {
        const auto meter = c.usage.meter(c.projected);
        ASSERT_EQ(meter.has_value(), c.meter.has_value()) << c.what;
        if (meter) {
            EXPECT_DOUBLE_EQ(meter->spent, c.meter->spent) << c.what;
            EXPECT_DOUBLE_EQ(meter->pace, c.meter->pace) << c.what;
            ASSERT_EQ(meter->allowanceMark.has_value(), c.meter->allowanceMark.has_value()) << c.what;
            if (meter->allowanceMark) {
                EXPECT_DOUBLE_EQ(*meter->allowanceMark, *c.meter->allowanceMark) << c.what;
            }
        }
    }
}

TEST(ActionsRecordsTest, MinuteTextsRoundHalvesAwayFromZeroWithUSGroupingWhateverTheLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::vector<std::pair<double, const char *>> cases = {
        {1234.5, "1,235 min"},      {0.4, "0 min"},          {-0.4, "0 min"},     {2.5, "3 min"}, {-2.5, "-3 min"},
        {1000000, "1,000,000 min"}, {std::nan(""), "0 min"}, {INFINITY, "0 min"},
    };
    for (const auto &[minutes, text] : cases) {
        EXPECT_EQ(actions::formatMinutes(minutes), QString::fromUtf8(text)) << minutes;
    }
    QLocale::setDefault(saved);
}

TEST(ActionsRecordsTest, TheSnapshotFileKeepsItsKeyOrderAndComesBackEqualButForTheFraction) {
    ActionsSnapshot snapshot;
    snapshot.fetchedAt = QDateTime(QDate(2026, 3, 14), QTime(11, 30, 5, 750), QTimeZone(3600));
    snapshot.month = QStringLiteral("2026-03");
    ActionsRepoUsage linux{QStringLiteral("api"), QStringLiteral("Linux"), true, 120, 0.96, 0.96, 0};
    ActionsRepoUsage unknown{QStringLiteral("Other"), std::nullopt, false, 3.5, 1.25, 0.5, 0.75};
    snapshot.orgs = {
        ActionsOrgUsage{QStringLiteral("acme"), QStringLiteral("team"), {linux, unknown}, 4.5, ActionsBudget{30, true}},
        ActionsOrgUsage{QStringLiteral("solo"), std::nullopt, {}, 0, std::nullopt},
    };
    const QByteArray bytes = snapshot.encode();
    EXPECT_EQ(bytes,
              QByteArray(R"({"fetchedAt":"2026-03-14T10:30:05Z","month":"2026-03","orgs":[{"org":"acme","plan":"team",)"
                         R"("repos":[{"name":"api","runner":"Linux","isPublic":true,"minutes":120.0,"gross":0.96,)"
                         R"("discount":0.96,"net":0.0},{"name":"Other","isPublic":false,"minutes":3.5,"gross":1.25,)"
                         R"("discount":0.5,"net":0.75}],"lastMonthBilled":4.5,"budget":{"amount":30.0,)"
                         R"("stopsUsage":true}},{"org":"solo","repos":[],"lastMonthBilled":0.0}]})"));
    const auto back = ActionsSnapshot::decode(bytes);
    ASSERT_TRUE(back.has_value());
    ActionsSnapshot expected = snapshot;
    expected.fetchedAt = QDateTime(QDate(2026, 3, 14), QTime(10, 30, 5), QTimeZone::utc());
    EXPECT_EQ(*back, expected);
}

TEST(ActionsRecordsTest, TheSnapshotFileNeedsEveryKeyButPlanRunnerAndBudget) {
    const auto withOrg = [](const char *org) {
        return QByteArray(R"({"fetchedAt":"2026-03-14T10:30:05Z","month":"2026-03","orgs":[)") + org + "]}";
    };
    const auto loaded = ActionsSnapshot::decode(withOrg(
        R"({"org":"a","plan":null,"budget":null,"lastMonthBilled":1,"extra":1,)"
        R"("repos":[{"name":"x","runner":null,"isPublic":false,"minutes":1,"gross":2,"discount":0,"net":2}]})"));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->orgs.at(0).plan, std::nullopt);
    EXPECT_EQ(loaded->orgs.at(0).budget, std::nullopt);
    EXPECT_EQ(loaded->orgs.at(0).repos.at(0).runner, std::nullopt);
    EXPECT_DOUBLE_EQ(loaded->orgs.at(0).lastMonthBilled, 1.0);

    const std::vector<std::pair<const char *, QByteArray>> broken = {
        {"no lastMonthBilled", withOrg(R"({"org":"a","repos":[]})")},
        {"a text for a number", withOrg(R"({"org":"a","repos":[],"lastMonthBilled":"1"})")},
        {"a budget without stopsUsage", withOrg(R"({"org":"a","repos":[],"lastMonthBilled":1,"budget":{"amount":1}})")},
        {"a row without isPublic",
         withOrg(
             R"({"org":"a","lastMonthBilled":1,"repos":[{"name":"x","minutes":1,"gross":2,"discount":0,"net":2}]})")},
        {"a date without a zone", R"({"fetchedAt":"2026-03-14T10:30:05","month":"2026-03","orgs":[]})"},
        {"no month", R"({"fetchedAt":"2026-03-14T10:30:05Z","orgs":[]})"},
        {"an array", "[]"},
        {"not JSON", "{"},
    };
    for (const auto &[what, bytes] : broken) {
        EXPECT_FALSE(ActionsSnapshot::decode(bytes).has_value()) << what;
    }
}
