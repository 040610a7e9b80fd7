/*
 * Checks that the brand fonts register, that fonts are built and cached by size, weight and
 * tabular figures, and that text is really drawn from the intended files. Some tests load the
 * embedded resources, others a temporary folder in which a file is missing, broken or swapped, and
 * nearly all of these compare the debug log as well. The face tests lay out text and compare font
 * tables of the resulting glyph runs with the source files, because a family name alone does not
 * tell which file drew a glyph.
 */
#include "BrandFonts.h"

#include "TempHome.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

using tarnwick::BrandFonts;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::test::TempHome;

namespace {

// Keeps the texts in log order, so a test can compare the whole log and notice an extra or
// repeated message.
QStringList messages(const DebugLog &log) {
    QStringList out;
    for (const auto &entry : log.entries()) {
        out << entry.message;
    }
    return out;
}

// A folder holding copies of the embedded fonts, all but those named.
class FontFolder {
public:
    // Names in leftOut are full file names with their extension. A test that wants other contents
    // under a name leaves it out here and then calls write() or makeFolder().
    explicit FontFolder(const QStringList &leftOut = {}) {
        // QFile::copy() does not create folders, so this one has to exist before the loop.
        home_.mkdir(QStringLiteral("fonts"));
        QStringList names{BrandFonts::latinFile.fileName(), BrandFonts::latinExtFile.fileName(),
                          BrandFonts::monoFile.fileName()};
        // The static cuts for the heavier weights are copied too, so that a folder with nothing
        // left out can stand in for the resources.
        for (const auto *files :
             {&BrandFonts::monoWeightFiles(), &BrandFonts::latinWeightFiles(), &BrandFonts::latinExtWeightFiles()}) {
            for (const auto &file : *files) {
                names << file.fileName();
            }
        }
        for (const QString &name : names) {
            if (!leftOut.contains(name)) {
                QFile::copy(BrandFonts::resourceFolder + QLatin1Char('/') + name, path() + QLatin1Char('/') + name);
            }
        }
    }
    QString path() const { return home_.file(QStringLiteral("fonts")); }
    void write(const QString &name, const QByteArray &bytes) const {
        home_.write(QStringLiteral("fonts/") + name, bytes);
    }
    // Puts a folder under a font's file name: something that exists but cannot be opened as a
    // file.
    void makeFolder(const QString &name) const { home_.mkdir(QStringLiteral("fonts/") + name); }

private:
    // Removes the copies when the object goes, so a FontFolder has to outlive the BrandFonts that
    // reads from it. While it lives, HOME and the XDG folders point into it as well.
    TempHome home_;
};

// A font file as a raw font, to tell which file the glyphs of a layout come from.
QRawFont rawFontOf(const BrandFonts::FontFile &file) {
    QFile in(BrandFonts::resourceFolder + QLatin1Char('/') + file.fileName());
    // A file that cannot be opened gives an invalid font, which callers can test with isValid().
    // The pixel size of 12 does not matter, as only tables and character coverage are looked at.
    return in.open(QIODevice::ReadOnly) ? QRawFont(in.readAll(), 12) : QRawFont();
}

// Whether two raw fonts are the same file: the character map and the names tell the files apart.
bool sameFile(const QRawFont &a, const QRawFont &b) {
    // Two fonts that lack both tables would compare equal, so the result means something only for
    // valid fonts.
    return a.fontTable("cmap") == b.fontTable("cmap") && a.fontTable("name") == b.fontTable("name");
}

// The glyph runs `text` lays out into with `font`, on one line.
QList<QGlyphRun> glyphRuns(const QString &text, const QFont &font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Only one line is created, so it has to be wide enough for the whole text; what did not fit
    // would be missing from the runs.
    layout.createLine().setLineWidth(100000);
    layout.endLayout();
    return layout.glyphRuns();
}

// The weights the views ask for, "heavy" and "black" among them.
const QList<int> viewWeights{QFont::Normal, QFont::Medium,    QFont::DemiBold,
                             QFont::Bold,   QFont::ExtraBold, QFont::Black};

// The file of the sans face that draws a weight: the variable file's regular instance or a static cut.
BrandFonts::FontFile fileOfWeight(int weight, bool extended) {
    // The static cuts start at Medium, one place after Normal in viewWeights: Normal gives -1,
    // Medium 0 and Black 4. The weight files must therefore be listed in the same order as
    // viewWeights. A weight not in the list gives -2 and falls to the regular file as well.
    const int cut = static_cast<int>(viewWeights.indexOf(weight)) - 1;
    if (cut < 0) {
        return extended ? BrandFonts::latinExtFile : BrandFonts::latinFile;
    }
    return (extended ? BrandFonts::latinExtWeightFiles() : BrandFonts::latinWeightFiles()).at(cut);
}

} // namespace

