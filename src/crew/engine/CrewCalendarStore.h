#pragma once

#include "crew/engine/CrewCalendarFile.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnwick {

// The files of the crew calendar folder: "calendar.json", "direct.json" and the run reports in "Reports". It
// keeps only its folder; every call reads or writes the files themselves. Writes replace a file whole, so a
// reader sees the old file or the new one. One writer (the calendar monitor) at a time.
class CrewCalendarStore {
public:
    static constexpr std::size_t maximumRuns = 600;
    static constexpr std::size_t maximumDirectRuns = 200;
    // Far above what 600 runs and any list of jobs take; a larger file is not read.
    static constexpr std::int64_t maximumFileBytes = 16 * 1024 * 1024;

    explicit CrewCalendarStore(QString directory);
    // <crew support folder>/Calendar.
    static QString defaultDirectory();

    QString directory() const { return directory_; }

    // Writes the jobs in their order and the 600 runs due latest, sorted by due time (runs due together keep
    // their order). `file` itself is left as it is. Throws AtomicFile::Error when the folder cannot be made or
    // the file cannot be written; the old file then stays whole.
    void saveCalendar(const CrewCalendarFile &file) const;
    // Writes the last 200 direct runs of the list. A failure leaves the file missing or old, unreported.
    void saveDirect(const std::vector<CrewDirectRun> &runs) const;
    // A run's report, "Reports/<run key>.md" or "Reports/now-<id>.md", replacing an earlier one. A failure, or a
    // run without a run key, leaves it missing or old, unreported.
    void saveReport(const CrewRun &run, const QString &text) const;
    void saveReport(const CrewDirectRun &run, const QString &text) const;

    // The saved calendar; no jobs and no runs when the file is missing or cannot be read (or is larger than
    // maximumFileBytes) or decoded.
    CrewCalendarFile readCalendar() const;
    // The saved direct runs; none when the file is missing or cannot be read or decoded.
    std::vector<CrewDirectRun> readDirect() const;
    // A report as UTF-8; nothing when it is missing or cannot be read.
    std::optional<QString> report(const CrewRun &run) const;
    std::optional<QString> report(const CrewDirectRun &run) const;

    QString calendarPath() const;
    QString directPath() const;
    // Empty for a run without a run key.
    QString reportPath(const CrewRun &run) const;
    QString reportPath(const CrewDirectRun &run) const;

private:
    QString directory_;
};

} // namespace tarnwick
