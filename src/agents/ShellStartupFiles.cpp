#include "agents/ShellStartupFiles.h"

#include "platform/AtomicFile.h"
#include "service/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

using platform::AtomicFile;

namespace {

// The platform's white space without line breaks: tab and the Unicode space separators.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedBlanks(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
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

// The variable an assignment word sets ("NAME=value" or "NAME+=value"), or empty.
QString assignedName(const QString &word) {
    static const QRegularExpression assignment(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\+?="));
    const QRegularExpressionMatch match = assignment.match(word);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Reads a shell file line by line, well enough to tell where a line stands: inside a quoted text, a
// here-document, a command substitution or a block, continued from the line before, or on its own at
// the top level; and what it holds. It is not a shell parser. Where it cannot follow the file (a block
// closed that it never saw opened), it counts no later line as top-level, so that it can only ever err
// towards leaving a line alone.
class ShellLineReader {
public:
    struct Token {
        enum class Type { word, op };
        Type type = Type::word;
        QString text;              // as written, quotes included
        bool quoted = false;       // holds a quote or an escape
        bool substitution = false; // runs something: $(...), `...`, <(...), >(...)
    };

    struct Line {
        // The line begins on its own at the top level: not inside anything, not continued, in no block.
        bool topLevel = false;
        std::vector<Token> tokens; // up to an unquoted comment
        // The line does not end where it ends: a trailing backslash or operator, an open quote or
        // substitution, or a here-document starting after it.
        bool runsOn = false;
    };

    Line read(const QString &rawLine) {
        QString text = rawLine;
        if (text.endsWith(QLatin1Char('\r'))) {
            text.chop(1);
        }
        Line line;
        if (!heredocs_.empty()) {
            const Heredoc &heredoc = heredocs_.front();
            QString candidate = text;
            if (heredoc.stripTabs) {
                while (candidate.startsWith(QLatin1Char('\t'))) {
                    candidate.remove(0, 1);
                }
            }
            if (candidate == heredoc.delimiter) {
                heredocs_.pop_front();
            }
            return line; // a here-document's text, or its end: never a command of its own
        }

        line.topLevel = quote_ == Quote::none && !continued_ && substitutionDepth_ == 0 && blocks_.empty() && !lost_;
        if (!continued_ && quote_ == Quote::none && substitutionDepth_ == 0) {
            commandPosition_ = true;
        }
        continued_ = false;
        lex(text, line);
        const bool trailingOperator = !line.tokens.empty() && line.tokens.back().type == Token::Type::op &&
                                      isJoiningOperator(line.tokens.back().text);
        continued_ = continued_ || trailingOperator;
        line.runsOn = continued_ || quote_ != Quote::none || substitutionDepth_ > 0 || !heredocs_.empty();
        return line;
    }

private:
    enum class Quote { none, single, dollarSingle, doubled, backtick };

    struct Heredoc {
        QString delimiter;
        bool stripTabs = false;
    };

    static bool isJoiningOperator(const QString &op) {
        return op == QLatin1String("&&") || op == QLatin1String("||") || op == QLatin1String("|") ||
               op == QLatin1String("|&");
    }

    static bool isOperatorChar(QChar c) {
        return c == QLatin1Char(';') || c == QLatin1Char('&') || c == QLatin1Char('|') || c == QLatin1Char('<') ||
               c == QLatin1Char('>') || c == QLatin1Char('(') || c == QLatin1Char(')');
    }

    // A here-document's delimiter word with its quoting taken off.
    static QString unquoted(const QString &word) {
        QString result;
        for (qsizetype i = 0; i < word.size(); ++i) {
            const QChar c = word.at(i);
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                continue;
            }
            if (c == QLatin1Char('\\') && i + 1 < word.size()) {
                result += word.at(++i);
                continue;
            }
            result += c;
        }
        return result;
    }

    void lex(const QString &text, Line &line) {
        Token word;
        bool inWord = quote_ != Quote::none || substitutionDepth_ > 0;
        word.quoted = inWord; // the rest of a word begun on an earlier line is never a keyword
        const auto endWord = [&] {
            if (inWord) {
                finishWord(std::move(word), line);
                word = Token();
                inWord = false;
            }
        };
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = text.at(i);
            const QChar next = i + 1 < size ? text.at(i + 1) : QChar();
            switch (quote_) {
            case Quote::single:
                word.text += c;
                if (c == QLatin1Char('\'')) {
                    quote_ = Quote::none;
                }
                continue;
            case Quote::dollarSingle:
                word.text += c;
                if (c == QLatin1Char('\\') && i + 1 < size) {
                    word.text += text.at(++i);
                } else if (c == QLatin1Char('\'')) {
                    quote_ = Quote::none;
                }
                continue;
            case Quote::doubled:
            case Quote::backtick: {
                const QChar closing = quote_ == Quote::doubled ? QLatin1Char('"') : QLatin1Char('`');
                word.text += c;
                if (c == QLatin1Char('\\')) {
                    if (i + 1 < size) {
                        word.text += text.at(++i);
                    } else {
                        continued_ = true;
                    }
                } else if (c == closing) {
                    quote_ = Quote::none;
                } else if (quote_ == Quote::doubled &&
                           (c == QLatin1Char('`') || (c == QLatin1Char('$') && next == QLatin1Char('(')))) {
                    word.substitution = true;
                }
                continue;
            }
            case Quote::none:
                break;
            }

            if (substitutionDepth_ > 0) {
                // Inside $( ... ): only its nesting and its quotes matter here.
                word.text += c;
                if (c == QLatin1Char('(')) {
                    ++substitutionDepth_;
                } else if (c == QLatin1Char(')')) {
                    --substitutionDepth_;
                } else if (c == QLatin1Char('\'')) {
                    quote_ = Quote::single;
                } else if (c == QLatin1Char('"')) {
                    quote_ = Quote::doubled;
                } else if (c == QLatin1Char('\\') && i + 1 < size) {
                    word.text += text.at(++i);
                }
                continue;
            }

            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || isBlank(c)) {
                endWord();
                continue;
            }
            if (c == QLatin1Char('#') && !inWord) {
                return; // a comment runs to the end of the line
            }
            if (c == QLatin1Char('\\')) {
                if (i + 1 < size) {
                    inWord = true;
                    word.quoted = true;
                    word.text += c;
                    word.text += text.at(++i);
                } else {
                    continued_ = true;
                }
                continue;
            }
            if (c == QLatin1Char('\'')) {
                inWord = true;
                word.quoted = true;
                word.text += c;
                quote_ = Quote::single;
                continue;
            }
            if (c == QLatin1Char('"')) {
                inWord = true;
                word.quoted = true;
                word.text += c;
                quote_ = Quote::doubled;
                continue;
            }
            if (c == QLatin1Char('`')) {
                inWord = true;
                word.substitution = true;
                word.text += c;
                quote_ = Quote::backtick;
                continue;
            }
            if (c == QLatin1Char('$') && next == QLatin1Char('\'')) {
                inWord = true;
                word.quoted = true;
                word.text += QStringLiteral("$'");
                ++i;
                quote_ = Quote::dollarSingle;
                continue;
            }
            if (c == QLatin1Char('$') && next == QLatin1Char('(')) {
                inWord = true;
                word.substitution = true;
                word.text += QStringLiteral("$(");
                ++i;
                substitutionDepth_ = 1;
                continue;
            }
            if ((c == QLatin1Char('<') || c == QLatin1Char('>')) && next == QLatin1Char('(')) {
                endWord();
                inWord = true;
                word.substitution = true;
                word.text += c;
                word.text += next;
                ++i;
                substitutionDepth_ = 1;
                continue;
            }
            if (isOperatorChar(c)) {
                endWord();
                QString op(c);
                if (c == QLatin1Char('<') && next == QLatin1Char('<')) {
                    op += next;
                    ++i;
                    if (i + 1 < size && text.at(i + 1) == QLatin1Char('<')) {
                        op += text.at(++i); // a here-string, no document follows
                    } else {
                        expectDelimiter_ = true;
                        stripTabs_ = false;
                        if (i + 1 < size && text.at(i + 1) == QLatin1Char('-')) {
                            op += text.at(++i);
                            stripTabs_ = true;
                        }
                    }
                } else if (next == c || (c == QLatin1Char('|') && next == QLatin1Char('&')) ||
                           (c == QLatin1Char('&') && next == QLatin1Char('>')) ||
                           (c == QLatin1Char('>') && (next == QLatin1Char('&') || next == QLatin1Char('|'))) ||
                           (c == QLatin1Char(';') && next == QLatin1Char('&'))) {
                    op += next;
                    ++i;
                }
                finishOperator(op, line);
                continue;
            }
            inWord = true;
            word.text += c;
        }
        if (quote_ == Quote::none && substitutionDepth_ == 0) {
            endWord();
        } else {
            // The word goes on on the next line; it counts for this line as it stands.
            line.tokens.push_back(word);
        }
    }

