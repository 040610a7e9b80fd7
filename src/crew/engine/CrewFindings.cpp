/*
 * Reads and edits the Markdown notes a crew member keeps: its findings ledger and its page of
 * accepted risks. Ledger lines become findings through parseLine(), and a finding is found again
 * by its line() key, which leaves out the status. Each write goes through editShared(), which
 * hands the current text to a callback and writes what it returns; the callback may run again on a
 * newer version, so it must work from the text it is given. acceptRisk() and removeAcceptedRisk()
 * depend on the same entry wording, and remarks() splits a summary for display.
 */
#include "crew/engine/CrewFindings.h"

#include "community/CommunityVerifier.h"
#include "crew/team/CrewText.h"
#include "platform/AtomicFile.h"
#include "platform/ForeignFileEdit.h"
#include "platform/ForeignFileTexts.h"
#include "platform/RegularFile.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace tarnwick {

using platform::AtomicFile;
using platform::RegularFile;

namespace {

// The blanks are part of the separator, so a bare "|" inside a field, as in "a|b", does not split
// it.
const QString separator = QStringLiteral(" | ");
const QString ellipsis = QString(QChar(0x2026));
const QString notebookPage = QStringLiteral("its notebook page");

// Edits a file that someone else may also be writing, through the shared edit of other programs' files: never
// planned from a version being written, re-checked right before it is swapped in, and made again once on a
// version that changed meanwhile. `change` makes the new text from the current one (nothing: leave the file
// alone). With `missingIsEmpty` a file that is not there is handed over as nothing; a file that is there but
// cannot be read whole, or is not UTF-8, is never edited (the error is thrown), so nothing is written from a base
// that was never read. A file that stays busy, or changes twice, is left alone (platform::ForeignFileError: replace,
// EAGAIN, in the words every editor of another program's file uses); a failed change names the file, `what` it is
// to the crew member that keeps it.
void editShared(const QString &path, const QString &what, bool missingIsEmpty,
                const std::function<std::optional<QString>(const std::optional<QString> &)> &change,
                const CrewFindings::Hooks &hooks) {
    using Plan = platform::ForeignFileEdit::Plan;
    platform::ForeignFileEdit::Options options;
    // Applies to a file that does not exist yet: its owner may write it, others may read it.
    options.newFileMode = 0644;
    options.beforeReplace = hooks.beforeReplace;
    // The member writes its notes while it works, and the user may have them open in an editor.
    const platform::ForeignFileName name{QStringLiteral("the crew member"), what, path};
    platform::ForeignFileEdit::Result result;
    try {
        result =
            platform::ForeignFileEdit(path, options).edit([&](const platform::ForeignFileEdit::Version &version, bool) {
                // Stays empty for a missing file, which the callback can thus tell from a file
                // that is there with no text in it.
                std::optional<QString> text;
                if (version.exists) {
                    text = crewtext::decodeUtf8(version.bytes);
                    if (!text) {
                        // Bytes that do not decode stop the edit here, before the callback could
                        // build a new text without them.
                        throw AtomicFile::Error(AtomicFile::Error::Kind::read, path, EILSEQ);
                    }
                } else if (!missingIsEmpty) {
                    // The ledger is edited this way: a status can be changed in an existing
                    // ledger, but none is created for it.
                    throw AtomicFile::Error(AtomicFile::Error::Kind::read, path, ENOENT);
                }
                const std::optional<QString> changed = change(text);
                // A default Plan leaves the file alone.
                return changed ? Plan{Plan::Action::write, changed->toUtf8(), false} : Plan{};
            });
    } catch (const platform::ForeignFileError &) {
        // Passed on as it is; the next handler gives a plain file error the name of the file and
        // of its keeper.
        throw;
    } catch (const AtomicFile::Error &error) {
        throw platform::ForeignFileError::naming(error, name);
    }
    if (result.ending == platform::ForeignFileEdit::Ending::busy ||
        result.ending == platform::ForeignFileEdit::Ending::changed) {
        throw platform::ForeignFileError::busy(path, name);
    }
}

// Accepts an optional sign and then ASCII digits, nothing else. The check by hand is needed
// because toLongLong() would also take blanks around the number. "+12" gives 12; "-", "" and a
// number too large for 64 bits give false and leave `value` untouched.
bool isDecimalInteger(const QString &text, std::int64_t *value) {
    qsizetype start = (!text.isEmpty() && (text.at(0) == u'+' || text.at(0) == u'-')) ? 1 : 0;
    if (start == text.size()) {
        return false;
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9') {
            return false;
        }
    }
    bool ok = false;
    const qlonglong parsed = text.toLongLong(&ok, 10);
    if (ok && value) {
        *value = parsed;
    }
    return ok;
}

