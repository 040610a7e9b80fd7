// The fetch of a month of GitHub Actions usage against canned GitHub replies.
#include "RunTask.h"

#include "costs/actions/ActionsFetcher.h"
#include "costs/actions/GitHubCLI.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <map>
#include <variant>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// GitHub as a table of paths: a reply body or an error. A path not in the table answers 404.
class FakeGitHub : public GitHubReading {
public:
    QCoro::Task<QByteArray> get(QString path) override {
        asked.append(path);
        const auto found = replies.find(path);
        if (found == replies.end()) {
            throw ActionsError::noOrganizations();
        }
        if (const auto *error = std::get_if<ActionsError>(&found->second)) {
            throw *error;
        }
        // A copy: GCC 12 moves from what co_return names, and the table answers again.
        QByteArray body = std::get<QByteArray>(found->second);
        co_return body;
    }

    void reply(const QString &path, std::variant<QByteArray, ActionsError> answer) {
        replies.insert_or_assign(path, std::move(answer));
    }

    std::map<QString, std::variant<QByteArray, ActionsError>> replies;
    QStringList asked;
};

const QDateTime march = QDateTime(QDate(2026, 3, 14), QTime(12, 0), QTimeZone::utc());

QString usagePath(const QString &org, int year, int month) {
    return QStringLiteral("/organizations/%1/settings/billing/usage?year=%2&month=%3").arg(org).arg(year).arg(month);
}

QByteArray item(const char *repository, double quantity, double gross, double discount, double net,
                const char *product = "actions", const char *unit = "minutes") {
    QByteArray text = QByteArrayLiteral(R"({"product":")") + product + R"(","sku":"linux_2_core","quantity":)" +
                      QByteArray::number(quantity) + R"(,"unitType":")" + unit + R"(","grossAmount":)" +
                      QByteArray::number(gross) + R"(,"discountAmount":)" + QByteArray::number(discount) +
                      R"(,"netAmount":)" + QByteArray::number(net);
    if (repository != nullptr) {
        text += QByteArrayLiteral(R"(,"repositoryName":")") + repository + "\"";
    }
    return text + "}";
}

QByteArray report(const QList<QByteArray> &items) {
    return "{\"usageItems\":[" + items.join(',') + "]}";
}

QByteArray orgList(const QStringList &logins) {
    QByteArrayList entries;
    for (const QString &login : logins) {
        entries << "{\"login\":\"" + login.toUtf8() + "\",\"id\":1}";
    }
    return "[" + entries.join(',') + "]";
}

QByteArray repoPage(const QString &prefix, int count) {
    QByteArrayList entries;
    for (int i = 0; i < count; ++i) {
        entries << "{\"name\":\"" + prefix.toUtf8() + QByteArray::number(i) + "\",\"private\":false}";
    }
    return "[" + entries.join(',') + "]";
}

QString reposPath(const QString &org, int page = 1) {
    const QString first = QStringLiteral("/orgs/%1/repos?type=public&per_page=100").arg(org);
    return page == 1 ? first : first + QStringLiteral("&page=%1").arg(page);
}

class ActionsFetcherTest : public ::testing::Test {
protected:
    // An organization with Actions minutes in March 2026 and nothing else known about it.
    void organization(const QString &login, double net = 1.0) {
        github.reply(usagePath(login, 2026, 3), report({item("app", 10, net, 0, net)}));
        github.reply(usagePath(login, 2026, 2), report({}));
    }

    ActionsSnapshot fetch(QDateTime now = march) { return runTask(fetcher.fetch(std::move(now))); }

    ActionsError failure(QDateTime now = march) {
        try {
            fetch(std::move(now));
        } catch (const ActionsError &error) {
            return error;
        }
        ADD_FAILURE() << "no error";
        return ActionsError::other(QStringLiteral("no error"));
    }

    QStringList logins(const ActionsSnapshot &snapshot) const {
        QStringList names;
        for (const auto &org : snapshot.orgs) {
            names << org.org;
        }
        return names;
    }

    FakeGitHub github;
    ActionsFetcher fetcher{github};
};

} // namespace

