/*
 * Turns a team snapshot, the crew report, the digest and the calendar entries, all passed in by
 * the caller, into the values and texts a page shows. Nothing is kept between calls: the open row,
 * the current time and the screen height come in as arguments, and a changed choice goes back as
 * the return value. The counts build on one another, so the header's summary, the digest card's
 * actions and the ids to ignore all rest on the digest's open decisions. Finding a file and
 * deciding on the band nudge also ask the disk, so their answers can change between two calls with
 * equal arguments.
 */
#include "crew/team/TeamPage.h"

#include "agents/ClaudeCodePresence.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/team/RelativeAge.h"
#include "crew/team/TeamDateTexts.h"
#include "crew/team/TeamTexts.h"
#include "saver/SevenDayBurn.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace tarnwick {

namespace {

// Whether every character of `text` is a number in any script ("12", "١٢"); false for the empty text.
bool allNumeric(const QString &text) {
    if (text.isEmpty()) {
        return false;
    }
    // QChar holds 16 bits, so a digit beyond U+FFFF arrives as two units. The pair is joined
    // before the test and the extra step skips its second half, which alone would not count as a
    // number.
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t code = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            code = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        if (!QChar::isNumber(code)) {
            return false;
        }
    }
    return true;
}

// Works on the text alone and resolves no symbolic links. Without it a trailing slash would leave
// fileName() empty in fileURL, and two spellings of one folder would be tried twice.
QString clean(const QString &path) { return QDir::cleanPath(path); }

} // namespace

// A missing snapshot means loading, while a snapshot without members means an empty crew; the two
// must stay apart.
TeamPage::Body TeamPage::body(const std::optional<TeamSnapshot> &snapshot) {
    if (!snapshot) {
        return Body::loading;
    }
    return snapshot->members.isEmpty() ? Body::empty : Body::crew;
}

// Goes by the snapshot's members, so a note under a name outside the snapshot adds nothing, and
// neither does a member without a note.
qint64 TeamPage::toReview(const TeamSnapshot &snapshot, const CrewReport &report) {
    qint64 total = 0;
    for (const TeamMember &member : snapshot.members) {
        const auto note = report.notes.constFind(member.name);
        if (note != report.notes.cend()) {
            total += note->tasks().size();
        }
    }
    return total;
}

qint64 TeamPage::decisions(const std::optional<CrewDigest> &digest) {
    return digest ? digest->openDecisions().size() : 0;
}

qint64 TeamPage::crewTokens(const TeamSnapshot &snapshot) {
    qint64 total = 0;
    for (const TeamMember &member : snapshot.members) {
        total += member.usage.tokens;
    }
    return total;
}

// 250 of 1000 tokens gives 0.25. The test for at least 1 also prevents a division by zero when
// both counts are 0.
std::optional<double> TeamPage::share(qint64 crewTokens, std::optional<qint64> weekTokens) {
    if (!weekTokens || *weekTokens < 1 || *weekTokens < crewTokens) {
        return std::nullopt;
    }
    return static_cast<double>(crewTokens) / static_cast<double>(*weekTokens);
}

QString TeamPage::summary(const TeamSnapshot &snapshot, const CrewReport &report,
                          const std::optional<CrewDigest> &digest, std::optional<qint64> weekTokens) {
    if (const auto waiting = waitingSummary(toReview(snapshot, report), decisions(digest))) {
        return *waiting;
    }
    const qint64 tokens = crewTokens(snapshot);
    QString text = SevenDayBurn::formatTokens(tokens) + QStringLiteral(" tokens this week");
    if (const auto part = share(tokens, weekTokens)) {
        text += QStringLiteral(" · ") + percentText(*part);
    }
    return text;
}

double TeamPage::listMaxHeight(std::optional<double> screenHeight) {
    if (!screenHeight) {
        return 520;
    }
    // A screen of 700 gives 320; 600 would give 220 and is raised to 240; 1000 would give 620 and
    // is cut to 520.
    return std::min(520.0, std::max(240.0, *screenHeight - 380));
}