// Digits and dots with at least one dot: "1.4.2" passes, while "14" and "v1.4" do not.
bool namesVersion(const QString &part) {
    if (part.isEmpty() || !part.contains(u'.')) {
        return false;
    }
    return std::all_of(part.begin(), part.end(), [](QChar c) { return c == u'.' || (c >= u'0' && c <= u'9'); });
}

// Seven to twelve hex characters with at least one digit. The digit keeps out plain words spelled
// in hex letters: "defaced" is refused and "3f9c2ab" is accepted.
bool namesCommit(const QString &part) {
    if (part.size() < 7 || part.size() > 12 || !CommunityVerifier::isHex(part)) {
        return false;
    }
    return std::any_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The ellipsis counts towards the limit: with a limit of 300, a text of 301 characters becomes its
// first 299 and the ellipsis.
QString cut(const QString &text, qsizetype limit) {
    if (crewtext::characterCount(text) <= limit) {
        return text;
    }
    return crewtext::firstCharacters(text, limit - 1) + ellipsis;
}

// The reason's words joined by single spaces.
QString tidy(const QString &reason) {
    QStringList words;
    QString word;
    // Goes by whole code points, so a character outside the basic plane is not torn in two. Line
    // breaks count as gaps as well, which keeps a reason typed over several lines on the one line
    // its entry has.
    for (const char32_t c : reason.toUcs4()) {
        if (crewtext::isWhiteSpace(c) || crewtext::isLineBreak(c)) {
            if (!word.isEmpty()) {
                words.append(word);
                word.clear();
            }
        } else {
            word.append(QString::fromUcs4(&c, 1));
        }
    }
    if (!word.isEmpty()) {
        words.append(word);
    }
    return words.join(u' ');
}

// The part of an accepted-risks entry from the place up to the owner's reason. It must match the
// wording and the 400 limit in acceptRisk() exactly, or removeAcceptedRisk() no longer finds the
// entry.
QString reviewerMark(const CrewFinding &finding) {
    return separator + finding.place + QStringLiteral(" | Reviewer wrote: \"") + cut(finding.summary, 400) +
           QStringLiteral("\" | ");
}

} // namespace

QString CrewFindings::NotFound::userText() const {
    return QStringLiteral("The finding is no longer in the ledger as it was read.");
}

const char *CrewFindings::NotFound::what() const noexcept {
    // A literal lives as long as the program, so the returned pointer stays valid and nothing is
    // allocated.
    return "The finding is no longer in the ledger as it was read.";
}

// Takes "- [Kept] d | p | f:10 | Leak | twice" as status kept, date "d", project "p", place "f:10"
// and summary "Leak | twice". An unknown word in the brackets, or fewer than four pieces, makes
// the line no finding.
std::optional<CrewFinding> CrewFindings::parseLine(const QString &raw) {
    const QString line = crewtext::trimBlanks(raw);
    if (!line.startsWith(QLatin1String("- ["))) {
        return std::nullopt;
    }
    const qsizetype close = line.indexOf(u']', 3);
    if (close < 0) {
        return std::nullopt;
    }
    const std::optional<CrewFinding::Status> status =
        CrewFinding::statusNamed(crewtext::lowerCased(line.mid(3, close - 3)));
    if (!status) {
        return std::nullopt;
    }
    QStringList pieces = line.mid(close + 1).split(separator);
    // Trimming each piece makes the key independent of extra blanks around the separators.
    for (QString &piece : pieces) {
        piece = crewtext::trimBlanks(piece);
    }
    // The summary must start with some text; date, project and place may be empty.
    if (pieces.size() < 4 || pieces.at(3).isEmpty()) {
        return std::nullopt;
    }
    CrewFinding finding;
    finding.status = *status;
    finding.date = pieces.at(0);
    finding.project = pieces.at(1);
    finding.place = pieces.at(2);
    // A summary may contain the separator itself, so the pieces from the fourth on are joined
    // again.
    finding.summary = pieces.mid(3).join(separator);
    return finding;
}

