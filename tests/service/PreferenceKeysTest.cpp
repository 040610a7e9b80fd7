#include "service/PreferenceKeys.h"

#include "platform/Preferences.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <span>

using tarnwick::PreferenceKey;
using tarnwick::platform::Preferences;
using tarnwick::test::TempHome;
namespace Keys = tarnwick::PreferenceKeys;

TEST(PreferenceKeys, EachKeyHasOneRowFoundByItsName) {
    std::set<QString> names;
    QString previous;
    for (const PreferenceKey *row : Keys::all) {
        const QString name = row->key();
        EXPECT_FALSE(name.isEmpty());
        EXPECT_TRUE(names.insert(name).second) << "declared twice: " << name.toStdString();
        EXPECT_LT(previous, name) << "the table is kept in the order of the names";
        previous = name;
        EXPECT_EQ(Keys::find(name), row);
    }
    EXPECT_EQ(Keys::find(QStringLiteral("noSuchKey")), nullptr);
    EXPECT_EQ(Keys::find(QStringLiteral("TOWNINVITESENABLED")), nullptr) << "names are exact";
}

TEST(PreferenceKeys, TheSharedNamesAndDefaultsAreTheDocumentedOnes) {
    struct Row {
        const PreferenceKey &key;
        const char *name;
        QVariant defaultValue;
    };
    const Row rows[] = {
        {Keys::cloudSessionsIncludeRepository, "cloudSessionsIncludeRepository", false},
        {Keys::cloudSessionsKeyId, "cloudSessionsKeyId", QVariant()},
        {Keys::loginItemRegistered, "loginItemRegistered", false},
        {Keys::popoverPage, "popoverPage", QStringLiteral("claude")},
        {Keys::reduceMotion, "reduceMotion", false},
        {Keys::screensaverStyle, "screensaverStyle", QStringLiteral("matrix")},
        {Keys::sendSessionDetails, "sendSessionDetails", true},
        {Keys::setupGuideSeen, "setupGuideSeen", false},
        {Keys::shellSidebarCollapsed, "shellSidebarCollapsed", false},
        {Keys::clientPolicy, "tarnwick.clientPolicy", QVariant()},
        {Keys::townInvitesLedger, "townInvites.ledger", QVariant()},
        {Keys::townInvitesEnabled, "townInvitesEnabled", true},
    };
    EXPECT_EQ(std::size(rows), Keys::all.size());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.key.key(), QString::fromUtf8(row.name));
        EXPECT_EQ(row.key.defaultValue(), row.defaultValue);
    }
}

