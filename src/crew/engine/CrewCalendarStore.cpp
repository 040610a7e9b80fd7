/*
 * Maps the calendar folder to file paths and moves the calendar, the direct runs and the reports
 * between memory and disk. Nothing is cached, so each read reflects what the disk holds at that
 * moment. Only saveCalendar lets a write error reach its caller; direct runs and reports go
 * through writeQuietly, which drops it. The two read functions fold a missing, unreadable or
 * undecodable file into an empty value, so a caller that must tell these cases apart cannot do so
 * from their result.
 */
#include "crew/engine/CrewCalendarStore.h"

#include "crew/engine/CrewSupportFolder.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <utility>

namespace tarnwick {

namespace {

// Writes that report no failure.
void writeQuietly(const QString &path, const QByteArray &bytes) {
    // Only AtomicFile::Error is swallowed; an exception of another type still passes to the
    // caller.
    try {
        CrewSupportFolder::write(path, bytes);
    } catch (const platform::AtomicFile::Error &) {
    }
}

std::optional<QString> readText(const QString &path) {
    // reportPath gives an empty path for a run without a key, so such a run has no report and the
    // disk is not touched.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const auto bytes = platform::RegularFile::bytes(path);
    return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
}

} // namespace

CrewCalendarStore::CrewCalendarStore(QString directory)
    : directory_(std::move(directory)) {}

QString CrewCalendarStore::defaultDirectory() {
    return CrewSupportFolder::path() + QStringLiteral("/Calendar");
}

QString CrewCalendarStore::calendarPath() const {
    return directory_ + QStringLiteral("/calendar.json");
}

QString CrewCalendarStore::directPath() const {
    return directory_ + QStringLiteral("/direct.json");
}

QString CrewCalendarStore::reportPath(const CrewRun &run) const {
    const auto key = run.key();
    return key ? directory_ + QStringLiteral("/Reports/") + *key + QStringLiteral(".md") : QString();
}

QString CrewCalendarStore::reportPath(const CrewDirectRun &run) const {
    return directory_ + QStringLiteral("/Reports/now-") + CrewRun::uuidText(run.id) + QStringLiteral(".md");
}

void CrewCalendarStore::saveCalendar(const CrewCalendarFile &file) const {
    CrewCalendarFile saved;
    saved.jobs = file.jobs;
    saved.runs = file.runs;
    // The sort must come before the trim: with the earliest due times in front, erasing from the
    // front drops the oldest runs. For 603 runs the first 3 go and 600 stay.
    std::stable_sort(saved.runs.begin(), saved.runs.end(),
                     [](const CrewRun &one, const CrewRun &other) { return one.due < other.due; });
    if (saved.runs.size() > maximumRuns) {
        saved.runs.erase(saved.runs.begin(),
                         saved.runs.begin() + static_cast<std::ptrdiff_t>(saved.runs.size() - maximumRuns));
    }
    CrewSupportFolder::write(calendarPath(), CrewCalendarFile::encode(saved));
}

void CrewCalendarStore::saveDirect(const std::vector<CrewDirectRun> &runs) const {
    // The size test keeps the unsigned subtraction from wrapping on a short list. The list is not
    // sorted here, so its own order decides what is kept: of 205 runs the first 5 are skipped.
    const std::size_t skipped = runs.size() > maximumDirectRuns ? runs.size() - maximumDirectRuns : 0;
    const std::vector<CrewDirectRun> kept(runs.begin() + static_cast<std::ptrdiff_t>(skipped), runs.end());
    writeQuietly(directPath(), CrewCalendarFile::encodeDirect(kept));
}

void CrewCalendarStore::saveReport(const CrewRun &run, const QString &text) const {
    const QString path = reportPath(run);
    if (!path.isEmpty()) {
        writeQuietly(path, text.toUtf8());
    }
}

void CrewCalendarStore::saveReport(const CrewDirectRun &run, const QString &text) const {
    writeQuietly(reportPath(run), text.toUtf8());
}

CrewCalendarFile CrewCalendarStore::readCalendar() const {
    const auto bytes = platform::RegularFile::bytes(calendarPath(), 0, maximumFileBytes);
    if (!bytes) {
        return {};
    }
    return CrewCalendarFile::decode(*bytes).value_or(CrewCalendarFile{});
}

std::vector<CrewDirectRun> CrewCalendarStore::readDirect() const {
    const auto bytes = platform::RegularFile::bytes(directPath(), 0, maximumFileBytes);
    if (!bytes) {
        return {};
    }
    return CrewCalendarFile::decodeDirect(*bytes).value_or(std::vector<CrewDirectRun>{});
}

std::optional<QString> CrewCalendarStore::report(const CrewRun &run) const {
    return readText(reportPath(run));
}

std::optional<QString> CrewCalendarStore::report(const CrewDirectRun &run) const {
    return readText(reportPath(run));
}

} // namespace tarnwick
