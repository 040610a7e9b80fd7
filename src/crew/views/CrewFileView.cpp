#include "crew/views/CrewFileView.h"

#include "agents/AgentFiles.h"
#include "crew/engine/CrewFindings.h"
#include "crew/engine/CrewHandoff.h"
#include "crew/team/CrewText.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace tarnwick {

namespace {

bool isPlainName(const QString &name) {
    return !name.isEmpty() && !name.contains(u'/') && name != QStringLiteral(".") && name != QStringLiteral("..");
}

bool isFolder(const QString &path) {
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

bool isFile(const QString &path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString lastComponent(const QString &path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    return trimmed.section(u'/', -1);
}

QString parentOf(const QString &path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash <= 0) {
        return QStringLiteral("/");
    }
    return trimmed.left(slash);
}

QString joined(const QString &folder, const QString &rest) {
    return folder.endsWith(u'/') ? folder + rest : folder + u'/' + rest;
}

// The folders a job folder suggests for a project: itself when named after it, else its sibling.
QString folderFor(const QString &folder, const QString &project) {
    if (lastComponent(folder) == project) {
        return folder;
    }
    return joined(parentOf(folder), project);
}

} // namespace

QString CrewFileView::ledgerPath(const TeamMember &member) {
    const QString agents = parentOf(member.charterURL);
    return joined(parentOf(agents), QStringLiteral("agent-memory/") + member.name + QStringLiteral("/ledger.md"));
}

std::optional<QString> CrewFileView::shownFile(const std::optional<TeamMember> &member, CrewFileKind kind) {
    if (!member) {
        return std::nullopt;
    }
    switch (kind) {
    case CrewFileKind::ledger:
        return ledgerPath(*member);
    case CrewFileKind::charter:
        return member->charterURL;
    case CrewFileKind::notebook:
        if (member->notebook) {
            return member->notebook->url;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QList<CrewFileKind> CrewFileView::offeredKinds(const std::optional<TeamMember> &member, CrewFileKind shown) {
    if (!member) {
        return {shown};
    }
    QList<CrewFileKind> kinds;
    if (shown == CrewFileKind::ledger || AgentFiles::itemExists(ledgerPath(*member))) {
        kinds << CrewFileKind::ledger;
    }
    kinds << CrewFileKind::charter;
    if (shown == CrewFileKind::notebook) {
        kinds << CrewFileKind::notebook;
    }
    return kinds;
}

std::optional<QString> CrewFileView::secondLine(const std::optional<TeamMember> &member, const QString &name) {
    if (!member) {
        return std::nullopt;
    }
    QString line = member->persona && member->persona->title ? *member->persona->title
                                                             : TeamMember::derivedName(member->name);
    if (line == name) {
        return std::nullopt;
    }
    return line;
}

int CrewFileView::openCount(const QList<CrewFinding> &findings) {
    int count = 0;
    for (const CrewFinding &finding : findings) {
        if (finding.status == CrewFinding::Status::open) {
            ++count;
        }
    }
    return count;
}

QString CrewFileView::tabLabel(CrewFileKind kind, int openCount) {
    const QString title = crewFileKindTitle(kind);
    if (kind != CrewFileKind::ledger || openCount < 1) {
        return title;
    }
    return title + QStringLiteral(", ") + QString::number(openCount) + QStringLiteral(" open");
}

QString CrewFileView::missingText(CrewFileKind kind, const QString &name) {
    if (kind == CrewFileKind::ledger) {
        return name + QStringLiteral(" has no tasks for you yet. They start with the first review.");
    }
    return QStringLiteral("This file isn’t there any more. It comes back on the next run.");
}

QString CrewFileView::loadingText(CrewFileKind kind) {
    return QStringLiteral("Opening the ") + crewFileKindTitle(kind).toLower();
}

std::optional<QString> CrewFileView::readText(const QString &path) {
    const AgentFiles::ReadResult result = AgentFiles::read(path);
    if (result.state != AgentFiles::ReadState::readable) {
        return std::nullopt;
    }
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(result.bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

QList<CrewFinding> CrewFileView::parseLedger(const QString &text, QList<int> *lines) {
    QList<CrewFinding> findings;
    const QStringList all = crewtext::splitLines(text, true, crewtext::Feeds::stayInLine);
    for (qsizetype index = 0; index < all.size(); ++index) {
        if (all[index].isEmpty()) {
            continue;
        }
        if (std::optional<CrewFinding> finding = CrewFindings::parseLine(all[index])) {
            findings.append(*finding);
            if (lines != nullptr) {
                lines->append(static_cast<int>(index + 1));
            }
        }
    }
    return findings;
}

CrewFileView::Loaded CrewFileView::load(const std::optional<TeamMember> &member, CrewFileKind kind) {
    Loaded loaded;
    if (member) {
        if (const auto ledger = readText(ledgerPath(*member))) {
            loaded.findings = parseLedger(*ledger, &loaded.findingLines);
        }
    }
    const auto file = shownFile(member, kind);
    const auto text = file ? readText(*file) : std::nullopt;
    if (!text) {
        loaded.missing = true;
        return loaded;
    }
    loaded.raw = *text;
    if (kind == CrewFileKind::notebook) {
        loaded.notebook = CrewNotebook::read(*file);
    }
    return loaded;
}

QHash<QString, QString> CrewFileView::places(const QString &supportDirectory) {
    return CrewProjectPlaces{joined(supportDirectory, QStringLiteral("project-places.json"))}.all();
}

std::optional<QString> CrewFileView::locate(const CrewFinding &finding, const QStringList &folders,
                                            const QHash<QString, QString> &places) {
    QString place = finding.place;
    const qsizetype colon = place.lastIndexOf(u':');
    if (colon >= 0 && colon + 1 < place.size()) {
        bool digits = true;
        for (qsizetype at = colon + 1; at < place.size(); ++at) {
            digits = digits && place[at].isDigit() && place[at].unicode() < 128;
        }
        if (digits) {
            place.truncate(colon);
        }
    }
    if (place.isEmpty() || place == QStringLiteral("-") || place.startsWith(u'/') ||
        place.split(u'/').contains(QStringLiteral("..")) || !isPlainName(finding.project)) {
        return std::nullopt;
    }
    QStringList candidates;
    if (const auto stored = places.constFind(finding.project); stored != places.constEnd()) {
        candidates << *stored;
    }
    for (const QString &folder : folders) {
        candidates << folderFor(folder, finding.project);
    }
    for (const QString &folder : candidates) {
        const QString path = joined(folder, place);
        if (isFile(path)) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<QString> CrewFileView::project(const CrewFinding &finding, const QStringList &folders,
                                             const QHash<QString, QString> &places) {
    if (!isPlainName(finding.project)) {
        return std::nullopt;
    }
    if (const auto stored = places.constFind(finding.project); stored != places.constEnd() && isFolder(*stored)) {
        return *stored;
    }
    for (const QString &folder : folders) {
        const QString candidate = folderFor(folder, finding.project);
        if (isFolder(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace tarnwick
