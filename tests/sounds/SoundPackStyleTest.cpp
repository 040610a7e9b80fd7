// The rules of the pack tiles and covers: the art's height, cover lookups, accessibility texts, sample lines
// and the moment that stands for a pack.
#include "SoundPackStyle.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

using tarnwick::SoundCue;
using tarnwick::SoundPack;
using tarnwick::SoundPackCovers;
using tarnwick::SoundPackStyle;

// The exact halves settle the rounding: 0.75 gives 0.5, which becomes 1, and -0.75 gives -0.5,
// which becomes -1. Rounding to even or always upwards would fail one of these two rows. The
// others are plain cases, such as 100 giving 66.67 and so 67.
TEST(SoundPackStyle, ArtHeightIsTwoThirdsRoundedHalfAwayFromZero) {
    const struct {
        double width, height;
    } cases[] = {{120, 80}, {100, 67}, {76, 51}, {3, 2}, {0.75, 1}, {1, 1}, {0, 0}, {-100, -67}, {-0.75, -1}};
    for (const auto &test : cases) {
        EXPECT_DOUBLE_EQ(SoundPackStyle::artHeight(test.width), test.height) << test.width;
    }
}

TEST(SoundPackStyle, EveryPackHasItsCoverInTheAppsArt) {
    // The count is pinned, so adding or removing a pack means changing this number as well. The
    // loop takes its ids from the catalogue, so a pack added there without its picture fails here.
    ASSERT_EQ(SoundPackStyle::packs().size(), 8);
    for (const SoundPack &pack : SoundPack::all()) {
        EXPECT_EQ(SoundPackStyle::coverUrl(pack.id),
                  QStringLiteral("qrc:/Tarnwick/Sounds/art/pack-") + pack.id + QStringLiteral(".png"));
    }
    // An id without a cover gives an empty string and not an address that leads nowhere, so
    // callers can test for emptiness.
    EXPECT_EQ(SoundPackStyle::coverUrl("nothing"), QString());
    EXPECT_EQ(SoundPackStyle::coverUrl(""), QString());
}

// A miss must not be remembered but a hit must be, so the same id is asked for three times: before
// the file exists, while it does and after it is gone.
TEST(SoundPackStyle, AMissingCoverIsLookedForAgainAndAFoundOneKept) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SoundPackCovers covers(folder.path());
    EXPECT_EQ(covers.coverUrl("desk"), QString());
    QFile file(folder.filePath("pack-desk.png"));
    // The file stays empty, which is enough: the lookup goes by the file's presence and not by its
    // content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString url = QUrl::fromLocalFile(folder.filePath("pack-desk.png")).toString();
    EXPECT_EQ(covers.coverUrl("desk"), url) << "looked up again";
    // With the file removed, the same answer can only come from what the earlier call stored.
    ASSERT_TRUE(QFile::remove(folder.filePath("pack-desk.png")));
    EXPECT_EQ(covers.coverUrl("desk"), url) << "kept once found";
    EXPECT_EQ(covers.coverUrl("../desk"), QString());
}

