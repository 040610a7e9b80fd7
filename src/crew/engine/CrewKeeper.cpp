/*
 * Builds the crew report by storing the current charters and notebooks in the history first, then
 * comparing stored versions, baselines and ledgers to fill a note per member and the attention
 * list. What the owner was told or has looked at lives in state.json as item ids and version ids.
 * An item id is derived from the content behind it, so unchanged content keeps its id and changed
 * content counts as new. The usual path is report, then announce for the new items, and later
 * markNoticed or markSeen as the owner looks. Each function that changes the state loads, alters
 * and writes it under stateLock.
 */
#include "crew/engine/CrewKeeper.h"

#include "crew/engine/CrewDigestWriter.h"
#include "crew/engine/CrewFindings.h"
#include "crew/engine/CrewScheduledFindings.h"
#include "crew/engine/CrewSupportFolder.h"
#include "crew/team/CrewText.h"
#include "crew/team/TeamScanner.h"
#include "platform/AtomicFile.h"
#include "platform/Crypto.h"
#include "platform/RegularFile.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>

namespace tarnwick {

namespace {

using Kind = CrewAttention::Kind;

// How much of a fingerprint goes into an item id. A shorter fingerprint such as "full" is kept
// whole.
constexpr qsizetype fingerprintLength = 12;
// Either limit is enough to call a notebook full, and reaching it exactly counts: 180 lines, or
// 22500 bytes in fewer lines.
constexpr std::int64_t fullLines = 180;
constexpr std::int64_t fullBytes = 22500;
constexpr qint64 aboutAWeek = 604800; // seconds

// The one lock around every read-change-write of state.json in this process.
std::mutex &stateLock() {
    // A local static is built on first use, and the language makes that safe across threads. The
    // mutex is not recursive, so code that holds it must call writeState and not saveState, which
    // locks again.
    static std::mutex lock;
    return lock;
}

// Far above any charter or notebook the crew writes; a bound on what one read and one stored version can hold.
constexpr std::int64_t maxCharterBytes = 16 * 1024 * 1024;

// Only the presence of the key counts, not its value. Bytes that do not decode are not crew text.
bool isCrewText(const QByteArray &bytes) {
    const std::optional<QString> text = crewtext::decodeUtf8(bytes);
    return text && TeamScanner::frontMatter(*text).contains(QStringLiteral("tarnwick-crew"));
}

// An unreadable or undecodable file gives an empty string, so a comparison treats it as a file
// without text.
QString readableText(const QString &path) {
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(path);
    return bytes ? crewtext::decodeUtf8(*bytes).value_or(QString()) : QString();
}

// The id is kind, member and shortened fingerprint joined by slashes. Two reports on the same
// content therefore produce the same id, which is what lets announce recognise an item it has
// already handed out.
CrewAttention item(Kind kind, const TeamMember &member, const CrewNote &note, const QString &fingerprint) {
    CrewAttention attention;
    attention.kind = kind;
    attention.member = member.name;
    attention.displayName = note.displayName;
    attention.face = note.face;
    attention.id = CrewAttention::rawValue(kind) + u'/' + member.name + u'/' + fingerprint.left(fingerprintLength);
    return attention;
}

// One entry that is not a string rejects the whole array, so a damaged list is never half used.
// Duplicates collapse into one.
std::optional<QSet<QString>> stringSet(const nlohmann::json &value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    QSet<QString> result;
    for (const nlohmann::json &entry : value) {
        if (!entry.is_string()) {
            return std::nullopt;
        }
        result.insert(crewtext::exactText(entry.get<std::string>()));
    }
    return result;
}

// Sorted because a QSet has no dependable order; the same set is thus written as the same text
// each time.
nlohmann::json stringArray(const QSet<QString> &values) {
    QStringList sorted(values.begin(), values.end());
    sorted.sort();
    nlohmann::json result = nlohmann::json::array();
    for (const QString &value : sorted) {
        result.push_back(value.toStdString());
    }
    return result;
}

// The caller must hold stateLock from before its loadState until this returns, or a change written
// in between would be lost.
void writeState(const QString &file, const CrewKeeper::State &state) {
    try {
        nlohmann::json seen = nlohmann::json::object();
        for (auto it = state.seen.cbegin(); it != state.seen.cend(); ++it) {
            seen[it.key().toStdString()] = it.value().toStdString();
        }
        const nlohmann::json value = {
            {"seen", seen}, {"announced", stringArray(state.announced)}, {"noticed", stringArray(state.noticed)}};
        CrewSupportFolder::write(file, QByteArray::fromStdString(value.dump()));
    } catch (const std::exception &) {
        // The old file stays; the next save replaces it.
    }
}

// The version to compare from: the last one (in storing order) dated at or before `moment`, else the oldest.
const CrewHistory::Version &versionAtOrBefore(const QList<CrewHistory::Version> &versions,
                                              const std::optional<QDateTime> &moment) {
    // Walks from the newest stored version back. With versions of days 1, 5 and 9 and a moment on
    // day 7, day 5 is chosen; with a moment before day 1 the loop finds none and the oldest
    // serves. The list must not be empty.
    if (moment) {
        for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
            if (it->date <= *moment) {
                return *it;
            }
        }
    }
    return versions.first();
}

// Gives nothing when the baseline is already the newest version or when the two texts differ in no
// line, so a Change that is returned has at least one added or removed line.
std::optional<CrewKeeper::Change> changeFrom(const CrewHistory::Version &baseline,
                                             const QList<CrewHistory::Version> &versions, CrewHistory::Kind kind) {
    const CrewHistory::Version &newest = versions.last();
    if (baseline.id == newest.id) {
        return std::nullopt;
    }
    QList<LineDiff::Line> lines = LineDiff::lines(readableText(baseline.url), readableText(newest.url));
    const auto [added, removed] = LineDiff::counts(lines);
    if (added == 0 && removed == 0) {
        return std::nullopt;
    }
    return CrewKeeper::Change{kind, baseline.date, std::move(lines)};
}

} // namespace

