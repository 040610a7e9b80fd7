// The readers of git's link files (links tarnwick_fuzz_core): a worktree's ".git" file and the
// ".git/worktrees/<entry>/gitdir" file of its repository, split at a position the input's first bytes choose.
// Properties: the git folder a ".git" file names is none, or the text after "gitdir: " (after any empty lines,
// without leading spaces and tabs or the trailing white space git drops), joined to the worktree when relative;
// a path written as git writes it, "gitdir: <path>\n", is read back exactly, line breaks inside it included;
// the main checkout found from inside a worktree is the part before the last "/.git/worktrees/" of that
// folder. git's worktree list (`git worktree list --porcelain -z`) gives only absolute, standardized paths that
// name a commit, and a path git lists, line breaks and all, is read back whole.
#include "FuzzSupport.h"

#include "worktrees/Worktree.h"
#include "worktrees/WorktreeRegistry.h"

#include <QDir>
#include <QStringDecoder>

using namespace tarnwick;

namespace {

// The rule, read independently of the code.
std::optional<QString> expectedGitDirectory(const QByteArray &bytes, const QString &folder) {
    if (bytes.contains('\0')) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    while (text.startsWith(QLatin1Char('\n')) || text.startsWith(QLatin1Char('\r'))) {
        text.remove(0, 1);
    }
    if (!text.startsWith(QStringLiteral("gitdir: "))) {
        return std::nullopt;
    }
    text.remove(0, 8);
    while (text.startsWith(QLatin1Char(' ')) || text.startsWith(QLatin1Char('\t'))) {
        text.remove(0, 1);
    }
    while (!text.isEmpty() && QStringLiteral(" \t\r\n").contains(text.back())) {
        text.chop(1);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text.startsWith(QLatin1Char('/')) ? text : folder + QLatin1Char('/') + text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::Split split = fuzz::splitInput(data, size);
    const QByteArray link = split.rest.left(split.at);
    const QByteArray gitdir = split.rest.mid(split.at);
    const QString home = fuzz::freshFolder(QStringLiteral("git-links"));
    const QString repository = home + QStringLiteral("/repo");
    const QString toolRoot = home + QStringLiteral("/.paseo/worktrees");
    const QString worktree = toolRoot + QStringLiteral("/feature");
    fuzz::check(QDir().mkpath(repository + QStringLiteral("/.git/worktrees/feature")) && QDir().mkpath(worktree),
                "the folders could not be made");

    // The worktree's link file as the input has it.
    fuzz::writeFile(worktree + QStringLiteral("/.git"), link);
    const std::optional<QString> found = Worktree::gitDirectory(worktree);
    fuzz::check(found == expectedGitDirectory(link, worktree), "the git folder read is not the one the file names");
    const std::optional<QString> root = Worktree::repositoryRoot(worktree + QStringLiteral("/src"));
    if (found && found->contains(QStringLiteral("/.git/worktrees/"))) {
        const QString before = found->left(found->lastIndexOf(QStringLiteral("/.git/worktrees/")));
        fuzz::check(root == Worktree::standardized(before), "the main checkout is not the part before the marker");
    } else {
        fuzz::check(!root, "a main checkout was found without the marker");
    }

    // The same text written as git writes a path.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = decoder(link);
    if (!decoder.hasError() && !path.contains(QChar(0)) && !path.isEmpty() &&
        !QStringLiteral(" \t").contains(path.front()) && !QStringLiteral(" \t\r\n").contains(path.back())) {
        fuzz::writeFile(worktree + QStringLiteral("/.git"), "gitdir: " + path.toUtf8() + '\n');
        fuzz::check(Worktree::gitDirectory(worktree) ==
                        (path.startsWith(QLatin1Char('/')) ? path : worktree + QLatin1Char('/') + path),
                    "a path written as git writes it is not read back");
    }

    // git's list of worktrees: the second part of the input as the list itself, and as one path git lists.
    const QString listing = QString::fromUtf8(gitdir);
    for (const WorktreeRegistry::Entry &entry : WorktreeRegistry::parse(listing)) {
        fuzz::check(entry.path.startsWith(QLatin1Char('/')) && entry.path == Worktree::standardized(entry.path),
                    "a listed worktree's path is not absolute and standardized");
        fuzz::check(entry.bare || (!entry.head.isEmpty() && entry.head.count(QLatin1Char('0')) != entry.head.size()),
                    "a listed worktree names no commit");
    }
    const QString listed = decoder(gitdir);
    if (!decoder.hasError() && !listed.contains(QChar(0)) && listed.startsWith(QLatin1Char('/'))) {
        const QString head = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
        const QString written = QStringLiteral("worktree ") + listed + QChar(0) + QStringLiteral("HEAD ") + head +
                                QChar(0) + QStringLiteral("branch refs/heads/feature") + QChar(0) + QChar(0);
        const std::vector<WorktreeRegistry::Entry> read = WorktreeRegistry::parse(written);
        fuzz::check(read.size() == 1 && read.front().path == Worktree::standardized(listed) &&
                        read.front().head == head && read.front().branch == QStringLiteral("feature"),
                    "a path git lists is not read back whole");
    }
    return 0;
}
