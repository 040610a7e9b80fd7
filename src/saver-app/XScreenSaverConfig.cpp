#include "saver-app/XScreenSaverConfig.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

namespace tarnwick {

namespace {

const QByteArray separator = QByteArrayLiteral("\\n");

// An odd run of backslashes at the end: an even one is escaped backslashes, which end the line.
bool continues(const QByteArray &line) {
    qsizetype backslashes = 0;
    while (backslashes < line.size() && line.at(line.size() - 1 - backslashes) == '\\') {
        ++backslashes;
    }
    return backslashes % 2 == 1;
}

// A line's part of the list's value: without the resource name on the first line, without the continuation mark.
QByteArray listPart(const QByteArray &line, bool header) {
    QByteArray part = line;
    if (header) {
        part = part.mid(part.indexOf(':') + 1);
    }
    if (continues(part)) {
        part.chop(1);
    }
    return part;
}

bool isBlank(QByteArrayView text) {
    return text.trimmed().isEmpty();
}

bool isProgramsHeader(const QByteArray &line) {
    return line.trimmed().startsWith("programs:");
}

// `"Tarnwick"  '/path/tarnwick-saver' -root`: a program path in single quotes for the shell XScreenSaver runs
// the entry with.
QString quotedForShell(const QString &program) {
    return QLatin1Char('\'') + program + QLatin1Char('\'');
}

} // namespace

XScreenSaverConfig::XScreenSaverConfig(const QByteArray &bytes, QString saverFolder)
    : lines_(bytes.split('\n'))
    , saverFolder_(std::move(saverFolder)) {
    parse();
}

QString XScreenSaverConfig::path() {
    return platform::Paths::inHome(QStringLiteral(".xscreensaver"));
}

void XScreenSaverConfig::parse() {
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        if (isProgramsHeader(lines_[i])) {
            programsHeader_ = i;
            break;
        }
    }
    if (!programsHeader_) {
        return;
    }
    qsizetype end = *programsHeader_;
    while (end + 1 < lines_.size() && continues(lines_[end])) {
        ++end;
    }
    programsEnd_ = end;

    struct Open {
        QByteArray text;
        qsizetype firstLine = 0;
        bool atLineStart = false;
    };
    Open current{{}, *programsHeader_, false};
    std::vector<Program> found;
    const auto close = [&](qsizetype line, bool atLineEnd) {
        // Runs of blanks (tabs for alignment, the line breaks of a long entry) read as one space.
        const QString text = QString::fromUtf8(current.text).simplified();
        if (!text.isEmpty()) {
            Program program;
            program.firstLine = current.firstLine;
            program.lastLine = line;
            program.wholeLines = current.atLineStart && atLineEnd;
            QString rest = text;
            if (rest.startsWith(QLatin1Char('-'))) {
                program.enabled = false;
                rest = rest.mid(1).trimmed();
            }
            static const QRegularExpression visual(QStringLiteral("^[A-Za-z0-9_-]+:\\s"));
            if (const QRegularExpressionMatch match = visual.match(rest); match.hasMatch()) {
                rest = rest.mid(match.capturedLength()).trimmed();
            }
            if (rest.startsWith(QLatin1Char('"'))) {
                const qsizetype closing = rest.indexOf(QLatin1Char('"'), 1);
                if (closing > 0) {
                    program.name = rest.mid(1, closing - 1);
                    rest = rest.mid(closing + 1).trimmed();
                }
            }
            program.command = rest;
            program.index = int(found.size());
            program.ours = program.name == QLatin1String("Tarnwick") && !saverFolder_.isEmpty() &&
                           program.command.contains(saverFolder_ + QLatin1Char('/'));
            found.push_back(std::move(program));
        }
        current = Open{};
    };

    for (qsizetype i = *programsHeader_; i <= end; ++i) {
        const QByteArray part = listPart(lines_[i], i == *programsHeader_);
        if (current.text.isEmpty()) {
            // An entry begins on this line; it owns the line when nothing of the list came before on it.
            current.firstLine = i;
            current.atLineStart = i != *programsHeader_;
        }
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = part.indexOf(separator, from);
            if (at < 0) {
                current.text += part.mid(from);
                break;
            }
            current.text += part.mid(from, at - from);
            from = at + separator.size();
            close(i, isBlank(QByteArrayView(part).sliced(from)));
            current.firstLine = i;
            current.atLineStart = false;
        }
        if (isBlank(current.text)) {
            // Only blanks so far: the next entry starts at the next line's beginning.
            current.text.clear();
        } else if (i == end) {
            close(i, true);
        } else {
            current.text += ' ';
        }
    }
    programs_ = std::move(found);
}