QList<CrewFinding> CrewFindings::parse(const QString &ledger) {
    QList<CrewFinding> findings;
    // rule() splits the ledger with the same arguments, so a finding seen here is on a line that
    // rewrite() sees too.
    for (const QString &line : crewtext::splitLines(ledger, true, crewtext::Feeds::stayInLine)) {
        if (line.isEmpty()) {
            continue;
        }
        if (std::optional<CrewFinding> finding = parseLine(line)) {
            findings.append(*finding);
        }
    }
    return findings;
}

// Changes the first line with this key and copies the rest. `replaced` is read as well as set:
// passed in as true, it lets every line through unchanged. When two lines share a key, the second
// keeps its status.
QStringList CrewFindings::rewrite(const QStringList &lines, const QString &key, CrewFinding::Status status,
                                  bool &replaced) {
    QStringList result;
    result.reserve(lines.size());
    for (const QString &line : lines) {
        if (!replaced) {
            const std::optional<CrewFinding> finding = parseLine(line);
            if (finding && finding->line() == key) {
                // A parsed line begins with "- [" after its blanks, so the first pair of brackets
                // holds the status word. The rest of the line is copied from the raw text, not
                // rebuilt from the finding, so its spacing survives.
                const qsizetype open = line.indexOf(u'[');
                const qsizetype close = line.indexOf(u']');
                result.append(line.left(open + 1) + CrewFinding::statusName(status) + line.mid(close));
                replaced = true;
                continue;
            }
        }
        result.append(line);
    }
    return result;
}

// Goes up two folders from the charter file: for a member named "ada" with the charter
// "/r/agents/ada.md", the root is "/r" and the ledger is "/r/agent-memory/ada/ledger.md".
QString CrewFindings::ledgerPath(const TeamMember &member) {
    const QString agents = QFileInfo(member.charterURL).absolutePath();
    const QString root = QFileInfo(agents).absolutePath();
    return root + QStringLiteral("/agent-memory/") + member.name + QStringLiteral("/ledger.md");
}

void CrewFindings::rule(const QString &key, CrewFinding::Status status, const TeamMember &member, const Hooks &hooks) {
    editShared(
        ledgerPath(member), QStringLiteral("its findings ledger"), false,
        [&](const std::optional<QString> &text) -> std::optional<QString> {
            // `text` holds a value here, because editShared() throws for a missing ledger when
            // `missingIsEmpty` is false.
            const QList<CrewFinding> findings = parse(*text);
            // Looked up in the text about to be changed, not in the one the caller read earlier. A
            // line whose wording has changed since then ends the edit with NotFound before
            // anything is written; a changed status alone does not, as the key leaves it out.
            if (std::none_of(findings.begin(), findings.end(), [&](const CrewFinding &f) { return f.line() == key; })) {
                throw NotFound();
            }
            // Local to the callback, so a second run on a newer version starts with false again.
            bool replaced = false;
            return rewrite(crewtext::splitLines(*text, true, crewtext::Feeds::stayInLine), key, status, replaced)
                .join(u'\n');
        },
        hooks);
}