TEST(BrandFontsKeys, SizeWeightAndTabularAsText) {
    struct Case {
        double size;
        double weight;
        bool tabular;
        const char *key;
    };
    // Whole numbers keep one decimal, so 13 becomes "13.0", while 10.25 keeps both of its digits.
    // Sizes or weights that differ thus get different keys.
    const Case cases[] = {
        {13, 400, false, "13.0/400.0/false"},     {13, 400, true, "13.0/400.0/true"},
        {12.5, 600, false, "12.5/600.0/false"},   {9.5, 500, false, "9.5/500.0/false"},
        {50, 800, true, "50.0/800.0/true"},       {0.1, 700, false, "0.1/700.0/false"},
        {10.25, 900, false, "10.25/900.0/false"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BrandFonts::fontKey(c.size, c.weight, c.tabular), QLatin1String(c.key));
    }
    // One third is written with 16 digits, enough to read the same double back.
    EXPECT_EQ(BrandFonts::doubleText(1.0 / 3.0), QStringLiteral("0.3333333333333333"));
    EXPECT_EQ(BrandFonts::doubleText(-2), QStringLiteral("-2.0"));
}

TEST(BrandFontsWeights, NamedWeightsMapToTheAxisAndTheRestToRegular) {
    // The three weights below regular are raised to 400. 550 lies between two named weights and
    // also goes to 400, neither rounded nor interpolated.
    const std::pair<int, double> cases[] = {
        {QFont::Thin, 400},   {QFont::ExtraLight, 400}, {QFont::Light, 400},
        {QFont::Normal, 400}, {QFont::Medium, 500},     {QFont::DemiBold, 600},
        {QFont::Bold, 700},   {QFont::ExtraBold, 800},  {QFont::Black, 900},
        {550, 400},
    };
    for (const auto &[weight, axis] : cases) {
        EXPECT_EQ(BrandFonts::axisWeight(weight), axis) << weight;
    }
    // An axis tag packs four letters into 32 bits with the first in the highest byte, so "wght" is
    // 0x77676874.
    EXPECT_EQ(BrandFonts::weightAxis, (quint32('w') << 24) | (quint32('g') << 16) | (quint32('h') << 8) | 't');
}

TEST(BrandFontsRegistration, TheEmbeddedFontsRegisterAndBuildTheBrandFace) {
    // Given no log file; the tests read the messages through entries(). Declared before the fonts,
    // which are handed the log.
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    BrandFonts fonts(BrandFonts::resourceFolder, log);
    EXPECT_TRUE(fonts.registered());
    EXPECT_EQ(fonts.latinFamily(), QStringLiteral("Schibsted Grotesk"));
    EXPECT_TRUE(messages(log).isEmpty());

    const QFont sans = fonts.sansFont(13, QFont::Medium);
    EXPECT_EQ(sans.families().constFirst(), QStringLiteral("Schibsted Grotesk"));
    // families() only repeats what was asked for. QFontInfo reports the font that was found, so a
    // silent substitute would show up here.
    EXPECT_EQ(QFontInfo(sans).family(), QStringLiteral("Schibsted Grotesk"));
    // Design pixels become points at 72/96, so 13 gives 9.75.
    EXPECT_DOUBLE_EQ(sans.pointSizeF(), 13.0 * 0.75) << "13 design pixels";
    EXPECT_EQ(sans.weight(), QFont::Medium);
    // Regular and below all take the axis value 400.
    EXPECT_EQ(fonts.sansFont(13, QFont::Light).weight(), QFont::Normal);

    const QFont mono = fonts.monoFont(11, QFont::Bold);
    EXPECT_EQ(QFontInfo(mono).family(), BrandFonts::monoFamily);
    EXPECT_EQ(QFontInfo(mono).styleName(), QStringLiteral("Bold"));
    EXPECT_DOUBLE_EQ(mono.pointSizeF(), 11.0 * 0.75);
    // Registering files that are already registered is no failure.
    BrandFonts again(BrandFonts::resourceFolder, log);
    EXPECT_TRUE(again.registered());
    EXPECT_TRUE(messages(log).isEmpty());
}

