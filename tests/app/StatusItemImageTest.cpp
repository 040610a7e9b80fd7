// The menu-bar images, rendered offscreen: which icon a state shows, the gauge's ring and arc at the right
// angles and in the right colours, the mascot, the warning triangle and the crew dot, at the sizes panel hosts
// ask for.
#include "app/StatusItemImage.h"
#include "app/StatusItemState.h"
#include "app/StatusItemTitle.h"
#include "crew/team/CrewTrayPiece.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSize>

#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tarnwick::ClientPolicyLevel;
using tarnwick::SourceStatus;
using tarnwick::StatusItemImage;
using tarnwick::StatusItemState;
using tarnwick::StatusItemTitle;
using Kind = StatusItemImage::Kind;
using Panel = StatusItemImage::Panel;

// Sets just the two fields these tests care about and leaves the rest of the status at its
// defaults. The percentage is passed through unrounded and unchecked.
SourceStatus source(const QString &id, double percent) {
    SourceStatus status;
    status.id = id;
    status.percentUsed = percent;
    return status;
}

// Many sample positions below are worked out for this size, so changing it means recomputing them.
// The ring's line covers radii 14.4 to 21.6 pixels around the centre at 24.
constexpr int renderSize = 48; // three pixels to the point: ring radius 18, line 7.2 pixels wide

// The pixel on the ring's centre line at `degrees` clockwise from the top.
QColor ringPixel(const QImage &image, double degrees) {
    // The width is in device pixels, so the same angle works for a 1x and a 2x image. At 48 pixels
    // the scale is 3.
    const double scale = image.width() / StatusItemImage::iconSize;
    const double radius = (StatusItemImage::iconSize / 2 - StatusItemImage::gaugeInset) * scale;
    const double centre = image.width() / 2.0;
    // Image y grows downwards, which is why the cosine is subtracted: 0 degrees gives (24, 6) in a
    // 48-pixel image, and angles then advance clockwise.
    const double radians = degrees * std::numbers::pi / 180.0;
    return image.pixelColor(int(std::floor(centre + radius * std::sin(radians))),
                            int(std::floor(centre - radius * std::cos(radians))));
}

// Nearly opaque and within 3 steps of the colour in each channel, which leaves room for blending
// and rounding. The alpha limit keeps it apart from isTrack, whose range ends at 83, so no pixel
// can pass both.
bool isArc(const QColor &pixel, const QColor &arc) {
    return pixel.alpha() >= 240 && std::abs(pixel.red() - arc.red()) <= 3 &&
           std::abs(pixel.green() - arc.green()) <= 3 && std::abs(pixel.blue() - arc.blue()) <= 3;
}

// The track: the ink at 30 % opacity.
bool isTrack(const QColor &pixel, const QColor &ink) {
    // 30 % of 255 is 76.5, hence 77 with a margin of 6. The colour is compared apart from the
    // alpha, so a track in the wrong ink fails even at the right opacity.
    return std::abs(pixel.alpha() - 77) <= 6 && std::abs(pixel.red() - ink.red()) <= 3 &&
           std::abs(pixel.green() - ink.green()) <= 3 && std::abs(pixel.blue() - ink.blue()) <= 3;
}

// Counts pixels that are not fully transparent, faint edge pixels included, so zero means a blank
// image.
int opaquePixels(const QImage &image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        }
    }
    return count;
}

// ---- which icon -------------------------------------------------------------------------------------------

TEST(StatusIcon, ChoiceFollowsTheState) {
    // One state is changed step by step through this test, so every expectation also depends on
    // the assignments above it. With no source statuses there is no percentage to show and the
    // mascot stands in.
    StatusItemState state;
    EXPECT_EQ(StatusItemImage::forState(state).kind(), Kind::mascot);
    EXPECT_EQ(StatusItemImage::forState(state).accessibleDescription(), QStringLiteral("Tarnwick"));

    // Two sources, one gauge: the expected 62 is the higher of the two figures.
    state.sourceStatuses = {source("codex", 35), source("claude-code", 62)};
    EXPECT_EQ(StatusItemImage::forState(state), StatusItemImage::gauge(62));

    // Offline changes the title, not the icon.
    state.quotaState.isOffline = true;
    EXPECT_EQ(StatusItemImage::forState(state), StatusItemImage::gauge(62));

    // A soft policy level leaves the gauge in place; the block level below is what replaces it.
    state.policyLevel = ClientPolicyLevel::soft;
    EXPECT_EQ(StatusItemImage::forState(state).kind(), Kind::gauge);

    // The state still holds two sources and is still offline, so this also shows that a block
    // takes precedence over both.
    state.policyLevel = ClientPolicyLevel::block;
    EXPECT_EQ(StatusItemImage::forState(state).kind(), Kind::warning);
    EXPECT_EQ(StatusItemImage::forState(state).accessibleDescription(), QStringLiteral("Update required"));
    EXPECT_FALSE(StatusItemImage::forState(state).isTemplate());
}