// The history path is taken from the member `installer`, not from the parameter, which has been
// moved from by then. This needs `installer` to stay declared before `history` in the class, since
// members are initialised in declaration order.
CrewKeeper::CrewKeeper(CrewInstaller crewInstaller)
    : installer(std::move(crewInstaller))
    , history{installer.supportDirectory() + QStringLiteral("/History")} {}

CrewKeeper::CrewKeeper(CrewInstaller crewInstaller, CrewHistory crewHistory)
    : installer(std::move(crewInstaller))
    , history(std::move(crewHistory)) {}

// The state lies beside the stored versions, so a keeper given another history also has a separate
// state.
QString CrewKeeper::stateFile() const {
    return history.directory + QStringLiteral("/state.json");
}

QString CrewKeeper::seenKey(const QString &member, CrewHistory::Kind kind) {
    return member + u'/' + CrewHistory::rawValue(kind);
}

// For each member the order matters: the files are saved to the history before its versions are
// listed, so an edit made since the last report already shows in this one.
CrewReport CrewKeeper::report(const QList<TeamMember> &members, const QDateTime &now) const {
    installer.updateGuard();
    // Loaded once, so all members are judged against the same marks even if the owner marks
    // something while the report is being built.
    const State state = loadState();
    const QMap<QString, QStringList> scheduled =
        CrewScheduledFindings{installer.supportDirectory() + QStringLiteral("/scheduled-findings.json")}.read();

    CrewReport report;
    for (const TeamMember &member : members) {
        // The owner's own agents are theirs to keep: their files are neither read for nor kept in the history.
        const std::optional<QByteArray> charter =
            member.persona ? platform::RegularFile::bytes(member.charterURL, 0, maxCharterBytes) : std::nullopt;
        // The marker as the file holds it now, not as the scan found it: a file the owner put in the member's
        // place since is theirs.
        const bool crewCharter = charter && isCrewText(*charter);
        if (crewCharter) {
            // The bytes checked for the marker are the ones stored; reading the file again here
            // could store content that was never checked.
            history.save(*charter, member.name, CrewHistory::Kind::charter, now);
            if (member.notebook) {
                if (const std::optional<QByteArray> notebook =
                        platform::RegularFile::bytes(member.notebook->url, 0, maxCharterBytes)) {
                    history.save(*notebook, member.name, CrewHistory::Kind::notebook, now);
                }
            }
        }

        CrewNote note;
        note.displayName = member.displayName();
        note.face = member.persona ? member.persona->face : std::nullopt;

        const QList<CrewHistory::Version> charters = history.versions(member.name, CrewHistory::Kind::charter);
        const QList<CrewHistory::Version> notebooks = history.versions(member.name, CrewHistory::Kind::notebook);
        note.hasHistory = charters.size() > 1 || notebooks.size() > 1;
        // A single stored version is the starting point and not a change. From two on, the newest
        // must be the one marked as seen; a member without a mark counts as unseen.
        const auto unseen = [&](const QList<CrewHistory::Version> &versions, CrewHistory::Kind kind) {
            if (versions.size() < 2) {
                return false;
            }
            const auto seen = state.seen.constFind(seenKey(member.name, kind));
            return seen == state.seen.constEnd() || *seen != versions.last().id;
        };
        note.hasUnseenChanges =
            unseen(charters, CrewHistory::Kind::charter) || unseen(notebooks, CrewHistory::Kind::notebook);

        if (member.notebook && notebooks.size() >= 2) {
            // Growth compares the scanned line count with the version of a week ago: 120 lines now
            // against 100 then gives 20, and a shortened notebook gives a negative number. If the
            // history is younger than a week, the oldest version stands in. Zero is left out of
            // the note.
            const CrewHistory::Version &baseline = versionAtOrBefore(notebooks, now.addSecs(-aboutAWeek));
            const std::int64_t growth = member.notebook->lines - LineDiff::split(readableText(baseline.url)).size();
            if (growth != 0) {
                note.notebookGrowth = growth;
            }
        }

        // A ledger that is missing or does not decode leaves the note's findings at their default.
        const std::optional<QByteArray> ledger = platform::RegularFile::bytes(CrewFindings::ledgerPath(member));
        const std::optional<QString> ledgerText = ledger ? crewtext::decodeUtf8(*ledger) : std::nullopt;
        if (ledgerText) {
            note.findings = CrewFindings::parse(*ledgerText);
        }
        const QStringList lines = scheduled.value(member.name);
        note.scheduled = QSet<QString>(lines.begin(), lines.end());
        report.notes.insert(member.name, note);

        // The guard and the baseline are the crew's own: the owner's agents have neither.
        if (member.persona && charter) {
            const QString text = crewtext::decodeUtf8(*charter).value_or(QString());
            // Taken over the raw bytes, so each further edit of the charter changes the digest and
            // with it the item id, and the owner hears of it again.
            const QString digest = platform::Crypto::sha256Hex(*charter);
            // The missing guard is tested first and excludes the other case, so one charter raises
            // at most one of the two items. A charter without its guard also never reaches
            // acceptEdit below and cannot become the baseline.
            if (!CrewInstaller::hasGuard(text, member.name)) {
                report.attention.append(item(Kind::guardMissing, member, note, digest));
            } else if (const std::optional<QByteArray> baseline =
                           platform::RegularFile::bytes(installer.baselineFile(member.name))) {
                if (platform::Crypto::sha256Hex(*baseline) != digest) {
                    report.attention.append(item(Kind::charterEdited, member, note, digest));
                }
            } else {
                // A charter never compared becomes its own baseline.
                try {
                    // If this fails the baseline is still absent, and the next report tries again.
                    installer.acceptEdit(member.name);
                } catch (const std::exception &) {
                }
            }
        }

        const QList<CrewFinding> tasks = note.tasks();
        if (!tasks.isEmpty()) {
            QStringList taskLines;
            for (const CrewFinding &task : tasks) {
                taskLines.append(task.line());
            }
            // The fingerprint covers all task lines in order. Adding, finishing or rewording a
            // task gives a new id, while an unchanged list stays announced.
            CrewAttention found =
                item(Kind::findings, member, note, platform::Crypto::sha256Hex(taskLines.join(u'\n').toUtf8()));
            found.count = tasks.size();
            found.detail = tasks.first().summary;
            report.attention.append(found);
        }

        if (member.notebook && (member.notebook->lines >= fullLines || member.notebook->bytes >= fullBytes)) {
            // The fixed fingerprint keeps one id for as long as the notebook is full, however it
            // changes. Once it falls below both limits the id leaves the list, announce can forget
            // it, and a later filling is news again.
            report.attention.append(item(Kind::notebookFull, member, note, QStringLiteral("full")));
        }
    }

    if (const std::optional<CrewDigest> digest = CrewDigestWriter{*this}.latest()) {
        const QList<CrewDigest::Decision> open = digest->openDecisions();
        if (!open.isEmpty()) {
            CrewAttention decisions;
            decisions.kind = Kind::decisions;
            decisions.member = QStringLiteral("chief-of-staff");
            decisions.displayName = QStringLiteral("Aurelia");
            decisions.face = QStringLiteral("aurelia");
            // The id depends on the digest's file name alone. Settling one of several decisions
            // changes the count but not the id, so the same digest is not announced twice.
            decisions.id = QStringLiteral("decisions/") + QFileInfo(digest->url).completeBaseName();
            decisions.count = open.size();
            decisions.detail = open.first().text;
            report.attention.append(decisions);
        }
    }

    // Kinds come in the order of their enum values, then names. The stable sort leaves items that
    // tie on both in the order they were added.
    std::stable_sort(report.attention.begin(), report.attention.end(),
                     [](const CrewAttention &a, const CrewAttention &b) {
                         if (a.kind != b.kind) {
                             return a.kind < b.kind;
                         }
                         return a.displayName < b.displayName;
                     });
    return report;
}

