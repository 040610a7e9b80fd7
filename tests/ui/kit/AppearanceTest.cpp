/*
 * Checks how dark mode and reduced motion are decided from the desktop's settings portal, the
 * application palette and a stored preference. One table test covers the bare decision about
 * darkness; the others run an Appearance on the private session bus, mostly against a fake portal.
 * These set the portal's values first, create the Appearance, wait while events are handled, and
 * then check values and signal counts. Portal answers arrive later and need a wait, whereas
 * palette and preference changes are checked at once.
 */
#include "Appearance.h"
#include "FakeSettingsPortal.h"

#include "DBusHarness.h"
#include "RunTask.h"
#include "TempHome.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QGuiApplication>
#include <QSignalSpy>

#include <memory>

using tarnwick::Appearance;
using tarnwick::isDarkAppearance;
using tarnwick::platform::Preferences;
using tarnwick::test::FakeSettingsPortal;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

// The one colour given also becomes the window colour, and Qt derives the rest. The two greys, 240
// and 32, lie well apart on either side of the middle.
const QPalette lightPalette{QColor(0xF0, 0xF0, 0xF0)};
const QPalette darkPalette{QColor(0x20, 0x20, 0x20)};

class AppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() skips the test body, so no fake portal is put on a bus that
        // is not private.
        ASSERT_TRUE(tarnwick::test::onPrivateSessionBus());
        // The palette belongs to the whole application, so it is saved here and put back in
        // TearDown(); otherwise a dark one would leak into later tests.
        savedPalette_ = QGuiApplication::palette();
        QGuiApplication::setPalette(lightPalette);
    }
    void TearDown() override { QGuiApplication::setPalette(savedPalette_); }

    // Looks for the portal under the fake's bus name. A test that wants a value there from the
    // start sets it before calling this.
    std::unique_ptr<Appearance> makeAppearance() {
        Appearance::Options options;
        options.service = FakeSettingsPortal::service;
        return std::make_unique<Appearance>(QDBusConnection::sessionBus(), preferences, options);
    }

    // Must stay above preferences: members are initialised in order, and the file path comes from
    // this home.
    TempHome home;
    Preferences preferences{home.file(QStringLiteral("preferences.json"))};

private:
    QPalette savedPalette_;
};

} // namespace

TEST(DarkAppearance, PortalPreferenceFirstThenTheWindowLightness) {
    struct Case {
        std::optional<quint32> scheme;
        const QPalette *palette;
        bool dark;
    };
    // A scheme of 1 is dark even over a light palette, and 2 is light even over a dark one. With
    // 0, no value or the unknown 7, the palette decides, so each of these appears with both
    // palettes.
    const Case cases[] = {
        {1U, &lightPalette, true},  {2U, &darkPalette, false},          {0U, &darkPalette, true},
        {0U, &lightPalette, false}, {std::nullopt, &darkPalette, true}, {std::nullopt, &lightPalette, false},
        {7U, &darkPalette, true},   {7U, &lightPalette, false},
    };
    for (const Case &c : cases) {
        // -1 in the trace stands for no scheme at all.
        SCOPED_TRACE(c.scheme ? int(*c.scheme) : -1);
        EXPECT_EQ(isDarkAppearance(c.scheme, *c.palette), c.dark);
    }
}

TEST_F(AppearanceTest, ReadsTheColourSchemeFromThePortal) {
    for (const auto &[scheme, dark] : {std::pair{1U, true}, std::pair{2U, false}}) {
        // Made anew each round and destroyed after the Appearance, so the second round cannot read
        // the first one's value.
        FakeSettingsPortal portal;
        portal.set(Appearance::appearanceNamespace, Appearance::colorSchemeKey, scheme);
        auto appearance = makeAppearance();
        // Waits for the value and not for dark(): with scheme 2, dark() is false from the start
        // and would say nothing about an answer.
        ASSERT_TRUE(waitUntil([&] { return appearance->portalColorScheme().has_value(); }));
        EXPECT_EQ(*appearance->portalColorScheme(), scheme);
        EXPECT_EQ(appearance->dark(), dark);
        EXPECT_EQ(isDarkAppearance(*appearance), dark);
    }
}

TEST_F(AppearanceTest, PrefersDarkOverALightWindowPalette) {
    FakeSettingsPortal portal;
    portal.set(Appearance::appearanceNamespace, Appearance::colorSchemeKey, 1U);
    auto appearance = makeAppearance();
    EXPECT_FALSE(appearance->dark()); // the window palette holds until the portal answers
    // Attached before any events are handled, so the change from the portal's answer cannot be
    // missed.
    QSignalSpy changed(appearance.get(), &Appearance::darkChanged);
    ASSERT_TRUE(waitUntil([&] { return appearance->dark(); }));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppearanceTest, NoPreferenceFollowsTheWindowPalette) {
    FakeSettingsPortal portal;
    portal.set(Appearance::appearanceNamespace, Appearance::colorSchemeKey, 0U);
    QGuiApplication::setPalette(darkPalette);
    auto appearance = makeAppearance();
    // The answer 0 leaves dark() as it was, so only portalAnswered() shows that it has arrived.
    ASSERT_TRUE(waitUntil([&] { return appearance->portalAnswered(); }));
    EXPECT_TRUE(appearance->dark());
    QGuiApplication::setPalette(lightPalette);
    EXPECT_FALSE(appearance->dark());
}

