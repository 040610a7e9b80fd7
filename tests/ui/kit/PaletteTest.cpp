/*
 * Pins the colours of both palettes to values written out here, so a change in the headers shows
 * up as a failed test. Each ColorPair holds a light and a dark value, and resolve() turns one of
 * them into a QColor. The tests also separate two relations that look alike: names that refer to
 * the same pair, checked by address, and distinct pairs that merely have equal values.
 */
#include "Palette.h"
#include "LanternPalette.h"

#include <gtest/gtest.h>

#include <QColor>

#include <string>
#include <vector>

using tarnwick::ColorPair;
using tarnwick::LanternPalette;
using tarnwick::Palette;

namespace {

// One expected colour. `pair` points at the palette's own constant, and `light` and `dark` are
// 0xRRGGBB without alpha. The name appears in the trace of a failed check.
struct Named {
    std::string name;
    const ColorPair *pair;
    quint32 light;
    quint32 dark;
};

// Every colour of both palettes with the values it must resolve to, written out independently of the headers.
const std::vector<Named> &allColours() {
    // Built on the first call and kept. A colour is covered by the loop over this table only once
    // it has a row here, and the row must be opaque. Second names have rows of their own, so
    // changing a shared pair means changing several rows.
    static const std::vector<Named> colours{
        {"LanternPalette.page", &LanternPalette::page, 0xF4EFE8, 0x1F1A17},
        {"LanternPalette.rule", &LanternPalette::rule, 0xE6DED3, 0x332B26},
        {"LanternPalette.selected", &LanternPalette::selected, 0xDDD3C7, 0x3A322C},
        {"LanternPalette.pageHover", &LanternPalette::pageHover, 0xEAE3DA, 0x2A2420},
        {"LanternPalette.tray", &LanternPalette::tray, 0xEAE2D7, 0x2C2521},
        {"LanternPalette.hover", &LanternPalette::hover, 0xFFFFFF, 0x3A322C},
        {"LanternPalette.card", &LanternPalette::card, 0xFFFFFF, 0x26201C},
        {"LanternPalette.quietCard", &LanternPalette::quietCard, 0xFBF8F4, 0x221C19},
        {"LanternPalette.cardBorder", &LanternPalette::cardBorder, 0xEAE3D9, 0x3A322C},
        {"LanternPalette.cardBorderHover", &LanternPalette::cardBorderHover, 0xD8CDBF, 0x4A4039},
        {"LanternPalette.buttonFill", &LanternPalette::buttonFill, 0x1A1614, 0xF2EDE6},
        {"LanternPalette.buttonText", &LanternPalette::buttonText, 0xFFFFFF, 0x1A1614},
        {"LanternPalette.ink", &LanternPalette::ink, 0x1A1614, 0xFFFFFF},
        {"LanternPalette.secondaryText", &LanternPalette::secondaryText, 0x5A534C, 0xCFC6BC},
        {"Palette.surfaceNS", &Palette::surfaceNS, 0xFFFFFF, 0x1A1614},
        {"Palette.surface", &Palette::surface, 0xFFFFFF, 0x1A1614},
        {"Palette.page", &Palette::page, 0xF5F0EA, 0x26201C},
        {"Palette.rowHover", &Palette::rowHover, 0xEFE8DF, 0x3A322C},
        {"Palette.controlHover", &Palette::controlHover, 0xF5F0EA, 0x26201C},
        {"Palette.divider", &Palette::divider, 0xEFE8DF, 0x3A322C},
        {"Palette.border", &Palette::border, 0xE6DED4, 0x3A322C},
        {"Palette.ink", &Palette::ink, 0x1A1614, 0xFFFFFF},
        {"Palette.secondaryText", &Palette::secondaryText, 0x6B625A, 0xCFC6BC},
        {"Palette.tertiaryText", &Palette::tertiaryText, 0x6B625A, 0x9A9088},
        {"Palette.accentNS", &Palette::accentNS, 0xC84B20, 0xF0834F},
        {"Palette.accent", &Palette::accent, 0xC84B20, 0xF0834F},
        {"Palette.accentText", &Palette::accentText, 0xA83C17, 0xF0834F},
        {"Palette.accentTint", &Palette::accentTint, 0xFCEEE7, 0x3A2A22},
        {"Palette.accentHover", &Palette::accentHover, 0xA83C17, 0xF39B70},
        {"Palette.onAccent", &Palette::onAccent, 0xFFFFFF, 0x1A1614},
        {"Palette.teal", &Palette::teal, 0x3F7D66, 0x7FC4A8},
        {"Palette.accentSoft", &Palette::accentSoft, 0xF0B9A0, 0x8A4A2E},
        {"Palette.track", &Palette::track, 0xE6DED4, 0x3A322C},
        {"Palette.wordmark", &Palette::wordmark, 0x0A0A0A, 0xFFFFFF},
        {"Palette.dangerNS", &Palette::dangerNS, 0xA32A1D, 0xFF9A8C},
        {"Palette.danger", &Palette::danger, 0xA32A1D, 0xFF9A8C},
        {"Palette.dangerText", &Palette::dangerText, 0xA32A1D, 0xFF9A8C},
        {"Palette.dangerTint", &Palette::dangerTint, 0xFBE5E1, 0x3D2320},
        {"Palette.warn", &Palette::warn, 0x8A5A00, 0xE6B95C},
        {"Palette.warnTint", &Palette::warnTint, 0xFBEFD2, 0x3A2F17},
        {"Palette.good", &Palette::good, 0x2F6B3A, 0x7BC88A},
        {"Palette.goodTint", &Palette::goodTint, 0xE6F1E6, 0x1F2E22},
        {"Palette.statusGood", &Palette::statusGood, 0x2F6B3A, 0x7BC88A},
        {"Palette.statusWarn", &Palette::statusWarn, 0x8A5A00, 0xE6B95C},
        {"Palette.statusOff", &Palette::statusOff, 0x6B625A, 0x9A9088},
    };
    return colours;
}

// Splits 0xRRGGBB into its bytes, so 0x1F1A17 becomes 31, 26 and 23. It does not go through
// ColorPair, which keeps the expected colour independent of the code under test.
QColor opaque(quint32 rgb) {
    return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace

TEST(Palettes, EveryColourResolvesToItsLightAndDarkValue) {
    for (const Named &colour : allColours()) {
        SCOPED_TRACE(colour.name);
        // The stored numbers are checked as well as the resolved colours, to tell a wrong value
        // from a wrong conversion.
        EXPECT_EQ(colour.pair->light, colour.light);
        EXPECT_EQ(colour.pair->dark, colour.dark);
        EXPECT_EQ(colour.pair->resolve(false), opaque(colour.light));
        EXPECT_EQ(colour.pair->resolve(true), opaque(colour.dark));
        // A pair with transparency would fail here, which is why the hairline has a test of its
        // own.
        EXPECT_EQ(colour.pair->resolve(true).alphaF(), 1.0F);
    }
}

TEST(Palettes, ComponentsAreTheBytesOverTwoHundredFiftyFive) {
    const QColor dark = LanternPalette::page.resolve(true);
    // Equality of QColors includes the colour model, so the same shade stored as HSV would differ
    // from its RGB form.
    EXPECT_EQ(dark, dark.toRgb()) << "an RGB colour";
    // 0x1F is 31, so the red part is 31 / 255, about 0.1216.
    EXPECT_FLOAT_EQ(dark.redF(), 0x1F / 255.0F);
    EXPECT_FLOAT_EQ(dark.greenF(), 0x1A / 255.0F);
    EXPECT_FLOAT_EQ(dark.blueF(), 0x17 / 255.0F);
    EXPECT_EQ(LanternPalette::page.resolve(false), QColor(0xF4, 0xEF, 0xE8));
}

TEST(Palettes, SecondNamesAreTheVeryPairTheyName) {
    // Comparing addresses shows that the second name is a reference and not a copy. With a copy,
    // the two could drift apart when one value is edited.
    EXPECT_EQ(&Palette::dangerText, &Palette::danger);
    EXPECT_EQ(&Palette::dangerNS, &Palette::danger);
    EXPECT_EQ(&Palette::statusGood, &Palette::good);
    EXPECT_EQ(&Palette::statusWarn, &Palette::warn);
    EXPECT_EQ(&Palette::surfaceNS, &Palette::surface);
    EXPECT_EQ(&Palette::accentNS, &Palette::accent);
}

TEST(Palettes, EqualValuesWithOwnRolesStaySeparateColours) {
    // The reverse of the test above: these pairs have equal values today but must be separate
    // objects, so that one role can be recoloured without touching the other. Giving one a new
    // value on purpose means removing its rows here as well as updating the table.
    const std::vector<std::pair<const ColorPair *, const ColorPair *>> pairs{
        {&Palette::page, &Palette::controlHover},
        {&Palette::rowHover, &Palette::divider},
        {&Palette::border, &Palette::track},
        {&Palette::tertiaryText, &Palette::statusOff},
        {&LanternPalette::ink, &Palette::ink},
        {&LanternPalette::buttonText, &Palette::surface},
        {&LanternPalette::buttonText, &Palette::onAccent},
        {&Palette::surface, &Palette::onAccent},
    };
    for (const auto &[first, second] : pairs) {
        EXPECT_EQ(*first, *second);
        // The addresses differ, so neither name is a reference to the other.
        EXPECT_NE(first, second);
    }
}

TEST(Palettes, HairlineKeepsTenPercentAlphaInBothAppearances) {
    const QColor light = Palette::hairline.resolve(false);
    const QColor dark = Palette::hairline.resolve(true);
    // rgb() fills the top byte with full alpha, and the mask drops it before the comparison.
    EXPECT_EQ(light.rgb() & 0xFFFFFFU, 0x1A1614U);
    EXPECT_EQ(dark.rgb() & 0xFFFFFFU, 0xFFFFFFU);
    // The tolerance is tighter than one 8-bit step: 25 / 255 is 0.098 and 26 / 255 is 0.102, both
    // too far from 0.1. The alpha must therefore be set as a fraction and not as a byte.
    EXPECT_NEAR(light.alphaF(), 0.1, 0.001);
    EXPECT_NEAR(dark.alphaF(), 0.1, 0.001);
}

TEST(Palettes, DynamicMakesAnOpaquePairFromTwoValues) {
    // constexpr makes the compiler evaluate dynamic(), so the test does not build if the function
    // stops being usable in constants. All the bytes differ, so swapped channels or swapped
    // appearances would show.
    constexpr ColorPair pair = Palette::dynamic(0x123456, 0xABCDEF);
    EXPECT_EQ(pair.resolve(false), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(pair.resolve(true), QColor(0xAB, 0xCD, 0xEF));
    // dynamic() takes no alpha, so the pair must come out fully opaque.
    EXPECT_EQ(pair.alpha, 1.0);
}
