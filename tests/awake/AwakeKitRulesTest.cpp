/*
 * Checks the fixed data and the arithmetic behind the Awake pages without loading QML: the table
 * of illustrations with their files on disk, and the timeline of the done picture. donePicture()
 * gives the timeline as fractions of a width, and layout() turns them into brackets, segments,
 * ticks, markers and names for one width. Most expectations use a width of 200, where the turn's
 * end lies at 88, the late token at 116 and the sleep at 172.
 */
#include "awake/AwakeArt.h"
#include "awake/AwakeTimeline.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSet>

using tarnwick::AwakeArt;
using tarnwick::AwakeTimeline;
using Kind = AwakeArt::Kind;

TEST(AwakeArt, KindsNamesWidthsAndTheirTwoFiles) {
    struct Row {
        Kind kind;
        const char *name;
        double headerWidth;
    };
    // The rows stand in the order of allKinds, because the loop compares the two by index.
    const Row rows[] = {
        {Kind::lighthouse, "lighthouse", 67.76}, {Kind::lamp, "lamp", 104.72},      {Kind::moon, "moon", 100.32},
        {Kind::hourglass, "hourglass", 79.2},    {Kind::chair, "chair", 78.32},     {Kind::battery, "battery", 85.36},
        {Kind::logbook, "logbook", 109.12},      {Kind::windows, "windows", 114.4},
    };
    // Has to stop the test on a mismatch, or the loop could read past the end of the shorter list.
    ASSERT_EQ(std::size(rows), AwakeArt::allKinds.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AwakeArt::allKinds[i], row.kind) << "in their order";
        EXPECT_EQ(AwakeArt::rawValue(row.kind), row.name);
        // Together with the line above this checks the name both ways, from kind to text and back.
        EXPECT_EQ(AwakeArt::kind(row.name), row.kind);
        EXPECT_EQ(AwakeArt::spotName(row.kind), QStringLiteral("awake-") + row.name);
        EXPECT_DOUBLE_EQ(AwakeArt::headerWidth(row.kind), row.headerWidth);
        for (const char *layer : {"ink", "fill"}) {
            const QFileInfo file(QStringLiteral(TARNWICK_SOURCE_DIR "/src/awake/art/awake-%1-%2.png")
                                     .arg(QLatin1String(row.name), QLatin1String(layer)));
            // The size bound keeps an empty file from passing as a picture.
            EXPECT_TRUE(file.isFile() && file.size() > 100) << file.filePath().toStdString();
        }
    }
    // Lookup is exact: capitals and stray spaces matter, and an unknown or empty name gives no
    // kind instead of a default.
    for (const char *other : {"lantern", "Moon", " moon", ""})
        EXPECT_EQ(AwakeArt::kind(other), std::nullopt) << other;
    EXPECT_EQ(AwakeArt::folder(), "Awake");
}

TEST(AwakeTimeline, TheDonePicturesTokensAreTwoBurstsOfStrides) {
    const std::vector<double> tokens = AwakeTimeline::doneTokens();
    ASSERT_EQ(tokens.size(), 12u);
    // Both bursts step by 0.016: seven ticks from 0.03 to 0.126 and five from 0.33 to 0.394. One
    // more step would land on 0.41, which is left out and must stay out despite rounding.
    const double expected[] = {0.03, 0.046, 0.062, 0.078, 0.094, 0.11, 0.126, 0.33, 0.346, 0.362, 0.378, 0.394};
    for (std::size_t i = 0; i < tokens.size(); ++i)
        EXPECT_NEAR(tokens[i], expected[i], 1e-12) << i;
    EXPECT_LT(tokens.back(), 0.41) << "no tick at 0.41";
    EXPECT_EQ(AwakeTimeline::donePicture(10).tokens, tokens);
}

