// The launcher colours: their values, the background being one pair under two names, and the QML singleton
// resolving them per appearance and again when the appearance changes.
#include "../kit/LanternTestSupport.h"

#include "ui/kit/LanternPalette.h"
#include "ui/kit/Palette.h"
#include "ui/popover/LauncherPalette.h"
#include "ui/popover/LauncherPaletteObject.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QSignalSpy>

using tarnwick::ColorPair;
using tarnwick::LanternPalette;
using tarnwick::LauncherPalette;
using tarnwick::LauncherPaletteObject;
using tarnwick::Palette;
using namespace tarnwick::test;

namespace {

// Splits 0xRRGGBB into its bytes, so 0xF4EFE8 gives red 0xF4, green 0xEF and blue 0xE8. The
// three-argument fromRgb leaves alpha at 255, so equality below also demands a fully opaque
// colour.
QColor opaque(quint32 rgb) {
    return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

struct Named {
    const char *name;
    const ColorPair *pair;
    // A pointer to the singleton's getter, so one loop can call every getter on the same palette
    // object.
    QColor (LauncherPaletteObject::*read)() const;
    quint32 light;
    quint32 dark;
};

// Both loops below run over this table; a colour without a row here is checked by neither.
const Named colours[] = {
    {"popoverBackgroundNS", &LauncherPalette::popoverBackgroundNS, &LauncherPaletteObject::popoverBackgroundNS,
     0xF4EFE8, 0x1F1A17},
    {"popoverBackground", &LauncherPalette::popoverBackground, &LauncherPaletteObject::popoverBackground, 0xF4EFE8,
     0x1F1A17},
    {"chartBar", &LauncherPalette::chartBar, &LauncherPaletteObject::chartBar, 0xEFD9CC, 0x4A3328},
    {"barTrack", &LauncherPalette::barTrack, &LauncherPaletteObject::barTrack, 0xEFE8DF, 0x3A322C},
    {"hot", &LauncherPalette::hot, &LauncherPaletteObject::hot, 0x8F3315, 0xF39B70},
};

TEST(LauncherPalette, EveryColourHasItsLightAndDarkValueAtFullAlpha) {
    for (const Named &colour : colours) {
        SCOPED_TRACE(colour.name);
        EXPECT_EQ(colour.pair->resolve(false), opaque(colour.light));
        EXPECT_EQ(colour.pair->resolve(true), opaque(colour.dark));
        EXPECT_EQ(colour.pair->alpha, 1.0);
    }
}

TEST(LauncherPalette, TheBackgroundIsOnePairAndSharedValuesAreOwnPairs) {
    // Addresses are compared here, so two separate pairs with equal values would fail; the next
    // line compares values instead.
    EXPECT_EQ(&LauncherPalette::popoverBackground, &LauncherPalette::popoverBackgroundNS);
    EXPECT_EQ(LauncherPalette::popoverBackgroundNS, LanternPalette::page);
    EXPECT_NE(&LauncherPalette::popoverBackgroundNS, &LanternPalette::page);
    EXPECT_EQ(LauncherPalette::barTrack, Palette::rowHover);
    EXPECT_EQ(LauncherPalette::barTrack, Palette::divider);
    EXPECT_NE(&LauncherPalette::barTrack, &Palette::rowHover);
    // The pairs share their dark half alone, so the two must not be merged.
    EXPECT_EQ(LauncherPalette::hot.dark, Palette::accentHover.dark);
    EXPECT_NE(LauncherPalette::hot.light, Palette::accentHover.light);
}

TEST(LauncherPalette, TheSingletonResolvesForTheAppearanceAndFollowsItsChanges) {
    // Built once, outside the loop, so the later passes test an object that has to follow the
    // change.
    LauncherPaletteObject palette(tarnwick::Appearance::shared());
    QSignalSpy changed(&palette, &LauncherPaletteObject::appearanceChanged);
    for (const bool dark : {false, true, false}) {
        AppearanceScope appearance(dark);
        for (const Named &colour : colours) {
            SCOPED_TRACE(colour.name);
            EXPECT_EQ((palette.*colour.read)(), opaque(dark ? colour.dark : colour.light));
        }
    }
    // Light, dark, light holds two switches. The first pass may add a signal, depending on the
    // appearance before the test, hence at least 2.
    EXPECT_GE(changed.count(), 2) << "each switch is told";
}

} // namespace
