#include "ui/kit/SVGPath.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <mutex>
#include <numbers>
#include <string>

namespace tarnwick {

namespace {

using Segment = SVGPath::Segment;
using Segments = SVGPath::Segments;
using Kind = SVGPath::Segment::Kind;

// Qt's paths refuse (with a warning) coordinates that are not finite or beyond this magnitude. A point the
// parser cannot hand to a path is "not drawable"; see run() for what happens to such a segment.
constexpr double maxCoordinate = 1e128;

// Strings longer than this are parsed on every request rather than kept (the application's own are far shorter).
constexpr qsizetype maxCachedLength = 8192;

bool drawable(double value) {
    return std::isfinite(value) && std::abs(value) < maxCoordinate;
}
bool drawable(QPointF point) {
    return drawable(point.x()) && drawable(point.y());
}

bool isSeparator(char byte) {
    return (byte >= 0x09 && byte <= 0x0D) || byte == ' ' || byte == ',';
}
bool isDigit(char byte) {
    return byte >= '0' && byte <= '9';
}
bool isLetter(char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Numbers are read in the C locale whatever the process locale is (Qt applications adopt the user's, and some
// write the decimal point as a comma).
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// One parse's drawing state and output.
class Builder {
public:
    Segments &segments() { return segments_; }

    void moveTo(QPointF point) { segments_.push_back({Kind::move, point, {}, {}}); }
    void lineTo(QPointF point) { segments_.push_back({Kind::line, point, {}, {}}); }
    void quadTo(QPointF control, QPointF point) {
        if (drawable(control)) {
            segments_.push_back({Kind::quad, point, control, {}});
        } else {
            lineTo(point);
        }
    }
    void cubicTo(QPointF control1, QPointF control2, QPointF point) {
        if (drawable(control1) && drawable(control2)) {
            segments_.push_back({Kind::cubic, point, control1, control2});
        } else {
            lineTo(point);
        }
    }
    void close(QPointF start) { segments_.push_back({Kind::close, start, {}, {}}); }

    // An elliptical arc from `from` to `to` as cubic curves of at most 90 degrees each.
    void arcTo(QPointF from, double rx, double ry, double rotation, bool largeArc, bool sweep, QPointF to);

private:
    Segments segments_;
};

void Builder::arcTo(QPointF from, double rx, double ry, double rotation, bool largeArc, bool sweep, QPointF to) {
    constexpr double pi = std::numbers::pi;
    if (rx == 0 || ry == 0 || from == to) {
        lineTo(to);
        return;
    }
    // Radii or a rotation that are not finite numbers (an overflowing "1e999") give no ellipse at all.
    if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(rotation)) {
        lineTo(to);
        return;
    }
    rx = std::abs(rx);
    ry = std::abs(ry);
    const double c = std::cos(rotation * pi / 180);
    const double s = std::sin(rotation * pi / 180);
    const double x1 = from.x();
    const double y1 = from.y();
    const double x2 = to.x();
    const double y2 = to.y();
    const double dx = (x1 - x2) / 2;
    const double dy = (y1 - y2) / 2;
    const double x1p = c * dx + s * dy;
    const double y1p = c * dy - s * dx;

    const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    const double q = (rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p) / (rx2 * y1p * y1p + ry2 * x1p * x1p);
    double coef = q >= 0 ? std::sqrt(q) : 0; // a NaN fails the comparison and gives 0 too
    if (largeArc == sweep) {
        coef = -coef;
    }
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = c * cxp - s * cyp + (x1 + x2) / 2;
    const double cy = s * cxp + c * cyp + (y1 + y2) / 2;

    const double ux = (x1p - cxp) / rx;
    const double uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx;
    const double vy = (-y1p - cyp) / ry;
    const double theta1 = std::atan2(uy, ux);
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!sweep && delta > 0) {
        delta -= 2 * pi;
    } else if (sweep && delta < 0) {
        delta += 2 * pi;
    }
    // A sweep that is not a finite number cannot be cut into a countable number of pieces (and converting it to
    // a count would be undefined): the arc becomes a straight line to its end point.
    if (!std::isfinite(delta) || !std::isfinite(theta1)) {
        lineTo(to);
        return;
    }

    const int count = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (pi / 2))));
    const double step = delta / count;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto ellipse = [&](double t) {
        return QPointF(cx + rx * c * std::cos(t) - ry * s * std::sin(t),
                       cy + rx * s * std::cos(t) + ry * c * std::sin(t));
    };
    const auto derivative = [&](double t) {
        return QPointF(-rx * c * std::sin(t) - ry * s * std::cos(t), -rx * s * std::sin(t) + ry * c * std::cos(t));
    };

    // At most four or five pieces (the sweep stays within one turn and a bit).
    std::array<Segment, 8> pieces{};
    for (int i = 0; i < count; ++i) {
        const double t0 = theta1 + i * step;
        const double t1 = t0 + step;
        const Segment piece{Kind::cubic, ellipse(t1), ellipse(t0) + k * derivative(t0),
                            ellipse(t1) - k * derivative(t1)};
        // Finite inputs can still overflow on the way (huge radii squared): no piece is drawn from such numbers.
        if (!drawable(piece.to) || !drawable(piece.control1) || !drawable(piece.control2)) {
            lineTo(to);
            return;
        }
        pieces[static_cast<std::size_t>(i)] = piece;
    }
    segments_.insert(segments_.end(), pieces.begin(), pieces.begin() + count);
}

} // namespace

