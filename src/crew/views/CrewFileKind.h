#pragma once

#include <QHashFunctions>
#include <QString>

namespace tarnwick {

// The files of a crew member that the crew pages show.
enum class CrewFileKind { ledger, charter, notebook };

// The case's name ("ledger", "charter", "notebook").
QString crewFileKindName(CrewFileKind kind);

// Hashes the kind's position in the order above.
size_t qHash(CrewFileKind kind, size_t seed = 0) noexcept;

} // namespace tarnwick
