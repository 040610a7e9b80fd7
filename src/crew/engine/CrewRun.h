#pragma once

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tarnwick {

// The record of one occurrence of a calendar job that came due. Dates are seconds since 1970-01-01T00:00:00Z.
struct CrewRun {
    enum class State { waiting, running, done, failed };
    // The stored word of a state ("waiting", ...), and back; nothing for any other word.
    static QString stateText(State state);
    static std::optional<State> stateFromText(const QString &text);

    QUuid job;
    double due = 0;
    State state = State::waiting;
    std::optional<double> started;
    std::optional<double> finished;
    std::optional<qint64> findings; // findings the run added to the member's ledger
    std::optional<QString> note;    // for a failed run, why
    std::optional<qint64> fixed;    // earlier findings the run confirmed fixed
    // While it runs: the process group of its claude process (the leader's pid) and the leader's start time
    // (clock ticks after the computer started), so a later launch can tell whether that process still runs.
    std::optional<qint64> processGroup;
    std::optional<qint64> processStart;

    bool operator==(const CrewRun &) const = default;

    // The identity of one occurrence: the job's upper-case UUID, "@" and the whole seconds of the due time
    // since 1970, cut toward zero ("…@-1" for 1.9 seconds before 1970). It also names the run's report and
    // travels in the crew's notifications. Nothing for a due time whose whole seconds are not finite or do not
    // fit 64 bits (only an edited file holds one): such a run stands for no occurrence.
    static std::optional<QString> key(const QUuid &job, double due);
    std::optional<QString> key() const { return key(job, due); }

    // A UUID as the crew's files write it: 36 characters, upper-case hexadecimal.
    static QString uuidText(const QUuid &id);
};

// A run the user started by hand, outside the calendar.
struct CrewDirectRun {
    QUuid id; // also names the run's report
    QString agent;
    QString task;
    QString folder;
    double started = 0;
    std::optional<double> finished;
    CrewRun::State state = CrewRun::State::waiting;
    std::optional<qint64> findings;
    std::optional<qint64> fixed;
    std::optional<QString> note;
    // As CrewRun's.
    std::optional<qint64> processGroup;
    std::optional<qint64> processStart;

    bool operator==(const CrewDirectRun &) const = default;
};

} // namespace tarnwick
