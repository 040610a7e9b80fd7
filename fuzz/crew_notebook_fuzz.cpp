// What the crew's agents write into their own files, as the app reads it back (links tarnwick_fuzz_core). The
// first input byte picks the file; the rest is cut into pieces at zero bytes.
// - A notebook: MEMORY.md (the first piece) and the pages beside it (the others, as p0.md, p1.md …), with a page
//   that links to a file outside the notebook, a page that is a folder and a page that links to itself.
//   Properties: every line of the index but blank ones and "#" lines is listed once, as a page or as a loose note;
//   a page's name is a plain file name in the folder; nothing of the file outside the folder is read.
// - The history: a member's name (the first piece) as a folder name, and versions of its file (the others) stored
//   one after another, some at the same moment. Properties: the folder name is one safe name that gives the
//   member's name back when its "%XX" escapes are undone (so two members never share a folder); a version is stored
//   only when its bytes differ from the newest (and never under a name too long for a folder), reads back byte for
//   byte, and the versions stay in storing order with at most the limit kept.
// - The brief of a digest run, over a member whose name, persona name and title and whose charter and notebook
//   versions are the pieces. Property: whatever those hold, the brief keeps its shape: its own headings and no
//   others outside the diff blocks (a line break is any of Markdown's), every diff block closed, and each line in a
//   block marked as kept, added or removed.
#include "FuzzSupport.h"

#include "crew/engine/CrewDigestWriter.h"
#include "crew/engine/CrewHistory.h"
#include "crew/engine/CrewKeeper.h"
#include "crew/engine/CrewNotebook.h"
#include "crew/engine/CrewStampFormat.h"
#include "crew/team/CrewText.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <climits>
#include <unistd.h>

using namespace tarnwick;

namespace {

// Text no page of the input holds: what the page outside the notebook says.
const QString outsideText = QStringLiteral("kept outside the notebook folder");

void link(const QString &target, const QString &path) {
    fuzz::check(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0,
                "a scratch link could not be made");
}

void notebook(const QList<QByteArray> &pieces) {
    const QString root = fuzz::freshFolder(QStringLiteral("notebook"));
    const QString folder = root + QStringLiteral("/agent-memory/max");
    QDir().mkpath(folder);
    fuzz::writeFile(root + QStringLiteral("/outside.md"),
                    "---\ndescription: " + outsideText.toUtf8() + "\n---\n" + outsideText.toUtf8() + '\n');
    link(root + QStringLiteral("/outside.md"), folder + QStringLiteral("/away.md"));
    link(folder + QStringLiteral("/loop.md"), folder + QStringLiteral("/loop.md"));
    QDir().mkpath(folder + QStringLiteral("/folder.md"));
    bool inputSaysIt = false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        inputSaysIt = inputSaysIt || pieces[i].contains(outsideText.toUtf8());
        fuzz::writeFile(folder + (i == 0 ? QStringLiteral("/MEMORY.md") : QStringLiteral("/p%1.md").arg(i - 1)),
                        pieces[i]);
    }
    const CrewNotebook read = CrewNotebook::read(folder + QStringLiteral("/MEMORY.md"));
    const std::optional<QString> index = crewtext::decodeUtf8(pieces.value(0));
    if (!index) {
        fuzz::check(read.pages.isEmpty() && read.loose.isEmpty(), "an index that is not UTF-8 gives pages");
        return;
    }
    qsizetype counted = 0;
    for (const QString &line : crewtext::splitLines(*index, false, crewtext::Feeds::stayInLine)) {
        const QString trimmed = crewtext::trimSpacesAndTabs(line);
        counted += trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) ? 0 : 1;
    }
    fuzz::check(read.pages.size() + read.loose.size() == counted, "an index line was lost or listed twice");
    for (const CrewNotebook::Page &page : read.pages) {
        fuzz::check(page.id.endsWith(QLatin1String(".md")) && !page.id.contains(QLatin1Char('/')) &&
                        !page.id.startsWith(QLatin1Char('.')) && page.id != QLatin1String("MEMORY.md"),
                    "a page is not a plain file name in the notebook's folder");
        if (!inputSaysIt) {
            fuzz::check(!page.body.contains(outsideText) && !page.description.value_or(QString()).contains(outsideText),
                        "a page outside the notebook's folder was read");
        }
    }
}

// Whether `name` is one folder name that stands for `member` alone.
void checkFolderName(const QString &member, const std::optional<QString> &name) {
    if (!name) {
        // Only an empty name has no folder: text read as UTF-8 holds no half characters.
        fuzz::check(member.isEmpty(), "a member's name has no folder");
        return;
    }
    fuzz::check(!name->isEmpty() && *name != QLatin1String(".") && *name != QLatin1String("..") &&
                    !name->contains(QLatin1Char('/')) && !name->contains(QChar(0)),
                "a member's folder name is no single safe name");
    fuzz::check(QString::fromUtf8(QByteArray::fromPercentEncoding(name->toUtf8())) == member,
                "a member's folder name does not give the name back");
}

