#include "sounds/VibeSoundCueInstaller.h"

#include "agents/AgentFiles.h"
#include "agents/ConfigService.h"
#include "agents/TomlValues.h"
#include "platform/AtomicFile.h"
#include "platform/ForeignFileTexts.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <toml++/toml.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// ---- The file as TOML ------------------------------------------------------------------------------------------

std::optional<toml::table> parsedToml(const QByteArray &utf8) {
    try {
        return toml::parse(std::string_view(utf8.constData(), size_t(utf8.size())));
    } catch (const toml::parse_error &) {
        return std::nullopt;
    }
}

// The name of one of the app's tables in the "hooks" list: "tarnwick-" and the rest; nothing for any other.
std::optional<std::string> appsTableName(const toml::node &node) {
    const toml::table *table = node.as_table();
    if (table == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::string> name = (*table)["name"].value<std::string>();
    if (!name || !name->starts_with("tarnwick-")) {
        return std::nullopt;
    }
    return name;
}

// The document as the user wrote it: without the app's tables in the top-level "hooks" list (and without the
// list when nothing else was in it).
toml::table withoutAppsTables(toml::table document) {
    toml::array *hooks = document.get_as<toml::array>("hooks");
    if (hooks == nullptr) {
        return document;
    }
    const size_t before = hooks->size();
    for (auto item = hooks->begin(); item != hooks->end();) {
        item = appsTableName(*item) ? hooks->erase(item) : item + 1;
    }
    if (hooks->size() != before && hooks->empty()) {
        document.erase("hooks");
    }
    return document;
}

// The name and command of each of the app's tables in the top-level "hooks" list, in order.
std::vector<std::pair<std::string, std::string>> appsTables(const toml::table &document) {
    std::vector<std::pair<std::string, std::string>> found;
    if (const toml::array *hooks = document.get_as<toml::array>("hooks")) {
        for (const toml::node &item : *hooks) {
            if (const std::optional<std::string> name = appsTableName(item)) {
                found.emplace_back(*name, (*item.as_table())["command"].value_or(std::string()));
            }
        }
    }
    return found;
}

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
    case Kind::invalidToml:
        return QStringLiteral("Your Mistral Vibe hooks file isn't valid TOML, so Tarnwick left it alone. Fix "
                              "~/.vibe/hooks.toml and try again.");
    case Kind::cannotExtend:
        return QStringLiteral("Tarnwick can't add its [[hooks]] tables to ~/.vibe/hooks.toml, or take them out, "
                              "without changing how the rest of the file reads, so it left the file alone. Write "
                              "your own hooks as [[hooks]] tables, outside Tarnwick's section, and try again.");
    case Kind::hooksChanged:
        return platform::ForeignFileTexts::busy(
            {QStringLiteral("Mistral Vibe"), QStringLiteral("its hooks file"), QStringLiteral("~/.vibe/hooks.toml")});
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
    const bool wanted = settings.enabled && settings.tools.count(SoundTool::vibe) > 0;
    const std::map<SoundCue, QString> commands =
        wanted ? sounds_.commands(settings.cues, settings.quietTimes, false, settings.volume)
               : std::map<SoundCue, QString>{};
    const CueHookFile file(hooksPath(), homeDirectory_);
    const CueHookFile::Ending ending = file.edit([&](const CueHookFile::Version &version, bool again) {
        return plannedHooks(version, wanted, commands, again);
    });
    if (ending == CueHookFile::Ending::changed) {
        throw Failure(Failure::Kind::hooksChanged);
    }
}

CueHookFile::Plan VibeSoundCueInstaller::plannedHooks(const CueHookFile::Version &version, bool wanted,
                                                      const std::map<SoundCue, QString> &commands, bool again) const {
    using Action = CueHookFile::Plan::Action;
    // A version caught at the re-check that does not read is another program's save under way.
    const auto unreadable = [again](Failure::Kind kind) { return Failure(again ? Failure::Kind::hooksChanged : kind); };
    QString text;
    if (version.exists) {
        // The file's own byte-order mark is already off the text (and goes back on when it is written): a second
        // one is text, kept as it is.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        text = decoder(version.bytes);
        if (decoder.hasError()) {
            throw unreadable(Failure::Kind::unreadableHooks);
        }
    }
    if (!wanted && (!version.exists || !text.contains(QLatin1String("tarnwick-")))) {
        return {};
    }
    const QString userText = removingBlock(text);
    QString updated = userText;
    const std::optional<QString> newBlock = wanted ? block(commands) : std::nullopt;
    if (newBlock) {
        // The block's lines end as the file's own do.
        const QString ending = lineEnding(userText);
        if (!updated.isEmpty()) {
            updated += updated.endsWith(QLatin1Char('\n')) ? ending : ending + ending;
        }
        updated += ending == QLatin1String("\n") ? *newBlock : QString(*newBlock).replace(QLatin1Char('\n'), ending);
    }
    if (!version.exists && updated.isEmpty()) {
        return {};
    }
    // Nothing to take out ("tarnwick-" stood only in the user's own text): nothing is written, nor checked.
    if (version.exists && updated == text && !wanted) {
        return {};
    }

    // The block is text in a TOML file: the file must read as TOML, and with the block added or taken out
    // the rest of it must read exactly as before, so the user's own hooks keep loading, and the app's tables
    // must stand in the "hooks" list.
    // Read as the agent reads the file: with its byte-order mark, should it have one.
    const QByteArray mark = version.byteOrderMark ? platform::ForeignFileEdit::byteOrderMark() : QByteArray();
    const std::optional<toml::table> original = parsedToml(mark + version.bytes);
    if (!original) {
        throw unreadable(Failure::Kind::invalidToml);
    }
    if (version.exists && updated == text) {
        return {};
    }
    const QByteArray bytes = updated.toUtf8();
    const std::optional<toml::table> result = parsedToml(mark + bytes);
    std::vector<std::pair<std::string, std::string>> expected;
    if (newBlock) {
        for (const Table &table : tables) {
            if (const auto command = commands.find(table.cue); command != commands.end()) {
                expected.emplace_back(table.name, AgentFiles::toUtf8(command->second));
            }
        }
    }
    if (!result || !tomlvalues::sameValues(withoutAppsTables(*original), withoutAppsTables(*result)) ||
        appsTables(*result) != expected) {
        throw Failure(Failure::Kind::cannotExtend);
    }

    if (version.exists && isWhiteSpaceOnly(updated) &&
        !AgentFiles::itemExists(platform::AtomicFile::backupPath(hooksPath()))) {
        // No backup: the app made this file, and nothing of the user's is in it.
        return {Action::remove, {}, false};
    }
    // A file holding the block and nothing else is the app's own version, not one to go back to.
    const bool appsOwn = userText != text && isWhiteSpaceOnly(userText);
    return {Action::write, bytes, version.exists && !appsOwn};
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

QString VibeSoundCueInstaller::lineEnding(const QString &text) {
    const qsizetype feed = text.indexOf(QLatin1Char('\n'));
    return feed > 0 && text.at(feed - 1) == QLatin1Char('\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");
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
