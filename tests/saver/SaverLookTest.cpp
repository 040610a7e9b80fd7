// The saver's shared look: colours, the two faces with their fallbacks, and the resource lookup.
#include "saver/SaverAssets.h"
#include "saver/SaverFonts.h"
#include "saver/SaverPalette.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <vector>

using namespace tarnwick;

namespace {

QFont system(QFontDatabase::SystemFont kind, qreal size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(kind);
    font.setPointSizeF(size);
    font.setWeight(weight);
    return font;
}

TEST(SaverPalette, ColoursAreTheOpaqueSrgbValues) {
    EXPECT_EQ(SaverPalette::background.name(), QStringLiteral("#1f1a17"));
    EXPECT_EQ(SaverPalette::track.name(), QStringLiteral("#2e2723"));
    EXPECT_EQ(SaverPalette::bar.name(), QStringLiteral("#4a4039"));
    EXPECT_EQ(SaverPalette::text.name(), QStringLiteral("#ede8e1"));
    EXPECT_EQ(SaverPalette::secondary.name(), QStringLiteral("#a8a29e"));
    EXPECT_EQ(SaverPalette::tertiary.name(), QStringLiteral("#78716c"));
    EXPECT_EQ(SaverPalette::brand.name(), QStringLiteral("#c84c22"));
    EXPECT_EQ(SaverPalette::critical.name(), QStringLiteral("#e5484d"));
    EXPECT_EQ(SaverPalette::brand.alpha(), 255);
}

TEST(SaverFonts, TheEmbeddedSansFaceIsUsedOnceRegistered) {
    SaverFonts::registerOnce();
    const QFont light = SaverFonts::sans(72, QFont::Light);
    EXPECT_EQ(QFontInfo(light).family(), QStringLiteral("Bricolage Grotesque"));
    EXPECT_EQ(QFontInfo(light).weight(), QFont::Light);
    EXPECT_EQ(QFontInfo(SaverFonts::mono(12)).family(), QStringLiteral("JetBrains Mono"));
}

TEST(SaverFonts, AnotherRootFirstOrTheFontsTakenOutDoNotKeepTheEmbeddedFacesOut) {
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const auto embedded = [] {
        return SaverFonts::named(QStringLiteral("Bricolage Grotesque"), 72, QFont::Light).has_value() &&
               SaverFonts::named(QStringLiteral("JetBrains Mono"), 12, QFont::Normal).has_value();
    };
    // A stage made on a root of its own before the app's: the embedded faces still come with the next call.
    QFontDatabase::removeAllApplicationFonts();
    SaverFonts::registerOnce(SaverAssets(empty.path()));
    SaverFonts::registerOnce();
    EXPECT_TRUE(embedded()) << "after another root";
    // Registered, then taken out of the font database: the next call registers them again.
    QFontDatabase::removeAllApplicationFonts();
    SaverFonts::registerOnce();
    EXPECT_TRUE(embedded()) << "after the application fonts were taken out";
}

TEST(SaverFonts, AnEmptyRootFallsBackToTheSystemFontsAtTheSameSizeAndWeight) {
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // Whatever an earlier test of this process registered goes first, and the embedded faces come back after,
    // for the tests that run later in the same process.
    QFontDatabase::removeAllApplicationFonts();
    const auto restore = qScopeGuard([] { SaverFonts::registerOnce(); });
    SaverFonts::registerOnce(SaverAssets(empty.path()));
    // Nothing registered: the sans face is not installed on the machine, so the system font stands in.
    ASSERT_FALSE(SaverFonts::named(QStringLiteral("Bricolage Grotesque"), 72, QFont::Light));
    EXPECT_EQ(SaverFonts::sans(72, QFont::Light), system(QFontDatabase::GeneralFont, 72, QFont::Light));
    // The mono face may be installed system-wide; the fallback rule is the same for a family that is missing.
    EXPECT_EQ(SaverFonts::face(QStringLiteral("Tarnwick Missing Mono"), 12, QFont::Normal, QFontDatabase::FixedFont),
              system(QFontDatabase::FixedFont, 12, QFont::Normal));
    const QFont mono = SaverFonts::mono(12);
    EXPECT_DOUBLE_EQ(mono.pointSizeF(), 12.0);
    EXPECT_EQ(mono.weight(), QFont::Normal);
}

TEST(SaverFonts, AFamilyQtSubstitutesCountsAsMissing) {
    // Qt answers any family with some font; only an exact family match counts.
    const QString family = QStringLiteral("Tarnwick No Such Family");
    EXPECT_NE(QFontInfo(QFont(family)).family(), family);
    EXPECT_FALSE(SaverFonts::named(family, 12, QFont::Normal));
    const QString fallback = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    EXPECT_TRUE(SaverFonts::named(fallback, 12, QFont::Normal)) << fallback.toStdString();
}

TEST(SaverAssets, FindsOnlyFilesUnderItsRoot) {
    const QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char *name : {"saver-pemble.png", "JetBrainsMono.ttf"}) {
        QFile file(root.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir(root.path()).mkdir(QStringLiteral("saver-folder.png"));
    const SaverAssets assets(root.path());
    EXPECT_EQ(assets.sprite(QStringLiteral("pemble")), root.filePath(QStringLiteral("saver-pemble.png")));
    EXPECT_FALSE(assets.sprite(QStringLiteral("shell")));
    EXPECT_FALSE(assets.sprite(QStringLiteral("folder"))) << "a folder is not a sprite";
    EXPECT_FALSE(assets.sprite(QStringLiteral("../saver-pemble")));
    EXPECT_EQ(assets.font(QStringLiteral("JetBrainsMono")), root.filePath(QStringLiteral("JetBrainsMono.ttf")));
    EXPECT_FALSE(assets.font(QStringLiteral("BricolageGrotesque")));
    EXPECT_FALSE(SaverAssets(QString()).sprite(QStringLiteral("pemble")));
}

TEST(SaverAssets, TheDefaultRootCarriesBothFacesInEveryWeightTheDesignsUse) {
    const SaverAssets assets;
    const std::vector<std::pair<const char *, const char *>> files = {
        {"BricolageGrotesque", "Bricolage Grotesque"},
        {"BricolageGrotesque-Light", "Bricolage Grotesque"},
        {"BricolageGrotesque-Medium", "Bricolage Grotesque"},
        {"JetBrainsMono", "JetBrains Mono"},
        {"JetBrainsMono-Light", "JetBrains Mono"},
        {"JetBrainsMono-Medium", "JetBrains Mono"}};
    for (const auto &[name, family] : files) {
        SCOPED_TRACE(name);
        const auto path = assets.font(QString::fromLatin1(name));
        ASSERT_TRUE(path);
        const int id = QFontDatabase::addApplicationFont(*path);
        ASSERT_GE(id, 0);
        EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(QString::fromLatin1(family)));
    }
}

} // namespace
