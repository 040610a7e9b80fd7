#include "disk/ICloudCheck.h"

namespace tarnwick {

QStringList ICloudCheck::syncedRoots(const QString &home) {
    Q_UNUSED(home)
    return {};
}

QString ICloudCheck::prompt(const QString &path) {
    const QString name = path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    return QStringLiteral("Move the repository at ") + path + QStringLiteral(" to ~/Code/") + name +
           QStringLiteral(". Check no session or dev server is using it first, ") +
           QStringLiteral("then move it, run `git worktree repair` so its worktrees point at the new place, and tell "
                          "me what else referenced the old path.");
}

} // namespace tarnwick
