// The path-data parser: scanning, every command, arcs, the stop rules, hostile numbers and the cache.
#include "ui/kit/SVGPath.h"

#include "ScopedLocale.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {

void PrintTo(const SVGPath::Segment &segment, std::ostream *out) {
    static const char *const names[] = {"M", "L", "Q", "C", "Z"};
    *out << names[static_cast<int>(segment.kind)] << "(" << segment.to.x() << "," << segment.to.y() << ")";
    if (segment.kind == SVGPath::Segment::Kind::quad || segment.kind == SVGPath::Segment::Kind::cubic) {
        *out << " c1(" << segment.control1.x() << "," << segment.control1.y() << ")";
    }
    if (segment.kind == SVGPath::Segment::Kind::cubic) {
        *out << " c2(" << segment.control2.x() << "," << segment.control2.y() << ")";
    }
}

} // namespace tarnwick

namespace {

using tarnwick::SVGPath;
using Segment = SVGPath::Segment;
using Kind = Segment::Kind;
using Segments = SVGPath::Segments;

Segment M(double x, double y) {
    return {Kind::move, {x, y}, {}, {}};
}
Segment L(double x, double y) {
    return {Kind::line, {x, y}, {}, {}};
}
Segment Q(double cx, double cy, double x, double y) {
    return {Kind::quad, {x, y}, {cx, cy}, {}};
}
Segment C(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    return {Kind::cubic, {x, y}, {c1x, c1y}, {c2x, c2y}};
}
Segment Z(double x, double y) {
    return {Kind::close, {x, y}, {}, {}};
}

std::string describe(const Segments &segments) {
    std::ostringstream out;
    for (const auto &segment : segments) {
        tarnwick::PrintTo(segment, &out);
        out << " ";
    }
    return out.str();
}

bool near(QPointF a, QPointF b, double tolerance) {
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Arcs give computed points; everything else must come out exactly.
void expectSegments(const Segments &actual, const Segments &expected, double tolerance, const std::string &data) {
    ASSERT_EQ(actual.size(), expected.size()) << data << " gave " << describe(actual);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Segment &a = actual[i];
        const Segment &e = expected[i];
        EXPECT_EQ(a.kind, e.kind) << data << " segment " << i << ": " << describe(actual);
        EXPECT_TRUE(near(a.to, e.to, tolerance)) << data << " segment " << i << ": " << describe(actual);
        if (e.kind == Kind::quad || e.kind == Kind::cubic) {
            EXPECT_TRUE(near(a.control1, e.control1, tolerance))
                << data << " segment " << i << ": " << describe(actual);
        }
        if (e.kind == Kind::cubic) {
            EXPECT_TRUE(near(a.control2, e.control2, tolerance))
                << data << " segment " << i << ": " << describe(actual);
        }
    }
}

bool drawable(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) < 1e128 && std::abs(p.y()) < 1e128;
}

// ---- scanning ------------------------------------------------------------------------------------------------

struct NumberCase {
    const char *text;
    std::vector<double> numbers; // what successive number() calls give before the first failure
    std::size_t endPosition;     // where the scanner stands after that failure (or the end)
};

class NumberScanning : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberScanning, ReadsNumbersAndStopsWhereTheRulesSay) {
    const NumberCase &c = GetParam();
    SVGPath scanner(c.text);
    std::vector<double> read;
    while (const auto value = scanner.number()) {
        read.push_back(*value);
    }
    EXPECT_EQ(read, c.numbers) << c.text;
    EXPECT_EQ(scanner.position(), c.endPosition) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberScanning,
                         ::testing::Values(NumberCase{"0.5.5", {0.5, 0.5}, 5}, NumberCase{"1-2", {1, -2}, 3},
                                           NumberCase{"-.5", {-0.5}, 3}, NumberCase{"1e-3 1E+2", {0.001, 100}, 9},
                                           NumberCase{"+3,\t4\n", {3, 4}, 6}, NumberCase{"1e", {}, 0},
                                           NumberCase{"-", {}, 0}, NumberCase{"1e5.5", {}, 0}, NumberCase{".e1", {}, 0},
                                           NumberCase{"  x", {}, 2}, NumberCase{"12 ,, 3.", {12, 3}, 8},
                                           NumberCase{"1e5e5", {}, 0}, NumberCase{"", {}, 0},
                                           NumberCase{"7\xC3\xA9", {7}, 1}, NumberCase{"0x10", {0}, 1}));