void history(const QList<QByteArray> &pieces, std::uint8_t flags) {
    const QString member = QString::fromUtf8(pieces.value(0));
    checkFolderName(member, CrewHistory::encodedName(member));
    const CrewHistory store{fuzz::freshFolder(QStringLiteral("history"))};
    const std::optional<QString> name = CrewHistory::encodedName(member);
    if (!name) {
        return;
    }
    if (QFile::encodeName(*name).size() > NAME_MAX) {
        // A name whose escapes make it longer than a folder name can be has no history: nothing is stored.
        fuzz::check(!store.save(pieces.value(1), member, CrewHistory::Kind::notebook, QDateTime::currentDateTimeUtc()),
                    "a version was stored under a folder name too long to make");
        return;
    }
    const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    QList<QByteArray> stored;
    for (qsizetype i = 1; i < pieces.size() && i < 60; ++i) {
        // Every other version in the same millisecond as the one before, or (flags) a clock set back.
        const qint64 step = (flags >> (i % 8)) & 1 ? 0 : ((flags & 1) && i % 5 == 0 ? -3600000 : 1000);
        const QDateTime now = start.addMSecs(step * i);
        const bool changed = stored.isEmpty() || stored.last() != pieces[i];
        fuzz::check(store.save(pieces[i], member, CrewHistory::Kind::notebook, now) == changed,
                    "a version was stored although nothing changed, or not stored although it did");
        if (changed) {
            stored.append(pieces[i]);
        }
    }
    const QList<CrewHistory::Version> versions = store.versions(member, CrewHistory::Kind::notebook);
    const qsizetype kept = std::min(stored.size(), CrewHistory::limit);
    fuzz::check(versions.size() == kept, "the history keeps another number of versions");
    for (qsizetype i = 0; i < versions.size(); ++i) {
        fuzz::check(fuzz::readFile(versions[i].url) == stored[stored.size() - kept + i],
                    "a stored version does not read back, or the versions are out of order");
    }
    fuzz::check(store.versions(member, CrewHistory::Kind::charter).isEmpty(), "a notebook version counts as a charter");
}

// The lines of a Markdown text: a line feed, a carriage return or the pair ends one.
QStringList markdownLines(const QString &text) {
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return unified.split(QLatin1Char('\n'));
}

void brief(const QList<QByteArray> &pieces) {
    const QString support = fuzz::freshFolder(QStringLiteral("brief"));
    const CrewKeeper keeper(CrewInstaller(fuzz::home(), support), CrewHistory{support + QStringLiteral("/History")});
    TeamMember member;
    member.name = QString::fromUtf8(pieces.value(0));
    if (member.name.isEmpty()) {
        member.name = QStringLiteral("max");
    }
    member.charterURL = support + QStringLiteral("/agents/max.md");
    member.persona = TeamMember::Persona{QString::fromUtf8(pieces.value(1)), std::nullopt,
                                         QString::fromUtf8(pieces.value(2)), std::nullopt, std::nullopt};
    member.notebook = TeamMember::Notebook{support + QStringLiteral("/agent-memory/max/MEMORY.md"), 3, 30, {}};
    const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    for (qsizetype i = 3; i < pieces.size() && i < 9; ++i) {
        const auto kind = i % 2 ? CrewHistory::Kind::charter : CrewHistory::Kind::notebook;
        keeper.history.save(pieces[i], member.name, kind, start.addSecs(i));
    }
    qsizetype changes = 0;
    for (const auto kind : CrewHistory::allKinds) {
        changes += keeper.change(member.name, kind, std::optional<QDateTime>()) ? 1 : 0;
    }
    const QString text = CrewDigestWriter{keeper}.brief({member}, CrewReport{}, start.addDays(7), QTimeZone::utc());

    const QStringList own = {QStringLiteral("# Crew brief \u00b7 "), QStringLiteral("## This week"),
                             QStringLiteral("## Files to read"), QStringLiteral("## What changed "),
                             QStringLiteral("## Findings so far")};
    qsizetype headings = 0;
    qsizetype blocks = 0;
    bool inBlock = false;
    for (const QString &line : markdownLines(text)) {
        if (inBlock) {
            if (line == QLatin1String("```")) {
                inBlock = false;
                continue;
            }
            fuzz::check(line.startsWith(QLatin1String("  ")) || line.startsWith(QLatin1String("+ ")) ||
                            line.startsWith(QLatin1String("- ")),
                        "a line of a diff block in the brief is not marked");
            continue;
        }
        if (line == QLatin1String("```diff")) {
            inBlock = true;
            ++blocks;
            continue;
        }
        fuzz::check(!line.startsWith(QLatin1String("```")), "a member's text opens a block in the brief");
        if (!line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        ++headings;
        const bool ours =
            std::any_of(own.begin(), own.end(), [&](const QString &head) { return line.startsWith(head); }) ||
            line.startsWith(QLatin1String("### "));
        fuzz::check(ours, "a member's text makes a heading of its own in the brief");
    }
    fuzz::check(!inBlock, "a diff block in the brief is not closed");
    fuzz::check(blocks == changes, "the brief holds another number of diff blocks than changes");
    fuzz::check(headings == own.size() + changes, "a member's text makes a heading of its own in the brief");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    fuzz::home();
    QList<QByteArray> pieces = fuzz::bytes(data + 1, size - 1).split('\0');
    if (pieces.size() > 64) {
        pieces.resize(64);
    }
    switch (data[0] % 3) {
    case 0:
        notebook(pieces);
        break;
    case 1:
        history(pieces, data[0]);
        break;
    default:
        brief(pieces);
        break;
    }
    return 0;
}
