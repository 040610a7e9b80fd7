/*
 * Turns a finding into the text that identifies it and maps its status to and from the bracket
 * word.
 */
#include "crew/engine/CrewFinding.h"

namespace tarnwick {

QString CrewFinding::line() const {
    return date + QStringLiteral(" | ") + project + QStringLiteral(" | ") + place + QStringLiteral(" | ") + summary;
}

QString CrewFinding::statusName(Status status) {
    switch (status) {
    case Status::open:
        return QStringLiteral("open");
    case Status::kept:
        return QStringLiteral("kept");
    case Status::dismissed:
        return QStringLiteral("dismissed");
    // Leaves the switch for the return below, so the function ends in a return.
    case Status::fixed:
        break;
    }
    return QStringLiteral("fixed");
}

std::optional<CrewFinding::Status> CrewFinding::statusNamed(const QString &word) {
    for (const Status status : {Status::open, Status::kept, Status::dismissed, Status::fixed}) {
        // Comparing with statusName() keeps both directions in step. Case counts: "Kept" matches
        // nothing, so callers lower the word first.
        if (word == statusName(status)) {
            return status;
        }
    }
    return std::nullopt;
}

size_t qHash(CrewFinding::Status status, size_t seed) noexcept {
    return ::qHash(CrewFinding::statusName(status), seed);
}

} // namespace tarnwick