// The keys of findings that went from kept to fixed. One that was open before and is fixed now is
// left out, and so is a kept one that has vanished from the ledger. Duplicate lines count once.
QSet<QString> CrewFindings::compare(const QList<CrewFinding> &before, const QList<CrewFinding> &after) {
    QSet<QString> kept;
    for (const CrewFinding &finding : before) {
        if (finding.status == CrewFinding::Status::kept) {
            kept.insert(finding.line());
        }
    }
    QSet<QString> result;
    for (const CrewFinding &finding : after) {
        if (finding.status == CrewFinding::Status::fixed && kept.contains(finding.line())) {
            result.insert(finding.line());
        }
    }
    return result;
}

QString CrewFindings::recheckPrompt(std::int64_t kept, const QString &project) {
    return QStringLiteral("Before you finish: your ledger has ") +
           (kept == 1 ? QStringLiteral("1 finding") : QString::number(kept) + QStringLiteral(" findings")) +
           QStringLiteral(" for ") + project +
           QStringLiteral(" that the owner marked [kept], meaning they agreed it should be fixed. ") +
           QStringLiteral("Look at each one in the code as it is now. If the problem is gone, change [kept] to "
                          "[fixed] on that line with Edit and change nothing else on it. ") +
           QStringLiteral("This is the only change to a bracketed word you may make. If it is still there, leave "
                          "the line alone and say in your report that it is still there.");
}

CrewFindingRemark CrewFindings::remarks(const QString &summary) {
    CrewFindingRemark remark;
    remark.text = summary;
    const qsizetype close = summary.indexOf(u')');
    if (!summary.startsWith(u'(') || close < 0) {
        return remark;
    }
    static const QString midRecheck = QStringLiteral(" recheck of line ");
    static const QString startRecheck = QStringLiteral("recheck of line ");
    // The group ends at the first ")", and `close` - 1 is the number of characters between the
    // parentheses. When two parts set the same field, the later one wins.
    for (const QString &piece : summary.mid(1, close - 1).split(u',')) {
        const QString part = crewtext::trimSpacesAndTabs(piece);
        if (part.isEmpty()) {
            continue;
        }
        std::int64_t number = 0;
        // The pattern starts with a blank, so it needs something in front of it, such as a
        // version. A part that begins with "recheck" falls to the next branch.
        const qsizetype middle = part.indexOf(midRecheck);
        if (middle >= 0 && isDecimalInteger(part.mid(middle + midRecheck.size()), &number)) {
            remark.recheck = number;
            const QString before = crewtext::trimSpacesAndTabs(part.left(middle));
            if (!before.isEmpty()) {
                remark.at = before;
            }
        } else if (part.startsWith(startRecheck) && isDecimalInteger(part.mid(startRecheck.size()), &number)) {
            remark.recheck = number;
        } else if (namesVersion(part) || namesCommit(part)) {
            remark.at = part;
        } else {
            // What fits no pattern becomes a label, also a recheck whose line number does not
            // parse.
            remark.labels.append(crewtext::lowerCased(part));
        }
    }
    const QString rest = crewtext::trimSpacesAndTabs(summary.mid(close + 1));
    // A summary that is nothing but the group keeps its full text, so the text does not end up
    // empty.
    if (!rest.isEmpty()) {
        remark.text = crewtext::upperCaseFirst(rest);
    }
    return remark;
}

// acceptRisk() looks for "](accepted-risks.md)" to see whether the link is there. The target here
// and that search must change together, or each accepted risk adds another link.
QString CrewFindings::acceptedRisksLink() {
    return QStringLiteral("- [Accepted risks](") + QStringLiteral("accepted-risks.md") + QStringLiteral(") ") +
           QChar(0x2014) +
           QStringLiteral(" findings the owner dismissed, with the date and their reason; check before raising one "
                          "again");
}

// The front matter of a new page. The blank line at its end sets it apart from the first entry.
QString CrewFindings::acceptedRisksHeader() {
    return QStringLiteral("---\n"
                          "name: accepted-risks\n"
                          "description: Findings the owner dismissed, with the date and their reason. Do not raise "
                          "these again. Only the owner's reason is the owner's words; the rest is what the reviewer "
                          "wrote.\n"
                          "metadata:\n"
                          "  type: feedback\n"
                          "---\n"
                          "\n");
}

