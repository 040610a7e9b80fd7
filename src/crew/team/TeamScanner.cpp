#include "crew/team/TeamScanner.h"

#include "crew/team/CrewText.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <sys/stat.h>

namespace tarnwick {

namespace {

std::optional<QString> field(const QMap<QString, QString> &map, const char *key) {
    const auto found = map.constFind(QString::fromLatin1(key));
    if (found == map.constEnd()) {
        return std::nullopt;
    }
    return found.value();
}

// An optional sign and one or more decimal digits, within the 64-bit range.
std::optional<std::int64_t> integer(const QString &text) {
    qsizetype start = 0;
    if (!text.isEmpty() && (text.at(0) == u'+' || text.at(0) == u'-')) {
        start = 1;
    }
    if (start == text.size()) {
        return std::nullopt;
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

bool pathLess(const QString &a, const QString &b) {
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

char32_t firstPoint(const QString &line) {
    if (line.isEmpty()) {
        return 0;
    }
    if (line.at(0).isHighSurrogate() && line.size() > 1) {
        return QChar::surrogateToUcs4(line.at(0), line.at(1));
    }
    return line.at(0).unicode();
}

} // namespace

QMap<QString, QString> TeamScanner::frontMatter(const QString &text) {
    const QStringList lines = crewtext::splitLines(crewtext::withoutByteOrderMark(text), true);
    if (crewtext::trimBlanks(lines.first()) != QLatin1String("---")) {
        return {};
    }
    QMap<QString, QString> map;
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QString &line = lines.at(index);
        if (crewtext::trimBlanks(line) == QLatin1String("---")) {
            return map;
        }
        if (line.isEmpty()) {
            continue;
        }
        const char32_t first = firstPoint(line);
        if (crewtext::isWhiteSpace(first) || first == U'#' || first == U'-') {
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) {
            continue;
        }
        const QString key = crewtext::trimBlanks(line.left(colon));
        QString value = crewtext::trimBlanks(line.mid(colon + 1));
        if (crewtext::characterCount(value) >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front()) {
            const bool doubleQuoted = value.front() == u'"';
            value = value.mid(1, value.size() - 2);
            if (doubleQuoted) {
                value.replace(QLatin1String("\\\""), QLatin1String("\""));
                value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
            }
        }
        if (!key.isEmpty() && !value.isEmpty()) {
            map.insert(key, value);
        }
    }
    return {};
}

bool TeamScanner::isPlainFileName(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/') &&
           !name.contains(QChar(u'\0'));
}

std::optional<QDateTime> TeamScanner::modificationDate(const QString &file) {
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0) {
        return std::nullopt;
    }
    const qint64 msecs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

std::optional<TeamMember> TeamScanner::member(const QString &file, QSet<QString> &taken) {
    return readMember(file, taken, std::nullopt);
}

std::optional<TeamMember> TeamScanner::readMember(const QString &file, QSet<QString> &taken,
                                                  const std::optional<std::optional<QDateTime>> &listedDate) {
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(file);
    if (!bytes) {
        return std::nullopt;
    }
    const std::optional<QString> text = crewtext::decodeUtf8(*bytes);
    if (!text) {
        return std::nullopt;
    }
    const QMap<QString, QString> map = frontMatter(*text);
    const std::optional<QString> name = field(map, "name");
    // The name becomes a folder under agent-memory and a file to remove: it must stay one path component.
    if (!name || !isPlainFileName(*name) || taken.contains(*name)) {
        return std::nullopt;
    }
    taken.insert(*name);

    TeamMember result;
    result.name = *name;
    result.description = field(map, "description");
    result.model = field(map, "model");
    result.memoryScope = field(map, "memory");
    result.charterURL = file;
    result.charterModified = listedDate ? *listedDate : modificationDate(file);
    if (map.contains(QStringLiteral("tarnwick-crew"))) {
        TeamMember::Persona persona;
        persona.name = field(map, "tarnwick-name").value_or(TeamMember::derivedName(*name));
        persona.face = field(map, "tarnwick-face");
        persona.title = field(map, "tarnwick-title");
        persona.community = field(map, "tarnwick-community");
        if (const std::optional<QString> version = field(map, "tarnwick-version")) {
            persona.communityVersion = integer(*version);
        }
        result.persona = persona;
    }
    return result;
}

QList<TeamMember> TeamScanner::crewMembers(const QString &agentsFolder) {
    QDir folder(agentsFolder);
    if (!folder.exists()) {
        return {};
    }
    // Hidden entries are left out by the filter; every entry kind is listed, since a folder or a FIFO named
    // like an agent file simply cannot be read.
    const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    // The listing's file information already holds each entry's modification time (one stat per entry).
    std::vector<std::pair<QString, std::optional<QDateTime>>> files;
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().startsWith(u'.') || entry.suffix() != QLatin1String("md") ||
            entry.fileName().size() <= 3) {
            continue;
        }
        const QDateTime modified = entry.lastModified().toUTC();
        files.emplace_back(entry.absoluteFilePath(),
                           modified.isValid() ? std::optional<QDateTime>(modified) : std::nullopt);
    }
    std::sort(files.begin(), files.end(), [](const auto &a, const auto &b) { return pathLess(a.first, b.first); });
    QList<TeamMember> members;
    QSet<QString> taken;
    for (const auto &[path, modified] : files) {
        if (std::optional<TeamMember> found = readMember(path, taken, modified)) {
            members.append(*found);
        }
    }
    return members;
}

QList<TeamMember> TeamScanner::readCrew(const QString &root) {
    QList<TeamMember> members = crewMembers(root + QStringLiteral("/agents"));
    for (TeamMember &member : members) {
        member = attachNotebook(std::move(member), root);
    }
    return members;
}

TeamMember TeamScanner::attachNotebook(TeamMember member, const QString &root) {
    if (member.memoryScope != QStringLiteral("user")) {
        return member;
    }
    member.notebook = notebook(root + QStringLiteral("/agent-memory/") + member.name + QStringLiteral("/MEMORY.md"));
    return member;
}

std::optional<TeamMember::Notebook> TeamScanner::notebook(const QString &file) {
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(file);
    if (!bytes) {
        return std::nullopt;
    }
    TeamMember::Notebook result;
    result.url = file;
    result.bytes = bytes->size();
    result.lines = bytes->count('\n');
    if (!bytes->isEmpty() && !bytes->endsWith('\n')) {
        result.lines += 1;
    }
    result.modified = modificationDate(file);
    return result;
}

} // namespace tarnwick
