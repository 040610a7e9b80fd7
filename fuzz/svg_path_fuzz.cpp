// SVG path data as the views draw it (links tarnwick_fuzz_core). Properties: the UTF-8 and the QString entry
// give the same segments; the segment count stays within a fixed multiple of the input's size; segments with
// finite coordinates, written again as absolute commands, read back as the same segments.
#include "FuzzSupport.h"

#include "ui/kit/SVGPath.h"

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
