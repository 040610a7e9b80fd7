#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tarnwick {

// The files of a crew member that the crew pages show.
enum class CrewFileKind { ledger, charter, notebook };

// The case's name ("ledger", "charter", "notebook").
QString crewFileKindName(CrewFileKind kind);

// The kind's tab title: "Tasks", "Profile", "Memory".
QString crewFileKindTitle(CrewFileKind kind);
// The line under the title, about the member shown as `name`.
QString crewFileKindCaption(CrewFileKind kind, const QString &name);
// The kind named by crewFileKindName, or none.
std::optional<CrewFileKind> crewFileKindNamed(const QString &name);

// Hashes the kind's position in the order above.
size_t qHash(CrewFileKind kind, size_t seed = 0) noexcept;

} // namespace tarnwick