// The quota state's five-hour figure of 90 has to win over the 20 reported by the source for the
// same client. The difference is visible in the result, because 90 is past the warning threshold
// and 20 is not.
TEST(StatusIcon, VendorFiveHourDrivesTheGauge) {
    StatusItemState state;
    state.sourceStatuses = {source("claude-code", 20)};
    tarnwick::AnthropicQuotaState claude;
    claude.source = tarnwick::AnthropicQuotaState::Source::oauthAPI;
    claude.fiveHourPct = 90;
    state.quotaState.anthropicState = claude;
    const StatusItemImage icon = StatusItemImage::forState(state);
    EXPECT_EQ(icon.percent(), 90);
    EXPECT_TRUE(icon.warns());
    EXPECT_FALSE(icon.isTemplate());
}

// One percentage with the warning flag and the spoken text it must produce. The two can seem to
// disagree, since the text is rounded and the flag is not.
struct WarnCase {
    double percent;
    bool warns;
    QString description;
};

// GoogleTest finds this by argument-dependent lookup and prints the percentage for a failing case;
// without it the report would show the struct's raw bytes.
std::ostream &operator<<(std::ostream &out, const WarnCase &c) {
    return out << c.percent;
}

// Needs no set-up of its own; it exists to give the test its parameter type.
class GaugeWarning : public testing::TestWithParam<WarnCase> {};

TEST_P(GaugeWarning, FromEightyUnrounded) {
    const StatusItemImage gauge = StatusItemImage::gauge(GetParam().percent);
    EXPECT_EQ(gauge.warns(), GetParam().warns);
    // A gauge is a template exactly when it does not warn, because a warning arc has its own
    // colour in place of the panel's ink.
    EXPECT_EQ(gauge.isTemplate(), !GetParam().warns);
    EXPECT_EQ(gauge.accessibleDescription(), GetParam().description);
}

// 79.5 and 79.99 both read as 80 percent yet must not warn, while 80 itself does, so the
// comparison has to come before any rounding. 150 stays 150 in the text, although the drawn arc
// stops at a full ring.
INSTANTIATE_TEST_SUITE_P(Thresholds, GaugeWarning,
                         testing::Values(WarnCase{0, false, QStringLiteral("Tarnwick, 0 percent used")},
                                         WarnCase{62, false, QStringLiteral("Tarnwick, 62 percent used")},
                                         WarnCase{79.5, false, QStringLiteral("Tarnwick, 80 percent used")},
                                         WarnCase{79.99, false, QStringLiteral("Tarnwick, 80 percent used")},
                                         WarnCase{80, true, QStringLiteral("Tarnwick, 80 percent used")},
                                         WarnCase{150, true, QStringLiteral("Tarnwick, 150 percent used")}));

TEST(StatusIcon, MascotIsATemplateAndTheDotIsNot) {
    EXPECT_TRUE(StatusItemImage::mascot().isTemplate());
    using tarnwick::CrewTrayPiece;
    // The dot has a fixed colour of its own, so it cannot be a template as the mascot is.
    EXPECT_FALSE(StatusItemImage::of(CrewTrayPiece::dot(1)).isTemplate());
    EXPECT_EQ(StatusItemImage::of(CrewTrayPiece::dot(1)).accessibleDescription(),
              QStringLiteral("A crew member needs your attention"));
    // The singular wording belongs to a count of exactly 1; 3 and 0 both take the plural.
    EXPECT_EQ(StatusItemImage::of(CrewTrayPiece::dot(3)).accessibleDescription(),
              QStringLiteral("3 crew members need your attention"));
    EXPECT_EQ(StatusItemImage::of(CrewTrayPiece::dot(0)).accessibleDescription(),
              QStringLiteral("0 crew members need your attention"));
}

// ---- the gauge, drawn --------------------------------------------------------------------------------------

struct FillCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the suite and hold
    // no spaces or punctuation.
    std::string name;
    double percent;
    std::vector<double> arcAngles;   // clockwise from the top, in degrees
    std::vector<double> trackAngles; // the bare track
};

std::ostream &operator<<(std::ostream &out, const FillCase &c) {
    return out << c.name;
}

class GaugeFill : public testing::TestWithParam<FillCase> {};

