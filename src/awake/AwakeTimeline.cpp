/*
 * Describes a picture of one agent turn and lays it out for a given width. Positions are kept as
 * fractions of the whole line, 0 at the left end and 1 at the right, and layout() multiplies them
 * by the width to get brackets, segments, ticks, markers and names. The late token is optional,
 * and without it its segment, marker and name are all left out.
 */
#include "awake/AwakeTimeline.h"

#include <algorithm>

namespace tarnwick {

namespace {

// The step must be above zero, or the loop would not end. Multiplying by the index avoids adding
// up rounding errors; 0.03 to 0.13 by 0.016 gives seven values, the last about 0.126.
std::vector<double> strides(double from, double upTo, double step) {
    std::vector<double> values;
    for (int i = 0;; ++i) {
        const double value = from + double(i) * step;
        if (value > upTo)
            return values;
        values.push_back(value);
    }
}

} // namespace

std::vector<double> AwakeTimeline::doneTokens() {
    std::vector<double> tokens = strides(0.03, 0.13, 0.016);
    const std::vector<double> second = strides(0.33, 0.41, 0.016);
    tokens.insert(tokens.end(), second.begin(), second.end());
    return tokens;
}

// Only the quiet note follows the setting; the positions stay fixed whatever the number of
// minutes.
AwakeTimeline AwakeTimeline::donePicture(std::int64_t quietMinutes) {
    AwakeTimeline timeline;
    timeline.tokens = doneTokens();
    timeline.silence = std::make_pair(0.15, 0.31);
    timeline.silenceNote = QStringLiteral("40 min of tests, no tokens");
    timeline.turnEnds = 0.44;
    timeline.restart = 0.58;
    timeline.sleeps = 0.86;
    timeline.quietNote = QString::number(quietMinutes) + QStringLiteral(" min quiet");
    return timeline;
}

AwakeTimeline::Layout AwakeTimeline::layout(double width) const {
    Layout out;
    const double w = width;
    const double wait = waitStart();
    const auto bracket = [&](const QString &text, double from, double to) {
        // Pulls both ends in by 2 so that brackets keep clear of their limits: at width 200 the
        // silence from 0.15 to 0.31 runs from 32 to 60, centred on 46.
        const double x0 = from * w + 2;
        const double x1 = to * w - 2;
        out.brackets.push_back(Bracket{text, x0, x1, (x0 + x1) / 2});
    };
    if (silence)
        bracket(silenceNote, silence->first, silence->second);
    bracket(quietNote, wait, sleeps);

    const auto segment = [&](Fill fill, double opacity, double a, double b, bool alwaysLeading) {
        // The width is held at zero if the end lies before the start. The last two values tell
        // whether the segment begins at the left end and reaches the right end of the line.
        out.segments.push_back(
            Segment{fill, opacity, a * w, std::max((b - a) * w, 0.0), alwaysLeading || a == 0, b == 1});
    };
    segment(Fill::track, 1, 0, 1, true);
    if (restart)
        segment(Fill::accentSoft, 0.45, turnEnds, *restart, false);
    segment(Fill::accentSoft, 1, wait, sleeps, false);
    segment(Fill::accent, 1, 0, turnEnds, true);

    for (const double token : tokens)
        out.ticks.push_back(token * w);

    const auto marker = [&](double position, double markerWidth, double opacity) {
        // Shifts the marker left by half of 1.5 to centre it, then keeps it inside the line: at
        // width 200, position 0.44 gives 87.25, 0 gives 0 and 1 gives 198.
        const double x = std::min(std::max(position * w - 0.75, 0.0), w - 2);
        out.markers.push_back(Marker{x, markerWidth, opacity});
    };
    marker(0, 1.5, 0.75);
    marker(turnEnds, 1.5, 0.75);
    if (restart)
        marker(*restart, 2, 1);
    marker(sleeps, 1.5, 0.75);

    out.names.push_back(Name{QStringLiteral("Prompt"), 0, false});
    out.names.push_back(Name{QStringLiteral("Turn ends"), turnEnds * w, true});
    if (restart)
        out.names.push_back(Name{QStringLiteral("Late token"), *restart * w, true});
    out.names.push_back(Name{QStringLiteral("Sleeps"), sleeps * w, true});
    return out;
}

} // namespace tarnwick
