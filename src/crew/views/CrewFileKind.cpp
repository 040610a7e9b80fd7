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

QString crewFileKindTitle(CrewFileKind kind) {
    switch (kind) {
    case CrewFileKind::ledger:
        return QStringLiteral("Tasks");
    case CrewFileKind::charter:
        return QStringLiteral("Profile");
    case CrewFileKind::notebook:
        return QStringLiteral("Memory");
    }
    return {};
}

QString crewFileKindCaption(CrewFileKind kind, const QString &name) {
    switch (kind) {
    case CrewFileKind::ledger:
        return QStringLiteral("What ") + name + QStringLiteral(" found, and what you ruled.");
    case CrewFileKind::charter:
        return QStringLiteral("Who ") + name +
               QStringLiteral(" is and how they work. Claude Code reads it on every run.");
    case CrewFileKind::notebook:
        return QStringLiteral("What ") + name + QStringLiteral(" keeps between runs.");
    }
    return {};
}

std::optional<CrewFileKind> crewFileKindNamed(const QString &name) {
    for (const CrewFileKind each : {CrewFileKind::ledger, CrewFileKind::charter, CrewFileKind::notebook}) {
        if (crewFileKindName(each) == name) {
            return each;
        }
    }
    return std::nullopt;
}

size_t qHash(CrewFileKind kind, size_t seed) noexcept {
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace tarnwick
