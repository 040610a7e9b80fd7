#include "sounds/VibeSoundCueInstaller.h"

#include "agents/AgentFiles.h"
#include "agents/ConfigService.h"
#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

namespace tarnwick {

namespace {

// A line as the markers are looked for in it: without the carriage return an editor may have left at its
// end, and without the spaces and tabs around it.
QString markerText(QStringView line) {
    if (line.endsWith(QLatin1Char('\r'))) {
        line.chop(1);
    }
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && (line[first] == QLatin1Char(' ') || line[first] == QLatin1Char('\t'))) {
        ++first;
    }
    while (last > first && (line[last - 1] == QLatin1Char(' ') || line[last - 1] == QLatin1Char('\t'))) {
        --last;
    }
    return line.mid(first, last - first).toString();
}

bool isEmptyLine(const QString &line) {
    return line.isEmpty() || line == QLatin1String("\r");
}

bool isWhiteSpaceOnly(const QString &text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

struct Table {
    SoundCue cue;
    const char *name;
    const char *type;
    const char *match;
};

constexpr Table tables[] = {
    {SoundCue::sessionStart, "tarnwick-session-start", "session_start", "startup"},
    {SoundCue::needsPermission, "tarnwick-needs-permission", "notification", "approval_requested"},
    {SoundCue::waiting, "tarnwick-waiting", "notification", "question_asked"},
    {SoundCue::finished, "tarnwick-finished", "notification", "turn_completed"},
};

} // namespace

VibeSoundCueInstaller::Failure::Failure(Kind kind)
    : kind_(kind)
    , what_(userText().toUtf8()) {}

QString VibeSoundCueInstaller::Failure::userText() const {
    switch (kind_) {
    case Kind::unreadableHooks:
        return QStringLiteral("Tarnwick couldn't read ~/.vibe/hooks.toml as text, so it left the file alone.");
    case Kind::brokenBlock:
        return QStringLiteral("The Tarnwick section in ~/.vibe/hooks.toml has lost a start or end line, or appears "
                              "twice, so Tarnwick left the file alone. Delete the lines from \u201c# >>> "
                              "tarnwick-sound-cue\u201d to \u201c# <<< tarnwick-sound-cue\u201d and try again.");
    case Kind::nameOutsideBlock:
        break;
    }
    return QStringLiteral("~/.vibe/hooks.toml has a hook named \u201ctarnwick-\u2026\u201d outside Tarnwick's "
                          "section, so Tarnwick left the file alone. Rename or remove it and try again.");
}

VibeSoundCueInstaller::VibeSoundCueInstaller(QString homeDirectory, std::optional<SoundCueInstaller> sounds)
    : homeDirectory_(std::move(homeDirectory))
    , sounds_(sounds ? std::move(*sounds) : SoundCueInstaller(homeDirectory_)) {
    while (homeDirectory_.size() > 1 && homeDirectory_.endsWith(QLatin1Char('/'))) {
        homeDirectory_.chop(1);
    }
}

QString VibeSoundCueInstaller::hooksPath() const {
    return homeDirectory_ + QStringLiteral("/.vibe/hooks.toml");
}

void VibeSoundCueInstaller::apply(const SoundCueSettings &settings) const {
    const QString path = hooksPath();
    const std::optional<QByteArray> bytes = AgentFiles::readExisting(path);
    const bool existed = bytes.has_value();
    QString text;
    if (existed) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder(*bytes);
        if (decoder.hasError()) {
            throw Failure(Failure::Kind::unreadableHooks);
        }
    }

    const bool wanted = settings.enabled && settings.tools.count(SoundTool::vibe) > 0;
    if (!wanted && (!existed || !text.contains(QLatin1String("tarnwick-")))) {
        return;
    }
    QString updated = removingBlock(text);
    if (wanted) {
        const std::optional<QString> newBlock =
            block(sounds_.commands(settings.cues, settings.quietTimes, false, settings.volume));
        if (newBlock) {
            if (!updated.isEmpty()) {
                updated += updated.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n") : QStringLiteral("\n\n");
            }
            updated += *newBlock;
        }
    }

