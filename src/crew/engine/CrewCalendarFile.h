#pragma once

#include "crew/engine/CrewJob.h"
#include "crew/engine/CrewRun.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace tarnwick {

// The crew calendar as "calendar.json" holds it: every job, in the user's order, and the runs of their due
// occurrences.
struct CrewCalendarFile {
    std::vector<CrewJob> jobs;
    std::vector<CrewRun> runs;

    bool operator==(const CrewCalendarFile &) const = default;

    // The file's JSON as written: one object with "jobs" and "runs", keys sorted, pretty printed, UTF-8. Dates
    // are seconds since 1970 (whole numbers where the time has no fraction), UUIDs upper case, absent optional
    // members left out. The runs are written as given.
    static QByteArray encode(const CrewCalendarFile &file);
    // All or nothing: a missing required member, a value of the wrong JSON type or an unknown state or repeat
    // word anywhere gives nothing. Unknown members are ignored; optional ones may be absent or null.
    static std::optional<CrewCalendarFile> decode(const QByteArray &bytes);

    // "direct.json": a JSON array of the direct runs in list order, with the same settings.
    static QByteArray encodeDirect(const std::vector<CrewDirectRun> &runs);
    static std::optional<std::vector<CrewDirectRun>> decodeDirect(const QByteArray &bytes);
};

} // namespace tarnwick