TEST(SoundPackStyle, TileFillBarAndAccessibilityTexts) {
    const QColor page(Qt::white), inset(Qt::gray);
    // Showing wins over hovering: a tile that shows has the page colour whether or not the pointer
    // is on it. The inset colour needs hovering without showing.
    EXPECT_EQ(SoundPackStyle::tileFill(true, true, page, inset), page);
    EXPECT_EQ(SoundPackStyle::tileFill(true, false, page, inset), page);
    EXPECT_EQ(SoundPackStyle::tileFill(false, true, page, inset), inset);
    // Only the alpha is compared, as the red, green and blue of a fully transparent colour make no
    // visible difference.
    EXPECT_EQ(SoundPackStyle::tileFill(false, false, page, inset).alpha(), 0);
    EXPECT_DOUBLE_EQ(SoundPackStyle::inUseBarWidth(true), 26);
    EXPECT_DOUBLE_EQ(SoundPackStyle::inUseBarWidth(false), 0);
    // The title passed as "In use" is lower-cased because it lands in the middle of the sentence.
    // With the flag false it is left out, although it is still passed.
    EXPECT_EQ(SoundPackStyle::tileAccessibleName("Front desk", "Bells.", true, "In use"),
              QStringLiteral("Front desk pack, in use. Bells."));
    EXPECT_EQ(SoundPackStyle::tileAccessibleName("Front desk", "Bells.", false, "In use"),
              QStringLiteral("Front desk pack. Bells."));
    EXPECT_EQ(SoundPackStyle::coverAccessibleName("Apollo", "Quindar."), QStringLiteral("Apollo pack. Quindar."));
    EXPECT_EQ(SoundPackStyle::playAccessibleName("Apollo"), QStringLiteral("Play a sample of the Apollo pack"));
    // The result is the name of a palette colour. Being selected, the first flag, wins over the
    // pointer, the second one.
    EXPECT_EQ(SoundPackStyle::coverNameColour(true, true), QStringLiteral("accentText"));
    EXPECT_EQ(SoundPackStyle::coverNameColour(false, true), QStringLiteral("ink"));
    EXPECT_EQ(SoundPackStyle::coverNameColour(false, false), QStringLiteral("secondaryText"));
}

// The id or label loses its "Pemble: " prefix and a trailing variant number, then gets a full stop
// unless it already ends a sentence: "Pemble: Hello 2" becomes "Hello.", while "Go!" stays as it
// is.
TEST(SoundPackStyle, SampleLines) {
    const struct {
        const char *id;
        const char *line;
    } cases[] = {
        {"pemble-hello-1", nullptr}, // filled below from the catalogue
        {"42", "42."},               // not in the catalogue: the id, a number only
        {"Pemble: ", "."},           // nothing left after the prefix
        {"Pemble: Hello 2", "Hello."},
        {"Pemble: Oh no?", "Oh no?"},
        {"Beep_3", "Beep."},
        {"Ready?", "Ready?"},
        {"Go!", "Go!"},
        {"Done.", "Done."},
        {"", "."},
    };
    for (const auto &test : cases) {
        if (test.line == nullptr) {
            continue;
        }
        EXPECT_EQ(SoundPackStyle::sampleLine(QString::fromUtf8(test.id)), QString::fromUtf8(test.line)) << test.id;
    }
    // From the catalogue: the Pemble group's labels carry "Pemble: " and often a variant number.
    for (const SoundPack::Group &group : SoundPack::catalog()) {
        for (const SoundPack::Sound &sound : group.sounds) {
            // The wording of catalogue lines may change freely; just their form is held here, with
            // no prefix and a closing mark.
            const QString line = SoundPackStyle::sampleLine(sound.id);
            EXPECT_FALSE(line.startsWith(QStringLiteral("Pemble: "))) << sound.id.toStdString();
            EXPECT_TRUE(line.endsWith('.') || line.endsWith('?') || line.endsWith('!')) << sound.id.toStdString();
        }
    }
}

TEST(SoundPackStyle, SampleLineOfAPembleWordAndNumber) {
    // Find a catalogue sound labelled "Pemble: <word> <number>" and check the word and the full stop.
    bool checked = false;
    // The word may hold letters only, so "Pemble: Hello 2" matches with "Hello" captured, while a
    // label of two words does not.
    const QRegularExpression form(QStringLiteral("^Pemble: ([A-Za-z]+) \\d+$"));
    for (const SoundPack::Group &group : SoundPack::catalog()) {
        for (const SoundPack::Sound &sound : group.sounds) {
            // A sound without a label becomes an empty string, which the pattern cannot match.
            const std::optional<QString> label = SoundPack::label(sound.id, group);
            const QRegularExpressionMatch match = form.match(label.value_or(QString()));
            if (match.hasMatch() && !checked) {
                EXPECT_EQ(SoundPackStyle::sampleLine(sound.id), match.captured(1) + QLatin1Char('.'));
                checked = true;
            }
        }
    }
    // Without this, a catalogue that lost such labels would let the test pass with nothing
    // checked.
    if (!checked) {
        GTEST_SKIP() << "no such label in the catalogue";
    }
}