// The lock spans load, comparison and write, so two calls at once cannot both return the same item
// as new.
QList<CrewAttention> CrewKeeper::announce(const QList<CrewAttention> &attention) const {
    const std::lock_guard<std::mutex> guard(stateLock());
    State state = loadState();
    QList<CrewAttention> fresh;
    QSet<QString> ids;
    for (const CrewAttention &entry : attention) {
        ids.insert(entry.id);
        if (!state.announced.contains(entry.id)) {
            fresh.append(entry);
        }
    }
    // Nothing new and nothing gone: the file stays as it is.
    if (fresh.isEmpty() && attention.size() >= state.announced.size()) {
        return {};
    }
    // Ids that left the list are forgotten, so a problem that is solved and later returns with the
    // same id is announced again.
    state.announced.intersect(ids);
    for (const CrewAttention &entry : fresh) {
        state.announced.insert(entry.id);
    }
    // Forgotten here as well, or a returning item would be announced yet already count as noticed.
    state.noticed.intersect(ids);
    writeState(stateFile(), state);
    return fresh;
}

QList<CrewAttention> CrewKeeper::unnoticed(const QList<CrewAttention> &attention) const {
    const State state = loadState();
    QList<CrewAttention> result;
    for (const CrewAttention &entry : attention) {
        if (!state.noticed.contains(entry.id)) {
            result.append(entry);
        }
    }
    return result;
}

