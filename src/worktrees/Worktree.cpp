#include "worktrees/Worktree.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstdlib>
#include <sys/stat.h>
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

// Leading spaces and tabs off, and trailing whitespace (line breaks included) as git drops it.
QString trimmedAsGitReadsIt(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == QLatin1Char(' ') || text[begin] == QLatin1Char('\t'))) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t') ||
                           text[end - 1] == QLatin1Char('\n') || text[end - 1] == QLatin1Char('\r'))) {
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
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(linkPath, 0, linkFileLimit);
    if (!bytes || bytes->contains('\0')) {
        return std::nullopt;
    }
    // Stateless: a character cut short at the end is an error, not one waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    // git reads the whole file: a line break inside the path belongs to it. Empty lines before it are passed over.
    qsizetype start = 0;
    while (start < text.size() && (text[start] == QLatin1Char('\n') || text[start] == QLatin1Char('\r'))) {
        ++start;
    }
    const QStringView rest = QStringView(text).mid(start);
    const QLatin1String prefix("gitdir: ");
    if (!rest.startsWith(prefix)) {
        return std::nullopt;
    }
    const QString gitDir = trimmedAsGitReadsIt(rest.mid(prefix.size()));
    if (gitDir.isEmpty()) {
        return std::nullopt;
    }
    if (gitDir.startsWith(QLatin1Char('/'))) {
        return gitDir;
    }
    return folder + QLatin1Char('/') + gitDir;
}

QString Worktree::gitFolder(const QString &repository) {
    const QString fallback = repository + QStringLiteral("/.git");
    struct stat info = {};
    if (::lstat(QFile::encodeName(fallback).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return fallback;
    }
    // A file git could not follow leaves the repository without a git folder: nothing lies under its name.
    return gitDirectory(repository).value_or(fallback);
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
