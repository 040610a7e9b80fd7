#include "agents/ShellStartupFiles.h"

#include "agents/AgentFiles.h"
#include "agents/ShellLineReader.h"
#include "platform/AtomicFile.h"
#include "platform/ForeignFileEdit.h"
#include "platform/ForeignFileTexts.h"
#include "service/DebugLog.h"
#include "service/ServiceConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

using platform::AtomicFile;

namespace {

QString trimmedBlanks(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && ShellLineReader::isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && ShellLineReader::isBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool holdsTelemetryName(const QString &text) {
    for (const QString &name : ShellStartupFiles::telemetryNames()) {
        if (text.contains(name)) {
            return true;
        }
    }
    return false;
}

bool isIdentifier(const QString &text) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(text).hasMatch();
}

// A line that, standing at the top level, only assigns or exports telemetry variables.
bool isPlainAssignment(const ShellLineReader::Line &line) {
    using Token = ShellLineReader::Token;
    if (!line.topLevel || line.runsOn) {
        return false;
    }
    std::vector<Token> tokens = line.tokens;
    if (!tokens.empty() && tokens.back().type == Token::Type::op && tokens.back().text == QLatin1String(";")) {
        tokens.pop_back(); // a closing semicolon ends the command like the line end does
    }
    if (tokens.empty()) {
        return false;
    }
    size_t first = 0;
    const bool exported = tokens.front().type == Token::Type::word && !tokens.front().quoted &&
                          tokens.front().text == QLatin1String("export");
    if (exported) {
        first = 1;
    }
    if (first >= tokens.size()) {
        return false;
    }
    for (size_t i = first; i < tokens.size(); ++i) {
        const Token &token = tokens[i];
        if (token.type != Token::Type::word || token.substitution) {
            return false;
        }
        QString name = ShellLineReader::assignedName(token.text);
        if (name.isEmpty() && exported && isIdentifier(token.text)) {
            name = token.text; // "export NAME" exports a variable set before
        }
        if (name.isEmpty() || !holdsTelemetryName(name)) {
            return false;
        }
    }
    return true;
}

// Whether an assignment's value may carry the service key: the OTLP headers variables carry credentials
// by design, and any value holding an API key header or a service key does.
bool carriesKey(const QString &name, const QString &value) {
    return name.endsWith(QLatin1String("HEADERS")) || value.contains(QLatin1String("x-api-key")) ||
           value.contains(ServiceConfig::apiKeyPrefix());
}

// `line` (a plain telemetry assignment, as `read` saw it) behind the comment prefix, with every value that
// may carry the key replaced by "[redacted]": start-up files are often readable by everyone.
QString commentedCopy(const QString &line, const ShellLineReader::Line &read) {
    QString copy = line;
    for (auto token = read.tokens.rbegin(); token != read.tokens.rend(); ++token) {
        const QString name = ShellLineReader::assignedName(token->text);
        if (token->type != ShellLineReader::Token::Type::word || name.isEmpty()) {
            continue;
        }
        const qsizetype valueStart = token->text.indexOf(QLatin1Char('=')) + 1;
        if (carriesKey(name, token->text.mid(valueStart)) && token->end - token->begin == token->text.size()) {
            copy.replace(token->begin + valueStart, token->end - token->begin - valueStart,
                         QStringLiteral("[redacted]"));
        }
    }
    return ShellStartupFiles::commentPrefix() + copy;
}

// fish has no `export NAME=value` of its own habit: `set -x`, `set -gx`, `set --export` and the like.
bool isFishTelemetryLine(const QString &line) {
    const QString trimmed = trimmedBlanks(line);
    if (trimmed.startsWith(QLatin1Char('#')) || !holdsTelemetryName(trimmed)) {
        return false;
    }
    return ShellStartupFiles::isTelemetryExportLine(line) || trimmed.startsWith(QLatin1String("set ")) ||
           trimmed.startsWith(QLatin1String("set\t"));
}

// The lines of `text`, split at every line break character.
QStringList linesOf(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text.at(i))) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    return lines;
}