std::optional<CrewAttention> TeamPage::firstAttention(const CrewReport &report, const QString &member) {
    for (const CrewAttention &item : report.attention) {
        if (item.member == member) {
            return item;
        }
    }
    return std::nullopt;
}

// An empty optional never equals a string, so with nothing open this opens `id`. Toggling another
// row replaces the open one, which keeps at most one open.
std::optional<QString> TeamPage::toggled(const std::optional<QString> &expanded, const QString &id) {
    if (expanded == id) {
        return std::nullopt;
    }
    return id;
}

std::optional<QString> TeamPage::fileURL(const CrewFinding &finding, const QStringList &folders,
                                         const QHash<QString, QString> &places) {
    QString path = finding.place;
    // "src/a.cpp:12" becomes "src/a.cpp". "notes:old" and a name ending in a bare colon stay
    // whole, because allNumeric refuses letters and empty text.
    const qsizetype colon = path.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && allNumeric(path.mid(colon + 1))) {
        path = path.left(colon);
    }
    if (path.isEmpty() || path == QStringLiteral("-") || path.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    // Compares whole components, so "a..b/c" passes and "x/../y" does not. This has to come before
    // clean(), which would fold the ".." away and hide it.
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.contains(QStringLiteral(".."))) {
        return std::nullopt;
    }
    // The name is appended to a parent folder below, so it has to be exactly one folder name.
    const QString project = finding.project;
    if (project.isEmpty() || project.contains(QLatin1Char('/')) || project == QStringLiteral(".") ||
        project == QStringLiteral("..")) {
        return std::nullopt;
    }

    // The flag marks a folder that is the project's root as it stands, even when its own name
    // differs from the project's.
    QList<std::pair<QString, bool>> candidates; // folder, from the owner's places
    if (const auto place = places.constFind(project); place != places.cend()) {
        candidates.append({*place, true});
    }
    for (const QString &folder : folders) {
        candidates.append({folder, false});
    }

    QSet<QString> tried;
    for (const auto &[folder, fromPlaces] : candidates) {
        const QString folderPath = clean(folder);
        QString root;
        if (fromPlaces || QFileInfo(folderPath).fileName() == project) {
            root = folderPath;
        } else {
            // With the job folder /work/alpha and the project beta, the root tried is /work/beta.
            root = clean(QFileInfo(folderPath).path() + QLatin1Char('/') + project);
        }
        // Job folders side by side lead to the same root, which needs only one look at the disk.
        if (tried.contains(root)) {
            continue;
        }
        tried.insert(root);
        const QString file = clean(root + QLatin1Char('/') + path);
        const QFileInfo info(file);
        // A missing file or a directory does not end the search; the next candidate gets its turn.
        if (info.exists() && !info.isDir()) {
            return file;
        }
    }
    return std::nullopt;
}

bool TeamPage::showsBandNudge(bool dismissed, const TeamSnapshot &snapshot, const std::optional<QString> &bundledBand,
                              const QString &installedBand) {
    if (dismissed) {
        return false;
    }
    const bool crew = std::any_of(snapshot.members.cbegin(), snapshot.members.cend(),
                                  [](const TeamMember &member) { return member.persona.has_value(); });
    if (!crew || !bundledBand) {
        return false;
    }
    // The disk is asked last, so a dismissed nudge or a crew without personas costs no file access
    // while the page draws.
    return !QFileInfo::exists(installedBand);
}

QString TeamPage::nudgeNote(std::optional<bool> claudeFound) {
    // An unknown answer counts as found here but as not found in nudgeActionEnabled, so during the
    // check the button is disabled and no note claims that Claude Code is missing.
    if (claudeFound.value_or(true)) {
        return {};
    }
    return ClaudeCodePresence::missingTitle() + QStringLiteral(". ") + ClaudeCodePresence::missingDetail();
}

QString DigestCard::pillText(qint64 count) {
    return count < 1 ? QString() : QString::number(count) + QStringLiteral(" to decide");
}

QString DigestCard::pillHelp(qint64 count) {
    return count == 1 ? QStringLiteral("1 decision waiting") : QString::number(count) + QStringLiteral(" decisions waiting");
}

