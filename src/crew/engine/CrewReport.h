#pragma once

#include "crew/engine/CrewFinding.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace tarnwick {

// One thing about the crew that asks for the owner's eye. Its `id` ties it to its subject, so it keeps the id
// while the subject stays the same and comes back under a new one when the subject changes.
struct CrewAttention {
    // Also the order of the attention list.
    enum class Kind { guardMissing, charterEdited, findings, decisions, notebookFull };

    Kind kind = Kind::guardMissing;
    QString member;      // the agent id; "chief-of-staff" for the decisions item
    QString displayName; // "Aurelia" for the decisions item
    std::optional<QString> face;
    QString id;
    std::int64_t count = 0; // tasks or open decisions; 0 otherwise
    QString detail;         // the first task's summary or the first open decision; empty otherwise

    static QString rawValue(Kind kind);

    // "Wren's guard is gone", "Wren has 3 tasks for you", …
    QString title() const;
    // The sentence under the title.
    QString message() const;

    bool operator==(const CrewAttention &) const = default;
};

// What the keeper knows about one member.
struct CrewNote {
    QString displayName;
    std::optional<QString> face;
    // Lines the notebook gained (negative: lost) against its stored version of about a week ago; nothing when
    // there is nothing to compare or the count is the same.
    std::optional<std::int64_t> notebookGrowth;
    bool hasUnseenChanges = false; // a stored charter or notebook newer than the one last seen
    bool hasHistory = false;       // more than one stored version of the charter or of the notebook
    QList<CrewFinding> findings;   // every finding of the ledger, in ledger order
    QSet<QString> scheduled;       // the finding lines that scheduled runs reported

    // The findings still open, in ledger order.
    QList<CrewFinding> openFindings() const;
    // The open findings that scheduled runs reported, in ledger order.
    QList<CrewFinding> tasks() const;
    // The reported findings the owner has ruled on.
    std::int64_t ruledTasks() const;
    // The findings kept, and the findings ruled on at all.
    std::pair<std::int64_t, std::int64_t> rulingCounts() const;

    bool operator==(const CrewNote &) const = default;
};

struct CrewReport {
    QList<CrewAttention> attention; // by kind, then display name
    QMap<QString, CrewNote> notes;  // by member name

    bool operator==(const CrewReport &) const = default;
};

} // namespace tarnwick
