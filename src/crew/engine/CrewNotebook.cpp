/*
 * Reads a notebook's index file line by line and sorts each line into a page, when it links to a
 * Markdown file beside the index, or into the loose lines. For a page it then opens the linked
 * file and takes description, type, date and body from it. Failures stay local: an unreadable
 * index gives an empty notebook, and an unreadable page keeps just what its index line says.
 */
#include "crew/engine/CrewNotebook.h"

#include "crew/engine/CrewCharter.h"
#include "crew/team/CrewText.h"
#include "crew/team/TeamScanner.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>

namespace tarnwick {

namespace {

std::optional<QString> readUtf8(const QString &path) {
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(path);
    return bytes ? crewtext::decodeUtf8(*bytes) : std::nullopt;
}

// The path with symbolic links resolved where it exists, standardised in any case.
QString resolved(const QString &path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The parts of one index line; `hook` is the text after the link and is absent when there is none.
struct IndexLine {
    QString title;
    QString file;
    std::optional<QString> hook;
};

// The line "- [Build](build.md) - how to build" has its "](" at 8 and its ")" at 18, giving the
// title "Build", the file "build.md" and the hook "how to build". A line without the opening, the
// middle or the closing bracket is no link.
std::optional<IndexLine> indexLine(const QString &line) {
    if (!line.startsWith(QLatin1String("- ["))) {
        return std::nullopt;
    }
    const qsizetype close = line.indexOf(QLatin1String("]("), 3);
    if (close < 0) {
        return std::nullopt;
    }
    const qsizetype end = line.indexOf(u')', close + 2);
    if (end < 0) {
        return std::nullopt;
    }
    IndexLine result;
    result.title = line.mid(3, close - 3);
    result.file = line.mid(close + 2, end - close - 2);
    QString hook = crewtext::trimSpacesAndTabs(line.mid(end + 1));
    // Strips one separator at most; the break keeps a second one as part of the hook. A hook
    // without a separator is taken as it is.
    for (const QChar dash : {QChar(0x2014), QChar(0x2013), QChar(u'-'), QChar(u':')}) {
        if (hook.startsWith(dash)) {
            hook = crewtext::trimSpacesAndTabs(hook.mid(1));
            break;
        }
    }
    if (!hook.isEmpty()) {
        result.hook = hook;
    }
    return result;
}

// Allows a bare file name only, so a link cannot name another folder, a hidden file or the index
// itself.
bool isPageFile(const QString &name) {
    return name.endsWith(QLatin1String(".md")) && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.startsWith(u'.') && name != QLatin1String("MEMORY.md");
}

// The value after "type:" on the first front-matter line that starts with it once trimmed.
std::optional<QString> nestedType(const QString &text) {
    const QStringList lines =
        crewtext::splitLines(crewtext::withoutByteOrderMark(text), false, crewtext::Feeds::stayInLine);
    if (crewtext::trimBlanks(lines.first()) != QLatin1String("---")) {
        return std::nullopt;
    }
    std::optional<QString> found;
    bool seen = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = crewtext::trimBlanks(lines.at(i));
        if (line == QLatin1String("---")) {
            return found; // only a closed front matter counts
        }
        // Lines are trimmed before the test, so an indented "type: note" under another key is
        // found. The first such line decides: if its value is empty, a later one is not used.
        if (!seen && line.startsWith(QLatin1String("type:"))) {
            seen = true;
            const QString value = crewtext::trimBlanks(line.mid(5));
            if (!value.isEmpty()) {
                found = value;
            }
        }
    }
    return std::nullopt;
}

} // namespace

CrewNotebook CrewNotebook::read(const QString &memoryFile) {
    CrewNotebook notebook;
    const std::optional<QString> index = readUtf8(memoryFile);
    if (!index) {
        return notebook;
    }
    // Resolved the same way as each page below, since the two paths are compared as text.
    const QString folder = resolved(QFileInfo(memoryFile).absolutePath());
    for (const QString &raw : crewtext::splitLines(*index, false, crewtext::Feeds::stayInLine)) {
        const QString line = crewtext::trimSpacesAndTabs(raw);
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const std::optional<IndexLine> link = indexLine(line);
        if (!link || !isPageFile(link->file)) {
            // A bullet loses its "- " here, so "- call back" is kept as "call back".
            notebook.loose.append(line.startsWith(QLatin1String("- ")) ? line.mid(2) : line);
            continue;
        }
        Page page;
        page.id = link->file;
        page.title = link->title;
        page.hook = link->hook;
        const QString location = resolved(folder + u'/' + link->file);
        // A link in the folder may resolve to a file elsewhere. Such a file is not read, and the
        // page stays without text.
        const std::optional<QString> text =
            QFileInfo(location).absolutePath() == folder ? readUtf8(location) : std::nullopt;
        if (text) {
            const QMap<QString, QString> fields = TeamScanner::frontMatter(*text);
            if (const auto found = fields.constFind(QStringLiteral("description")); found != fields.constEnd()) {
                page.description = found.value();
            }
            // A type at the top level wins; the search through nested lines runs only when there
            // is none.
            if (const auto found = fields.constFind(QStringLiteral("type")); found != fields.constEnd()) {
                page.type = found.value();
            } else {
                page.type = nestedType(*text);
            }
            page.modified = TeamScanner::modificationDate(location);
            page.body = crewtext::trimWhiteSpace(CrewCharter::bodyLines(*text).join(u'\n'));
        }
        // Appended even when the file could not be read, so the pages follow the index in order
        // and in number.
        notebook.pages.append(page);
    }
    return notebook;
}

} // namespace tarnwick