QString DigestCard::ageText(const std::optional<CrewDigest> &digest, const QDateTime &now) {
    if (!digest) {
        return QStringLiteral("No digest yet");
    }
    return QStringLiteral("Digest ") + relativeAge(digest->date, now);
}

QString DigestCard::toggleHint(bool expanded) {
    return expanded ? QStringLiteral("Hides the digest actions") : QStringLiteral("Shows the digest actions");
}

// Preparing wins over any count. The test for 1 comes before the one for less than 2, which leaves
// 0 and below for the invitation.
QString DigestCard::message(qint64 count, bool preparing) {
    if (preparing) {
        return QStringLiteral("Aurelia is reading the notebooks…");
    }
    if (count == 1) {
        return QStringLiteral("Her last digest has 1 decision waiting for you.");
    }
    if (count < 2) {
        return QStringLiteral("Once asked, she reads everyone’s profile and tasks and tells you what needs your eye.");
    }
    return QStringLiteral("Her last digest has ") + QString::number(count) + QStringLiteral(" decisions waiting for you.");
}

// These are keys, not the titles to show. A digest whose decisions are all settled offers
// "readDigest" and "prepare".
QStringList DigestCard::actions(const std::optional<CrewDigest> &digest, bool preparing) {
    if (preparing) {
        return {};
    }
    if (TeamPage::decisions(digest) >= 1) {
        return {QStringLiteral("read"), QStringLiteral("ignore")};
    }
    if (digest) {
        return {QStringLiteral("readDigest"), QStringLiteral("prepare")};
    }
    return {QStringLiteral("prepare")};
}

QString DigestCard::prepareTitle(const std::optional<CrewDigest> &digest) {
    return digest ? QStringLiteral("Write a new one") : QStringLiteral("Prepare a digest");
}

QString DigestCard::ignoreHelp(qint64 count) {
    if (count == 1) {
        return QStringLiteral("Clears the waiting decision. The digest stays there to read.");
    }
    return QStringLiteral("Clears the ") + QString::number(count) +
           QStringLiteral(" waiting decisions. The digest stays there to read.");
}

// Reads the same open decisions that TeamPage::decisions counts, so the ids match the number on
// the pill. Without a digest the list is empty.
QList<int> DigestCard::ignoredIDs(const std::optional<CrewDigest> &digest) {
    QList<int> ids;
    if (digest) {
        for (const CrewDigest::Decision &decision : digest->openDecisions()) {
            ids.append(decision.id);
        }
    }
    return ids;
}

// Entries are taken in the order given, without sorting, so the caller's order decides which ones
// fill the card.
QList<ComingUpCard::Row> ComingUpCard::rows(const std::vector<CrewCalendar::Entry> &entries,
                                            const QList<TeamMember> &members, double now, const Calendar &calendar) {
    QList<Row> rows;
    for (const CrewCalendar::Entry &entry : entries) {
        if (rows.size() >= static_cast<qsizetype>(limit)) {
            break;
        }
        const CrewCalendarMonitor::Display shown = CrewCalendarMonitor::display(entry.job.agent, members);
        Row row;
        row.name = shown.name;
        row.face = shown.face;
        row.task = entry.job.task;
        switch (entry.status.kind) {
        case CrewCalendar::Status::Kind::due:
            row.trailing = QStringLiteral("due");
            break;
        case CrewCalendar::Status::Kind::running:
            row.trailing = QStringLiteral("running");
            break;
        // Any other status shows its time. `time` is filled only here and stays empty for "due"
        // and "running".
        default:
            row.trailing = QStringLiteral("time");
            row.time = compactTime(entry.due, now, calendar);
            break;
        }
        // Built from the due time whatever the status, so the help of a running or due job still
        // tells when it was planned.
        const QString when = dayAndTime(entry.due, now, calendar);
        row.help = row.name + QStringLiteral(": ") + row.task + QStringLiteral(", ") + when;
        row.accessibleName = row.name + QStringLiteral(", ") + row.task + QStringLiteral(", ") + when;
        rows.append(row);
    }
    return rows;
}

} // namespace tarnwick