    void finishWord(Token word, Line &line) {
        if (expectDelimiter_) {
            expectDelimiter_ = false;
            heredocs_.push_back(Heredoc{unquoted(word.text), stripTabs_});
            line.tokens.push_back(std::move(word));
            return;
        }
        const bool plainWord = !word.quoted && !word.substitution;
        const QString &text = word.text;
        bool nextIsCommand = false;
        if (plainWord && text == QLatin1String("{")) {
            open(text);
            nextIsCommand = true;
        } else if (plainWord && text == QLatin1String("}")) {
            close(QStringLiteral("{"));
        } else if (plainWord && commandPosition_) {
            if (text == QLatin1String("if") || text == QLatin1String("while") || text == QLatin1String("until")) {
                open(text);
                nextIsCommand = true;
            } else if (text == QLatin1String("for") || text == QLatin1String("select") ||
                       text == QLatin1String("case")) {
                open(text);
            } else if (text == QLatin1String("fi")) {
                close(QStringLiteral("if"));
            } else if (text == QLatin1String("done")) {
                closeLoop();
            } else if (text == QLatin1String("esac")) {
                close(QStringLiteral("case"));
            } else if (text == QLatin1String("then") || text == QLatin1String("else") ||
                       text == QLatin1String("elif") || text == QLatin1String("do") || text == QLatin1String("!") ||
                       text == QLatin1String("time") || !assignedName(text).isEmpty()) {
                nextIsCommand = true;
            }
        }
        commandPosition_ = nextIsCommand;
        line.tokens.push_back(std::move(word));
    }

