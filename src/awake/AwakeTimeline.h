#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

// The drawn example of an agent's turn under "What counts as done": a bar from the prompt to the moment the
// computer sleeps, with the agent's tokens as ticks, a silent stretch inside the turn, the turn's end, a late
// token that starts the wait again and the quiet time before sleep. Positions are fractions of the drawing's
// width; layout() turns them into points for a width, and the view only draws what it gives.
struct AwakeTimeline {
    std::vector<double> tokens;
    std::optional<std::pair<double, double>> silence; // a silent stretch inside the turn
    QString silenceNote;
    double turnEnds = 0;
    std::optional<double> restart; // where a late token starts the wait again
    double sleeps = 0;
    QString quietNote;
    double bracketY = 18;
    double barY = 28;
    double barHeight = 10;
    double namesY = 46;

    // The drawing's height in points, whatever its width.
    static constexpr double height = 62;

    // The done picture's timeline for a quiet time of `quietMinutes`.
    static AwakeTimeline donePicture(std::int64_t quietMinutes);
    // The done picture's token ticks: two bursts of strides of 0.016, from 0.03 up to 0.13 and from 0.33 up to
    // 0.41, each value the start plus the step count times the step.
    static std::vector<double> doneTokens();

    // Where the wait for sleep starts: the late token when there is one, else the turn's end.
    double waitStart() const { return restart.value_or(turnEnds); }

    // A label over an open bracket stroked from (x0, bracketY + 4) up, across to x1 and down; its text on one
    // line centred on `centre`, its top at 0.
    struct Bracket {
        QString text;
        double x0 = 0, x1 = 0, centre = 0;
    };
    enum class Fill { track, accentSoft, accent };
    // A bar segment; `roundLeading` and `roundTrailing` say which corners have the radius of 5.
    struct Segment {
        Fill fill = Fill::track;
        double opacity = 1;
        double x = 0, width = 0;
        bool roundLeading = false, roundTrailing = false;
    };
    // A marker over the bar, `width` wide; the late token's is 2 wide at full opacity, the others 1.5 at 0.75.
    struct Marker {
        double x = 0, width = 0, opacity = 1;
    };
    // A name under the bar: starting at `x`, or centred on it.
    struct Name {
        QString text;
        double x = 0;
        bool centred = true;
    };
    struct Layout {
        std::vector<Bracket> brackets; // back to front
        std::vector<Segment> segments; // back to front
        std::vector<double> ticks;     // x of each token tick, 1.5 wide, barHeight - 4 high at barY + 2
        std::vector<Marker> markers;   // barHeight + 8 high at barY - 4
        std::vector<Name> names;       // at namesY
    };
    Layout layout(double width) const;
};

} // namespace tarnwick