TEST_F(ActionsFetcherTest, AFullCardFromItsReplies) {
    github.reply("/user/orgs?per_page=100", orgList({"acme"}));
    github.reply(usagePath("acme", 2026, 3),
                 report({item("web", 100, 0.8, 0.8, 0), item("api", 50, 0.4, 0, 0.4), item(nullptr, 5, 0.04, 0, 0.04),
                         item("web", 1, 9, 0, 9, "actions", "gigabytehours")}));
    github.reply(usagePath("acme", 2026, 2),
                 report({item("api", 10, 2.5, 0, 2.5), item("api", 10, 1.5, 0, 1.5, "Actions", "Minutes"),
                         item("api", 10, 7, 0, 7, "packages", "minutes")}));
    github.reply("/organizations/acme/settings/billing/budgets",
                 R"({"budgets":[{"budget_product_sku":"actions","budget_scope":"repository","budget_amount":5},)"
                 R"({"budget_product_sku":"Actions","budget_scope":"Organization","budget_amount":30,)"
                 R"("prevent_further_usage":true}]})");
    github.reply("/orgs/acme", R"({"login":"acme","plan":{"name":"team","seats":3}})");
    github.reply(reposPath("acme"), R"([{"name":"web"},{"name":"API"}])");

    const ActionsSnapshot snapshot = fetch();
    EXPECT_EQ(snapshot.fetchedAt, march);
    EXPECT_EQ(snapshot.month, QStringLiteral("2026-03"));
    ASSERT_EQ(snapshot.orgs.size(), 1u);
    const ActionsOrgUsage &acme = snapshot.orgs[0];
    EXPECT_EQ(acme.plan, QStringLiteral("team"));
    EXPECT_EQ(acme.budget, (ActionsBudget{30, true}));
    EXPECT_DOUBLE_EQ(acme.lastMonthBilled, 4.0);
    ASSERT_EQ(acme.repos.size(), 3u);
    EXPECT_EQ(acme.repos[0], (ActionsRepoUsage{"web", QStringLiteral("Linux"), true, 100, 0.8, 0.8, 0}));
    EXPECT_EQ(acme.repos[1].name, QStringLiteral("api"));
    EXPECT_FALSE(acme.repos[1].isPublic);
    EXPECT_EQ(acme.repos[2].name, QStringLiteral("Other"));
    EXPECT_EQ(github.asked.mid(0, 3),
              (QStringList{"/user/orgs?per_page=100", usagePath("acme", 2026, 3), usagePath("acme", 2026, 2)}));
    EXPECT_EQ(github.asked.size(), 6);
}

TEST_F(ActionsFetcherTest, TheOrganizationListDecidesWhoIsRead) {
    struct Case {
        const char *what;
        QByteArray list;
    };
    for (const Case &c :
         std::vector<Case>{{"an empty list", "[]"},
                           {"an object for an array", R"({"login":"acme"})"},
                           {"an entry without a login", R"([{"login":"acme"},{"id":2}])"},
                           {"only unusable logins", orgList({"a_b", QString(40, QLatin1Char('a')), "caf\u00e9"})}}) {
        github.reply("/user/orgs?per_page=100", c.list);
        organization("acme");
        EXPECT_EQ(failure(), ActionsError::noOrganizations()) << c.what;
    }

    const QString longest(39, QLatin1Char('b'));
    github.reply("/user/orgs?per_page=100",
                 orgList({"a_b", QString(40, QLatin1Char('a')), "caf\u00e9", longest, "Z-9"}));
    organization(longest);
    organization("Z-9");
    EXPECT_EQ(runTask(fetcher.organizations()), (QStringList{longest, "Z-9"}));

    QStringList eleven;
    for (int i = 0; i < 11; ++i) {
        eleven << QStringLiteral("org%1").arg(i);
        organization(eleven.last(), 1.0 + i);
    }
    github.reply("/user/orgs?per_page=100", orgList(eleven));
    const ActionsSnapshot snapshot = fetch();
    EXPECT_EQ(snapshot.orgs.size(), 10u);
    EXPECT_FALSE(logins(snapshot).contains("org10"));
    EXPECT_FALSE(github.asked.join(' ').contains("org10"));
}