// Draws the gauge for both panels and samples the ring at the listed angles, expecting arc at some
// and track at the others.
TEST_P(GaugeFill, ArcRunsClockwiseFromTheTop) {
    for (const Panel panel : {Panel::light, Panel::dark}) {
        SCOPED_TRACE(panel == Panel::light ? "light panel" : "dark panel");
        const StatusItemImage gauge = StatusItemImage::gauge(GetParam().percent);
        const QImage image = gauge.image(renderSize, 1, panel);
        // Asserted before any sampling, since the pixel positions below make sense for this size
        // alone.
        ASSERT_EQ(image.size(), QSize(renderSize, renderSize));
        const QColor ink = panel == Panel::light ? QColor(Qt::black) : QColor(Qt::white);
        const QColor danger = panel == Panel::light ? QColor(0xA3, 0x2A, 0x1D) : QColor(0xFF, 0x9A, 0x8C);
        // The danger colour replaces the ink for the arc only, and it differs by panel: a dark red
        // on light, a pale one on dark.
        const QColor arc = gauge.warns() ? danger : ink;
        for (const double angle : GetParam().arcAngles) {
            EXPECT_TRUE(isArc(ringPixel(image, angle), arc)) << "arc expected at " << angle << " degrees";
        }
        // Compared with the ink even for a warning gauge: the track keeps its colour when the arc
        // changes.
        for (const double angle : GetParam().trackAngles) {
            EXPECT_TRUE(isTrack(ringPixel(image, angle), ink)) << "track expected at " << angle << " degrees";
        }
        // Nothing inside or outside the ring.
        EXPECT_EQ(image.pixelColor(renderSize / 2, renderSize / 2).alpha(), 0);
        // The corners lie about 33 pixels from the centre, well beyond the ring's outer edge at
        // 21.6.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(renderSize - 1, renderSize - 1).alpha(), 0);
    }
}

// The arc ends at percent times 3.6 degrees: 62 ends at 223.2, so 180 is arc and 270 is track.
// Partial fills are sampled at least 18 degrees from either end, which keeps the blended edges out
// of the test. Negative is sampled at 345 because an arc drawn backwards for -5 would cover 342 to
// 360. The full cases include 0 degrees, where a gap at the join would show.
INSTANTIATE_TEST_SUITE_P(Fractions, GaugeFill,
                         testing::Values(FillCase{"Zero", 0, {}, {0, 45, 90, 135, 180, 225, 270, 315}},
                                         FillCase{"Negative", -5, {}, {0, 90, 180, 270, 345}},
                                         FillCase{"Quarter", 25, {22.5, 45, 67.5}, {135, 180, 225, 270, 315}},
                                         FillCase{"Half", 50, {22.5, 90, 157.5}, {225, 270, 315}},
                                         FillCase{"ThreeQuarters", 75, {22.5, 90, 180, 247.5}, {315}},
                                         FillCase{"WarnsAtEighty", 80, {22.5, 90, 180, 270}, {320}},
                                         FillCase{"SixtyTwo", 62, {22.5, 90, 180}, {270, 315}},
                                         FillCase{"Full", 100, {0, 45, 90, 135, 180, 225, 270, 315}, {}},
                                         FillCase{
                                             "AboveAHundredIsFull", 150, {0, 45, 90, 135, 180, 225, 270, 315}, {}}),
                         [](const testing::TestParamInfo<FillCase> &param) { return param.param.name; });

// Covers every size in hostSizes at both ratios, so a size added to that list is tested without a
// change here.
TEST(GaugeImage, EveryHostSizeAtOneAndTwoTimes) {
    const StatusItemImage gauge = StatusItemImage::gauge(62);
    for (const int size : StatusItemImage::hostSizes) {
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::to_string(size) + " px at " + std::to_string(ratio));
            const QImage image = gauge.image(size, ratio);
            ASSERT_FALSE(image.isNull());
            // The requested size is in points and the image holds size times ratio pixels: 24 at
            // ratio 2 gives 48.
            EXPECT_EQ(image.width(), int(size * ratio));
            EXPECT_EQ(image.height(), int(size * ratio));
            EXPECT_EQ(image.devicePixelRatio(), ratio);
            // The arc's middle (about 110 degrees) is solid at any size.
            EXPECT_GE(ringPixel(image, 110).alpha(), 200);
            // The ring's hole must stay open at small sizes too, where the line is only a few
            // pixels wide.
            EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 0);
        }
    }
}