TEST(BrandFontsRegistration, FontsAreBuiltOncePerKey) {
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    BrandFonts fonts(BrandFonts::resourceFolder, log);
    const auto first = fonts.font(13, 400, false);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(fonts.cachedFontCount(), 1);
    // The same key has to give an equal font and leave the count at 1; only the tabular flag in
    // the next request makes a second entry.
    EXPECT_EQ(fonts.font(13, 400, false), first);
    EXPECT_EQ(fonts.cachedFontCount(), 1);
    EXPECT_TRUE(fonts.font(13, 400, true).has_value());
    EXPECT_EQ(fonts.cachedFontCount(), 2);
    // These ask for 13.0/400.0/false and 13.0/400.0/true, both cached above, so the count stays at
    // 2. It shows that the wrappers share the cache of font().
    fonts.sansFont(13, QFont::Normal);
    fonts.sansNSFont(13, QFont::Normal, true);
    EXPECT_EQ(fonts.cachedFontCount(), 2);
    // A new key, 12.5/600.0/false, hence the third entry.
    fonts.sansFont(12.5, QFont::DemiBold);
    EXPECT_EQ(fonts.cachedFontCount(), 3);
}

TEST(BrandFontsRegistration, AMissingFileIsLoggedOnceAndSansFallsBackToTheSystemFont) {
    // Either file alone makes the whole registration fail: without the mono file there is no brand
    // sans face either.
    for (const BrandFonts::FontFile *missing : {&BrandFonts::monoFile, &BrandFonts::latinFile}) {
        SCOPED_TRACE(missing->fileName().toStdString());
        FontFolder folder({missing->fileName()});
        DebugLog log{std::unique_ptr<DebugLogFile>()};
        BrandFonts fonts(folder.path(), log);
        EXPECT_FALSE(fonts.registered());
        EXPECT_FALSE(fonts.font(13, 400, false).has_value());
        // The fallback changes the family but keeps the size, 14 × 0.75 = 10.5 points, and the
        // weight, so a layout stays close to the intended one.
        const QFont sans = fonts.sansFont(14, QFont::DemiBold);
        const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        EXPECT_EQ(sans.family(), system.family());
        EXPECT_DOUBLE_EQ(sans.pointSizeF(), 14.0 * 0.75);
        EXPECT_EQ(sans.weight(), QFont::DemiBold);
        // Tabular figures need digits of equal width, so this fallback is the system's fixed-width
        // font and not the general one.
        const QFont tabular = fonts.sansNSFont(13, QFont::Medium, true);
        EXPECT_EQ(tabular.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        EXPECT_EQ(tabular.weight(), QFont::Medium);
        EXPECT_EQ(fonts.sansNSFont(13, QFont::Medium, false).family(), system.family());
        // The mono wrapper keeps asking for its family.
        EXPECT_EQ(fonts.monoFont(11, QFont::Normal).family(), BrandFonts::monoFamily);
        // Asks once more after all the calls above, so the single message expected next shows that
        // a failure is not logged again.
        fonts.registered();
        EXPECT_EQ(messages(log),
                  QStringList{QStringLiteral("BrandFonts: ") + missing->resource + QLatin1Char('.') +
                              missing->extension + QStringLiteral(" missing from bundle, using system font")});
    }
}

TEST(BrandFontsRegistration, AFileThatCannotRegisterIsLoggedWithItsReason) {
    {
        FontFolder folder({BrandFonts::latinFile.fileName()});
        // The name exists but the bytes are no font, so this takes the path of a failed
        // registration and not that of a missing file.
        folder.write(BrandFonts::latinFile.fileName(), "not a font at all");
        DebugLog log{std::unique_ptr<DebugLogFile>()};
        BrandFonts fonts(folder.path(), log);
        EXPECT_FALSE(fonts.registered());
        EXPECT_EQ(messages(log),
                  QStringList{QStringLiteral("BrandFonts: failed to register SchibstedGrotesk-latin: unknown error")});
        EXPECT_EQ(fonts.sansFont(13, QFont::Normal).family(),
                  QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    }
    {
        // A folder where the file should be: it exists but cannot be read as a file.
        FontFolder folder({BrandFonts::monoFile.fileName()});
        folder.makeFolder(BrandFonts::monoFile.fileName());
        DebugLog log{std::unique_ptr<DebugLogFile>()};
        BrandFonts fonts(folder.path(), log);
        EXPECT_FALSE(fonts.registered());
        // Fatal, because constFirst() needs an entry. Only the start of the message is compared,
        // and the reason after the colon is left open.
        ASSERT_EQ(messages(log).size(), 1);
        EXPECT_TRUE(
            messages(log).constFirst().startsWith(QStringLiteral("BrandFonts: failed to register JetBrainsMono: ")));
        // The broken mono file takes the sans face with it, as a missing one does.
        EXPECT_FALSE(fonts.font(13, 400, false).has_value());
    }
}

TEST(BrandFontsRegistration, WithoutTheExtendedLatinFileSansIsStillTheBrandFace) {
    FontFolder folder({BrandFonts::latinExtFile.fileName()});
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    BrandFonts fonts(folder.path(), log);
    // The extended file is optional: without it registration still succeeds, nothing is logged and
    // the family list holds the Latin family alone.
    const auto sans = fonts.font(13, 400, false);
    ASSERT_TRUE(sans.has_value());
    EXPECT_EQ(sans->families(), QStringList{QStringLiteral("Schibsted Grotesk")});
    EXPECT_TRUE(fonts.latinExtFamily().isEmpty());
    EXPECT_TRUE(messages(log).isEmpty());
}

TEST(BrandFontsRegistration, TheSharedFontsComeFromTheEmbeddedResources) {
    for (const auto *file : {&BrandFonts::latinFile, &BrandFonts::latinExtFile, &BrandFonts::monoFile}) {
        const QString path = BrandFonts::resourceFolder + QLatin1Char('/') + file->fileName();
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        // Existing is not enough: the font engine has to be able to load the file from the
        // resources too.
        EXPECT_TRUE(QRawFont(path, 12).isValid()) << path.toStdString();
    }
    // These are static calls without a BrandFonts of the test's own, and the resolved family shows
    // that they reach the brand fonts.
    EXPECT_EQ(QFontInfo(BrandFonts::sans(13)).family(), QStringLiteral("Schibsted Grotesk"));
    EXPECT_EQ(QFontInfo(BrandFonts::mono(11)).family(), BrandFonts::monoFamily);
    EXPECT_EQ(QFontInfo(BrandFonts::sansNS(13, QFont::Medium, true)).family(), QStringLiteral("Schibsted Grotesk"));
}

TEST(BrandFontsFaces, EveryBasicLatinGlyphComesFromTheLatinFileAtEveryWeightTheViewsUse) {
    // Registered again and again, as every instance does (the app's own, the views' previews, these tests):
    // a later registration must never take the Latin file's place for any of its letters.
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    FontFolder folder;
    BrandFonts first(BrandFonts::resourceFolder, log);
    // Registers the same fonts from another place, as copies on disk instead of resources.
    BrandFonts second(folder.path(), log);
    // font() gives nothing unless registration succeeded, so these two checks make sure that both
    // instances have registered before the third is made.
    ASSERT_TRUE(first.font(13, 400, false).has_value());
    ASSERT_TRUE(second.font(13, 400, false).has_value());
    BrandFonts third(BrandFonts::resourceFolder, log);
    const QString text = QStringLiteral("Agents AAA Aa A picture, 42%");
    for (BrandFonts *fonts : {&first, &second, &third}) {
        for (const int weight : viewWeights) {
            // The expected file depends on the weight alone, so one reference font serves all
            // three sizes.
            const QRawFont latin = rawFontOf(fileOfWeight(weight, false));
            ASSERT_TRUE(latin.isValid());
            // A fractional size, a common one and a large one, since the choice of file must not
            // depend on size.
            for (const double size : {11.5, 13.0, 46.0}) {
                SCOPED_TRACE(testing::Message() << "weight " << weight << " size " << size);
                const QFont font = fonts->sansFont(size, weight);
                EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Schibsted Grotesk"));
                const QList<QGlyphRun> runs = glyphRuns(text, font);
                // A run ends where the font changes, so a single run means that no letter came
                // from another face.
                ASSERT_EQ(runs.size(), 1) << "one face for the whole text";
                EXPECT_TRUE(sameFile(runs.constFirst().rawFont(), latin))
                    << runs.constFirst().rawFont().familyName().toStdString();
                // One glyph for each of the 28 characters, spaces included, so nothing was dropped
                // or merged.
                EXPECT_EQ(runs.constFirst().glyphIndexes().size(), text.size());
                // Glyph 0 is the font's placeholder for a character it lacks.
                EXPECT_FALSE(runs.constFirst().glyphIndexes().contains(0)) << "no missing glyph";
            }
        }
    }
    EXPECT_TRUE(messages(log).isEmpty());
}

TEST(BrandFontsFaces, AnExtendedFileNamingTheLatinFamilyIsLeftOut) {
    // An extended-Latin file under the Latin file's family name would take the brand face's place.
    FontFolder folder({BrandFonts::latinExtFile.fileName()});
    QFile latin(BrandFonts::resourceFolder + QLatin1Char('/') + BrandFonts::latinFile.fileName());
    ASSERT_TRUE(latin.open(QIODevice::ReadOnly));
    // The file now holds the Latin font's bytes under the extended file's name, so it loads
    // without trouble but reports the Latin family.
    folder.write(BrandFonts::latinExtFile.fileName(), latin.readAll());
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    BrandFonts fonts(folder.path(), log);
    const auto sans = fonts.font(13, 600, false);
    ASSERT_TRUE(sans.has_value());
    EXPECT_EQ(sans->families(), QStringList{QStringLiteral("Schibsted Grotesk")});
    // An empty family name shows that the file was left out, which is neither a failure nor
    // logged.
    EXPECT_TRUE(fonts.latinExtFamily().isEmpty());
    const QList<QGlyphRun> runs = glyphRuns(QStringLiteral("Agents AAA Aa"), *sans);
    ASSERT_EQ(runs.size(), 1);
    // Weight 600 was asked for, so the semi-bold cut must still be the one that draws the text.
    EXPECT_TRUE(sameFile(runs.constFirst().rawFont(), rawFontOf(fileOfWeight(QFont::DemiBold, false))));
    EXPECT_TRUE(messages(log).isEmpty());
}

TEST(BrandFontsFaces, CharactersOutsideTheLatinFileComeFromTheExtendedFileOnly) {
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    BrandFonts fonts(BrandFonts::resourceFolder, log);
    const QString extFamily = fonts.latinExtFamily();
    ASSERT_FALSE(extFamily.isEmpty()) << "the extended file brings a family of its own";
    // Font families are matched without regard to case, so a difference in case alone would not
    // keep the two apart.
    EXPECT_NE(extFamily.compare(fonts.latinFamily(), Qt::CaseInsensitive), 0);
    QRawFont latin = rawFontOf(BrandFonts::latinFile);
    QRawFont ext = rawFontOf(BrandFonts::latinExtFile);
    ASSERT_TRUE(ext.isValid());
    // Polish, Czech, Hungarian, Turkish and Latvian letters the Latin file lacks.
    const QString extended = QStringLiteral("\u0141\u0119\u010D\u0151\u015F\u0100");
    for (const QChar c : extended) {
        // A precondition: if the Latin file had one of these letters, the counts below would no
        // longer show the step to the extended file.
        ASSERT_FALSE(latin.supportsCharacter(c)) << int(c.unicode());
        ASSERT_TRUE(ext.supportsCharacter(c)) << int(c.unicode());
    }
    for (const int weight : viewWeights) {
        SCOPED_TRACE(testing::Message() << "weight " << weight);
        // The references change with the weight, as each weight has a Latin and an extended file
        // of its own.
        latin = rawFontOf(fileOfWeight(weight, false));
        ext = rawFontOf(fileOfWeight(weight, true));
        ASSERT_TRUE(ext.isValid());
        const QFont font = fonts.sansFont(13, weight);
        // The order matters: the Latin family is tried first, and the extended one only for
        // characters it lacks.
        EXPECT_EQ(font.families(), (QStringList{fonts.latinFamily(), extFamily}));
        // A name mixing both: the basic letters from the Latin file, the rest from the extended one.
        const QList<QGlyphRun> runs = glyphRuns(QStringLiteral("Agents ") + extended + QStringLiteral(" Aa"), font);
        // Glyphs are counted per file and not per run, since the mixed text splits into several
        // runs.
        int fromLatin = 0;
        int fromExt = 0;
        for (const QGlyphRun &run : runs) {
            if (sameFile(run.rawFont(), latin)) {
                fromLatin += static_cast<int>(run.glyphIndexes().size());
            } else if (sameFile(run.rawFont(), ext)) {
                fromExt += static_cast<int>(run.glyphIndexes().size());
            } else {
                // A glyph from a third font, such as a system fallback, fails here with the name
                // of its family.
                ADD_FAILURE() << "glyphs from " << run.rawFont().familyName().toStdString();
            }
        }
        // "Agents " gives 7 glyphs and " Aa" gives 3, so both spaces must come from the Latin
        // file. The six letters between them make up the other count.
        EXPECT_EQ(fromLatin, 10);
        EXPECT_EQ(fromExt, extended.size());
    }
    EXPECT_TRUE(messages(log).isEmpty());
}

TEST(BrandFontsFaces, EveryNamedWeightIsDrawnByItsOwnCut) {
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    BrandFonts fonts(BrandFonts::resourceFolder, log);
    const std::pair<int, const char *> cases[] = {
        {QFont::Normal, "Regular"}, {QFont::Medium, "Medium"},       {QFont::DemiBold, "SemiBold"},
        {QFont::Bold, "Bold"},      {QFont::ExtraBold, "ExtraBold"}, {QFont::Black, "Black"},
    };
    // Equal widths fall together in a set, so a final size of 6 means that all six weights differ.
    // Two weights drawn by the same cut would leave 5.
    QSet<qreal> widths;
    for (const auto &[weight, style] : cases) {
        SCOPED_TRACE(style);
        const QFont font = fonts.sansFont(13, weight);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), QStringLiteral("Schibsted Grotesk"));
        EXPECT_EQ(info.styleName(), QLatin1String(style));
        // Checks the weight of the font that was found, not the one asked for.
        EXPECT_EQ(info.weight(), weight);
        // A real cut, not a synthetic bold of the regular one: the font's own outlines at its own width.
        const QList<QGlyphRun> runs = glyphRuns(QStringLiteral("Agents in sight"), font);
        ASSERT_EQ(runs.size(), 1);
        const QRawFont raw = runs.constFirst().rawFont();
        EXPECT_TRUE(sameFile(raw, rawFontOf(fileOfWeight(weight, false))));
        EXPECT_EQ(raw.styleName(), QLatin1String(style));
        // Laid out a second time because glyphRuns() returns only the runs, and the width has to
        // be read from the line.
        QTextLayout layout(QStringLiteral("Agents in sight"), font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(100000);
        layout.endLayout();
        // The natural width is what the text itself takes up, not the 100000 allowed for the line.
        widths.insert(line.naturalTextWidth());
    }
    EXPECT_EQ(widths.size(), 6) << "each weight sets the text at a width of its own";
    // The weights between the named ones and below regular keep the regular cut.
    EXPECT_EQ(QFontInfo(fonts.sansFont(13, QFont::Light)).styleName(), QStringLiteral("Regular"));
    EXPECT_TRUE(messages(log).isEmpty());
}
