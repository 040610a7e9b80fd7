#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnwick {

// The path-data grammar of SVG (M, L, H, V, C, S, Q, T, A, Z and their relative forms) read into a list of
// plain segments: moves, lines, quadratic and cubic curves and closes, with arcs already turned into cubic
// curves of at most 90 degrees each. Malformed data is never an error: the parse stops at the first fault and
// keeps what it built before it.
//
// An object of this class is the scanner of one parse (the UTF-8 bytes and a read position); the static
// functions are what the views use.
class SVGPath {
public:
    struct Segment {
        enum class Kind { move, line, quad, cubic, close };
        Kind kind = Kind::move;
        QPointF to;       // the end point (for a close: the subpath start it returns to)
        QPointF control1; // quad: its control point; cubic: the first control point
        QPointF control2; // cubic: the second control point
        bool operator==(const Segment &) const = default;
    };
    using Segments = std::vector<Segment>;

    // What a parse built, and whether it read the data to its end (false when it stopped at a fault).
    struct Result {
        Segments segments;
        bool complete = true;
    };

    // Parses path data. Never fails: returns whatever it built up to the first fault.
    static Result parse(std::string_view utf8);
    static Result parse(const QString &data);

    // The process-wide cache: the parsed segments of `data`, parsed and stored on the first request, the same
    // object on every later one, from any thread. The stored segments are immutable and shared.
    static std::shared_ptr<const Segments> cached(const QString &data);
    // How many distinct strings the cache keeps at most; strings past that are parsed on every request.
    static constexpr std::size_t cacheCapacity = 1024;

    // The segments as a Qt path (non-zero winding), every point mapped through `transform`. A new path each
    // time, so no two threads ever share one (QPainterPath keeps lazily computed data it writes from const
    // functions). Points the transform sends out of Qt's coordinate range are left out, quietly.
    static QPainterPath painterPath(const Segments &segments, const QTransform &transform = {});
    // parse() then painterPath(): the mutable path of `data`.
    static QPainterPath parsePath(const QString &data);

    // The scanner of one parse.
    explicit SVGPath(std::string_view utf8)
        : bytes_(utf8) {}
    // Advances over tab, line feed, vertical tab, form feed, carriage return, space and comma.
    void skipSeparators();
    // A number: optional sign, digits with at most one dot, an optional exponent. On failure the position
    // goes back to where the number would have started (separators before it stay skipped).
    std::optional<double> number();
    // A flag of an arc: the single byte 0 or 1, no separator needed after it.
    std::optional<bool> flag();
    std::size_t position() const { return position_; }

private:
    Result run();

    std::string_view bytes_;
    std::size_t position_ = 0;
};

} // namespace tarnwick