// Adds to the noticed ids without checking that they were announced; ids no longer in the list are
// removed by announce when it next writes.
void CrewKeeper::markNoticed(const QList<CrewAttention> &items) const {
    if (items.isEmpty()) {
        return;
    }
    const std::lock_guard<std::mutex> guard(stateLock());
    State state = loadState();
    for (const CrewAttention &entry : items) {
        state.noticed.insert(entry.id);
    }
    writeState(stateFile(), state);
}

// Marks what is stored, not what is on disk: an edit that no report has saved yet will still show
// as unseen later. A kind without versions keeps the mark it had.
void CrewKeeper::markSeen(const QString &member) const {
    const std::lock_guard<std::mutex> guard(stateLock());
    State state = loadState();
    for (const CrewHistory::Kind kind : CrewHistory::allKinds) {
        const QList<CrewHistory::Version> versions = history.versions(member, kind);
        if (!versions.isEmpty()) {
            state.seen.insert(seenKey(member, kind), versions.last().id);
        }
    }
    writeState(stateFile(), state);
}

// The marks come from the caller and not from state.json, so marks loaded before markSeen can
// still show what changed.
std::optional<CrewKeeper::Change> CrewKeeper::change(const QString &member, CrewHistory::Kind kind,
                                                     const QMap<QString, QString> &seen) const {
    const QList<CrewHistory::Version> versions = history.versions(member, kind);
    if (versions.size() < 2) {
        return std::nullopt;
    }
    const auto seenId = seen.constFind(seenKey(member, kind));
    // Points into `versions`, which is const and outlives the pointer, so it stays valid until the
    // return.
    const CrewHistory::Version *baseline = &versions.first();
    if (seenId != seen.constEnd()) {
        const auto match = std::find_if(versions.begin(), versions.end(),
                                        [&](const CrewHistory::Version &version) { return version.id == *seenId; });
        if (match != versions.end()) {
            baseline = &*match;
        }
    }
    return changeFrom(*baseline, versions, kind);
}

std::optional<CrewKeeper::Change> CrewKeeper::change(const QString &member, CrewHistory::Kind kind,
                                                     const std::optional<QDateTime> &since) const {
    const QList<CrewHistory::Version> versions = history.versions(member, kind);
    if (versions.size() < 2) {
        return std::nullopt;
    }
    // When even the newest version is dated at or before `since`, it is its own baseline and the
    // result is empty.
    return changeFrom(versionAtOrBefore(versions, since), versions, kind);
}

CrewKeeper::State CrewKeeper::loadState() const {
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(stateFile());
    if (!bytes) {
        return {};
    }
    // The last argument turns exceptions off: malformed text yields a discarded value, which fails
    // the is_object test below.
    const nlohmann::json value =
        nlohmann::json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
    if (!value.is_object() || !value.contains("seen") || !value.contains("announced") || !value.contains("noticed")) {
        return {};
    }
    const nlohmann::json &seen = value.at("seen");
    if (!seen.is_object()) {
        return {};
    }
    State state;
    // One bad entry drops the whole state rather than part of it. The effect is that items count
    // as new and changed files as unseen, not that something is silently held back.
    for (const auto &[key, id] : seen.items()) {
        if (!id.is_string()) {
            return {};
        }
        state.seen.insert(crewtext::exactText(key), crewtext::exactText(id.get<std::string>()));
    }
    const std::optional<QSet<QString>> announced = stringSet(value.at("announced"));
    const std::optional<QSet<QString>> noticed = stringSet(value.at("noticed"));
    if (!announced || !noticed) {
        return {};
    }
    state.announced = *announced;
    state.noticed = *noticed;
    return state;
}

// Writes `state` as given, without merging in what the file holds.
void CrewKeeper::saveState(const State &state) const {
    const std::lock_guard<std::mutex> guard(stateLock());
    writeState(stateFile(), state);
}

} // namespace tarnwick