TEST(GaugeImage, TwoTimesIsTheSameDrawingSharper) {
    // The 2x image of 24 points matches the 1x image of 48 pixels pixel for pixel.
    const StatusItemImage gauge = StatusItemImage::gauge(37);
    QImage doubled = gauge.image(24, 2);
    // Changes how the pixels are interpreted, not the pixels themselves, so both images are then
    // plain 48 by 48.
    doubled.setDevicePixelRatio(1);
    // Exact equality, without a tolerance: a 24-pixel drawing scaled up would fail here.
    EXPECT_EQ(doubled, gauge.image(48, 1));
}

// Unusable requests must give a null image, which callers can test for.
TEST(GaugeImage, NoImageForUnusableSizes) {
    const StatusItemImage gauge = StatusItemImage::gauge(10);
    EXPECT_TRUE(gauge.image(0).isNull());
    EXPECT_TRUE(gauge.image(-16).isNull());
    EXPECT_TRUE(gauge.image(16, 0).isNull());
    // NaN needs its own case because each ordered comparison with it is false, so a check for
    // "zero or less" alone would let it through.
    EXPECT_TRUE(gauge.image(16, std::nan("")).isNull());
    // At four bytes a pixel, a square image of this size would take about 40 GB.
    EXPECT_TRUE(gauge.image(100'000).isNull());
}

TEST(GaugeImage, IconHoldsEveryHostSize) {
    const QIcon icon = StatusItemImage::gauge(50).icon();
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : StatusItemImage::hostSizes) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        // The doubled sizes serve 2x panels. QIcon does not enlarge a pixmap beyond its own size,
        // so without them such a panel would get too small an image.
        EXPECT_TRUE(sizes.contains(QSize(size * 2, size * 2))) << size * 2;
    }
}

TEST(GaugeImage, DrawsIntoAnyRectangle) {
    // The painter routine on its own, in a 16-unit box placed away from the origin.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents; without the fill the check for an empty quarter would
    // read leftover memory.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&image);
        // Together with the scaling this maps the 16-unit box to pixels 32 to 64. Its centre (8,
        // 8) lands on 48 and the ring's radius of 6 units becomes 12 pixels. The translation comes
        // first, so it is not doubled.
        painter.translate(32, 32);
        painter.scale(2, 2);
        StatusItemImage::drawGauge(&painter, false, QRectF(0, 0, 16, 16), 25, Panel::light);
    }
    // The top of the ring (centre 48,48; radius 12) is arc, the bottom track, the other quarter empty.
    EXPECT_TRUE(isArc(image.pixelColor(48 + 8, 48 - 9), Qt::black));
    // 25 percent fills 0 to 90 degrees. The pixel checked above sits at about 45 degrees, inside
    // the arc, and this one at 180, on the track.
    EXPECT_TRUE(isTrack(image.pixelColor(48, 48 + 12), Qt::black));
    EXPECT_EQ(image.pixelColor(16, 16).alpha(), 0);
    // No painter, no harm.
    StatusItemImage::drawGauge(nullptr, false, QRectF(0, 0, 16, 16), 25, Panel::light);
}

// ---- the other forms -------------------------------------------------------------------------------------

TEST(StatusForms, BlockedOfflineAndMascotDiffer) {
    StatusItemState offline;
    offline.sourceStatuses = {source("codex", 62)};
    offline.quotaState.isOffline = true;
    // Copied from the offline state, so the two differ in policy level alone and any difference in
    // the image comes from that.
    StatusItemState blocked = offline;
    blocked.policyLevel = ClientPolicyLevel::block;
    StatusItemState unknown;

    const QImage offlineImage = StatusItemImage::forState(offline).image(renderSize);
    const QImage blockedImage = StatusItemImage::forState(blocked).image(renderSize);
    const QImage mascotImage = StatusItemImage::forState(unknown).image(renderSize);
    EXPECT_NE(offlineImage, blockedImage);
    EXPECT_NE(offlineImage, mascotImage);
    EXPECT_NE(blockedImage, mascotImage);
    // Unequal images could still include a blank one, so the triangle and the mascot must each
    // have drawn something.
    EXPECT_GT(opaquePixels(blockedImage), 0);
    EXPECT_GT(opaquePixels(mascotImage), 0);
    // The offline state's title says so; the blocked state's title is empty.
    EXPECT_TRUE(StatusItemTitle::fromState(offline).text().endsWith(QStringLiteral(" / offline")));
    // The blocked state is offline as well, yet its title drops the suffix along with everything
    // else.
    EXPECT_TRUE(StatusItemTitle::fromState(blocked).isEmpty());
}