void SVGPath::skipSeparators() {
    while (position_ < bytes_.size() && isSeparator(bytes_[position_])) {
        ++position_;
    }
}

std::optional<double> SVGPath::number() {
    skipSeparators();
    const std::size_t start = position_;
    const auto fail = [&]() -> std::optional<double> {
        position_ = start;
        return std::nullopt;
    };
    if (position_ < bytes_.size() && (bytes_[position_] == '-' || bytes_[position_] == '+')) {
        ++position_;
    }
    bool sawDigit = false;
    bool sawDot = false;
    while (position_ < bytes_.size()) {
        const char byte = bytes_[position_];
        if (isDigit(byte)) {
            sawDigit = true;
            ++position_;
        } else if (byte == '.') {
            if (sawDot) {
                break;
            }
            sawDot = true;
            ++position_;
        } else if (byte == 'e' || byte == 'E') {
            if (!sawDigit) {
                return fail();
            }
            ++position_;
            if (position_ < bytes_.size() && (bytes_[position_] == '-' || bytes_[position_] == '+')) {
                ++position_;
            }
        } else {
            break;
        }
    }
    if (!sawDigit) {
        return fail();
    }
    // The scanned bytes must be one number as a whole ("1e5.5" and "1e" are not). Overflow is not a failure:
    // "1e999" reads as infinity, as a C-locale reading does, and the parser deals with it.
    const std::string text(bytes_.substr(start, position_ - start));
    char *end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale());
    if (end != text.c_str() + text.size()) {
        return fail();
    }
    return value;
}

std::optional<bool> SVGPath::flag() {
    skipSeparators();
    if (position_ < bytes_.size() && (bytes_[position_] == '0' || bytes_[position_] == '1')) {
        return bytes_[position_++] == '1';
    }
    return std::nullopt;
}

