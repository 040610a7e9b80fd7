#pragma once

#include "saver/ScreensaverSnapshot.h"
#include "saver/ScreensaverStyle.h"

#include <QDateTime>
#include <QString>

#include <array>

namespace tarnwick {

// The built-in figures the app's previews and the design pictures show: a fixed snapshot made for a moment
// (updated 20 s before it, its window resetting in 2h 13m, seven days ending on its day) and eight live events
// fired in turn.
struct SaverSample {
    struct Event {
        qint64 tokens;
        const char *source;
        const char *kind;
    };

    static ScreensaverSnapshot snapshot(ScreensaverStyle style, const QDateTime &now);
    static constexpr double tokensPerMinute = 10400;
    static constexpr std::array<Event, 8> events = {{{1223, "claude", "answer"},
                                                     {640, "claude", "tool"},
                                                     {2210, "codex", "answer"},
                                                     {380, "claude", "edit"},
                                                     {1800, "claude", "answer"},
                                                     {950, "claude", "tool"},
                                                     {520, "codex", "edit"},
                                                     {2400, "claude", "answer"}}};
};

} // namespace tarnwick