TEST_F(ActionsFetcherTest, RefusedOrganizationsAreSkippedAndOtherFailuresEndTheFetch) {
    github.reply("/user/orgs?per_page=100", orgList({"shut", "open"}));
    github.reply(usagePath("shut", 2026, 3), ActionsError::noOrganizations());
    organization("open");
    EXPECT_EQ(logins(fetch()), QStringList{"open"});

    github.reply(usagePath("open", 2026, 3), ActionsError::noOrganizations());
    EXPECT_EQ(failure(), ActionsError::noOrganizations()) << "every report 404";

    github.reply("/user/orgs?per_page=100", orgList({"first", "second"}));
    organization("first");
    github.reply(usagePath("second", 2026, 3), ActionsError::network());
    EXPECT_EQ(failure(), ActionsError::network());

    github.reply("/user/orgs?per_page=100", ActionsError::needsSignIn());
    EXPECT_EQ(failure(), ActionsError::needsSignIn());
}

TEST_F(ActionsFetcherTest, NoMinutesInEitherMonthIsAnEmptySnapshot) {
    github.reply("/user/orgs?per_page=100", orgList({"quiet"}));
    github.reply(usagePath("quiet", 2026, 3), report({item("web", 2, 1, 0, 1, "copilot", "minutes")}));
    github.reply(usagePath("quiet", 2026, 2), "{}");
    const ActionsSnapshot snapshot = fetch();
    EXPECT_TRUE(snapshot.orgs.empty());
    EXPECT_EQ(github.asked.size(), 3) << "no lookups for an organization without minutes";
}

TEST_F(ActionsFetcherTest, MonthsAreAskedInUTC) {
    github.reply("/user/orgs?per_page=100", orgList({"acme"}));
    github.reply(usagePath("acme", 2026, 1), report({}));
    github.reply(usagePath("acme", 2025, 12), report({}));
    EXPECT_EQ(fetch(QDateTime(QDate(2026, 1, 20), QTime(9, 0), QTimeZone::utc())).month, QStringLiteral("2026-01"));
    EXPECT_TRUE(github.asked.contains(usagePath("acme", 2025, 12)));

    github.asked.clear();
    github.reply(usagePath("acme", 2026, 3), report({}));
    github.reply(usagePath("acme", 2026, 2), report({}));
    const QDateTime aprilFirstAhead(QDate(2026, 4, 1), QTime(0, 30), QTimeZone(2 * 3600));
    EXPECT_EQ(fetch(aprilFirstAhead).month, QStringLiteral("2026-03"));
    EXPECT_EQ(github.asked.mid(1), (QStringList{"/organizations/acme/settings/billing/usage?year=2026&month=3",
                                                usagePath("acme", 2026, 2)}));
}

TEST_F(ActionsFetcherTest, UsageReportsAreReadWholeOrNotAtAll) {
    github.reply(usagePath("acme", 2026, 3), "{}");
    EXPECT_TRUE(runTask(fetcher.usageReport("acme", march)).empty());
    github.reply(usagePath("acme", 2026, 3), R"({"usageItems":null})");
    EXPECT_TRUE(runTask(fetcher.usageReport("acme", march)).empty());

    const ActionsError unreadable =
        ActionsError::other(QStringLiteral("GitHub sent a usage report Tarnwick couldn't read."));
    for (const QByteArray &broken :
         {QByteArray(R"({"usageItems":[{"product":"actions","quantity":1,"unitType":"minutes",)"
                     R"("grossAmount":1,"discountAmount":0,"netAmount":1}]})"),
          QByteArray(R"({"usageItems":[{"product":"actions","sku":"x","quantity":"1",)"
                     R"("unitType":"minutes","grossAmount":1,"discountAmount":0,"netAmount":1}]})"),
          QByteArray(R"({"usageItems":{}})"), QByteArray("not json")}) {
        github.reply("/user/orgs?per_page=100", orgList({"acme"}));
        github.reply(usagePath("acme", 2026, 3), broken);
        EXPECT_EQ(failure(), unreadable) << broken.constData();
    }
}

