/*
 * Writes, accepts, restores and deletes the crew's agent definitions, along with the guard script
 * that their hook runs. install() tests the role and the target path first, then puts down the
 * guard, the definition built by agentText() and a baseline of the same bytes, in that order.
 * acceptEdit(), restore() and remove() begin by asking isCrewFile() for the crew marker and throw
 * Failure without it. hasGuard() reads a definition back and looks for the hook that agentText()
 * writes, so the two must change together. The object holds only paths; what links one call to the
 * next is the files on disk.
 */
#include "crew/engine/CrewInstaller.h"

#include "crew/engine/CrewSupportFolder.h"
#include "crew/team/CrewText.h"
#include "crew/team/TeamScanner.h"
#include "platform/AtomicFile.h"
#include "platform/ForeignFileEdit.h"
#include "platform/ForeignFileTexts.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

using platform::AtomicFile;

namespace {

// Written into the hook by agentText() and compared as a whole by hasGuard(). Changing the list,
// even its order, makes hasGuard() reject every definition that still carries the old text.
const QString guardMatcher = QStringLiteral("Write|Edit|MultiEdit|NotebookEdit|Bash");
const QString webMatcher = QStringLiteral("WebSearch|WebFetch");

// A value in double quotes, as the front-matter reader takes it back.
QString quoted(QString text) {
    // Backslashes go first: doubled after the quotes, they would also double the ones just put
    // before each quote. The text a"b\c becomes "a\"b\\c".
    text.replace(u'\\', QLatin1String("\\\\"));
    text.replace(u'"', QLatin1String("\\\""));
    return u'"' + text + u'"';
}

// A path in single quotes for the shell that runs the hook command.
QString shellQuoted(QString text) {
    // Nothing can be escaped inside single quotes, so each one closes the text, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    text.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + text + u'\'';
}

// Far above any agent definition, guard script or its reader; a bound on what a file in the wrong place can
// make the app hold.
constexpr std::int64_t maxFileBytes = 64 * 1024 * 1024;

// Non-blocking and regular files only: a FIFO or a device named like a member never holds the caller.
QByteArray readBytes(const QString &path) {
    platform::RegularFile::Result read = platform::RegularFile::read(path, 0, maxFileBytes);
    switch (read.state) {
    case platform::RegularFile::State::readable:
        return std::move(read.bytes);
    case platform::RegularFile::State::notAFile:
        throw CrewInstaller::FileError(CrewInstaller::FileError::Kind::notAFile, path, read.errorNumber);
    case platform::RegularFile::State::missing:
    case platform::RegularFile::State::unreadable:
        break;
    }
    throw CrewInstaller::FileError(CrewInstaller::FileError::Kind::read, path, read.errorNumber);
}

// For callers to whom a missing, unreadable or irregular file all mean the same thing; the reason
// for the failure is dropped.
std::optional<QByteArray> tryRead(const QString &path) {
    try {
        return readBytes(path);
    } catch (const CrewInstaller::FileError &) {
        return std::nullopt;
    }
}

// lstat() looks at the name itself and does not follow a link, so a symbolic link whose target is
// gone still counts as taken and install() does not write over it.
bool exists(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Folders that have to be created are open to the owner alone. The mode of the file itself is set
// only when given: 0755 for the script and its reader, which must be executable, and none for
// definitions and baselines.
AtomicFile::Options privateFolders(std::optional<mode_t> mode = std::nullopt) {
    AtomicFile::Options options;
    options.createFolders = true;
    options.folderMode = 0700;
    options.mode = mode;
    return options;
}

// ASCII lower case, digits and hyphens only, so the value can stand in the front matter without
// quotes. An empty text passes; a caller that needs a value tests for that itself.
bool plainName(const QString &text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'; });
}

// A line break inside a value would end its front-matter line and let the rest be read as a key of
// its own. The text is tested by code point, which is what isLineBreak() takes.
bool oneLine(const QString &text) {
    const QList<uint> points = text.toUcs4();
    return std::none_of(points.begin(), points.end(), [](uint c) { return crewtext::isLineBreak(char32_t(c)); });
}

// Spaces and tabs count one each. A line of nothing but blanks gives its full length.
qsizetype indentOf(const QString &line) {
    qsizetype count = 0;
    while (count < line.size() && (line.at(count) == u' ' || line.at(count) == u'\t')) {
        ++count;
    }
    return count;
}

} // namespace

QList<CrewInstaller::Model> CrewInstaller::allModels() {
    return {Model::opus, Model::sonnet, Model::inherit};
}

QString CrewInstaller::modelName(Model model) {
    switch (model) {
    case Model::opus:
        return QStringLiteral("opus");
    case Model::sonnet:
        return QStringLiteral("sonnet");
    case Model::inherit:
        break;
    }
    return QStringLiteral("inherit");
}

// Searches through modelName(), so both directions share one table. The match is exact: "Opus"
// gives nothing.
std::optional<CrewInstaller::Model> CrewInstaller::modelNamed(const QString &name) {
    for (const Model model : allModels()) {
        if (modelName(model) == name) {
            return model;
        }
    }
    return std::nullopt;
}

// what_ is built by text(), which reads kind_ and id_, so those two must stay declared before it.
// Keeping the bytes in the object gives what() a pointer that lasts as long as the exception.
CrewInstaller::Failure::Failure(Kind kind, QString id)
    : kind_(kind)
    , id_(std::move(id))
    , what_(text().toUtf8()) {}

QString CrewInstaller::Failure::text() const {
    switch (kind_) {
    case Kind::nameTaken:
        return QStringLiteral("You already have an agent called ") + id_ +
               QStringLiteral(" that Tarnwick didn't write, so it was left alone. Rename yours or pick another name.");
    case Kind::notOurs:
        return QStringLiteral("Tarnwick didn't write ") + id_ + QStringLiteral(", so it won't remove it.");
    case Kind::invalidRole:
        break;
    }
    return QStringLiteral("Tarnwick can't install ") + id_ +
           QStringLiteral(": its name or id holds characters an agent file can't take.");
}

CrewInstaller::FileError::FileError(Kind kind, QString path, int errorNumber)
    : kind_(kind)
    , path_(std::move(path))
    , errorNumber_(errorNumber)
    , what_(text().toUtf8()) {}

QString CrewInstaller::FileError::text() const {
    if (kind_ == Kind::notAFile) {
        return path_ + QStringLiteral(" is not a regular file, so it was left alone.");
    }
    const QString pattern =
        kind_ == Kind::read ? QStringLiteral("Could not read %1: %2") : QStringLiteral("Could not remove %1: %2");
    // Both values go in with one arg() call: with two chained calls, a path that itself contains
    // %2 would have the error text put into it.
    return pattern.arg(path_, qt_error_string(errorNumber_));
}

CrewInstaller::CrewInstaller(QString home, QString support, QString jsonField)
    : home_(QDir::cleanPath(home))
    , support_(std::move(support))
    , jsonField_(std::move(jsonField)) {
    // Both sides are cleaned before they are compared, so a trailing slash on the caller's home
    // does not make it look like another user's and send the files to the fixed path.
    if (support_.isEmpty()) {
        support_ = home_ == QDir::cleanPath(platform::Paths::home())
                       ? CrewSupportFolder::path()
                       : home_ + QStringLiteral("/.local/share/Tarnwick/Crew");
    }
    if (jsonField_.isEmpty()) {
        const QString folder = platform::Paths::appDataFolder();
        if (!folder.isEmpty()) {
            jsonField_ = folder + QStringLiteral("/tarnwick-json-field");
        }
    }
}

QString CrewInstaller::guardScriptPath() const {
    return support_ + QStringLiteral("/guard.sh");
}
QString CrewInstaller::jsonFieldPath() const {
    return support_ + QStringLiteral("/tarnwick-json-field");
}

QString CrewInstaller::agentFile(const QString &id) const {
    return home_ + QStringLiteral("/.claude/agents/") + id + QStringLiteral(".md");
}

// The slug keeps the file name plain for whatever id is passed. For a role that install() accepts,
// it equals the id, so definition and baseline have the same name.
QString CrewInstaller::baselineFile(const QString &id) const {
    return support_ + QStringLiteral("/Written/") + CrewRole::slug(id) + QStringLiteral(".md");
}

QString CrewInstaller::ledgerFile(const QString &id) const {
    return home_ + QStringLiteral("/.claude/agent-memory/") + id + QStringLiteral("/ledger.md");
}

// The id must be its own slug because it becomes a file name, an unquoted front-matter value and
// an unquoted word of the hook's shell command. The instructions and house rules are not tested:
// they stand below the front matter, where line breaks do no harm.
bool CrewInstaller::isInstallable(const CrewRole &role) {
    if (role.id.isEmpty() || CrewRole::slug(role.id) != role.id || !plainName(role.face)) {
        return false;
    }
    if (role.community && !plainName(role.community->id)) {
        return false;
    }
    const QStringList values = QStringList{role.name, role.title, role.description()} + role.tools;
    return std::all_of(values.begin(), values.end(), oneLine);
}

QString CrewInstaller::agentText(const CrewRole &role, Model model) const {
    // Quoted twice, for two readers: single quotes for the shell, then double quotes for the front
    // matter. With the support folder /s and the id scout the value is "'/s/guard.sh' scout", and
    // hasGuard() searches for the end of exactly that text.
    const QString command = quoted(shellQuoted(guardScriptPath()) + u' ' + role.id);
    QStringList lines = {
        QStringLiteral("---"),
        QStringLiteral("name: ") + role.id,
        QStringLiteral("description: ") + quoted(role.description()),
        QStringLiteral("tools: ") + role.tools.join(QStringLiteral(", ")),
        QStringLiteral("model: ") + modelName(model),
        QStringLiteral("memory: user"),
        QStringLiteral("tarnwick-crew: 1"),
        QStringLiteral("tarnwick-name: ") + quoted(role.name),
        QStringLiteral("tarnwick-face: ") + role.face,
        QStringLiteral("tarnwick-title: ") + quoted(role.title),
    };
    if (role.community) {
        lines << QStringLiteral("tarnwick-community: ") + role.community->id
              << QStringLiteral("tarnwick-version: ") + QString::number(role.community->version);
    }
    lines << QStringLiteral("hooks:") << QStringLiteral("  PreToolUse:");
    // Adds one matcher with the guard command under it. The indentation carries meaning:
    // hasGuard() takes only lines indented deeper than PreToolUse as part of the hook.
    const auto entry = [&](const QString &matcher) {
        lines << QStringLiteral("    - matcher: ") + quoted(matcher) << QStringLiteral("      hooks:")
              << QStringLiteral("        - type: command") << QStringLiteral("          command: ") + command;
    };
    entry(guardMatcher);
    if (role.hasWeb()) {
        entry(webMatcher);
    }
    lines << QStringLiteral("---") << role.instructions << QString() << role.houseRules();
    // CrewJobRunner::ledger() takes a definition that mentions ledger.md as the sign that the
    // member keeps a ledger, so this paragraph also switches on the counting of findings for
    // scheduled jobs.
    if (role.hasShell()) {
        lines << QString()
              << QStringLiteral("Your ledger is ") + ledgerFile(role.id) +
                     QStringLiteral(". After every job, add one line per finding, newest at the bottom, in exactly "
                                    "this form:")
              << QStringLiteral("- [open] YYYY-MM-DD | project folder name | file:line | the finding in one sentence")
              << QStringLiteral(
                     "The third part is one path and one line number: never a range, never two paths. Give the path "
                     "alone when no single line applies, and a single hyphen (-) when the finding is about something "
                     "missing. Never put \" | \" inside the first three parts. Log only what you would have changed: "
                     "no praise, no summary, nothing you merely could not check. Create the file if it is not there. "
                     "Add lines with Edit and never rewrite the file. Never remove a line, and never change the word "
                     "in brackets but in one case: the owner marks each finding [kept] or [dismissed], and when a "
                     "[kept] finding is no longer in the code, you change that [kept] to [fixed] and nothing else on "
                     "the line. Read the ledger before you start. Do not add a finding that is already there as "
                     "[open] or [kept]; if it is still in the code, say that it is still there. Do not raise again, "
                     "in report or ledger, what was dismissed.");
    }
    return lines.join(u'\n') + u'\n';
}

void CrewInstaller::writeGuard() const {
    AtomicFile::write(guardScriptPath(), guardScript().toUtf8(), privateFolders(0755));
    // Without its reader the guard refuses every call it sees, so a missing reader is an install failure.
    AtomicFile::write(jsonFieldPath(), readBytes(jsonField_), privateFolders(0755));
}

// Both refusals come before the first write. The guard goes down ahead of the definition, so a
// failure there leaves no new definition whose hook names a script that was not written.
// Installing over a crew file is allowed and replaces it, edits included.
QString CrewInstaller::install(const CrewRole &role, Model model) const {
    if (!isInstallable(role)) {
        throw Failure(Failure::Kind::invalidRole, role.id);
    }
    const QString file = agentFile(role.id);
    if (exists(file) && !isCrewFile(file)) {
        throw Failure(Failure::Kind::nameTaken, role.id);
    }
    writeGuard();
    const QByteArray bytes = agentText(role, model).toUtf8();
    AtomicFile::write(file, bytes, privateFolders());
    // The baseline gets the same bytes as the definition, so a later difference between the two
    // files comes from an edit and not from generating the text again.
    keepBaseline(bytes, role.id);
    return file;
}

void CrewInstaller::keepBaseline(const QByteArray &bytes, const QString &id) const {
    AtomicFile::write(baselineFile(id), bytes, privateFolders());
}

void CrewInstaller::acceptEdit(const QString &id) const {
    const QString file = agentFile(id);
    if (!isCrewFile(file)) {
        throw Failure(Failure::Kind::notOurs, id);
    }
    // The bytes are copied as they stand, with no check that the guard hook is still in them;
    // hasGuard() answers that separately.
    keepBaseline(readBytes(file), id);
}

void CrewInstaller::restore(const QString &id) const {
    const QString file = agentFile(id);
    if (!isCrewFile(file)) {
        throw Failure(Failure::Kind::notOurs, id);
    }
    // Read before the edit starts, so a missing baseline throws FileError while the definition is
    // still untouched.
    const QByteArray baseline = readBytes(baselineFile(id));
    // Claude Code and the user's editor write this file too: never over a save under way.
    using Plan = platform::ForeignFileEdit::Plan;
    const platform::ForeignFileName name{QStringLiteral("Claude Code"),
                                         QStringLiteral("the crew member\u2019s charter"), file};
    platform::ForeignFileEdit::Result result;
    try {
        // The current version is ignored on purpose: whatever the definition holds now, the plan
        // is to write the baseline.
        result = platform::ForeignFileEdit(file).edit([&](const platform::ForeignFileEdit::Version &, bool) {
            return Plan{Plan::Action::write, baseline, false, true};
        });
    } catch (const AtomicFile::Error &error) {
        throw platform::ForeignFileError::naming(error, name);
    }
    // In both endings the baseline was not put in place because another program was at the file,
    // so the caller gets an error instead of a silent return.
    if (result.ending == platform::ForeignFileEdit::Ending::busy ||
        result.ending == platform::ForeignFileEdit::Ending::changed) {
        throw platform::ForeignFileError::busy(file, name);
    }
}

// The definition goes first. If its deletion fails, the baseline is still there and restore()
// keeps working; in the other order a failure would leave a definition with nothing to go back to.
void CrewInstaller::remove(const QString &id) const {
    const QString file = agentFile(id);
    if (!isCrewFile(file)) {
        throw Failure(Failure::Kind::notOurs, id);
    }
    if (::unlink(QFile::encodeName(file).constData()) != 0) {
        throw FileError(FileError::Kind::remove, file, errno);
    }
    ::unlink(QFile::encodeName(baselineFile(id)).constData());
}

void CrewInstaller::updateGuard() const {
    platform::SystemLog log(QStringLiteral("Tarnwick crew"));
    updateGuard(log);
}

void CrewInstaller::updateGuard(platform::SystemLog &log) const {
    // A script that cannot be read is treated like one that was never written, so this call does
    // not create a guard where no member was installed.
    const std::optional<QByteArray> current = tryRead(guardScriptPath());
    if (!current) {
        return;
    }
    // Each file is refreshed on its own: a failed write is logged and swallowed here, so trouble
    // with the script does not keep the reader from being updated.
    const auto refresh = [&](const QString &path, const QByteArray &bytes) {
        try {
            AtomicFile::write(path, bytes, privateFolders(0755));
        } catch (const AtomicFile::Error &error) {
            log.write(platform::SystemLog::Level::error,
                      QStringLiteral("could not update the guard script: ") + error.userText());
        }
    };
    const QByteArray script = guardScript().toUtf8();
    if (*current != script) {
        refresh(guardScriptPath(), script);
    }
    // The reader is refreshed only from a copy the application has; without one the old reader stays.
    if (const std::optional<QByteArray> reader = tryRead(jsonField_)) {
        // Compares optionals, so an installed reader that is missing counts as different and is
        // put back.
        if (tryRead(jsonFieldPath()) != reader) {
            refresh(jsonFieldPath(), *reader);
        }
    }
}

// Every doubt ends in false: a file that cannot be read or is not UTF-8 is treated as the user's
// own and left alone. Only the presence of the key matters, not its value.
bool CrewInstaller::isCrewFile(const QString &path) {
    const std::optional<QByteArray> bytes = tryRead(path);
    if (!bytes) {
        return false;
    }
    const std::optional<QString> text = crewtext::decodeUtf8(*bytes);
    return text && TeamScanner::frontMatter(*text).contains(QStringLiteral("tarnwick-crew"));
}

bool CrewInstaller::hasGuard(const QString &text, const QString &id) {
    // The lines as the member reader takes them: an editor that saves CR LF or CR, or puts a byte order mark
    // before the front matter, keeps the hook in place.
    const QStringList lines = crewtext::splitLines(crewtext::withoutByteOrderMark(text), true);
    const auto trimmed = [](const QString &line) { return crewtext::trimSpacesAndTabs(line); };
    if (trimmed(lines.first()) != QLatin1String("---")) {
        return false;
    }
    qsizetype end = 1;
    while (end < lines.size() && trimmed(lines.at(end)) != QLatin1String("---")) {
        ++end;
    }
    if (end == lines.size()) {
        return false;
    }
    qsizetype hooks = 1;
    // The line is compared untrimmed, so only a key at the left margin counts; the indented
    // "hooks:" inside each matcher entry is not mistaken for it.
    while (hooks < end && !lines.at(hooks).startsWith(QLatin1String("hooks:"))) {
        ++hooks;
    }
    if (hooks == end) {
        return false;
    }
    // The block runs to the first line that is neither empty nor indented, which is the next
    // top-level key or the closing dashes.
    qsizetype blockEnd = hooks + 1;
    while (blockEnd < end && (lines.at(blockEnd).isEmpty() || lines.at(blockEnd).front() == u' ' ||
                              lines.at(blockEnd).front() == u'\t')) {
        ++blockEnd;
    }
    qsizetype pre = hooks + 1;
    while (pre < blockEnd && trimmed(lines.at(pre)) != QLatin1String("PreToolUse:")) {
        ++pre;
    }
    if (pre == blockEnd) {
        return false;
    }
    const qsizetype preIndent = indentOf(lines.at(pre));
    QStringList kept;
    for (qsizetype index = pre + 1; index < blockEnd; ++index) {
        const QString &line = lines.at(index);
        const QString bare = trimmed(line);
        // Comment lines are dropped before the entries are put together, so a hook that was
        // commented out does not count as a guard.
        if (bare.startsWith(u'#')) {
            continue;
        }
        // A line at the depth of PreToolUse or less belongs to a sibling event. With PreToolUse at
        // indent 2, another event at 2 stops the loop, while a blank line, whose indent is 0, does
        // not.
        if (!bare.isEmpty() && indentOf(line) <= preIndent) {
            break;
        }
        kept << line;
    }
    // The closing double quote is part of the search, so the guard of scout-2 does not pass for
    // that of scout.
    const QString needle = QStringLiteral("guard.sh' ") + id + u'"';
    const QStringList entries = kept.join(u'\n').split(QStringLiteral("- matcher:"));
    // Piece 0 is whatever stood before the first matcher, so the search starts at 1. Each later
    // piece begins with the rest of its matcher line, which is why first() gives the matcher's
    // value.
    for (qsizetype index = 1; index < entries.size(); ++index) {
        const QStringList entryLines = entries.at(index).split(u'\n');
        const QString matcher = trimmed(entryLines.first());
        // Only the full write-and-shell matcher counts, bare or in either kind of quotes. An entry
        // narrowed to fewer tools, or the web entry alone, does not prove the guard is in place.
        if (matcher != guardMatcher && matcher != u'"' + guardMatcher + u'"' &&
            matcher != u'\'' + guardMatcher + u'\'') {
            continue;
        }
        for (const QString &line : entryLines) {
            const QString bare = trimmed(line);
            // The line has to be a command key; the same words in another field of the entry would
            // not run anything.
            if ((bare.startsWith(QLatin1String("command:")) || bare.startsWith(QLatin1String("- command:"))) &&
                bare.contains(needle)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace tarnwick
