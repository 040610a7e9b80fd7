#include "usage/ClaudeProjectFolder.h"

#include <QDir>
#include <QStringList>

namespace tarnwick {

QString ClaudeProjectFolder::encodedFolderName(const QString &text) {
    QString encoded;
    encoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            encoded.append(c);
            continue;
        }
        // One "-" per Unicode scalar: a surrogate pair is one scalar.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        encoded.append(QLatin1Char('-'));
    }
    return encoded;
}

namespace {

// The folder name with one encoded home folder dropped from its front; nothing when it does not start with it.
std::optional<QString> withoutHome(const QString &folderName, const QString &encodedHome) {
    const QString prefix = encodedHome + QLatin1Char('-');
    // The form without the leading "-" too, as some folders carry it.
    const bool dashed = encodedHome.size() > 1 && encodedHome.startsWith(QLatin1Char('-'));
    QString rest;
    if (folderName.startsWith(prefix)) {
        rest = folderName.mid(prefix.size());
    } else if (dashed && folderName.startsWith(QStringView(prefix).mid(1))) {
        rest = folderName.mid(prefix.size() - 1);
    } else if (folderName == encodedHome || (dashed && folderName == QStringView(encodedHome).mid(1))) {
        return QStringLiteral("~"); // the home folder itself
    } else {
        return std::nullopt;
    }
    if (rest.isEmpty())
        return QStringLiteral("~");
    return rest;
}

} // namespace

QString ClaudeProjectFolder::relativeProjectPath(const QString &folderName, const QString &home) {
    if (home.isEmpty())
        return folderName;
    const QString clean = QDir::cleanPath(home);
    // "-home-alice" for /home/alice, and the same login's home on the other platform ("-Users-alice"), for logs
    // copied from a Mac (or to one).
    QStringList homes{encodedFolderName(clean)};
    const QString login = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
    if (!login.isEmpty()) {
        for (const QString &other : {QStringLiteral("/Users/"), QStringLiteral("/home/")}) {
            const QString encoded = encodedFolderName(other + login);
            if (!homes.contains(encoded))
                homes.append(encoded);
        }
    }
    for (const QString &encodedHome : homes) {
        if (std::optional<QString> rest = withoutHome(folderName, encodedHome))
            return *rest;
    }
    return folderName;
}

std::optional<QString> ClaudeProjectFolder::claudeWorktreeMainFolder(const QString &folderName) {
    static const QString marker = encodedFolderName(QStringLiteral("/.claude/worktrees/"));
    const qsizetype at = folderName.indexOf(marker);
    if (at <= 0)
        return std::nullopt;
    return folderName.left(at);
}

} // namespace tarnwick