TEST_F(ActionsFetcherTest, LookupsThatFailLeaveTheirPartOut) {
    github.reply("/user/orgs?per_page=100", orgList({"acme"}));
    organization("acme");
    github.reply("/organizations/acme/settings/billing/budgets", R"({"total":0})");
    github.reply("/orgs/acme", R"({"plan":null})");
    github.reply(reposPath("acme"), ActionsError::network());
    ActionsSnapshot snapshot = fetch();
    ASSERT_EQ(snapshot.orgs.size(), 1u);
    EXPECT_EQ(snapshot.orgs[0].budget, std::nullopt);
    EXPECT_EQ(snapshot.orgs[0].plan, std::nullopt);
    EXPECT_FALSE(snapshot.orgs[0].repos.at(0).isPublic);

    github.reply("/organizations/acme/settings/billing/budgets",
                 R"({"budgets":[{"budget_product_sku":"actions","budget_scope":"organization","budget_amount":12}]})");
    github.reply("/orgs/acme", R"({"plan":{"seats":1}})");
    snapshot = fetch();
    EXPECT_EQ(snapshot.orgs[0].budget, (ActionsBudget{12, false}));
    EXPECT_EQ(snapshot.orgs[0].plan, std::nullopt);
}

TEST_F(ActionsFetcherTest, EqualSpendsSortByLoginCapitalsFirst) {
    github.reply("/user/orgs?per_page=100", orgList({"alpha", "Zulu", "big"}));
    organization("alpha", 2.0);
    organization("Zulu", 2.0);
    organization("big", 5.0);
    EXPECT_EQ(logins(fetch()), (QStringList{"big", "Zulu", "alpha"}));
}

TEST_F(ActionsFetcherTest, PublicRepositoriesArePagedWhilePagesComeFull) {
    github.reply(reposPath("acme", 1), repoPage("one-", 100));
    github.reply(reposPath("acme", 2), repoPage("two-", 30));
    EXPECT_EQ(runTask(fetcher.publicRepos("acme")).size(), 130);
    EXPECT_EQ(github.asked, (QStringList{reposPath("acme", 1), reposPath("acme", 2)}));

    github.asked.clear();
    github.reply(reposPath("short", 1), repoPage("one-", 99));
    EXPECT_EQ(runTask(fetcher.publicRepos("short")).size(), 99);
    EXPECT_EQ(github.asked.size(), 1);

    github.asked.clear();
    for (int page = 1; page <= 12; ++page) {
        github.reply(reposPath("huge", page), repoPage(QStringLiteral("p%1-").arg(page), 100));
    }
    EXPECT_EQ(runTask(fetcher.publicRepos("huge")).size(), 1000);
    EXPECT_EQ(github.asked.size(), ActionsFetcher::maximumRepoPages);

    github.reply(reposPath("flaky", 1), repoPage("one-", 100));
    github.reply(reposPath("flaky", 2), ActionsError::network());
    EXPECT_EQ(runTask(fetcher.publicRepos("flaky")).size(), 100);
    github.reply(reposPath("flaky", 2), "{}");
    EXPECT_EQ(runTask(fetcher.publicRepos("flaky")).size(), 100);

    github.reply(reposPath("broken", 1), "{}");
    EXPECT_THROW(runTask(fetcher.publicRepos("broken")), ActionsError);
}

TEST_F(ActionsFetcherTest, PublicRepositoriesPastTheFirstPageUseNoAllowance) {
    github.reply("/user/orgs?per_page=100", orgList({"acme"}));
    github.reply(usagePath("acme", 2026, 3), report({item("one-5", 100, 8, 8, 0), item("two-7", 100, 8, 8, 0)}));
    github.reply(usagePath("acme", 2026, 2), report({}));
    github.reply("/orgs/acme", R"({"plan":{"name":"free"}})");
    github.reply(reposPath("acme", 1), repoPage("one-", 100));
    github.reply(reposPath("acme", 2), repoPage("two-", 30));
    const ActionsSnapshot snapshot = fetch();
    ASSERT_EQ(snapshot.orgs.size(), 1u);
    EXPECT_TRUE(snapshot.orgs[0].repos.at(0).isPublic);
    EXPECT_TRUE(snapshot.orgs[0].repos.at(1).isPublic);
    EXPECT_DOUBLE_EQ(snapshot.orgs[0].allowanceUsed(), 0);
}