    void finishOperator(const QString &op, Line &line) {
        if (op == QLatin1String("(") || op == QLatin1String("((")) {
            if (blocks_.empty() || blocks_.back() != QLatin1String("case")) {
                for (qsizetype n = 0; n < op.size(); ++n) {
                    open(QStringLiteral("("));
                }
            }
        } else if (op == QLatin1String(")") || op == QLatin1String("))")) {
            if (blocks_.empty() || blocks_.back() != QLatin1String("case")) {
                for (qsizetype n = 0; n < op.size(); ++n) {
                    close(QStringLiteral("("));
                }
            }
        }
        commandPosition_ = op == QLatin1String(";") || op == QLatin1String("&") || op == QLatin1String("&&") ||
                           op == QLatin1String("||") || op == QLatin1String("|") || op == QLatin1String("|&") ||
                           op == QLatin1String("(") || op == QLatin1String(")") || op == QLatin1String(";;") ||
                           op == QLatin1String(";&");
        Token token;
        token.type = Token::Type::op;
        token.text = op;
        line.tokens.push_back(std::move(token));
    }

    void open(const QString &kind) { blocks_.push_back(kind); }

    void close(const QString &kind) {
        if (blocks_.empty() || blocks_.back() != kind) {
            lost_ = true;
            blocks_.clear();
            return;
        }
        blocks_.pop_back();
    }

    void closeLoop() {
        if (blocks_.empty() ||
            (blocks_.back() != QLatin1String("for") && blocks_.back() != QLatin1String("while") &&
             blocks_.back() != QLatin1String("until") && blocks_.back() != QLatin1String("select"))) {
            lost_ = true;
            blocks_.clear();
            return;
        }
        blocks_.pop_back();
    }

    Quote quote_ = Quote::none;
    int substitutionDepth_ = 0;
    bool continued_ = false;
    bool commandPosition_ = true;
    bool expectDelimiter_ = false;
    bool stripTabs_ = false;
    std::deque<Heredoc> heredocs_;
    std::vector<QString> blocks_;
    bool lost_ = false;
};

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
        QString name = assignedName(token.text);
        if (name.isEmpty() && exported && isIdentifier(token.text)) {
            name = token.text; // "export NAME" exports a variable set before
        }
        if (name.isEmpty() || !holdsTelemetryName(name)) {
            return false;
        }
    }
    return true;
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
    }
    return reason_;
}