TEST(NumberScanning, OverflowReadsAsInfinityAndUnderflowAsZero) {
    SVGPath scanner("1e999 -1e999 1e-999");
    EXPECT_EQ(scanner.number(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(scanner.number(), -std::numeric_limits<double>::infinity());
    const auto tiny = scanner.number();
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(*tiny, 0.0);
}

TEST(NumberScanning, IgnoresTheProcessLocale) {
    // A locale that writes the decimal point as a comma.
    const tarnwick::test::ScopedLocale locale(tarnwick::test::ScopedLocale::german);
    SVGPath scanner("1.5");
    EXPECT_EQ(scanner.number(), 1.5);
}

TEST(FlagScanning, ReadsSingleDigitsWithoutSeparators) {
    SVGPath scanner(" 0,1 10 2");
    EXPECT_EQ(scanner.flag(), false);
    EXPECT_EQ(scanner.flag(), true);
    EXPECT_EQ(scanner.flag(), true);
    EXPECT_EQ(scanner.flag(), false);
    EXPECT_EQ(scanner.flag(), std::nullopt);
    EXPECT_EQ(scanner.position(), 8u) << "the separators before the failed flag stay skipped";
}

// ---- commands --------------------------------------------------------------------------------------------------

struct ParseCase {
    const char *data;
    Segments expected;
    bool complete = true;
};

class Parsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parsing, BuildsTheSegments) {
    const ParseCase &c = GetParam();
    const auto result = SVGPath::parse(std::string_view(c.data));
    expectSegments(result.segments, c.expected, 0, c.data);
    EXPECT_EQ(result.complete, c.complete) << c.data;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Parsing,
    ::testing::Values(
        ParseCase{"M5 12.5l4.5 4.5L19 7.5", {M(5, 12.5), L(9.5, 17), L(19, 7.5)}},
        ParseCase{"M0 0 10 0 10 10", {M(0, 0), L(10, 0), L(10, 10)}}, ParseCase{"m1 1 2 2", {M(1, 1), L(3, 3)}},
        ParseCase{"M10 10h5v5H0V0z", {M(10, 10), L(15, 10), L(15, 15), L(0, 15), L(0, 0), Z(10, 10)}},
        ParseCase{"M10 10h5v5H0V0zl1 1", {M(10, 10), L(15, 10), L(15, 15), L(0, 15), L(0, 0), Z(10, 10), L(11, 11)}},
        ParseCase{"M1 1m2 2l1 0zm1 1", {M(1, 1), M(3, 3), L(4, 3), Z(3, 3), M(4, 4)}},
        ParseCase{"M0 0h1 1 1v2 2", {M(0, 0), L(1, 0), L(2, 0), L(3, 0), L(3, 2), L(3, 4)}},
        ParseCase{"M0 0H4 8V3 9", {M(0, 0), L(4, 0), L(8, 0), L(8, 3), L(8, 9)}},
        ParseCase{"M0 0C1 2 3 4 5 6 7 8 9 10 11 12", {M(0, 0), C(1, 2, 3, 4, 5, 6), C(7, 8, 9, 10, 11, 12)}},
        ParseCase{"M1 1c1 2 3 4 5 6", {M(1, 1), C(2, 3, 4, 5, 6, 7)}},
        // S after L: the current point is the first control point.
        ParseCase{"M0 0L10 0S20 10 30 0", {M(0, 0), L(10, 0), C(10, 0, 20, 10, 30, 0)}},
        // S after C reflects the C's second control point; S after S reflects again.
        ParseCase{"M0 0C0 10 10 10 10 0S20 -10 20 0S30 10 30 0",
                  {M(0, 0), C(0, 10, 10, 10, 10, 0), C(10, -10, 20, -10, 20, 0), C(20, 10, 30, 10, 30, 0)}},
        ParseCase{"M10 10c0 10 10 10 10 0s10 -10 10 0",
                  {M(10, 10), C(10, 20, 20, 20, 20, 10), C(20, 0, 30, 0, 30, 10)}},
        // S after Q does not reflect, though a last control point is set.
        ParseCase{"M0 0Q5 10 10 0S20 10 30 0", {M(0, 0), Q(5, 10, 10, 0), C(10, 0, 20, 10, 30, 0)}},
        ParseCase{"M0 0Q5 10 10 0", {M(0, 0), Q(5, 10, 10, 0)}},
        ParseCase{"M10 10q5 10 10 0t10 0", {M(10, 10), Q(15, 20, 20, 10), Q(25, 0, 30, 10)}},
        // T after Q and after T reflects; T after C does not.
        ParseCase{"M0 0Q5 10 10 0T20 0T30 0", {M(0, 0), Q(5, 10, 10, 0), Q(15, -10, 20, 0), Q(25, 10, 30, 0)}},
        ParseCase{"M0 0C0 10 10 10 10 0T20 0", {M(0, 0), C(0, 10, 10, 10, 10, 0), Q(10, 0, 20, 0)}},
        ParseCase{"M0 0T10 0", {M(0, 0), Q(0, 0, 10, 0)}},
        // An L between two Qs breaks the reflection chain.
        ParseCase{"M0 0Q5 10 10 0L20 0T30 0", {M(0, 0), Q(5, 10, 10, 0), L(20, 0), Q(20, 0, 30, 0)}},
        ParseCase{"M1,2L3-4", {M(1, 2), L(3, -4)}}, ParseCase{"M0.5.5", {M(0.5, 0.5)}},
        ParseCase{"M-.5-.5", {M(-0.5, -0.5)}}, ParseCase{"  \t\r\n", {}}, ParseCase{"L5 5", {L(5, 5)}},
        // Arcs that are straight lines: a zero radius (as read) or an end point equal to the start.
        ParseCase{"M0 0A0 5 0 0 1 10 0", {M(0, 0), L(10, 0)}}, ParseCase{"M0 0A5 0 0 0 1 10 0", {M(0, 0), L(10, 0)}},
        ParseCase{"M0 0A-0 5 0 0 1 10 0", {M(0, 0), L(10, 0)}}, ParseCase{"M5 5A5 5 0 0 1 5 5", {M(5, 5), L(5, 5)}},
        ParseCase{"M5 5a5 5 0 1 1 0 0", {M(5, 5), L(5, 5)}}));

INSTANTIATE_TEST_SUITE_P(
    StopRules, Parsing,
    ::testing::Values(ParseCase{"M0 0L1 2X3 4", {M(0, 0), L(1, 2)}, false},
                      ParseCase{"M0 0Z 5 5", {M(0, 0), Z(0, 0)}, false},
                      ParseCase{"M0 0z5 5", {M(0, 0), Z(0, 0)}, false}, ParseCase{"5 5", {}, false},
                      ParseCase{"M0 0L1", {M(0, 0)}, false}, ParseCase{"M0 0L1 2 3", {M(0, 0), L(1, 2)}, false},
                      ParseCase{"M0 0C1 2 3 4 5", {M(0, 0)}, false}, ParseCase{"M0 0L1e 5", {M(0, 0)}, false},
                      ParseCase{"M1e5.5 0", {}, false}, ParseCase{"M0 0L1 2\xC3\xA9", {M(0, 0), L(1, 2)}, false},
                      ParseCase{"M0 0L1 2 \xC3\xA9", {M(0, 0), L(1, 2)}, false},
                      ParseCase{"M0 0A5 5 0 2 1 10 0", {M(0, 0)}, false},
                      ParseCase{"M0 0A5 5 0 0 1 10", {M(0, 0)}, false}, ParseCase{"M0 0H", {M(0, 0)}, false},
                      ParseCase{"M0 0L1 1M", {M(0, 0), L(1, 1)}, false}));

// Numbers too big for a double are infinite; no such number reaches a drawn point. A curve or arc whose only
// infinite parts are its controls or radii becomes a line to its end point; an end point that cannot be drawn
// ends the parse (nothing after it could be placed).
INSTANTIATE_TEST_SUITE_P(
    HostileNumbers, Parsing,
    ::testing::Values(ParseCase{"M0 0A1e999 5 0 0 1 10 0", {M(0, 0), L(10, 0)}},
                      ParseCase{"M0 0A5 1e999 0 0 1 10 0", {M(0, 0), L(10, 0)}},
                      ParseCase{"M0 0A5 5 1e999 0 1 10 0", {M(0, 0), L(10, 0)}},
                      ParseCase{"M0 0A5 5 -1e999 0 1 10 0L1 1", {M(0, 0), L(10, 0), L(1, 1)}},
                      // Finite radii whose squares overflow: the ellipse cannot be computed.
                      ParseCase{"M0 0A1e300 1e300 0 0 1 10 0", {M(0, 0), L(10, 0)}},
                      ParseCase{"M0 0C1e999 0 5 5 10 10", {M(0, 0), L(10, 10)}},
                      ParseCase{"M0 0C0 0 5 -1e999 10 10S20 20 30 30", {M(0, 0), L(10, 10), L(30, 30)}},
                      ParseCase{"M0 0Q0 1e999 10 10T20 20", {M(0, 0), L(10, 10), L(20, 20)}},
                      ParseCase{"M0 0C1e200 0 5 5 10 10", {M(0, 0), L(10, 10)}},
                      ParseCase{"M0 0L1e999 0L5 5", {M(0, 0)}, false}, ParseCase{"M1e999 0", {}, false},
                      ParseCase{"M0 0H1e999", {M(0, 0)}, false}, ParseCase{"M0 0v-1e999", {M(0, 0)}, false},
                      ParseCase{"M0 0A5 5 0 0 1 1e999 0", {M(0, 0)}, false},
                      ParseCase{"m9e127 0l9e127 0", {M(9e127, 0)}, false},
                      ParseCase{"M0 0L1e-999 5", {M(0, 0), L(0, 5)}}));

// ---- arcs -------------------------------------------------------------------------------------------------------

const double kappa = 4.0 / 3.0 * std::tan(std::numbers::pi / 8); // 90-degree cubic of a unit circle

TEST(Arcs, AHalfCircleBecomesTwoCubicCurves) {
    const double k = 5 * kappa;
    expectSegments(SVGPath::parse(std::string_view("M0 0A5 5 0 0 1 10 0")).segments,
                   {M(0, 0), C(0, -k, 5 - k, -5, 5, -5), C(5 + k, -5, 10, -k, 10, 0)}, 1e-9, "sweep 1");
    expectSegments(SVGPath::parse(std::string_view("M0 0A5 5 0 0 0 10 0")).segments,
                   {M(0, 0), C(0, k, 5 - k, 5, 5, 5), C(5 + k, 5, 10, k, 10, 0)}, 1e-9, "sweep 0");
}

TEST(Arcs, RadiiTooSmallAreEnlargedAndTheArcEndsAtItsEndPoint) {
    const double k = 5 * kappa;
    // Radius 1 cannot span 10 units: scaled by the square root of 25 to 5, the same half circle.
    const auto result = SVGPath::parse(std::string_view("M0 0A1 1 0 0 1 10 0l1 0"));
    expectSegments(result.segments, {M(0, 0), C(0, -k, 5 - k, -5, 5, -5), C(5 + k, -5, 10, -k, 10, 0), L(11, 0)}, 1e-9,
                   "enlarged");
    // The current point is the end point as read, not the computed one.
    EXPECT_EQ(result.segments.back().to, QPointF(11, 0));
}

TEST(Arcs, NegativeRadiiCountAsTheirMagnitude) {
    EXPECT_EQ(SVGPath::parse(std::string_view("M0 0A-5 -5 0 0 1 10 0")).segments,
              SVGPath::parse(std::string_view("M0 0A5 5 0 0 1 10 0")).segments);
}

TEST(Arcs, FlagsNeedNoSeparators) {
    // Rotation 0, flags 1 and 1, end point (5, 5).
    EXPECT_EQ(SVGPath::parse(std::string_view("M0 0A5 5 0 11 5 5")).segments,
              SVGPath::parse(std::string_view("M0 0A5 5 0 1 1 5 5")).segments);
    EXPECT_EQ(SVGPath::parse(std::string_view("M0 0a5 5 0 0110 0")).segments,
              SVGPath::parse(std::string_view("M0 0A5 5 0 0 1 10 0")).segments);
}

// Every piece spans at most 90 degrees of the ellipse, the pieces join up, and the last ends at the end point.
struct ArcCase {
    const char *data;
    std::size_t pieces;
    QPointF centre;
    double rx, ry, rotationDegrees;
};

class ArcSplitting : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcSplitting, PiecesOfAtMostNinetyDegreesOnTheEllipse) {
    const ArcCase &c = GetParam();
    const auto segments = SVGPath::parse(std::string_view(c.data)).segments;
    ASSERT_EQ(segments.size(), c.pieces + 1) << c.data << ": " << describe(segments);
    const double phi = c.rotationDegrees * std::numbers::pi / 180;
    // The angle of a point on the ellipse, in the ellipse's own frame.
    const auto angleOf = [&](QPointF p) {
        const QPointF d = p - c.centre;
        const double x = (std::cos(phi) * d.x() + std::sin(phi) * d.y()) / c.rx;
        const double y = (-std::sin(phi) * d.x() + std::cos(phi) * d.y()) / c.ry;
        EXPECT_NEAR(x * x + y * y, 1, 1e-9) << c.data << ": off the ellipse";
        return std::atan2(y, x);
    };
    double previousAngle = angleOf(segments[0].to);
    for (std::size_t i = 1; i < segments.size(); ++i) {
        ASSERT_EQ(segments[i].kind, Kind::cubic) << c.data;
        const double angle = angleOf(segments[i].to);
        double span = std::abs(angle - previousAngle);
        if (span > std::numbers::pi) {
            span = 2 * std::numbers::pi - span;
        }
        EXPECT_LE(span, std::numbers::pi / 2 + 1e-9) << c.data << " piece " << i;
        previousAngle = angle;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArcSplitting,
    ::testing::Values(ArcCase{"M0 0A5 5 0 0 1 10 0", 2, {5, 0}, 5, 5, 0},
                      ArcCase{"M10 0A10 10 0 0 1 0 10", 1, {0, 0}, 10, 10, 0},
                      ArcCase{"M10 0A10 10 0 1 0 0 10", 3, {0, 0}, 10, 10, 0},
                      ArcCase{"M0 0A10 5 0 0 1 20 0", 2, {10, 0}, 10, 5, 0},
                      ArcCase{"M0 0A10 5 90 0 1 0 20", 2, {0, 10}, 10, 5, 90},
                      // The moon glyph's large arc.
                      ArcCase{"M13 9.6A5.5 5.5 0 1 1 6.4 3", 3, {7.642088437274332, 8.357911562725668}, 5.5, 5.5, 0}));

// ---- fuzz -------------------------------------------------------------------------------------------------------

TEST(Parsing, RandomDataNeverGivesAnUndrawablePointOrAQtWarning) {
    std::mt19937 random(20240601);
    const std::string alphabet = "MmLlHhVvCcSsQqTtAaZzX0123456789.eE-+ ,01e999";
    QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
    for (int round = 0; round < 3000; ++round) {
        std::string data;
        const int length = std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < length; ++i) {
            data += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        }
        const auto result = SVGPath::parse(std::string_view(data));
        for (const Segment &segment : result.segments) {
            ASSERT_TRUE(drawable(segment.to)) << data;
            ASSERT_TRUE(drawable(segment.control1)) << data;
            ASSERT_TRUE(drawable(segment.control2)) << data;
        }
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(SVGPath::painterPath(result.segments), Qt::black);
        painter.strokePath(SVGPath::painterPath(result.segments), QPen(Qt::black, 2));
    }
}

