#pragma once

#include <QString>
#include <QUuid>

namespace tarnwick {

// A daily span in which no cue plays: from `start` (the first silent minute after midnight) to `end` (the
// first minute that may sound again). An end before the start runs over midnight; an end equal to the
// start silences nothing.
struct QuietTime {
    QUuid id;
    int start = 1320;
    int end = 480;

    // 22:00 to 08:00 under a fresh id.
    static QuietTime make();

    bool operator==(const QuietTime &) const = default;

    // The shell test that holds while the four-digit local time in "$t" (HHMM) is inside the span, such as
    // { [ "$t" -ge 2200 ] || [ "$t" -lt 0800 ]; }.
    QString shellTest() const;
    // The minutes as HHMM: the whole hours modulo 24, then the minutes.
    static QString hhmm(int minutes);
};

} // namespace tarnwick
