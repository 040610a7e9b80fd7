#include "crew/views/CrewFileKind.h"

namespace tarnwick {

QString crewFileKindName(CrewFileKind kind) {
    switch (kind) {
    case CrewFileKind::ledger:
        return QStringLiteral("ledger");
    case CrewFileKind::charter:
        return QStringLiteral("charter");
    case CrewFileKind::notebook:
        return QStringLiteral("notebook");
    }
    return {};
}

size_t qHash(CrewFileKind kind, size_t seed) noexcept {
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace tarnwick