// ---- Qt paths ---------------------------------------------------------------------------------------------------

TEST(PainterPath, FollowsTheSegmentsWithTheNonZeroRule) {
    const QPainterPath path = SVGPath::parsePath(QStringLiteral("M0 0H10V10H0ZM2 2h2v2h-2z"));
    EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    // Same winding for the inner square: non-zero fills it, even-odd would leave a hole.
    EXPECT_TRUE(path.contains(QPointF(3, 3)));
    EXPECT_TRUE(path.contains(QPointF(8, 8)));
    EXPECT_FALSE(path.contains(QPointF(12, 5)));
}

TEST(PainterPath, MapsThroughTheTransformAndDropsPointsOutsideQtsRange) {
    const auto segments = SVGPath::parse(std::string_view("M1 1L2 2Q3 3 4 4C5 5 6 6 7 7Z")).segments;
    const QPainterPath path = SVGPath::painterPath(segments, QTransform::fromScale(2, 3));
    ASSERT_EQ(path.elementCount(), 9); // move, line, quad (as a cubic), cubic, close (a line back)
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(2, 3));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(4, 6));
    EXPECT_EQ(QPointF(path.elementAt(7)), QPointF(14, 21));
    // A transform that sends points past Qt's range leaves them out instead of warning.
    const QPainterPath huge = SVGPath::painterPath(segments, QTransform::fromScale(1e200, 1e200));
    EXPECT_TRUE(huge.isEmpty());
}

