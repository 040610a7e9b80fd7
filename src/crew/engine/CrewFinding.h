#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tarnwick {

// One finding line of a member's ledger: "- [status] date | project | place | summary".
struct CrewFinding {
    // The word in brackets.
    enum class Status { open, kept, dismissed, fixed };

    Status status = Status::open;
    QString date;
    QString project;
    QString place;
    QString summary;

    // The finding's key: date, project, place and summary joined with " | ", without the status, which
    // can change while the line stays the same.
    QString line() const;

    // The bracket word of a status ("open", "kept", "dismissed", "fixed").
    static QString statusName(Status status);
    // The status whose bracket word is `word` exactly.
    static std::optional<Status> statusNamed(const QString &word);

    bool operator==(const CrewFinding &) const = default;
};

// Hashes the status by its bracket word.
size_t qHash(CrewFinding::Status status, size_t seed = 0) noexcept;

} // namespace tarnwick
