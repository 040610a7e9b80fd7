#include "service/PreferenceKeys.h"

#include "platform/Preferences.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <set>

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
    EXPECT_EQ(Keys::find(QStringLiteral("TEAMTABENABLED")), nullptr) << "names are exact";
}

TEST(PreferenceKeys, NamesAndDefaultsAreTheDocumentedOnes) {
    struct Row {
        const PreferenceKey &key;
        const char *name;
        QVariant defaultValue;
    };
    const Row rows[] = {
        {Keys::awakeSettings, "awakeSettings", QVariant()},
        {Keys::claudeSignInLedger, "claudeSignIn.ledger", QVariant()},
        {Keys::claudeSignInAlertsEnabled, "claudeSignInAlertsEnabled", true},
        {Keys::cloudSessionsIncludeRepository, "cloudSessionsIncludeRepository", false},
        {Keys::cloudSessionsKeyId, "cloudSessionsKeyId", QVariant()},
        {Keys::crewInMenuBar, "crewInMenuBar", true},
        {Keys::dictationTypingRestoreToken, "dictationTypingRestoreToken", QVariant()},
        {Keys::diskAlertEnabled, "diskAlertEnabled", false},
        {Keys::diskAlertNotified, "diskAlertNotified", false},
        {Keys::diskHideUnder50MB, "diskHideUnder50MB", true},
        {Keys::diskProtectedFoldersAllowed, "diskProtectedFoldersAllowed", false},
        {Keys::githubActionsEnabled, "githubActionsEnabled", false},
        {Keys::loginItemRegistered, "loginItemRegistered", false},
        {Keys::macSpeedBackupsAutoSkip, "macSpeed.backups.autoSkip", false},
        {Keys::paceNotificationLastWindow, "paceNotificationLastWindow", QVariant()},
        {Keys::paceNotificationLastWindowWeek, "paceNotificationLastWindow.week", QVariant()},
        {Keys::paceNotificationsEnabled, "paceNotificationsEnabled", true},
        {Keys::popoverPage, "popoverPage", QStringLiteral("claude")},
        {Keys::reduceMotion, "reduceMotion", false},
        {Keys::screensaverInviteDismissed, "screensaverInviteDismissed", false},
        {Keys::screensaverStyle, "screensaverStyle", QStringLiteral("matrix")},
        {Keys::sendSessionDetails, "sendSessionDetails", true},
        {Keys::setupGuideSeen, "setupGuideSeen", false},
        {Keys::shellSidebarCollapsed, "shellSidebarCollapsed", false},
        {Keys::soundCueSettings, "soundCueSettings", QVariant()},
        {Keys::clientPolicy, "tarnwick.clientPolicy", QVariant()},
        {Keys::teamTabEnabled, "teamTabEnabled", true},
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
        preferences.setValue(Keys::teamTabEnabled.key(), c.stored);
        preferences.setValue(Keys::diskProtectedFoldersAllowed.key(), c.stored);
        EXPECT_EQ(Keys::teamTabEnabled.boolean(preferences), c.onByDefault);
        EXPECT_EQ(Keys::diskProtectedFoldersAllowed.boolean(preferences), c.offByDefault);
    }
}

TEST(PreferenceKeys, AChoiceKeyTakesOnlyOneOfItsChoicesElseItsDefault) {
    TempHome home;
    Preferences preferences(home.file(QStringLiteral("config/preferences.json")));
    struct Case {
        QVariant stored;
        const char *style;
        const char *page;
    };
    const Case cases[] = {
        {QVariant(), "matrix", "claude"},
        {QStringLiteral("den"), "den", "claude"},
        {QStringLiteral("leaderboard"), "leaderboard", "claude"},
        {QStringLiteral("team"), "matrix", "team"},
        {QStringLiteral("aws"), "matrix", "aws"},
        {QStringLiteral("Den"), "matrix", "claude"},
        {QStringLiteral(""), "matrix", "claude"},
        {true, "matrix", "claude"},
        {QByteArray("den"), "matrix", "claude"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        preferences.setValue(Keys::screensaverStyle.key(), c.stored);
        preferences.setValue(Keys::popoverPage.key(), c.stored);
        EXPECT_EQ(Keys::screensaverStyle.choice(preferences), QString::fromUtf8(c.style));
        EXPECT_EQ(Keys::popoverPage.choice(preferences), QString::fromUtf8(c.page));
    }
}