// ---- cache ------------------------------------------------------------------------------------------------------

TEST(Cache, TheSameStringGivesTheSameObject) {
    const QString data = QStringLiteral("M1 2L3 4");
    const auto first = SVGPath::cached(data);
    const auto second = SVGPath::cached(QString(data)); // an equal string, not the same one
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(*first, SVGPath::parse(data).segments);
    EXPECT_NE(SVGPath::cached(QStringLiteral("M1 2L3 5")).get(), first.get());
    // Malformed data is cached as what it built.
    EXPECT_EQ(*SVGPath::cached(QStringLiteral("M0 0L1 2X3 4")), (Segments{M(0, 0), L(1, 2)}));
}

TEST(Cache, ThreadsAskingForNewStringsShareOneObjectEach) {
    constexpr int threadCount = 8;
    constexpr int stringCount = 64;
    std::vector<std::vector<const Segments *>> seen(threadCount, std::vector<const Segments *>(stringCount));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < stringCount; ++i) {
                // Every thread walks the strings in its own order so they race for first requests.
                const int index = (i * 7 + t * 13) % stringCount;
                seen[t][index] = SVGPath::cached(QStringLiteral("M0 0L%1 1A5 5 0 0 1 10 0").arg(index)).get();
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    for (int i = 0; i < stringCount; ++i) {
        for (int t = 1; t < threadCount; ++t) {
            EXPECT_EQ(seen[t][i], seen[0][i]) << "string " << i << " thread " << t;
        }
    }
}

TEST(Cache, VeryLongStringsAreParsedButNotKept) {
    QString data = QStringLiteral("M0 0");
    while (data.size() <= 9000) {
        data += QStringLiteral("l1 1");
    }
    const auto first = SVGPath::cached(data);
    const auto second = SVGPath::cached(data);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(*first, SVGPath::parse(data).segments);
}

TEST(CacheDeathTest, StopsStoringAtItsCapacityButKeepsWhatItHolds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child process, so filling the cache leaves this one's alone.
    EXPECT_EXIT(
        {
            const auto kept = SVGPath::cached(QStringLiteral("M0 0L1 1"));
            for (std::size_t i = 0; i < SVGPath::cacheCapacity + 10; ++i) {
                SVGPath::cached(QStringLiteral("M0 0L%1 2").arg(i));
            }
            const bool keptStill = SVGPath::cached(QStringLiteral("M0 0L1 1")).get() == kept.get();
            const QString fresh = QStringLiteral("M5 5L6 6");
            const bool freshNotKept = SVGPath::cached(fresh).get() != SVGPath::cached(fresh).get();
            std::exit(keptStill && freshNotKept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