QString formatLineNumbers(const QList<int> &lines) {
    QStringList parts;
    for (int line : lines) {
        parts << QString::number(line);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

ShellStartupFiles::Error::Error(Kind kind, QString path, QString reason)
    : kind_(kind)
    , path_(std::move(path))
    , reason_(std::move(reason))
    , what_(userText().toUtf8()) {}

QString ShellStartupFiles::Error::userText() const {
    switch (kind_) {
    case Kind::notStartupFile:
        return QStringLiteral("%1 is not one of the shell start-up files Tarnwick cleans").arg(path_);
    case Kind::read:
        return QStringLiteral("Could not read %1: %2").arg(path_, reason_);
    case Kind::notText:
        return QStringLiteral("%1 isn't UTF-8 text, so Tarnwick left it alone").arg(path_);
    case Kind::notAFile:
        return QStringLiteral("%1 is not a regular file, so Tarnwick left it alone").arg(path_);
    case Kind::changed:
        // Any program may save a start-up file: an editor, an installer, a shell's own history of settings.
        return platform::ForeignFileTexts::busy({QString(), QString(), path_});
    }
    return reason_;
}

namespace {

// The lines left alone, for people.
QString linesText(const ShellStartupFiles::Cleanup &cleanup) {
    if (cleanup.leftAlone.size() == 1) {
        return QStringLiteral("Tarnwick left line %1 of %2 as it was: it does more than set telemetry variables. "
                              "Edit it by hand.")
            .arg(cleanup.leftAlone.front())
            .arg(cleanup.file);
    }
    return QStringLiteral("Tarnwick left lines %1 of %2 as they were: they do more than set telemetry variables. "
                          "Edit them by hand.")
        .arg(formatLineNumbers(cleanup.leftAlone), cleanup.file);
}

} // namespace

QString ShellStartupFiles::Cleanup::userText() const {
    if (notEdited) {
        if (leftAlone.isEmpty()) {
            return {};
        }
        return QStringLiteral("Tarnwick doesn't edit fish's configuration: remove the telemetry %1 %2 of %3 by hand.")
            .arg(leftAlone.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"), formatLineNumbers(leftAlone),
                 file);
    }
    QStringList parts;
    if (blockLeftAlone > 0) {
        parts << QStringLiteral("Tarnwick left the old telemetry block at line %1 of %2 as it was: it sits inside an "
                                "if, a loop, a function or a case, and taking it out would break the file. Edit it "
                                "by hand.")
                     .arg(blockLeftAlone)
                     .arg(file);
    }
    if (!leftAlone.isEmpty()) {
        parts << linesText(*this);
    }
    return parts.join(QLatin1Char(' '));
}

QString ShellStartupFiles::commentPrefix() {
    return QStringLiteral("# Tarnwick: removed \u2014 ");
}

QString ShellStartupFiles::noteLine() {
    return QStringLiteral("# Tarnwick: OTEL exports removed by diagnostics (managed per-tool now)\n");
}

QString ShellStartupFiles::blockStartMarker() {
    return QStringLiteral("# == START TANDREL CONFIG ==");
}

QString ShellStartupFiles::blockEndMarker() {
    return QStringLiteral("# == END TANDREL CONFIG ==");
}

QStringList ShellStartupFiles::telemetryNames() {
    return {QStringLiteral("OTEL_EXPORTER_OTLP"), QStringLiteral("OTEL_METRICS_EXPORTER"),
            QStringLiteral("OTEL_LOGS_EXPORTER"), QStringLiteral("OTEL_TRACES_EXPORTER"),
            QStringLiteral("CLAUDE_CODE_ENABLE_TELEMETRY")};
}

ShellStartupFiles::ShellStartupFiles(QString homeDirectory)
    : ShellStartupFiles(std::move(homeDirectory), DebugLog::shared()) {}

ShellStartupFiles::ShellStartupFiles(QString homeDirectory, DebugLog &log)
    : homeDirectory_(QDir::cleanPath(std::move(homeDirectory)))
    , log_(&log) {}

QStringList ShellStartupFiles::shellFiles() const {
    QStringList files;
    for (const char *name : {".zshrc", ".bashrc", ".zprofile", ".bash_profile", ".profile"}) {
        files << homeDirectory_ + QLatin1Char('/') + QLatin1String(name);
    }
    return files;
}

QString ShellStartupFiles::fishConfig() const {
    return homeDirectory_ + QStringLiteral("/.config/fish/config.fish");
}

bool ShellStartupFiles::isTelemetryExportLine(const QString &line) {
    const QString trimmed = trimmedBlanks(line);
    const bool shaped = trimmed.startsWith(QLatin1String("export ")) ||
                        (trimmed.contains(QLatin1Char('=')) && !trimmed.startsWith(QLatin1Char('#')));
    return shaped && holdsTelemetryName(trimmed);
}

bool ShellStartupFiles::isPlainTelemetryAssignment(const QString &line) {
    ShellLineReader reader;
    return isPlainAssignment(reader.read(line));
}

QString ShellStartupFiles::commentOutExport(const QString &line) {
    ShellLineReader reader;
    const ShellLineReader::Line read = reader.read(line);
    if (isTelemetryExportLine(line) && isPlainAssignment(read)) {
        return commentedCopy(line, read);
    }
    return line;
}

QStringList ShellStartupFiles::shellFilesWithTelemetryExports() const {
    QStringList found;
    const QString fish = fishConfig();
    const QStringList paths = shellFiles() << fish;
    for (const QString &path : paths) {
        const std::optional<QString> text = readText(path);
        if (!text) {
            continue;
        }
        for (const QString &line : linesOf(*text)) {
            if (path == fish ? isFishTelemetryLine(line) : isTelemetryExportLine(line)) {
                found << QFileInfo(path).fileName();
                break;
            }
        }
    }
    return found;
}

std::optional<QString> ShellStartupFiles::readText(const QString &path) {
    const AgentFiles::ReadResult file = AgentFiles::read(path);
    if (file.state != AgentFiles::ReadState::readable || !file.bytes.isValidUtf8()) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.bytes);
}

bool ShellStartupFiles::blockStandsAlone(const QByteArray &text, qsizetype startMarker, qsizetype endMarker) {
    // Both markers begin their line, and the reader finds each at the top level of the file: the block
    // is a run of whole top-level lines, and what is left around it still parses.
    const auto lineStart = [&text](qsizetype at) { return at == 0 ? 0 : text.lastIndexOf('\n', at - 1) + 1; };
    const auto beginsLine = [&](qsizetype at) {
        for (qsizetype i = lineStart(at); i < at; ++i) {
            if (text.at(i) != ' ' && text.at(i) != '\t') {
                return false;
            }
        }
        return true;
    };
    if (!beginsLine(startMarker) || !beginsLine(endMarker)) {
        return false;
    }
    const qsizetype startLine = text.left(startMarker).count('\n');
    const qsizetype endLine = text.left(endMarker).count('\n');
    const QList<QByteArray> lines = text.split('\n');
    ShellLineReader reader;
    for (qsizetype i = 0; i <= endLine; ++i) {
        const ShellLineReader::Line read = reader.read(QString::fromUtf8(lines.at(i)));
        if ((i == startLine || i == endLine) && !read.topLevel) {
            return false;
        }
    }
    return true;
}

namespace {

// A failure to read a start-up file, in the words of this class.
ShellStartupFiles::Error readError(const platform::AtomicFile::Error &error, const QString &path) {
    if (error.kind() == platform::AtomicFile::Error::Kind::notAFile) {
        return ShellStartupFiles::Error(ShellStartupFiles::Error::Kind::notAFile, path);
    }
    return ShellStartupFiles::Error(ShellStartupFiles::Error::Kind::read, path,
                                    qt_error_string(error.errorNumber() != 0 ? error.errorNumber() : ENOENT));
}

// The file's text as the shell reads it; throws Error for a file that is not there, not a file, or not UTF-8.
QByteArray readOriginal(const platform::ForeignFileEdit &edit, const QString &path) {
    platform::ForeignFileEdit::Version version;
    try {
        version = edit.read();
    } catch (const platform::AtomicFile::Error &error) {
        throw readError(error, path);
    }
    if (!version.exists) {
        throw ShellStartupFiles::Error(ShellStartupFiles::Error::Kind::read, path, qt_error_string(ENOENT));
    }
    if (!version.bytes.isValidUtf8()) {
        throw ShellStartupFiles::Error(ShellStartupFiles::Error::Kind::notText, path);
    }
    return version.bytes;
}

} // namespace

ShellStartupFiles::Cleanup ShellStartupFiles::removeShellExports(const QString &file) const {
    QString path;
    const QStringList candidates = shellFiles() << fishConfig();
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).fileName() == file) {
            path = candidate;
        }
    }
    if (path.isEmpty()) {
        throw Error(Error::Kind::notStartupFile, file);
    }

    using Plan = platform::ForeignFileEdit::Plan;
    platform::ForeignFileEdit::Options options;
    options.removeWithin = homeDirectory_;
    const platform::ForeignFileEdit edit(path, options);
    // Another shell's language: found and reported, never edited.
    if (path == fishConfig()) {
        Cleanup cleanup;
        cleanup.file = file;
        const QByteArray original = readOriginal(edit, path);
        cleanup.notEdited = true;
        const QStringList lines = linesOf(QString::fromUtf8(original));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (isFishTelemetryLine(lines.at(i))) {
                cleanup.leftAlone << int(i + 1);
            }
        }
        if (!cleanup.leftAlone.isEmpty()) {
            log_->logFromAnyThread(
                QStringLiteral("[Config] Left telemetry line(s) %1 of %2 as they were: Tarnwick does not edit "
                               "fish's configuration")
                    .arg(formatLineNumbers(cleanup.leftAlone), file));
        }
        return cleanup;
    }
    Cleanup cleanup;
    // Lines for the log, written once the edit is through (the plan may be made twice).
    QStringList deferred;
    const auto planned = [&](const platform::ForeignFileEdit::Version &version, bool) -> Plan {
        if (!version.exists) {
            throw Error(Error::Kind::read, path, qt_error_string(ENOENT));
        }
        const QByteArray &original = version.bytes;
        if (!original.isValidUtf8()) {
            throw Error(Error::Kind::notText, path);
        }
        cleanup = Cleanup{};
        cleanup.file = file;
        deferred.clear();
        QByteArray result;

        // The former product's blocks: each from a start marker to the first end marker after it, through the
        // end of that marker's line (the rest of a comment) and its line break. Found on the bytes, so nothing
        // else can shift.
        const QByteArray start = blockStartMarker().toUtf8();
        const QByteArray end = blockEndMarker().toUtf8();
        const QByteArray note = noteLine().toUtf8().chopped(1);
        qsizetype copied = 0;
        for (qsizetype from = 0;;) {
            const qsizetype blockStart = original.indexOf(start, from);
            const qsizetype blockEnd = blockStart < 0 ? -1 : original.indexOf(end, blockStart + start.size());
            if (blockEnd < 0) {
                break;
            }
            qsizetype lineEnd = original.indexOf('\n', blockEnd);
            const qsizetype after = lineEnd < 0 ? original.size() : lineEnd + 1;
            from = after;
            if (!blockStandsAlone(original, blockStart, blockEnd)) {
                // Inside an if, a loop, a function or a case, taking the block out can leave that empty, which
                // is a syntax error. Left for the user; when no block could go, the lines around it are handled
                // as when there is none.
                if (cleanup.blockLeftAlone == 0) {
                    cleanup.blockLeftAlone = int(original.left(blockStart).count('\n')) + 1;
                }
                deferred << (QStringLiteral("[Config] Left the old telemetry block at line %1 of %2 as it was: it sits "
                                            "inside a compound command")
                                 .arg(original.left(blockStart).count('\n') + 1)
                                 .arg(file));
                continue;
            }
            // The note ends its line as the file does there (a file saved with CRLF keeps its carriage returns,
            // which bash would otherwise run as a command): as the end marker's line did, or, at the end of the
            // file, as the start marker's line does.
            if (lineEnd < 0) {
                lineEnd = original.indexOf('\n', blockStart);
            }
            const bool crlf = lineEnd > 0 && original.at(lineEnd - 1) == '\r';
            result += original.mid(copied, blockStart - copied) + note + (crlf ? "\r\n" : "\n");
            copied = after;
            cleanup.blockReplaced = true;
        }
        if (cleanup.blockReplaced) {
            result += original.mid(copied);
        } else {
            // Split at line feeds only and joined with them again, so carriage returns and the final line feed
            // come back as they were.
            const QList<QByteArray> lines = original.split('\n');
            ShellLineReader reader;
            QList<QByteArray> cleaned;
            cleaned.reserve(lines.size());
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString line = QString::fromUtf8(lines.at(i));
                const ShellLineReader::Line read = reader.read(line);
                if (!isTelemetryExportLine(line)) {
                    cleaned << lines.at(i);
                } else if (isPlainAssignment(read)) {
                    cleaned << commentedCopy(line, read).toUtf8();
                    ++cleanup.commentedOut;
                } else {
                    cleaned << lines.at(i);
                    cleanup.leftAlone << int(i + 1);
                }
            }
            result = cleaned.join('\n');
        }
        if (!cleanup.leftAlone.isEmpty()) {
            deferred << QStringLiteral("[Config] Left telemetry line(s) %1 of %2 as they were: they do more than "
                                       "set telemetry variables")
                            .arg(formatLineNumbers(cleanup.leftAlone), file);
        }
        if (result == original) {
            return Plan{};
        }
        // A start-up file linked from a dotfiles folder stays one file with its twin: the shared edit writes
        // into the file they share.
        return Plan{Plan::Action::write, result, true};
    };
    platform::ForeignFileEdit::Result outcome;
    try {
        outcome = edit.edit(planned);
    } catch (const platform::AtomicFile::Error &error) {
        using Kind = platform::AtomicFile::Error::Kind;
        if (error.kind() == Kind::read || error.kind() == Kind::notAFile) {
            throw readError(error, path);
        }
        // The file was read: what failed is the change (a file made read-only, a full disk, a read-only mount),
        // said as such, for the file itself.
        throw platform::ForeignFileError::naming(error, {QString(), QString(), path});
    }
    for (const QString &line : std::as_const(deferred)) {
        log_->logFromAnyThread(line);
    }
    if (outcome.ending == platform::ForeignFileEdit::Ending::busy ||
        outcome.ending == platform::ForeignFileEdit::Ending::changed) {
        log_->logFromAnyThread(QStringLiteral("[Config] %1 %2, so another program is writing it; left it alone")
                                   .arg(file, outcome.reason));
        throw Error(Error::Kind::changed, path);
    }
    cleanup.written = outcome.ending == platform::ForeignFileEdit::Ending::written;
    return cleanup;
}

} // namespace tarnwick
