#include "worktrees/Worktree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarnwick {

namespace {

// A ".git" link file holds one short line; anything this large is not one.
constexpr qsizetype linkFileLimit = 65536;

const QString worktreesMarker = QStringLiteral("/.git/worktrees/");

QString standardized(const QString &path) {
    return Worktree::standardized(path);
}

QString parentOf(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The path with its symbolic links resolved as far as it exists; the part that does not exist is
// appended as it is.
QString resolvingSymlinks(const QString &path) {
    QString existing = standardized(path);
    QString rest;
    while (true) {
        if (char *resolved = ::realpath(QFile::encodeName(existing).constData(), nullptr); resolved != nullptr) {
            const QString result = QDir::cleanPath(QFile::decodeName(resolved) + rest);
            std::free(resolved);
            return result;
        }
        if (existing == QLatin1String("/")) {
            return standardized(path);
        }
        const QString parent = parentOf(existing);
        rest.prepend(existing.mid(parent == QLatin1String("/") ? 0 : parent.size()));
        existing = parent;
    }
}

bool exists(const QString &path) {
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// The whole of a small regular file, not following a symbolic link; empty when it is anything else.
std::optional<QByteArray> readLinkFile(const QString &path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<QByteArray> result;
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= linkFileLimit) {
        QByteArray bytes(linkFileLimit + 1, Qt::Uninitialized);
        qsizetype filled = 0;
        bool failed = false;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                failed = true;
            }
            if (got <= 0) {
                break;
            }
            filled += got;
        }
        if (!failed && filled <= linkFileLimit) {
            bytes.truncate(filled);
            result = bytes;
        }
    }
    ::close(fd);
    return result;
}

QString trimmedOfSpacesAndTabs(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == QLatin1Char(' ') || text[begin] == QLatin1Char('\t'))) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t'))) {
        --end;
    }
    return text.mid(begin, end - begin).toString();
}

} // namespace

QString Worktree::resolved(const QString &path) {
    char *resolvedPath = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (resolvedPath == nullptr) {
        return standardized(path);
    }
    const QString result = standardized(QFile::decodeName(resolvedPath));
    std::free(resolvedPath);
    return result;
}

QString Worktree::standardized(const QString &path) {
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

Worktree::State Worktree::State::unsaved(QStringList changes) {
    State state(Case::unsaved);
    state.changes_ = std::move(changes);
    return state;
}

Worktree::State Worktree::State::unchecked(QString reason) {
    State state(Case::unchecked);
    state.reason_ = std::move(reason);
    return state;
}

Worktree::ToolRoots Worktree::otherToolRoots(const QString &home) {
    return {
        {home + QStringLiteral("/.paseo/worktrees"), QStringLiteral("Paseo")},
        {home + QStringLiteral("/orca/workspaces"), QStringLiteral("Orca")},
        {home + QStringLiteral("/.t3/worktrees"), QStringLiteral("T3 Code")},
    };
}

std::optional<QString> Worktree::toolName(const QString &path, const ToolRoots &roots) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QString candidate = standardized(path);
    for (const auto &[root, tool] : roots) {
        if (candidate.startsWith(root + QLatin1Char('/'))) {
            return tool;
        }
        const QString resolvedRoot = resolvingSymlinks(root);
        if (candidate.startsWith(resolvedRoot + QLatin1Char('/'))) {
            return tool;
        }
    }
    return std::nullopt;
}

std::optional<QString> Worktree::gitDirectory(const QString &folder) {
    const QString linkPath = folder + QStringLiteral("/.git");
    struct stat info = {};
    if (::lstat(QFile::encodeName(linkPath).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = readLinkFile(linkPath);
    if (!bytes || bytes->contains('\0')) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    // The first non-empty line, lines ending at LF, CR LF or CR.
    QStringView line;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r')) {
            ++end;
        }
        if (end > start) {
            line = QStringView(text).mid(start, end - start);
            break;
        }
        start = end + 1;
    }
    if (!line.isEmpty()) {
        const QLatin1String prefix("gitdir: ");
        if (!line.startsWith(prefix)) {
            return std::nullopt;
        }
        const QString gitDir = trimmedOfSpacesAndTabs(line.mid(prefix.size()));
        if (gitDir.startsWith(QLatin1Char('/'))) {
            return gitDir;
        }
        return folder + QLatin1Char('/') + gitDir;
    }
    return std::nullopt;
}

std::optional<QString> Worktree::repositoryRoot(const QString &path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    for (QString level = standardized(path); level != QLatin1String("/"); level = parentOf(level)) {
        if (!exists(level + QStringLiteral("/.git"))) {
            continue;
        }
        const std::optional<QString> gitDir = gitDirectory(level);
        if (!gitDir) {
            return std::nullopt;
        }
        const qsizetype marker = gitDir->lastIndexOf(worktreesMarker);
        if (marker < 0) {
            return std::nullopt;
        }
        const QString checkout = gitDir->left(marker);
        return checkout.isEmpty() ? QStringLiteral("/") : standardized(checkout);
    }
    return std::nullopt;
}

} // namespace tarnwick
