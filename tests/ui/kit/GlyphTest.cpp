// The icon type every registry takes: what each way of making one draws, and what is refused, saying why.
#include "ui/kit/Glyph.h"

#include "QtMessageGuard.h"
#include "RefusedGlyphs.h"
#include "ui/kit/GlyphPaths.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

using tarnwick::Glyph;
using tarnwick::GlyphPaths;

// Whole maps are compared, so a key too many fails as surely as a wrong path: the sliders have no
// accent line, and their map must not carry an empty `accentLine`. The box is part of the drawing
// as well, 16 for the launcher glyph and 24 for the others.
TEST(Glyph, EachKindCarriesItsOwnDrawing) {
    const struct {
        const char *name;
        Glyph glyph;
        QVariantMap drawn;
    } cases[] = {
        {"a sidebar symbol",
         Glyph::symbol("chart.bar"),
         {{"box", 24}, {"outline", QString::fromLatin1(GlyphPaths::symbol("chart.bar"))}}},
        {"a launcher glyph",
         Glyph::line(GlyphPaths::agents, GlyphPaths::launcherBox),
         {{"box", 16}, {"outline", QString::fromLatin1(GlyphPaths::agents)}}},
        {"a tab's two-tone icon with an accent fill",
         Glyph::twoTone(GlyphPaths::sliders),
         {{"box", 24},
          {"outline", QString::fromLatin1(GlyphPaths::sliders.outline)},
          {"accentFill", QString::fromLatin1(GlyphPaths::sliders.accentFill)}}},
        {"a two-tone icon with both accent parts",
         Glyph::twoTone(GlyphPaths::info),
         {{"box", 24},
          {"outline", QString::fromLatin1(GlyphPaths::info.outline)},
          {"accentFill", QString::fromLatin1(GlyphPaths::info.accentFill)},
          {"accentLine", QString::fromLatin1(GlyphPaths::info.accentLine)}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.glyph.drawable()) << c.glyph.fault().toStdString();
        EXPECT_EQ(c.glyph.toVariantMap(), c.drawn);
    }
    // A tab's icon keeps the form the tab bar's AccentGlyph always took, with its box.
    for (const tarnwick::AccentGlyph::Geometry &icon :
         {GlyphPaths::sliders, GlyphPaths::bellBadge, GlyphPaths::speaker, GlyphPaths::terminal, GlyphPaths::monitor,
          GlyphPaths::person, GlyphPaths::heartPulse, GlyphPaths::document, GlyphPaths::info, GlyphPaths::cloud}) {
        // The expected map is built from the icon's own, so twoTone() may add the box and nothing
        // else, whichever accent parts the icon has.
        QVariantMap drawn = icon.toVariantMap();
        drawn.insert(QStringLiteral("box"), 24);
        EXPECT_EQ(Glyph::twoTone(icon).toVariantMap(), drawn) << icon.outline;
    }
    // Every symbol of the kit's table can be registered.
    for (const GlyphPaths::Symbol &symbol : GlyphPaths::symbols) {
        // The names are taken from the table itself, so a symbol added there is covered without a
        // change here.
        EXPECT_TRUE(Glyph::symbol(symbol.name).drawable()) << symbol.name;
    }
}

// Each refused glyph has to give the same verdict everywhere: not drawable, the exact fault text,
// an empty map, and a refusal when it is registered.
TEST(Glyph, WhatCannotBeDrawnIsRefusedWithAWarningThatSaysWhy) {
    for (const tarnwick::test::RefusedGlyph &c : tarnwick::test::refusedGlyphs()) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.glyph.drawable());
        EXPECT_EQ(c.glyph.fault(), QString::fromUtf8(c.fault));
        EXPECT_TRUE(c.glyph.toVariantMap().isEmpty()) << "nothing for a view to draw";
        // The allowance must stand before the call that warns. The pattern is anchored at both
        // ends and the fault is escaped, so the warning has to be exactly the registry, the record
        // and the fault, with nothing around them and no character of the fault read as regex
        // syntax.
        const tarnwick::test::ScopedQtMessageAllowance warning(
            QStringLiteral("^The registry refuses the record \"mine\": ") + QRegularExpression::escape(c.fault) +
            QLatin1Char('$'));
        // True means refused, the opposite sense of drawable().
        EXPECT_TRUE(c.glyph.refusesToRegister("The registry", QStringLiteral("the record \"mine\"")));
        // One refusal gives one warning, not one for each check made on the way.
        EXPECT_EQ(warning.matched(), 1);
    }
    // What can be drawn is taken without a word.
    const int before = static_cast<int>(tarnwick::test::QtMessageGuard::warningsSeen().size());
    EXPECT_FALSE(Glyph::symbol("trophy").refusesToRegister("The registry", QStringLiteral("the record \"mine\"")));
    EXPECT_EQ(tarnwick::test::QtMessageGuard::warningsSeen().size(), before);
}

} // namespace