void CrewFindings::acceptRisk(const CrewFinding &finding, const QString &reason, const QString &folder,
                              const QDateTime &date, const QTimeZone &zone, const Hooks &hooks) {
    QString tidied = tidy(reason);
    // A reason of nothing but blanks records nothing, in either file.
    if (tidied.isEmpty()) {
        return;
    }
    tidied = cut(tidied, 300);
    // The day is taken in the given zone: the same moment late in the evening can already be the
    // next day elsewhere.
    const QDate day = date.toTimeZone(zone).date();
    // Padded with zeros, so March is written "03".
    const QString stamp = QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
    const QString entry = QStringLiteral("- ") + stamp + separator + finding.project + separator + finding.place +
                          QStringLiteral(" | Reviewer wrote: \"") + cut(finding.summary, 400) +
                          QStringLiteral("\" | Owner") + QChar(0x2019) + QStringLiteral("s reason: ") + tidied;

    const QString risksPath = folder + QStringLiteral("/accepted-risks.md");
    const QString memoryPath = folder + QStringLiteral("/MEMORY.md");
    // The entry goes in before the link: if this edit throws, the memory file is not touched and
    // gains no link to a page that was not written.
    editShared(
        risksPath, notebookPage, true,
        [&entry](const std::optional<QString> &risks) -> std::optional<QString> {
            // Only a missing page gets the header; one that exists but is empty is taken as it is.
            QString newRisks = risks ? *risks : acceptedRisksHeader();
            // Without this, an entry would run on from a last line that has no line feed.
            if (!newRisks.isEmpty() && !newRisks.endsWith(u'\n')) {
                newRisks.append(u'\n');
            }
            return newRisks + entry + u'\n';
        },
        hooks);

    editShared(
        memoryPath, notebookPage, true,
        [](const std::optional<QString> &memory) -> std::optional<QString> {
            const QString old = memory.value_or(QString());
            if (old.contains(QLatin1String("](accepted-risks.md)"))) {
                return std::nullopt; // already linked: written back unchanged, which is leaving it alone
            }
            // Splitting an empty string would give one empty line, and the new file would then end
            // in a blank line.
            QStringList lines = old.isEmpty() ? QStringList() : old.split(u'\n');
            const bool heading = !lines.isEmpty() && lines.first().startsWith(QLatin1String("# "));
            // The link goes below a "# " title on the first line, otherwise to the top. "#
            // Notes\n- a\n" splits into "# Notes", "- a" and an empty last piece; the link takes
            // index 1, and the empty piece gives back the final line feed.
            lines.insert(heading ? 1 : 0, acceptedRisksLink());
            QString joined = lines.join(u'\n');
            if (!joined.endsWith(u'\n')) {
                joined.append(u'\n');
            }
            return joined;
        },
        hooks);
}

void CrewFindings::removeAcceptedRisk(const CrewFinding &finding, const QString &folder) {
    // Holds project, place and the shortened summary but neither date nor reason, so each entry
    // for this finding is removed, whenever and for whatever reason it was accepted.
    const QString needle = separator + finding.project + reviewerMark(finding);
    editShared(folder + QStringLiteral("/accepted-risks.md"), notebookPage, true,
               [&needle](const std::optional<QString> &text) -> std::optional<QString> {
                   if (!text) {
                       return std::nullopt; // no page, nothing listed
                   }
                   QStringList kept;
                   for (const QString &line : crewtext::splitLines(*text, true, crewtext::Feeds::stayInLine)) {
                       if (!(line.startsWith(QLatin1String("- ")) && line.contains(needle))) {
                           kept.append(line);
                       }
                   }
                   const QString result = kept.join(u'\n');
                   // With no entry removed and the text the same, the file is left alone instead
                   // of being written again.
                   return result == *text ? std::nullopt : std::optional<QString>(result);
               },
               {});
}

} // namespace tarnwick
