// SVG path data as the views draw it (links tarnwick_fuzz_core). Properties: the UTF-8 and the QString entry
// give the same segments; the segment count stays within a fixed multiple of the input's size; segments with
// finite coordinates, written again as absolute commands, read back as the same segments. Data read to its end
// is also drawn by Qt SVG, a reader of path data that shares no code with ours, from a document holding it as
// one path: the path it draws must be the one our segments make, point for point (to within the rounding of
// two number readers). Arcs are left to our reader alone: each reader turns an arc into curves of its own
// choosing, so no two need agree on the points. So are coordinates past a million, where the two readers'
// roundings may part by more than the drawing could show.
#include "FuzzSupport.h"

#include "ui/kit/SVGPath.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace tarnwick;

namespace {

bool finite(const QPointF &point) {
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

void put(std::string &out, const QPointF &point) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, " %.17g %.17g", point.x(), point.y());
    out += buffer;
}

// A paint engine that keeps the paths it is given to draw, as the painter's transform places them.
class PathRecorder final : public QPaintEngine {
public:
    QList<QPainterPath> paths;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPath(const QPainterPath &path) override { paths.append(painter()->combinedTransform().map(path)); }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    Type type() const override { return User; }
};

class RecordingDevice final : public QPaintDevice {
public:
    mutable PathRecorder recorder;

    QPaintEngine *paintEngine() const override { return &recorder; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 100;
        case PdmWidthMM:
        case PdmHeightMM:
            return 26;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 32;
        }
    }
};

// The path Qt SVG draws for `data` as the one path of a 100 by 100 document in its own units.
QPainterPath drawnBySvg(const std::string_view data) {
    static int argc = 1;
    static char name[] = "svg_path_fuzz";
    static char *argv[] = {name, nullptr};
    static const bool ready = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication application(argc, argv);
        // What it says of data it cannot read is of no interest here: only what it draws is compared.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.svg*=false"));
        return true;
    }();
    (void)ready;
    QByteArray document = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)"
                          R"(<path fill="black" stroke="none" d=")";
    for (const char c : data) {
        document += c == '<' ? QByteArray("&lt;") : c == '&' ? QByteArray("&amp;") : QByteArray(1, c);
    }
    document += R"("/></svg>)";
    QSvgRenderer renderer(document);
    RecordingDevice device;
    {
        QPainter painter(&device);
        renderer.render(&painter);
    }
    QPainterPath drawn;
    for (const QPainterPath &path : device.recorder.paths) {
        drawn.addPath(path);
    }
    return drawn;
}

bool near(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// Whether `data` is one our reader and Qt SVG's must read alike: printable ASCII other than a double quote (text
// that stands in an XML attribute as it is), with no arc and no coordinate past a million. A number too large for
// a double is also left out, before the segments show it (our reader draws a line where a control point cannot
// be drawn): no more than seven digits before a point, and exponents of one digit.
//
// Our reader is also more lenient than the grammar in two ways Qt SVG is not, and such data is not compared
// either: data that does not open with a move, and a comma anywhere but between two numbers.
bool comparable(std::string_view data, const SVGPath::Result &result) {
    const auto isNumberChar = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; };
    const std::size_t first = data.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && data[first] != 'M' && data[first] != 'm') {
        return false;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c < 0x20 || c > 0x7E || c == '"' || c == 'A' || c == 'a') {
            return false;
        }
        if (c == ',') {
            const std::size_t previous = data.find_last_not_of(" \t\r\n", i - 1);
            const std::size_t next = data.find_first_not_of(" \t\r\n", i + 1);
            if (i == 0 || previous == std::string_view::npos || next == std::string_view::npos ||
                !((data[previous] >= '0' && data[previous] <= '9') || data[previous] == '.') ||
                !isNumberChar(data[next])) {
                return false;
            }
        }
        const bool startsDigits = c >= '0' && c <= '9' && (i == 0 || data[i - 1] < '0' || data[i - 1] > '9');
        if (!startsDigits) {
            continue;
        }
        std::size_t end = i;
        while (end < data.size() && data[end] >= '0' && data[end] <= '9') {
            ++end;
        }
        const std::size_t before = i > 0 && (data[i - 1] == '+' || data[i - 1] == '-') ? i - 1 : i;
        const bool exponent = before > 0 && (data[before - 1] == 'e' || data[before - 1] == 'E');
        const bool fraction = i > 0 && data[i - 1] == '.';
        if ((exponent && end - i > 1) || (!exponent && !fraction && end - i > 7)) {
            return false;
        }
    }
    for (const SVGPath::Segment &segment : result.segments) {
        for (const QPointF &point : {segment.to, segment.control1, segment.control2}) {
            if (!(std::fabs(point.x()) <= 1e6 && std::fabs(point.y()) <= 1e6)) {
                return false;
            }
        }
    }
    return result.complete;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view utf8(reinterpret_cast<const char *>(data), size);
    const SVGPath::Result result = SVGPath::parse(utf8);
    const SVGPath::Result viaText = SVGPath::parse(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    if (QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUtf8() == QByteArray(utf8.data(), qsizetype(size))) {
        fuzz::check(viaText.segments == result.segments && viaText.complete == result.complete,
                    "the UTF-8 and the text entry read the same data differently");
    }
    fuzz::check(result.segments.size() <= 4 * size + 1, "more segments than the data can describe");

    if (comparable(utf8, result)) {
        const QPainterPath ours = SVGPath::painterPath(result.segments);
        const QPainterPath drawn = drawnBySvg(utf8);
        bool same = ours.isEmpty() ? drawn.isEmpty() : ours.elementCount() == drawn.elementCount();
        for (int i = 0; same && !ours.isEmpty() && i < ours.elementCount(); ++i) {
            const QPainterPath::Element a = ours.elementAt(i);
            const QPainterPath::Element b = drawn.elementAt(i);
            same = a.type == b.type && near(a.x, b.x) && near(a.y, b.y);
        }
        fuzz::check(same, "Qt SVG draws the path data otherwise");
    }

    std::string again;
    for (const SVGPath::Segment &segment : result.segments) {
        if (!finite(segment.to) || !finite(segment.control1) || !finite(segment.control2)) {
            return 0;
        }
        switch (segment.kind) {
        case SVGPath::Segment::Kind::move:
            again += "M";
            put(again, segment.to);
            break;
        case SVGPath::Segment::Kind::line:
            again += "L";
            put(again, segment.to);
            break;
        case SVGPath::Segment::Kind::quad:
            again += "Q";
            put(again, segment.control1);
            put(again, segment.to);
            break;
        case SVGPath::Segment::Kind::cubic:
            again += "C";
            put(again, segment.control1);
            put(again, segment.control2);
            put(again, segment.to);
            break;
        case SVGPath::Segment::Kind::close:
            again += "Z";
            break;
        }
        again += ' ';
    }
    const SVGPath::Result reread = SVGPath::parse(again);
    fuzz::check(reread.complete, "segments written again do not read to their end");
    fuzz::check(reread.segments == result.segments, "segments written again read back differently");
    return 0;
}