    if (existed && updated == text) {
        return;
    }
    const QString backup = platform::AtomicFile::backupPath(path);
    if (existed && isWhiteSpaceOnly(updated) && !AgentFiles::itemExists(backup)) {
        // No backup: the app made this file, and nothing of the user's is in it.
        SoundCueInstaller::removeFile(path);
        return;
    }
    if (!existed && updated.isEmpty()) {
        return;
    }
    AgentFiles::makeFolder(homeDirectory_ + QStringLiteral("/.vibe"), 0700);
    if (existed) {
        platform::AtomicFile::backupOnce(path);
    }
    SoundCueInstaller::writeAtomically(updated.toUtf8(), path);
}

QCoro::Task<bool> VibeSoundCueInstaller::isDetected(QString homeDirectory) {
    if (QFileInfo(homeDirectory + QStringLiteral("/.vibe")).isDir()) {
        co_return true;
    }
    const ConfigService config(homeDirectory);
    co_return co_await config.isVibeInstalled();
}

QString VibeSoundCueInstaller::removingBlock(const QString &text) {
    static const QRegularExpression tarnwickName(QStringLiteral("^[ \\t]*name[ \\t]*=[ \\t]*[\"']tarnwick-"),
                                                 QRegularExpression::MultilineOption);
    QStringList lines = text.split(QLatin1Char('\n'));
    const QString start = QString::fromLatin1("# >>> tarnwick-sound-cue");
    const QString end = QString::fromLatin1(endLine);
    std::vector<qsizetype> starts;
    std::vector<qsizetype> ends;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = markerText(lines[i]);
        if (line.startsWith(start)) {
            starts.push_back(i);
        } else if (line == end) {
            ends.push_back(i);
        }
    }
    if (starts.size() != ends.size() || starts.size() >= 2) {
        throw Failure(Failure::Kind::brokenBlock);
    }
    if (starts.size() == 1) {
        if (ends[0] <= starts[0]) {
            throw Failure(Failure::Kind::brokenBlock);
        }
        qsizetype from = starts[0];
        if (from > 0 && isEmptyLine(lines[from - 1])) {
            --from;
        }
        lines.erase(lines.begin() + from, lines.begin() + ends[0] + 1);
    }
    const QString result = lines.join(QLatin1Char('\n'));
    if (tarnwickName.match(result).hasMatch()) {
        throw Failure(Failure::Kind::nameOutsideBlock);
    }
    return result;
}

std::optional<QString> VibeSoundCueInstaller::block(const std::map<SoundCue, QString> &commands) {
    QStringList written;
    for (const Table &table : tables) {
        const auto command = commands.find(table.cue);
        if (command == commands.end()) {
            continue;
        }
        written.append(
            QStringList{QStringLiteral("[[hooks]]"), QStringLiteral("name = \"%1\"").arg(QLatin1String(table.name)),
                        QStringLiteral("type = \"%1\"").arg(QLatin1String(table.type)),
                        QStringLiteral("match = \"%1\"").arg(QLatin1String(table.match)),
                        QStringLiteral("command = ") + tomlString(command->second), QStringLiteral("timeout = 10.0")}
                .join(QLatin1Char('\n')));
    }
    if (written.isEmpty()) {
        return std::nullopt;
    }
    return QString::fromLatin1(startLine) + QLatin1Char('\n') + written.join(QStringLiteral("\n\n")) +
           QLatin1Char('\n') + QString::fromLatin1(endLine) + QLatin1Char('\n');
}

QString VibeSoundCueInstaller::tomlString(const QString &text) {
    QString quoted = QStringLiteral("\"");
    for (const char32_t scalar : text.toUcs4()) {
        switch (scalar) {
        case U'\b':
            quoted += QStringLiteral("\\b");
            break;
        case U'\t':
            quoted += QStringLiteral("\\t");
            break;
        case U'\n':
            quoted += QStringLiteral("\\n");
            break;
        case U'\f':
            quoted += QStringLiteral("\\f");
            break;
        case U'\r':
            quoted += QStringLiteral("\\r");
            break;
        case U'"':
            quoted += QStringLiteral("\\\"");
            break;
        case U'\\':
            quoted += QStringLiteral("\\\\");
            break;
        default:
            if (scalar < 0x20 || scalar == 0x7F) {
                quoted += QString::asprintf("\\u%04X", unsigned(scalar));
            } else {
                quoted += QString::fromUcs4(&scalar, 1);
            }
        }
    }
    return quoted + QLatin1Char('"');
}

} // namespace tarnwick
