/*
 * Turns a feature's page entries into the maps its list draws, working out each row's selection
 * from the given place on every call.
 */
#include "ui/shell/ShellPageEntry.h"

#include <QVariantMap>

namespace tarnwick {

QVariantList ShellPageEntry::rows(const std::vector<ShellPageEntry> &entries, const ShellPlace &current) {
    QVariantList rows;
    rows.reserve(static_cast<qsizetype>(entries.size()));
    for (const ShellPageEntry &entry : entries) {
        rows.append(
            QVariantMap{{QStringLiteral("title"), entry.title}, {QStringLiteral("selected"), entry.holds(current)}});
    }
    return rows;
}

} // namespace tarnwick