TEST(AwakeTimeline, LaysOutTheDonePictureForAWidth) {
    const AwakeTimeline timeline = AwakeTimeline::donePicture(10);
    const AwakeTimeline::Layout layout = timeline.layout(200);

    ASSERT_EQ(layout.brackets.size(), 2u);
    EXPECT_EQ(layout.brackets[0].text, "40 min of tests, no tokens");
    EXPECT_DOUBLE_EQ(layout.brackets[0].x0, 32);
    EXPECT_DOUBLE_EQ(layout.brackets[0].x1, 60);
    EXPECT_EQ(layout.brackets[1].text, "10 min quiet");
    // A bracket is drawn 2 short of its span at each end: the quiet wait from 116 to 172 gives 118
    // to 170, with its centre at 144.
    EXPECT_DOUBLE_EQ(layout.brackets[1].x0, 118);
    EXPECT_DOUBLE_EQ(layout.brackets[1].x1, 170);
    EXPECT_DOUBLE_EQ(layout.brackets[1].centre, 144);

    using Fill = AwakeTimeline::Fill;
    ASSERT_EQ(layout.segments.size(), 4u);
    const auto expectSegment = [](const AwakeTimeline::Segment &s, Fill fill, double opacity, double x, double width,
                                  bool leading, bool trailing) {
        EXPECT_EQ(s.fill, fill);
        EXPECT_DOUBLE_EQ(s.opacity, opacity);
        EXPECT_NEAR(s.x, x, 1e-9);
        EXPECT_NEAR(s.width, width, 1e-9);
        EXPECT_EQ(s.roundLeading, leading);
        EXPECT_EQ(s.roundTrailing, trailing);
    };
    // The full-width track comes first and the rest lie on it: the wait that the late token cut
    // short from 88 to 116, fainter; the wait that ran out from 116 to 172; and the working turn
    // from 0 to 88.
    expectSegment(layout.segments[0], Fill::track, 1, 0, 200, true, true);
    expectSegment(layout.segments[1], Fill::accentSoft, 0.45, 88, 28, false, false);
    expectSegment(layout.segments[2], Fill::accentSoft, 1, 116, 56, false, false);
    expectSegment(layout.segments[3], Fill::accent, 1, 0, 88, true, false);

    ASSERT_EQ(layout.ticks.size(), 12u);
    // Ticks are the token fractions times the width: 0.03 * 200 = 6 and 0.394 * 200 = 78.8.
    EXPECT_NEAR(layout.ticks.front(), 6, 1e-9);
    EXPECT_NEAR(layout.ticks.back(), 78.8, 1e-9);

    ASSERT_EQ(layout.markers.size(), 4u);
    EXPECT_DOUBLE_EQ(layout.markers[0].x, 0);
    // Each marker sits 0.75 left of its moment, half the usual 1.5 width: 88 - 0.75 = 87.25. The
    // first would start at -0.75 and is clamped to 0. The late token's marker is 2 wide but uses
    // the same offset.
    EXPECT_NEAR(layout.markers[1].x, 87.25, 1e-9);
    EXPECT_NEAR(layout.markers[2].x, 115.25, 1e-9);
    EXPECT_DOUBLE_EQ(layout.markers[2].width, 2);
    EXPECT_DOUBLE_EQ(layout.markers[2].opacity, 1);
    EXPECT_NEAR(layout.markers[3].x, 171.25, 1e-9);
    for (const std::size_t i : {0u, 1u, 3u}) {
        EXPECT_DOUBLE_EQ(layout.markers[i].width, 1.5);
        EXPECT_DOUBLE_EQ(layout.markers[i].opacity, 0.75);
    }

    ASSERT_EQ(layout.names.size(), 4u);
    EXPECT_EQ(layout.names[0].text, "Prompt");
    // The first name starts at the left edge, where centring would push half of it out of the
    // drawing; the others are centred on their moments.
    EXPECT_FALSE(layout.names[0].centred);
    EXPECT_DOUBLE_EQ(layout.names[0].x, 0);
    EXPECT_EQ(layout.names[1].text, "Turn ends");
    EXPECT_NEAR(layout.names[1].x, 88, 1e-9);
    EXPECT_EQ(layout.names[2].text, "Late token");
    EXPECT_NEAR(layout.names[2].x, 116, 1e-9);
    EXPECT_EQ(layout.names[3].text, "Sleeps");
    EXPECT_NEAR(layout.names[3].x, 172, 1e-9);
    for (const auto &name : layout.names)
        EXPECT_EQ(name.centred, name.text != "Prompt");
}

TEST(AwakeTimeline, MarkersStayInsideTheDrawing) {
    const AwakeTimeline timeline = AwakeTimeline::donePicture(10);
    for (const double width : {2.0, 3.0, 50.0, 200.0, 333.3, 1000.0}) {
        SCOPED_TRACE(width);
        const auto markers = timeline.layout(width).markers;
        EXPECT_DOUBLE_EQ(markers.front().x, 0);
        // The plain position is expected only where it fits. At width 50 it is 42.25, below 48,
        // while at width 3 it would be 1.83, beyond the limit of 1, so the clamp decides.
        if (width * 0.86 - 0.75 <= width - 2 && width * 0.86 - 0.75 >= 0) {
            EXPECT_NEAR(markers.back().x, width * 0.86 - 0.75, 1e-9);
        }
        for (const auto &marker : markers) {
            EXPECT_GE(marker.x, 0);
            EXPECT_LE(marker.x, width - 2);
        }
    }
    EXPECT_DOUBLE_EQ(timeline.layout(2).markers.back().x, 0) << "clamped to W - 2";
}

TEST(AwakeTimeline, WithoutALateTokenOrASilence) {
    AwakeTimeline timeline = AwakeTimeline::donePicture(10);
    // Both parts are optional. Without the late token there is one unbroken wait from 88 to 172,
    // hence a width of 84 and a bracket that starts at 88 + 2 = 90.
    timeline.restart.reset();
    timeline.silence.reset();
    const AwakeTimeline::Layout layout = timeline.layout(200);
    ASSERT_EQ(layout.brackets.size(), 1u) << "no silence bracket";
    EXPECT_EQ(layout.brackets[0].text, "10 min quiet");
    EXPECT_DOUBLE_EQ(layout.brackets[0].x0, 90) << "the quiet bracket starts at the turn's end";
    ASSERT_EQ(layout.segments.size(), 3u) << "no interrupted wait";
    EXPECT_NEAR(layout.segments[1].x, 88, 1e-9);
    EXPECT_NEAR(layout.segments[1].width, 84, 1e-9);
    EXPECT_EQ(layout.markers.size(), 3u);
    for (const auto &marker : layout.markers)
        EXPECT_DOUBLE_EQ(marker.width, 1.5) << "no late-token marker";
    QStringList names;
    for (const auto &name : layout.names)
        names << name.text;
    EXPECT_EQ(names, QStringList({"Prompt", "Turn ends", "Sleeps"}));
}

// An hour stays "60 min", and the note on the data is the same text the quiet bracket shows.
TEST(AwakeTimeline, QuietNoteInMinutesOnly) {
    EXPECT_EQ(AwakeTimeline::donePicture(2).quietNote, "2 min quiet");
    EXPECT_EQ(AwakeTimeline::donePicture(60).quietNote, "60 min quiet");
    EXPECT_EQ(AwakeTimeline::donePicture(10).layout(300).brackets.back().text, "10 min quiet");
}