TEST_F(AppearanceTest, FollowsTheSettingLive) {
    FakeSettingsPortal portal;
    // Starts at light over a light palette, so the first answer changes nothing and the spy counts
    // just the two live changes.
    portal.set(Appearance::appearanceNamespace, Appearance::colorSchemeKey, 2U);
    auto appearance = makeAppearance();
    ASSERT_TRUE(waitUntil([&] { return appearance->portalAnswered(); }));
    QSignalSpy changed(appearance.get(), &Appearance::darkChanged);
    portal.change(Appearance::appearanceNamespace, Appearance::colorSchemeKey, 1U);
    ASSERT_TRUE(waitUntil([&] { return appearance->dark(); }));
    portal.change(Appearance::appearanceNamespace, Appearance::colorSchemeKey, 2U);
    ASSERT_TRUE(waitUntil([&] { return !appearance->dark(); }));
    EXPECT_EQ(changed.count(), 2);
    // A value of the wrong type states no preference: the window palette decides again.
    QGuiApplication::setPalette(darkPalette);
    // Text where a number is expected. The palette is dark by now, so dark() turns true only once
    // the earlier 2 has been dropped.
    portal.change(Appearance::appearanceNamespace, Appearance::colorSchemeKey, QStringLiteral("dark"));
    ASSERT_TRUE(waitUntil([&] { return !appearance->portalColorScheme().has_value(); }));
    EXPECT_TRUE(appearance->dark());
}

TEST_F(AppearanceTest, WithoutAPortalTheWindowPaletteDecidesLive) {
    auto appearance = makeAppearance();
    EXPECT_FALSE(appearance->dark());
    QSignalSpy changed(appearance.get(), &Appearance::darkChanged);
    // No wait here or below: a palette change has to take effect before setPalette() returns.
    QGuiApplication::setPalette(darkPalette);
    EXPECT_TRUE(appearance->dark());
    QGuiApplication::setPalette(lightPalette);
    EXPECT_FALSE(appearance->dark());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(appearance->portalAnswered());
    EXPECT_FALSE(appearance->reduceMotion());
}

TEST_F(AppearanceTest, AnOlderPortalIsReadThroughRead) {
    FakeSettingsPortal portal(/*legacyOnly=*/true);
    portal.set(Appearance::appearanceNamespace, Appearance::colorSchemeKey, 1U);
    portal.set(Appearance::interfaceNamespace, Appearance::animationsKey, false);
    auto appearance = makeAppearance();
    // Waits for both settings together, as one may be known before the other.
    ASSERT_TRUE(waitUntil([&] { return appearance->dark() && appearance->reduceMotion(); }));
    EXPECT_EQ(appearance->portalColorScheme(), 1U);
}

TEST_F(AppearanceTest, APortalThatAppearsLaterIsRead) {
    auto appearance = makeAppearance();
    ASSERT_FALSE(appearance->dark());
    // The fake starts without its bus name. The value is set before claimName(), so it is there as
    // soon as the portal can be found.
    FakeSettingsPortal portal(/*legacyOnly=*/false, /*claimNow=*/false);
    portal.set(Appearance::appearanceNamespace, Appearance::colorSchemeKey, 1U);
    portal.claimName();
    ASSERT_TRUE(waitUntil([&] { return appearance->dark(); }));
}

TEST_F(AppearanceTest, DesktopAnimationsOffReducesMotionLive) {
    FakeSettingsPortal portal;
    // The setting says whether animations are on, so false here means reduceMotion() is true.
    portal.set(Appearance::interfaceNamespace, Appearance::animationsKey, false);
    auto appearance = makeAppearance();
    ASSERT_TRUE(waitUntil([&] { return appearance->reduceMotion(); }));
    EXPECT_TRUE(appearance->systemReduceMotion());
    // The override stays off, which shows that the desktop's setting alone reduces motion.
    EXPECT_FALSE(appearance->reduceMotionOverride());
    QSignalSpy changed(appearance.get(), &Appearance::reduceMotionChanged);
    portal.change(Appearance::interfaceNamespace, Appearance::animationsKey, true);
    ASSERT_TRUE(waitUntil([&] { return !appearance->reduceMotion(); }));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppearanceTest, TheAppOverrideReducesMotionWhateverTheDesktopSays) {
    FakeSettingsPortal portal;
    portal.set(Appearance::interfaceNamespace, Appearance::animationsKey, true);
    auto appearance = makeAppearance();
    ASSERT_TRUE(waitUntil([&] { return appearance->portalAnswered(); }));
    EXPECT_FALSE(appearance->reduceMotion());
    QSignalSpy changed(appearance.get(), &Appearance::reduceMotionChanged);
    appearance->setReduceMotionOverride(true);
    EXPECT_TRUE(appearance->reduceMotion());
    // The override leaves the desktop's own value alone. It is written to the preferences, where
    // the next steps change it from outside.
    EXPECT_FALSE(appearance->systemReduceMotion());
    EXPECT_EQ(preferences.boolValue(Appearance::reduceMotionKey), true);
    EXPECT_EQ(changed.count(), 1);
    // A change made elsewhere (another window, a reload) is followed too.
    preferences.setValue(Appearance::reduceMotionKey, false);
    EXPECT_FALSE(appearance->reduceMotion());
    EXPECT_EQ(changed.count(), 2);
    // A non-Boolean value is not an override.
    preferences.setValue(Appearance::reduceMotionKey, QStringLiteral("yes"));
    // The value was false already, so this shows that a text such as "yes" does not switch the
    // override on.
    EXPECT_FALSE(appearance->reduceMotion());
}