TEST(SoundPackStyle, SampleMomentOrderFallbackAndTies) {
    const SoundPack pack{"p", "P", "d", {"sa", "sb", "sc", "sd", "se"}}; // sessionStart … planApproved
    // Widths by the id's line ("sb." for needsPermission, …).
    const auto widthsOf = [](QHash<QString, double> widths, int *measured) {
        return [widths, measured](const QString &line) {
            ++*measured;
            return widths.value(line, 1000);
        };
    };
    int measured = 0;
    EXPECT_EQ(SoundPackStyle::sampleMoment(pack, widthsOf({{"sb.", 320}, {"sd.", 10}}, &measured)),
              SoundCue::needsPermission)
        << "needsPermission whenever it fits, whatever the others";
    EXPECT_EQ(measured, 1);
    measured = 0;
    // The limit is 320: 321 is just too wide, so the next moment in order, finished at 300, is
    // taken. Waiting is far narrower at 10 but comes later, so among lines that fit the order
    // decides and not the width.
    EXPECT_EQ(SoundPackStyle::sampleMoment(pack, widthsOf({{"sb.", 321}, {"sd.", 300}, {"sc.", 10}}, &measured)),
              SoundCue::finished);
    EXPECT_EQ(SoundPackStyle::sampleMoment(pack, widthsOf({{"sb.", 900}, {"sd.", 900}, {"sc.", 319}}, &measured)),
              SoundCue::waiting);
    measured = 0;
    // None fits: the narrowest; equal widths keep the earlier moment.
    EXPECT_EQ(SoundPackStyle::sampleMoment(
                  pack, widthsOf({{"sb.", 500}, {"sd.", 400}, {"sc.", 400}, {"sa.", 450}, {"se.", 400}}, &measured)),
              SoundCue::finished);
    EXPECT_EQ(measured, 5) << "each line measured once";
    EXPECT_EQ(SoundPackStyle::sampleMoment(
                  pack, widthsOf({{"sb.", 500}, {"sd.", 600}, {"sc.", 600}, {"sa.", 600}, {"se.", 350}}, &measured)),
              SoundCue::planApproved);
    EXPECT_EQ(SoundPackStyle::sampleMoment(
                  pack, widthsOf({{"sb.", 400}, {"sd.", 400}, {"sc.", 400}, {"sa.", 400}, {"se.", 400}}, &measured)),
              SoundCue::needsPermission);
}

TEST(SoundPackStyle, HeadlineWidthIsMeasuredOnceAndGrowsWithTheText) {
    const double one = SoundPackStyle::headlineWidth("Hello.");
    EXPECT_GT(one, 0);
    EXPECT_DOUBLE_EQ(SoundPackStyle::headlineWidth("Hello."), one);
    EXPECT_GT(SoundPackStyle::headlineWidth("Hello. Hello."), one);
    EXPECT_DOUBLE_EQ(SoundPackStyle::headlineWidth(""), 0);
    // Every built-in pack has a moment, and its line is that moment's sound's line.
    for (const SoundPack &pack : SoundPack::all()) {
        // Called without a measuring function, so the real headline widths decide here.
        const SoundCue cue = SoundPackStyle::sampleMoment(pack);
        EXPECT_EQ(SoundPackStyle::sampleMomentName(pack.id), tarnwick::rawValue(cue));
        // A pack's ids are indexed by cue, so their order must follow that of the cues or a pack
        // would show another moment's line.
        EXPECT_EQ(SoundPackStyle::sampleLineFor(pack.id),
                  SoundPackStyle::sampleLine(pack.ids.at(tarnwick::cueIndex(cue))));
    }
    EXPECT_EQ(SoundPackStyle::sampleMomentName("nothing"), QString());
}