QString ShellStartupFiles::Cleanup::userText() const {
    if (leftAlone.isEmpty()) {
        return {};
    }
    if (leftAlone.size() == 1) {
        return QStringLiteral("Tarnwick left line %1 of %2 as it was: it does more than set telemetry variables. "
                              "Edit it by hand.")
            .arg(leftAlone.front())
            .arg(file);
    }
    return QStringLiteral("Tarnwick left lines %1 of %2 as they were: they do more than set telemetry variables. "
                          "Edit them by hand.")
        .arg(formatLineNumbers(leftAlone), file);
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
    for (const char *name : {".zshrc", ".bashrc", ".zprofile", ".bash_profile"}) {
        files << homeDirectory_ + QLatin1Char('/') + QLatin1String(name);
    }
    return files;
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
    if (isTelemetryExportLine(line) && isPlainTelemetryAssignment(line)) {
        return commentPrefix() + line;
    }
    return line;
}

QStringList ShellStartupFiles::shellFilesWithTelemetryExports() const {
    QStringList found;
    for (const QString &path : shellFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError || !bytes.isValidUtf8()) {
            continue;
        }
        const QString text = QString::fromUtf8(bytes);
        qsizetype start = 0;
        bool listed = false;
        for (qsizetype i = 0; i <= text.size() && !listed; ++i) {
            if (i == text.size() || isLineBreak(text.at(i))) {
                listed = isTelemetryExportLine(text.mid(start, i - start));
                start = i + 1;
            }
        }
        if (listed) {
            found << QFileInfo(path).fileName();
        }
    }
    return found;
}

ShellStartupFiles::Cleanup ShellStartupFiles::removeShellExports(const QString &file) const {
    QString path;
    for (const QString &candidate : shellFiles()) {
        if (QFileInfo(candidate).fileName() == file) {
            path = candidate;
        }
    }
    if (path.isEmpty()) {
        throw Error(Error::Kind::notStartupFile, file);
    }

    QFile input(path);
    if (QFileInfo(path).isDir()) {
        throw Error(Error::Kind::read, path, qt_error_string(EISDIR));
    }
    if (!input.open(QIODevice::ReadOnly)) {
        throw Error(Error::Kind::read, path, input.errorString());
    }
    const QByteArray original = input.readAll();
    if (input.error() != QFileDevice::NoError) {
        throw Error(Error::Kind::read, path, input.errorString());
    }
    input.close();
    if (!original.isValidUtf8()) {
        throw Error(Error::Kind::notText, path);
    }

    Cleanup cleanup;
    cleanup.file = file;
    QByteArray result;

    // The former product's block: from its first start marker to the first end marker after it, and the
    // line feed after that when there is one. Found on the bytes, so nothing else can shift.
    const QByteArray start = blockStartMarker().toUtf8();
    const QByteArray end = blockEndMarker().toUtf8();
    const qsizetype blockStart = original.indexOf(start);
    const qsizetype blockEnd = blockStart < 0 ? -1 : original.indexOf(end, blockStart + start.size());
    if (blockEnd >= 0) {
        qsizetype after = blockEnd + end.size();
        if (after < original.size() && original.at(after) == '\n') {
            ++after;
        }
        result = original.left(blockStart) + noteLine().toUtf8() + original.mid(after);
        cleanup.blockReplaced = true;
    } else {
        // Split at line feeds only and joined with them again, so carriage returns and the final line feed
        // come back as they were.
        const QList<QByteArray> lines = original.split('\n');
        ShellLineReader reader;
        QList<QByteArray> cleaned;
        cleaned.reserve(lines.size());
        const QByteArray prefix = commentPrefix().toUtf8();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = QString::fromUtf8(lines.at(i));
            const ShellLineReader::Line read = reader.read(line);
            if (!isTelemetryExportLine(line)) {
                cleaned << lines.at(i);
            } else if (isPlainAssignment(read)) {
                cleaned << prefix + lines.at(i);
                ++cleanup.commentedOut;
            } else {
                cleaned << lines.at(i);
                cleanup.leftAlone << int(i + 1);
            }
        }
        result = cleaned.join('\n');
    }

    if (!cleanup.leftAlone.isEmpty()) {
        log_->log(QStringLiteral("[Config] Left telemetry line(s) %1 of %2 as they were: they do more than set "
                                 "telemetry variables")
                      .arg(formatLineNumbers(cleanup.leftAlone), file));
    }
    if (result == original) {
        return cleanup;
    }
    AtomicFile::backupOnce(path);
    AtomicFile::Options options;
    options.keepMode = true;
    AtomicFile::write(path, result, options);
    cleanup.written = true;
    return cleanup;
}

} // namespace tarnwick
