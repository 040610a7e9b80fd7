// The reading of `git status --porcelain=v1 -z` output that decides whether a worktree holds unsaved work
// (links tarnwick_fuzz_core). Properties, for any bytes: every path comes from one entry and no entry gives
// two; only untracked entries named like a dependency folder, and rebuildable in the worktree, are set apart as
// dependencies (ignored entries apart as ignored); and an output written back from the paths found, as untracked
// entries, reads as the same paths.
#include "FuzzSupport.h"

#include "worktrees/Worktree.h"

#include <QDir>

using namespace tarnwick;

namespace {

// A worktree folder with one of each kind: a node_modules, a Python environment, and a venv that is none.
const QString &worktree() {
    static const QString folder = [] {
        const QString made = fuzz::freshFolder(QStringLiteral("worktree"));
        for (const char *inside : {"/node_modules/pkg", "/.venv", "/venv"}) {
            fuzz::check(QDir().mkpath(made + QLatin1String(inside)), "a scratch folder could not be made");
        }
        fuzz::writeFile(made + QStringLiteral("/node_modules/pkg/index.js"), "x");
        fuzz::writeFile(made + QStringLiteral("/.venv/pyvenv.cfg"), "home = /usr\n");
        fuzz::writeFile(made + QStringLiteral("/venv/NOTES.md"), "notes\n");
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString output = QString::fromUtf8(fuzz::bytes(data, size));
    const Worktree::Changes found = Worktree::changes(output, worktree());

    const qsizetype entries = output.split(QChar(u'\0'), Qt::SkipEmptyParts).size();
    fuzz::check(found.changed.size() + found.dependencies.size() + found.ignored.size() <= entries,
                "more paths than status entries");
    for (const QString &path : found.dependencies) {
        fuzz::check(Worktree::dependencyNames().contains(path.section(QLatin1Char('/'), -1)),
                    "a dependency folder is not named like one");
        fuzz::check(Worktree::isRebuildable(worktree(), path), "a dependency folder is not rebuildable");
    }

    // The paths written back as untracked folders read back as the same paths.
    QString again;
    QStringList expected;
    for (const QString &path : found.changed + found.dependencies) {
        if (!path.isEmpty()) {
            again += QStringLiteral("?? ") + path + QLatin1Char('/') + QChar(u'\0');
            expected.append(path);
        }
    }
    const Worktree::Changes reread = Worktree::changes(again, worktree());
    QStringList back = reread.changed + reread.dependencies;
    back.sort();
    expected.sort();
    fuzz::check(back == expected, "paths written back read differently");
    return 0;
}
