#include "disk/DiskAccess.h"

#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cerrno>
#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// A user-dirs file is a few lines; more than this is not one.
constexpr qint64 userDirsLimit = 65536;

struct UserFolder {
    QLatin1String key;
    QLatin1String fallback;
};

constexpr std::array<UserFolder, 3> userFolders = {{
    {QLatin1String("XDG_DESKTOP_DIR"), QLatin1String("Desktop")},
    {QLatin1String("XDG_DOCUMENTS_DIR"), QLatin1String("Documents")},
    {QLatin1String("XDG_DOWNLOAD_DIR"), QLatin1String("Downloads")},
}};

QString loginName() {
    if (const passwd *entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

// A value of the user-dirs file: "$HOME/<path>" or "/<absolute path>", in double quotes with
// backslash escapes (the shell form xdg-user-dirs writes; an unquoted value is taken as it is). Empty
// when the value is of another form, or names the home folder itself (how a folder is switched off)
// or the root.
QString userFolderValue(QStringView raw, const QString &home) {
    QString value;
    if (raw.startsWith(QLatin1Char('"'))) {
        bool closed = false;
        for (qsizetype at = 1; at < raw.size(); ++at) {
            if (raw[at] == QLatin1Char('\\') && at + 1 < raw.size()) {
                value.append(raw[++at]);
            } else if (raw[at] == QLatin1Char('"')) {
                closed = true;
                break;
            } else {
                value.append(raw[at]);
            }
        }
        if (!closed) {
            return {};
        }
    } else {
        value = raw.trimmed().toString();
    }
    QString path;
    if (value == QLatin1String("$HOME") || value.startsWith(QLatin1String("$HOME/"))) {
        path = home + value.mid(5);
    } else if (value.startsWith(QLatin1Char('/'))) {
        path = value;
    } else {
        return {};
    }
    path = QDir::cleanPath(path);
    if (path == QDir::cleanPath(home) || path == QLatin1String("/") || path.contains(QChar(u'\0'))) {
        return {};
    }
    return path;
}

// The desktop, documents and downloads folders the user-dirs file names; empty for those it does not.
std::array<QString, 3> readUserDirs(const QString &file, const QString &home) {
    std::array<QString, 3> found;
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(file, 0, userDirsLimit);
    if (!bytes) {
        return found;
    }
    const QString text = QString::fromUtf8(*bytes);
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView entry = line.trimmed();
        if (entry.isEmpty() || entry.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            continue;
        }
        const QStringView key = entry.left(equals).trimmed();
        for (std::size_t index = 0; index < userFolders.size(); ++index) {
            if (key == userFolders[index].key) {
                // A later line for the same key wins, as when the shell sources the file.
                found[index] = userFolderValue(entry.mid(equals + 1).trimmed(), home);
            }
        }
    }
    return found;
}

} // namespace

DiskAccess::ProtectedFolders DiskAccess::protectedFolders(const QString &home, const platform::Preferences &defaults) {
    const QString cleanHome = QDir::cleanPath(home);
    const QString configFolder =
        cleanHome == platform::Paths::home() ? platform::Paths::configHome() : cleanHome + QStringLiteral("/.config");
    const std::array<QString, 3> named = readUserDirs(configFolder + QStringLiteral("/user-dirs.dirs"), cleanHome);

    ProtectedFolders result;
    for (std::size_t index = 0; index < userFolders.size(); ++index) {
        result.folders.append(named[index].isEmpty() ? cleanHome + QLatin1Char('/') + userFolders[index].fallback
                                                     : named[index]);
    }
    result.folders.append(mountRootFolders(mountRoots()));
    result.allowed = PreferenceKeys::diskProtectedFoldersAllowed.boolean(defaults);
    return result;
}

QList<DiskAccess::MountRoot> DiskAccess::mountRoots() {
    QList<MountRoot> roots{{QStringLiteral("/media"), 2}};
    const QString login = loginName();
    if (!login.isEmpty() && !login.contains(QLatin1Char('/')) && login != QLatin1String(".") &&
        login != QLatin1String("..")) {
        roots.append({QStringLiteral("/run/media/") + login, 1});
    }
    roots.append({QStringLiteral("/mnt"), 1});
    return roots;
}

QStringList DiskAccess::mountRootFolders(const QList<MountRoot> &roots) {
    QStringList folders;
    for (const MountRoot &root : roots) {
        folders.append(root.folder);
    }
    return folders;
}

std::optional<QString> DiskAccess::protectedFolder(const QString &path, const QStringList &folders) {
    for (const QString &folder : folders) {
        if (folder.isEmpty()) {
            continue;
        }
        if (path == folder) {
            return folder;
        }
        const QString inside = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (path.startsWith(inside)) {
            return folder;
        }
    }
    return std::nullopt;
}

bool DiskAccess::isBlocked(const QString &folder, const QStringList &roots, const Lister &lister) {
    if (roots.contains(folder)) {
        return false;
    }
    int error = 0;
    if (lister) {
        error = lister(folder);
    } else if (DIR *listing = opendir(QFile::encodeName(folder).constData()); listing != nullptr) {
        // Opening is not enough where a security module checks the reads themselves.
        errno = 0;
        if (readdir(listing) == nullptr) {
            error = errno;
        }
        closedir(listing);
    } else {
        error = errno;
    }
    return error == EACCES || error == EPERM;
}

QString DiskAccess::joinedList(const QStringList &names) {
    if (names.size() < 2) {
        return names.value(0);
    }
    return names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace tarnwick
