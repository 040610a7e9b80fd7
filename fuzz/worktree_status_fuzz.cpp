// The reading of `git status --porcelain=v1 -z` output that decides whether a worktree holds unsaved work
// (links tarnwick_fuzz_core). Properties, for any bytes: every entry a reader written here from git's own
// description of the format finds is reported, an ignored one as ignored and any other as a change or (untracked
// only) a dependency folder, so that no unsaved or ignored file is ever missed; every path comes from one entry and
// no entry gives two; only untracked entries named like a dependency folder, and rebuildable in the worktree, are set
// apart as dependencies (ignored entries apart as ignored); and an output written back from the paths found, as
// untracked entries, reads as the same paths.
#include "FuzzSupport.h"

#include "worktrees/Worktree.h"

#include <QDir>

#include <vector>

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

// One entry of the status as git documents `--porcelain=v1 -z`: two status letters, a space and the path, each
// entry ended by a NUL; a rename or copy ("R" or "C" in either letter) is followed by its source path as an entry of
// its own. Read byte by byte, sharing nothing with the reader under test.
struct Entry {
    QString code;
    QString path; // without the trailing "/" git writes after a folder
};

std::vector<Entry> entriesAsGitWritesThem(const QString &output) {
    std::vector<QString> fields;
    QString field;
    for (const QChar c : output) {
        if (c == QChar(u'\0')) {
            if (!field.isEmpty()) {
                fields.push_back(field);
            }
            field.clear();
        } else {
            field.append(c);
        }
    }
    if (!field.isEmpty()) {
        fields.push_back(field);
    }
    std::vector<Entry> entries;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        const QString &text = fields[index];
        if (text.size() < 4) {
            continue;
        }
        Entry entry{text.left(2), text.mid(3)};
        if (entry.path.endsWith(QLatin1Char('/'))) {
            entry.path.chop(1);
        }
        const bool moved = entry.code.contains(QLatin1Char('R')) || entry.code.contains(QLatin1Char('C'));
        entries.push_back(std::move(entry));
        if (moved) {
            ++index; // the source path, which is no entry of its own
        }
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString output = QString::fromUtf8(fuzz::bytes(data, size));
    const Worktree::Changes found = Worktree::changes(output, worktree());

    // Nothing that git reports is missed: that is what keeps a worktree with work in it from being removed.
    for (const Entry &entry : entriesAsGitWritesThem(output)) {
        if (entry.code == QLatin1String("!!")) {
            fuzz::check(found.ignored.contains(entry.path), "an ignored entry is not reported as ignored");
            continue;
        }
        const bool dependency = found.dependencies.contains(entry.path);
        fuzz::check(found.changed.contains(entry.path) || dependency, "an entry is not reported");
        fuzz::check(!dependency || entry.code == QLatin1String("??") || found.changed.contains(entry.path),
                    "a tracked entry is taken for a dependency folder");
    }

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
