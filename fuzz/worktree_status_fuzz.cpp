// The reading of `git status --porcelain=v1 -z` output that decides whether a worktree holds unsaved work
// (links tarnwick_fuzz_core). Properties, for any bytes: every entry a reader written here from git's own
// description of the format finds is reported, an ignored one as ignored and any other as a change or (untracked
// only) as lying in a dependency folder, so that no unsaved or ignored file is ever missed; no entry gives two
// paths; only folders the rule proves rebuildable in the worktree are set apart as dependencies, each once (ignored
// entries apart as ignored); and each path found, written back as an untracked entry, reads as itself or as the
// dependency folder it lies in. An input whose first byte is odd is not read as the output itself:
// the rest chooses entries as git writes them (the two letters git uses, paths of any characters but NUL, folders
// with their "/", a rename's or copy's source after it), so the fuzzer explores outputs git can give, and every
// entry written is to be reported as its letters say.
#include "FuzzSupport.h"

#include "worktrees/Worktree.h"

#include <QDir>

#include <algorithm>
#include <vector>

using namespace tarnwick;

namespace {

// A worktree folder with one of each kind: a node_modules beside its package.json, a Python environment, and a venv
// that is none.
const QString &worktree() {
    static const QString folder = [] {
        const QString made = fuzz::freshFolder(QStringLiteral("worktree"));
        for (const char *inside : {"/node_modules/pkg", "/.venv", "/venv"}) {
            fuzz::check(QDir().mkpath(made + QLatin1String(inside)), "a scratch folder could not be made");
        }
        fuzz::writeFile(made + QStringLiteral("/node_modules/pkg/index.js"), "x");
        fuzz::writeFile(made + QStringLiteral("/package.json"), "{}\n");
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

// An output of `git status --porcelain=v1 -z --ignored` made from the input, and the entries it holds.
struct Written {
    QString output;
    std::vector<Entry> entries;
};

Written statusFrom(fuzz::ByteReader &input) {
    // Every pair of letters git's documentation lists for the short format, the merge conflicts included.
    static const std::vector<const char *> codes = {
        " M", " T", " A", " D", " R", " C", "M ", "MM", "MT", "MD", "T ", "TM", "TT", "TD", "A ", "AM", "AT", "AD",
        "D ", "R ", "RM", "RT", "RD", "C ", "CM", "CT", "CD", "DD", "AU", "UD", "UA", "DU", "AA", "UU", "??", "!!"};
    // Names the reader treats apart, and characters a path may hold that a reader could trip on (git's -z form
    // writes every path as it is).
    static const std::vector<QString> words = {QStringLiteral("node_modules"),
                                               QStringLiteral(".venv"),
                                               QStringLiteral("venv"),
                                               QStringLiteral("src"),
                                               QStringLiteral(" -> "),
                                               QStringLiteral("\n"),
                                               QStringLiteral(" "),
                                               QStringLiteral("\""),
                                               QStringLiteral("é"),
                                               QStringLiteral("?? "),
                                               QStringLiteral("!! "),
                                               QStringLiteral(".hidden")};
    const auto path = [&input] {
        QString made;
        for (int parts = 1 + input.byte() % 3; parts > 0; --parts) {
            if (!made.isEmpty()) {
                made += QLatin1Char('/');
            }
            // A part of a path as git writes one: not empty, no "/" nor NUL in it, and neither "." nor "..".
            const std::uint8_t choice = input.byte();
            QString part = choice < 128
                               ? words[choice % words.size()]
                               : QString::fromUtf8(input.piece(8)).remove(QChar(u'\0')).remove(QLatin1Char('/'));
            if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
                part = QStringLiteral("x");
            }
            made += part;
        }
        return made;
    };
    Written written;
    for (int count = input.byte() % 8; count > 0 && !input.done(); --count) {
        const QString code = QLatin1String(codes[input.byte() % codes.size()]);
        const QString entryPath = path();
        const bool folder = (code == QLatin1String("??") || code == QLatin1String("!!")) && input.byte() % 2 == 1;
        written.output +=
            code + QLatin1Char(' ') + entryPath + (folder ? QStringLiteral("/") : QString()) + QChar(u'\0');
        written.entries.push_back({code, entryPath});
        if (code.contains(QLatin1Char('R')) || code.contains(QLatin1Char('C'))) {
            written.output += path() + QChar(u'\0');
        }
    }
    return written;
}

// Nothing that git reports is missed: that is what keeps a worktree with work in it from being removed.
void checkReported(const std::vector<Entry> &entries, const Worktree::Changes &found) {
    for (const Entry &entry : entries) {
        if (entry.code == QLatin1String("!!")) {
            fuzz::check(found.ignored.contains(entry.path), "an ignored entry is not reported as ignored");
            continue;
        }
        const bool dependency =
            std::any_of(found.dependencies.begin(), found.dependencies.end(), [&entry](const QString &folder) {
                return entry.path == folder || entry.path.startsWith(folder + QLatin1Char('/'));
            });
        fuzz::check(found.changed.contains(entry.path) || dependency, "an entry is not reported");
        fuzz::check(!dependency || entry.code == QLatin1String("??") || found.changed.contains(entry.path),
                    "a tracked entry is taken for a dependency folder");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > 0 && data[0] % 2 == 1) {
        fuzz::ByteReader input(data + 1, size - 1);
        const Written written = statusFrom(input);
        checkReported(written.entries, Worktree::changes(written.output, worktree()));
        return 0;
    }
    const QString output = QString::fromUtf8(fuzz::bytes(data, size));
    const Worktree::Changes found = Worktree::changes(output, worktree());

    checkReported(entriesAsGitWritesThem(output), found);

    const qsizetype entries = output.split(QChar(u'\0'), Qt::SkipEmptyParts).size();
    fuzz::check(found.changed.size() + found.dependencies.size() + found.ignored.size() <= entries,
                "more paths than status entries");
    for (const QString &path : found.dependencies) {
        fuzz::check(Worktree::rebuildableFolder(worktree(), path) == path,
                    "a dependency folder is not one the rule proves");
        fuzz::check(found.dependencies.count(path) == 1, "a dependency folder is reported twice");
    }

    // Each path written back as an untracked folder reads back as itself, or as the dependency folder it lies in.
    for (const QString &path : found.changed + found.dependencies) {
        if (path.isEmpty()) {
            continue;
        }
        const Worktree::Changes reread =
            Worktree::changes(QStringLiteral("?? ") + path + QLatin1Char('/') + QChar(u'\0'), worktree());
        const std::optional<QString> folder = Worktree::rebuildableFolder(worktree(), path);
        fuzz::check(folder ? reread.dependencies == QStringList{*folder} && reread.changed.isEmpty()
                           : reread.changed == QStringList{path} && reread.dependencies.isEmpty(),
                    "a path written back reads differently");
    }
    return 0;
}