SVGPath::Result SVGPath::run() {
    Builder out;
    QPointF current(0, 0);
    QPointF subpathStart(0, 0);
    QPointF lastControl(0, 0);
    bool hasLastControl = false;
    char previous = 0;
    const auto stop = [&] { return Result{std::move(out.segments()), false}; };

    for (;;) {
        skipSeparators();
        if (position_ >= bytes_.size()) {
            return Result{std::move(out.segments()), true};
        }
        char command = bytes_[position_];
        if (isLetter(command)) {
            ++position_;
        } else {
            // More arguments for the previous command; none may follow a close.
            if (previous == 0 || previous == 'Z' || previous == 'z') {
                return stop();
            }
            command = previous;
        }
        const bool relative = command >= 'a' && command <= 'z';
        const QPointF base = relative ? current : QPointF(0, 0);
        const auto point = [&]() -> std::optional<QPointF> {
            const auto x = number();
            if (!x) {
                return std::nullopt;
            }
            const auto y = number();
            if (!y) {
                return std::nullopt;
            }
            return base + QPointF(*x, *y);
        };

        // Every end point must be drawable: nothing after an infinite current point could be placed, so the
        // parse ends there. Curves whose control points alone are out of range become lines (see Builder).
        switch (command) {
        case 'M':
        case 'm': {
            const auto to = point();
            if (!to || !drawable(*to)) {
                return stop();
            }
            out.moveTo(*to);
            current = subpathStart = *to;
            previous = command == 'M' ? 'L' : 'l';
            continue;
        }
        case 'L':
        case 'l': {
            const auto to = point();
            if (!to || !drawable(*to)) {
                return stop();
            }
            out.lineTo(*to);
            current = *to;
            break;
        }
        case 'H':
        case 'h': {
            const auto x = number();
            if (!x) {
                return stop();
            }
            const QPointF to(command == 'H' ? *x : current.x() + *x, current.y());
            if (!drawable(to)) {
                return stop();
            }
            out.lineTo(to);
            current = to;
            break;
        }
        case 'V':
        case 'v': {
            const auto y = number();
            if (!y) {
                return stop();
            }
            const QPointF to(current.x(), command == 'V' ? *y : current.y() + *y);
            if (!drawable(to)) {
                return stop();
            }
            out.lineTo(to);
            current = to;
            break;
        }
        case 'C':
        case 'c': {
            const auto control1 = point();
            const auto control2 = control1 ? point() : std::nullopt;
            const auto to = control2 ? point() : std::nullopt;
            if (!to || !drawable(*to)) {
                return stop();
            }
            out.cubicTo(*control1, *control2, *to);
            current = *to;
            lastControl = *control2;
            hasLastControl = true;
            break;
        }
        case 'S':
        case 's': {
            const auto control2 = point();
            const auto to = control2 ? point() : std::nullopt;
            if (!to || !drawable(*to)) {
                return stop();
            }
            const bool reflects =
                hasLastControl && (previous == 'C' || previous == 'c' || previous == 'S' || previous == 's');
            const QPointF control1 = reflects ? 2 * current - lastControl : current;
            out.cubicTo(control1, *control2, *to);
            current = *to;
            lastControl = *control2;
            hasLastControl = true;
            break;
        }
        case 'Q':
        case 'q': {
            const auto control = point();
            const auto to = control ? point() : std::nullopt;
            if (!to || !drawable(*to)) {
                return stop();
            }
            out.quadTo(*control, *to);
            current = *to;
            lastControl = *control;
            hasLastControl = true;
            break;
        }
        case 'T':
        case 't': {
            const auto to = point();
            if (!to || !drawable(*to)) {
                return stop();
            }
            const bool reflects =
                hasLastControl && (previous == 'Q' || previous == 'q' || previous == 'T' || previous == 't');
            const QPointF control = reflects ? 2 * current - lastControl : current;
            out.quadTo(control, *to);
            current = *to;
            lastControl = control;
            hasLastControl = true;
            break;
        }
        case 'A':
        case 'a': {
            const auto rx = number();
            const auto ry = rx ? number() : std::nullopt;
            const auto rotation = ry ? number() : std::nullopt;
            const auto largeArc = rotation ? flag() : std::nullopt;
            const auto sweep = largeArc ? flag() : std::nullopt;
            const auto to = sweep ? point() : std::nullopt;
            if (!to || !drawable(*to)) {
                return stop();
            }
            out.arcTo(current, *rx, *ry, *rotation, *largeArc, *sweep, *to);
            current = *to;
            break;
        }
        case 'Z':
        case 'z':
            out.close(subpathStart);
            current = subpathStart;
            break;
        default:
            return stop();
        }
        previous = command;
    }
}

SVGPath::Result SVGPath::parse(std::string_view utf8) {
    return SVGPath(utf8).run();
}

SVGPath::Result SVGPath::parse(const QString &data) {
    const QByteArray utf8 = data.toUtf8();
    return parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::shared_ptr<const SVGPath::Segments> SVGPath::cached(const QString &data) {
    // Created on first use and kept for the life of the process (never destroyed, so a thread still drawing while
    // the process exits cannot find it gone). Entries are never removed or replaced: every caller of one string
    // shares one immutable result. The bound only stops data that is not the application's own (a view handed
    // arbitrary strings) from growing it without end; such strings are parsed on each request instead.
    struct Cache {
        std::mutex lock;
        QHash<QString, std::shared_ptr<const Segments>> paths;
    };
    static Cache *const cache = new Cache;

    const std::lock_guard guard(cache->lock);
    if (const auto found = cache->paths.constFind(data); found != cache->paths.cend()) {
        return found.value();
    }
    // Parsed under the lock, so two threads asking for the same new string parse it once.
    auto parsed = std::make_shared<const Segments>(parse(data).segments);
    if (data.size() <= maxCachedLength && static_cast<std::size_t>(cache->paths.size()) < cacheCapacity) {
        cache->paths.insert(data, parsed);
    }
    return parsed;
}

QPainterPath SVGPath::painterPath(const Segments &segments, const QTransform &transform) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const Segment &segment : segments) {
        const QPointF to = transform.map(segment.to);
        if (!drawable(to)) {
            continue;
        }
        switch (segment.kind) {
        case Kind::move:
            path.moveTo(to);
            break;
        case Kind::line:
            path.lineTo(to);
            break;
        case Kind::quad: {
            const QPointF control = transform.map(segment.control1);
            if (drawable(control)) {
                path.quadTo(control, to);
            } else {
                path.lineTo(to);
            }
            break;
        }
        case Kind::cubic: {
            const QPointF control1 = transform.map(segment.control1);
            const QPointF control2 = transform.map(segment.control2);
            if (drawable(control1) && drawable(control2)) {
                path.cubicTo(control1, control2, to);
            } else {
                path.lineTo(to);
            }
            break;
        }
        case Kind::close:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

QPainterPath SVGPath::parsePath(const QString &data) {
    return painterPath(parse(data).segments);
}

} // namespace tarnwick