std::optional<int> XScreenSaverConfig::ourIndex() const {
    for (const Program &program : programs_) {
        if (program.ours) {
            return program.index;
        }
    }
    return std::nullopt;
}

std::optional<QString> XScreenSaverConfig::value(const QString &key) const {
    const QByteArray prefix = key.toUtf8() + ':';
    for (const QByteArray &line : lines_) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith(prefix)) {
            return QString::fromUtf8(trimmed.mid(prefix.size())).trimmed();
        }
    }
    return std::nullopt;
}

QByteArray XScreenSaverConfig::entryLine(const QString &program, bool continuing) const {
    QByteArray line = "\t\t      \"Tarnwick\"  " + quotedForShell(program).toUtf8() + " -root\t\t\t    \\n";
    if (continuing) {
        line += '\\';
    }
    return line;
}

std::optional<QByteArray> XScreenSaverConfig::withEntry(const QString &program) const {
    if (program.contains(QLatin1Char('\'')) || program.contains(QLatin1Char('\\')) ||
        program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r'))) {
        return std::nullopt;
    }
    QList<QByteArray> lines = lines_;
    if (!programsHeader_) {
        // No list yet: one of our own at the end of the file.
        if (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
        lines.append(QByteArrayLiteral("programs:\t\t\t\t\t\t\t\t      \\"));
        lines.append(entryLine(program, false));
        lines.append(QByteArray());
        return lines.join('\n');
    }

    std::vector<const Program *> ours;
    for (const Program &entry : programs_) {
        if (entry.ours && entry.wholeLines) {
            ours.push_back(&entry);
        }
    }
    if (!ours.empty()) {
        // The first one takes the new line in its place (so "selected:" still points at it); later copies go.
        for (auto it = ours.rbegin(); it != ours.rend(); ++it) {
            const Program &entry = **it;
            const bool keep = it + 1 == ours.rend();
            const bool lastContinues = continues(lines[entry.lastLine]);
            lines.remove(entry.firstLine, entry.lastLine - entry.firstLine + 1);
            if (keep) {
                lines.insert(entry.firstLine, entryLine(program, lastContinues));
            } else if (!lastContinues && entry.firstLine > 0 && continues(lines[entry.firstLine - 1])) {
                lines[entry.firstLine - 1].chop(1);
            }
        }
        return lines.join('\n');
    }

    // At the end of the list, so that no other entry moves. The line before goes on to ours.
    QByteArray &last = lines[programsEnd_];
    // A list that ends the file on a continuation mark already goes on: that mark leads to ours now. Another
    // one after the separator would make the first an escaped backslash in the entry before.
    if (continues(last)) {
        last.chop(1);
    }
    // The last entry needs its separator before ours, also when blank lines of the list follow it.
    for (qsizetype i = programsEnd_; i >= *programsHeader_; --i) {
        const QByteArray part = listPart(lines[i], i == *programsHeader_);
        if (!isBlank(part)) {
            if (!part.trimmed().endsWith(separator)) {
                last += separator;
            }
            break;
        }
    }
    last += '\\';
    lines.insert(programsEnd_ + 1, entryLine(program, false));
    return lines.join('\n');
}

QByteArray XScreenSaverConfig::withoutEntry() const {
    QList<QByteArray> lines = lines_;
    for (auto it = programs_.rbegin(); it != programs_.rend(); ++it) {
        const Program &entry = *it;
        if (!entry.ours || !entry.wholeLines) {
            continue;
        }
        const bool lastContinues = continues(lines[entry.lastLine]);
        lines.remove(entry.firstLine, entry.lastLine - entry.firstLine + 1);
        // Ours ended the list: the line before now ends it, as it did before ours was added.
        if (!lastContinues && entry.firstLine > 0 && continues(lines[entry.firstLine - 1])) {
            lines[entry.firstLine - 1].chop(1);
        }
    }
    return lines.join('\n');
}

QString XScreenSaverConfig::displayName(const Program &program) {
    if (!program.name.isEmpty()) {
        return program.name;
    }
    const QString word = program.command.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    return QFileInfo(word).fileName();
}

std::optional<qint64> XScreenSaverConfig::parseDuration(const QString &text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.isEmpty() || parts.size() > 3) {
        return std::nullopt;
    }
    qint64 total = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const qint64 number = part.toLongLong(&ok);
        if (!ok || number < 0 || part.isEmpty() || part.size() > 6) {
            return std::nullopt;
        }
        total = total * 60 + number;
    }
    // A plain number is minutes.
    return parts.size() == 1 ? total * 60 : total;
}

} // namespace tarnwick
