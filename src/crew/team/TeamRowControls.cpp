#include "crew/team/TeamRowControls.h"

namespace tarnwick {

std::optional<CrewFinding> TeamRowControls::currentFinding(const QList<CrewFinding> &findings,
                                                           const QStringList &skipped) {
    if (findings.isEmpty()) {
        return std::nullopt;
    }
    for (const CrewFinding &finding : findings) {
        if (!skipped.contains(finding.line())) {
            return finding;
        }
    }
    for (const QString &key : skipped) {
        for (const CrewFinding &finding : findings) {
            if (finding.line() == key) {
                return finding;
            }
        }
    }
    return findings.first();
}

void TeamRowControls::markRuled(const QString &key, QSet<QString> &ruled, QStringList &skipped) {
    ruled.insert(key);
    skipped.removeAll(key);
}

void TeamRowControls::moveToBack(const QString &key, QStringList &skipped) {
    skipped.removeAll(key);
    skipped.append(key);
}

QString TeamRowControls::position(qint64 done, qint64 left) {
    return QStringLiteral("%1 of %2").arg(done + 1).arg(done + left);
}

double TeamRowControls::fraction(qint64 done, qint64 left) {
    const qint64 total = done + left;
    return total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0;
}

} // namespace tarnwick
