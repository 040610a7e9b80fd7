// The stored design: what every text under "screensaverStyle" reads as, and that a stored design reads back.
#include "TempHome.h"

#include "platform/Preferences.h"
#include "saver-app/ScreensaverStylePreference.h"

#include <gtest/gtest.h>

#include <QVariant>

using namespace tarnwick;
using namespace tarnwick::test;

TEST(ScreensaverStylePreference, ReadsTheFourDesignsAndTokenRainForAnythingElse) {
    TempHome home;
    platform::Preferences preferences(home.file(QStringLiteral(".config/Tarnwick/preferences.json")));
    EXPECT_EQ(ScreensaverStylePreference::stored(preferences), ScreensaverStyle(ScreensaverStyle::matrix))
        << "nothing stored";
    const struct {
        QVariant value;
        ScreensaverStyle expected;
    } cases[] = {
        {QStringLiteral("den"), ScreensaverStyle::den},
        {QStringLiteral("dashboard"), ScreensaverStyle::dashboard},
        {QStringLiteral("leaderboard"), ScreensaverStyle::leaderboard},
        {QStringLiteral("matrix"), ScreensaverStyle::matrix},
        {QStringLiteral("Den"), ScreensaverStyle::matrix},
        {QStringLiteral(" den"), ScreensaverStyle::matrix},
        {QStringLiteral(""), ScreensaverStyle::matrix},
        {QVariant(3), ScreensaverStyle::matrix},
        {QVariant(true), ScreensaverStyle::matrix},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        preferences.setValue(QStringLiteral("screensaverStyle"), c.value);
        EXPECT_EQ(ScreensaverStylePreference::stored(preferences), c.expected);
    }
    for (const ScreensaverStyle style : ScreensaverStyle::allCases()) {
        ScreensaverStylePreference::store(style, preferences);
        EXPECT_EQ(preferences.value(QStringLiteral("screensaverStyle")), QVariant(style.rawValue()));
        EXPECT_EQ(ScreensaverStylePreference::stored(preferences), style);
    }
}
