#pragma once

#include "crew/engine/CrewFinding.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tarnwick {

// scheduled-findings.json: for each member, the finding lines a scheduled run added to its ledger that are
// still in it. Read leniently (missing or undecodable counts as empty) and written compact.
struct CrewScheduledFindings {
    QString url;

    // The file in the crew support folder.
    static CrewScheduledFindings standard();

    // The recorded lines by member name.
    QMap<QString, QStringList> read() const;

    // Records the lines a scheduled run of `member` added, keeping only lines still among `findings`, in
    // the ledger's order. An empty `added` leaves the file untouched. Never throws; errors are ignored.
    void record(const QSet<QString> &added, const QString &member, const QList<CrewFinding> &findings) const;

    bool operator==(const CrewScheduledFindings &) const = default;
};

} // namespace tarnwick
