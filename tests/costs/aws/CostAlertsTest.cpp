// The cost alerts' stored limits and fired months, the typed amounts, and which alerts are due.
#include "costs/aws/CostAlerts.h"

#include "platform/Preferences.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QVariantMap>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

using CostAlerts::Due;
using CostAlerts::Subject;

class CostAlertStoreTest : public ::testing::Test {
protected:
    TempHome home;
    platform::Preferences defaults{home.file(QStringLiteral("config/preferences.json"))};
    CostAlertStore store{defaults};
    const QString march = QStringLiteral("2026-03");
};

Subject account(const char *id, double thisMonth) {
    const QString subject = QStringLiteral("account:") + QString::fromLatin1(id);
    return {subject, QStringLiteral("Account ") + QString::fromLatin1(id), thisMonth};
}

} // namespace

TEST(CostAlertAmounts, TypedTextsReadAsAmounts) {
    struct Case {
        const char *typed;
        std::optional<double> amount;
    };
    const Case cases[] = {
        {"50", 50},
        {"$ 12,5", 12.5},
        {"1 000", 1000},
        {"-20", 20},
        {"1,5k", 1.5},
        {"12.50 EUR", 12.5},
        {"12,50", 12.5},
        {"1,2345", 1.2345},
        {".5", 0.5},
        {"5.", 5},
        {"1,234", std::nullopt},
        {"1 000,000", std::nullopt},
        {"1,234 €", std::nullopt},
        {"1.234,56", std::nullopt},
        {"1,234.5", std::nullopt},
        {"0", std::nullopt},
        {"0,00", std::nullopt},
        {"abc", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {",", std::nullopt},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(CostAlerts::parseAmount(QString::fromUtf8(item.typed)), item.amount) << item.typed;
    }
}

TEST(CostAlertAmounts, DigitsOfOtherScriptsAreDroppedAndHugeNumbersRefused) {
    // Arabic-Indic digits are not kept: only "5" is left.
    EXPECT_EQ(CostAlerts::parseAmount(QStringLiteral("\u0661\u06625")), 5);
    EXPECT_EQ(CostAlerts::parseAmount(QString(400, u'9')), std::nullopt) << "not a finite amount";
}

TEST_F(CostAlertStoreTest, AbsentKeysReadAsEmpty) {
    EXPECT_TRUE(store.limits().isEmpty());
    EXPECT_TRUE(store.notified().isEmpty());
}

TEST_F(CostAlertStoreTest, OneValueOfTheWrongTypeEmptiesTheWholeDictionary) {
    defaults.setValue(CostAlertStore::limitsKey, QVariantMap{{QStringLiteral("account:1"), 100.0},
                                                             {QStringLiteral("account:2"), QStringLiteral("50")}});
    EXPECT_TRUE(store.limits().isEmpty());
    defaults.setValue(CostAlertStore::notifiedKey,
                      QVariantMap{{QStringLiteral("account:1"), march}, {QStringLiteral("account:2"), 3}});
    EXPECT_TRUE(store.notified().isEmpty());
    defaults.setValue(CostAlertStore::limitsKey, QStringLiteral("100"));
    EXPECT_TRUE(store.limits().isEmpty()) << "not a dictionary";
}

TEST_F(CostAlertStoreTest, IntegersCountAsLimits) {
    defaults.setValue(CostAlertStore::limitsKey, QVariantMap{{QStringLiteral("account:1"), qint64(100)}});
    EXPECT_EQ(store.limits(), (QMap<QString, double>{{QStringLiteral("account:1"), 100.0}}));
}

TEST_F(CostAlertStoreTest, SettingALimitStoresItAndForgetsThatItFired) {
    store.recordNotified(QStringLiteral("account:1"), march);
    store.recordNotified(QStringLiteral("account:2"), march);
    store.setLimit(100, QStringLiteral("account:1"));
    EXPECT_EQ(store.limits(), (QMap<QString, double>{{QStringLiteral("account:1"), 100.0}}));
    EXPECT_EQ(store.notified(), (QMap<QString, QString>{{QStringLiteral("account:2"), march}}));

    store.setLimit(std::nullopt, QStringLiteral("account:1"));
    EXPECT_TRUE(store.limits().isEmpty());
    EXPECT_EQ(defaults.dictionaryValue(CostAlertStore::limitsKey), QVariantMap()) << "written empty, not removed";
}

TEST_F(CostAlertStoreTest, ADamagedLimitsValueIsReplacedByTheNewLimit) {
    defaults.setValue(CostAlertStore::limitsKey, QVariantMap{{QStringLiteral("account:9"), QStringLiteral("x")}});
    store.setLimit(5, QStringLiteral("account:1"));
    EXPECT_EQ(store.limits(), (QMap<QString, double>{{QStringLiteral("account:1"), 5.0}}));
}

TEST_F(CostAlertStoreTest, SpendOnTheLimitIsNotDueAndAboveItIs) {
    store.setLimit(100, QStringLiteral("account:1"));
    EXPECT_TRUE(CostAlerts::due({account("1", 100)}, store, march).empty());
    EXPECT_EQ(CostAlerts::due({account("1", 100.01)}, store, march), (std::vector<Due>{{account("1", 100.01), 100}}));
}

TEST_F(CostAlertStoreTest, AFiredSubjectWaitsForTheNextMonth) {
    store.setLimit(100, QStringLiteral("account:1"));
    store.recordNotified(QStringLiteral("account:1"), march);
    EXPECT_TRUE(CostAlerts::due({account("1", 1e9)}, store, march).empty());
    EXPECT_EQ(CostAlerts::due({account("1", 101)}, store, QStringLiteral("2026-04")).size(), 1U);
}

TEST_F(CostAlertStoreTest, SettingTheSameLimitAgainReArmsIt) {
    store.setLimit(100, QStringLiteral("account:1"));
    store.recordNotified(QStringLiteral("account:1"), march);
    store.setLimit(100, QStringLiteral("account:1"));
    EXPECT_EQ(CostAlerts::due({account("1", 150)}, store, march).size(), 1U);
}

TEST_F(CostAlertStoreTest, RemovingALimitClearsItsFiredMonth) {
    store.setLimit(100, QStringLiteral("account:1"));
    store.recordNotified(QStringLiteral("account:1"), march);
    store.setLimit(std::nullopt, QStringLiteral("account:1"));
    EXPECT_FALSE(store.notified().contains(QStringLiteral("account:1")));
    EXPECT_TRUE(CostAlerts::due({account("1", 150)}, store, march).empty()) << "no limit, nothing due";
    store.setLimit(120, QStringLiteral("account:1"));
    EXPECT_EQ(CostAlerts::due({account("1", 150)}, store, march).size(), 1U);
}

TEST_F(CostAlertStoreTest, AStringLimitMeansNoLimitsAtAll) {
    defaults.setValue(CostAlertStore::limitsKey, QVariantMap{{QStringLiteral("account:1"), QStringLiteral("100")}});
    EXPECT_TRUE(CostAlerts::due({account("1", 500)}, store, march).empty());
}

TEST_F(CostAlertStoreTest, WithoutFiredMonthsEverySubjectOverItsLimitIsDueInOrderWithItsOwnLimit) {
    defaults.setValue(CostAlertStore::limitsKey, QVariantMap{{QStringLiteral("account:1"), 10.0},
                                                             {QStringLiteral("account:2"), 20.0},
                                                             {QStringLiteral("account:3"), 30.0}});
    const std::vector<Subject> subjects = {account("3", 31), account("9", 1000), account("1", 11), account("2", 5)};
    EXPECT_EQ(CostAlerts::due(subjects, store, march),
              (std::vector<Due>{{account("3", 31), 30}, {account("1", 11), 10}}));
}