TEST(StatusForms, WarningTriangleIsDangerStrokedNotFilled) {
    for (const Panel panel : {Panel::light, Panel::dark}) {
        const QColor danger = panel == Panel::light ? QColor(0xA3, 0x2A, 0x1D) : QColor(0xFF, 0x9A, 0x8C);
        const QImage image = StatusItemImage::warning().image(renderSize, 1, panel);
        // 48 pixels for 24 units: two pixels to the unit. The apex at (12, 4), the base line at y 19.5, the
        // exclamation stem from (12, 10) to (12, 14.5).
        EXPECT_TRUE(isArc(image.pixelColor(24, 10), danger));
        // The base at y 19.5 falls on pixel row 39. The apex is sampled at row 10, two pixels
        // below its point at row 8, where the stroke is solid.
        EXPECT_TRUE(isArc(image.pixelColor(24, 39), danger));
        // The stem spans rows 20 to 29, so row 24 is well inside it.
        EXPECT_TRUE(isArc(image.pixelColor(24, 24), danger));
        // Stroked: inside the triangle beside the stem it is empty.
        EXPECT_EQ(image.pixelColor(17, 33).alpha(), 0);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    }
}

TEST(StatusForms, MascotFilledInTheInkAndCentred) {
    for (const Panel panel : {Panel::light, Panel::dark}) {
        const QColor ink = panel == Panel::light ? QColor(Qt::black) : QColor(Qt::white);
        const QImage image = StatusItemImage::mascot().image(renderSize, 1, panel);
        // The claw's body around (20, 28) of its 40-unit box: 15 of the 16 points, offset by half a point.
        const int x = int(1.5 + 20 * 45.0 / 40.0);
        // 15 points are 45 pixels for 40 units, or 1.125 pixels to the unit, and half a point is
        // 1.5 pixels. That puts the sample at x 1.5 + 22.5 = 24 and y 1.5 + 31.5 = 33.
        const int y = int(1.5 + 28 * 45.0 / 40.0);
        EXPECT_TRUE(isArc(image.pixelColor(x, y), ink));
        // Nothing in the half-point margin left and right.
        for (int row = 0; row < renderSize; ++row) {
            // The margin is 1.5 pixels wide, so the outermost column on each side is wholly empty;
            // the next one may be partly covered and is not checked.
            EXPECT_EQ(image.pixelColor(0, row).alpha(), 0);
            EXPECT_EQ(image.pixelColor(renderSize - 1, row).alpha(), 0);
        }
    }
}

TEST(StatusForms, CrewDotPresentAndAbsent) {
    tarnwick::CrewTrayPiece::Inputs state;
    state.unnoticedMembers = {"ada"};
    // Follows the whole route from crew inputs to an optional piece, then to the state and the
    // finished title. When there is no piece nothing is added, and the search ends in false.
    const auto hasDot = [](const tarnwick::CrewTrayPiece::Inputs &crew) {
        StatusItemState s;
        if (const std::optional<tarnwick::StatusItemPiece> piece = tarnwick::CrewTrayPiece::of(crew)) {
            s.addPiece(*piece);
        }
        const StatusItemTitle title = StatusItemTitle::fromState(s);
        for (const StatusItemTitle::Piece &piece : title.pieces()) {
            // The kind is tested first, so the symbol is compared only for pieces that are
            // symbols.
            if (piece.kind == StatusItemTitle::Piece::Kind::symbol &&
                piece.symbol.character == tarnwick::CrewTrayPiece::dotSymbol()) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(hasDot(state));
    // The unnoticed member is still there; the setting alone must hide the dot.
    state.crewInMenuBar = false;
    EXPECT_FALSE(hasDot(state));
    // Takes back the false value before the list is emptied, so the missing dot below is due to
    // the empty list and not to the setting.
    state.crewInMenuBar = QVariant();
    state.unnoticedMembers.clear();
    EXPECT_FALSE(hasDot(state));

    // The dot: 7 points, a filled circle in E0542A on both panels.
    const StatusItemImage dotImage = StatusItemImage::of(tarnwick::CrewTrayPiece::dot(1));
    EXPECT_EQ(dotImage.designSize(), 7);
    for (const Panel panel : {Panel::light, Panel::dark}) {
        // 7 points at ratio 2 make 14 pixels, so the circle's centre is at (7, 7) and its radius
        // is 7.
        const QImage image = dotImage.image(7, 2, panel);
        ASSERT_EQ(image.size(), QSize(14, 14));
        EXPECT_TRUE(isArc(image.pixelColor(7, 7), QColor(0xE0, 0x54, 0x2A)));
        // One pixel below the top edge: the circle has to fill its box, not just cover the middle.
        EXPECT_TRUE(isArc(image.pixelColor(7, 1), QColor(0xE0, 0x54, 0x2A)));
        // A circle leaves the corners of its box empty, which a filled square would not.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(13, 13).alpha(), 0);
    }
}

} // namespace