TEST(PreferenceKeys, ABooleanKeyTakesOnlyAStoredBooleanElseItsDefault) {
    TempHome home;
    Preferences preferences(home.file(QStringLiteral("config/preferences.json")));
    struct Case {
        const char *name;
        QVariant stored;   // invalid: absent
        bool onByDefault;  // what a key defaulting to true reads
        bool offByDefault; // what a key defaulting to false reads
    };
    const Case cases[] = {
        {"absent", QVariant(), true, false},
        {"true", true, true, true},
        {"false", false, false, false},
        {"the string false", QStringLiteral("false"), true, false},
        {"the string true", QStringLiteral("true"), true, false},
        {"zero", 0, true, false},
        {"one", 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        preferences.setValue(Keys::townInvitesEnabled.key(), c.stored);
        preferences.setValue(Keys::reduceMotion.key(), c.stored);
        EXPECT_EQ(Keys::townInvitesEnabled.boolean(preferences), c.onByDefault);
        EXPECT_EQ(Keys::reduceMotion.boolean(preferences), c.offByDefault);
    }
}

TEST(PreferenceKeys, AChoiceKeyTakesOnlyOneOfItsChoicesElseItsDefault) {
    TempHome home;
    Preferences preferences(home.file(QStringLiteral("config/preferences.json")));
    struct Case {
        QVariant stored;
        const char *style;
    };
    const Case cases[] = {
        {QVariant(), "matrix"},
        {QStringLiteral("den"), "den"},
        {QStringLiteral("leaderboard"), "leaderboard"},
        {QStringLiteral("team"), "matrix"},
        {QStringLiteral("aws"), "matrix"},
        {QStringLiteral("Den"), "matrix"},
        {QStringLiteral(""), "matrix"},
        {true, "matrix"},
        {QByteArray("den"), "matrix"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        preferences.setValue(Keys::screensaverStyle.key(), c.stored);
        EXPECT_EQ(Keys::screensaverStyle.choice(preferences), QString::fromUtf8(c.style));
    }
}

// The popover's pages are the features' to name, so its key takes any stored string; which of them names a
// page is the popover's to say.
TEST(PreferenceKeys, AStringKeyTakesAStoredStringElseItsDefault) {
    TempHome home;
    Preferences preferences(home.file(QStringLiteral("config/preferences.json")));
    struct Case {
        QVariant stored;
        const char *page;
    };
    const Case cases[] = {
        {QVariant(), "claude"},
        {QStringLiteral("team"), "team"},
        {QStringLiteral("aws"), "aws"},
        {QStringLiteral("example"), "example"},
        {true, "claude"},
        {2, "claude"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        preferences.setValue(Keys::popoverPage.key(), c.stored);
        EXPECT_EQ(Keys::popoverPage.string(preferences), QString::fromUtf8(c.page));
    }
}

TEST(PreferenceKeyTable, TakesEachNameOnceAndSaysWhoDeclaredIt) {
    static constexpr tarnwick::PreferenceKey first{QLatin1String("exampleFirst"), Keys::Type::boolean,
                                                   Keys::Rule::booleanOrDefault, true};
    static constexpr tarnwick::PreferenceKey second{QLatin1String("exampleSecond"), Keys::Type::data,
                                                    Keys::Rule::storedOrNone};
    static constexpr tarnwick::PreferenceKey third{QLatin1String("exampleThird"), Keys::Type::number,
                                                   Keys::Rule::storedOrNone};
    // Another row under a name already declared: a feature that took a shared key's name, or its own twice.
    static constexpr tarnwick::PreferenceKey againFirst{QLatin1String("exampleFirst"), Keys::Type::string,
                                                        Keys::Rule::storedOrNone};
    static constexpr tarnwick::PreferenceKey againShared{QLatin1String("popoverPage"), Keys::Type::string,
                                                         Keys::Rule::storedOrNone};
    static constexpr std::array<const PreferenceKey *, 2> example = {&first, &second};
    static constexpr std::array<const PreferenceKey *, 1> takesFirst = {&againFirst};
    static constexpr std::array<const PreferenceKey *, 2> takesShared = {&third, &againShared};
    static constexpr std::array<const PreferenceKey *, 2> twiceItself = {&againFirst, &againFirst};

    tarnwick::PreferenceKeyTable table;
    EXPECT_EQ(table.declare(QStringLiteral("shared"), Keys::all), nullptr);
    EXPECT_EQ(table.declare(QStringLiteral("example"), example), nullptr);
    EXPECT_EQ(table.find(QStringLiteral("exampleFirst")), &first);
    EXPECT_EQ(table.owner(QStringLiteral("exampleFirst")), QStringLiteral("example"));
    EXPECT_EQ(table.owner(QStringLiteral("popoverPage")), QStringLiteral("shared"));
    EXPECT_EQ(table.find(QStringLiteral("EXAMPLEFIRST")), nullptr) << "names are exact";
    EXPECT_TRUE(table.owner(QStringLiteral("noSuchKey")).isEmpty());
    const std::size_t declared = table.keys().size();
    EXPECT_EQ(declared, Keys::all.size() + example.size());

    struct Case {
        const char *name;
        std::span<const PreferenceKey *const> keys;
        const PreferenceKey *refused;
    };
    const Case cases[] = {
        {"another feature's name", takesFirst, &againFirst},
        {"a shared name, after a new one", takesShared, &againShared},
        {"one name twice among its own", twiceItself, &againFirst},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tarnwick::PreferenceKeyTable fresh;
        fresh.declare(QStringLiteral("shared"), Keys::all);
        fresh.declare(QStringLiteral("example"), example);
        EXPECT_EQ(fresh.declare(QStringLiteral("late"), c.keys), c.refused);
        EXPECT_EQ(fresh.keys().size(), declared) << "a refused declaration declares none of its keys";
        EXPECT_EQ(fresh.find(QStringLiteral("exampleFirst")), &first);
        EXPECT_EQ(fresh.find(QStringLiteral("exampleThird")), nullptr);
        EXPECT_EQ(fresh.find(QStringLiteral("popoverPage")), &Keys::popoverPage);
    }
}
