#pragma once

#include "crew/engine/CrewFinding.h"
#include "crew/team/TeamSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace tarnwick {

// What the optional remark in parentheses at the start of a finding's summary says.
struct CrewFindingRemark {
    QStringList labels;
    std::optional<std::int64_t> recheck;
    std::optional<QString> at;
    QString text;

    bool operator==(const CrewFindingRemark &) const = default;
};

// Reading members' findings ledgers and the owner's rulings on them. The application never adds or removes a
// ledger line; the only change it makes is the word in brackets of one line.
class CrewFindings {
public:
    CrewFindings() = delete;

    // The finding is no longer in the ledger as it was read.
    class NotFound : public std::exception {
    public:
        QString userText() const;
        const char *what() const noexcept override;
    };

    // For callers that must coordinate with other writers of the same files: `beforeReplace` runs each time
    // right before the file is read again to check that nobody changed it since it was read.
    struct Hooks {
        std::function<void()> beforeReplace;
    };

    // One line as a finding, or nothing.
    static std::optional<CrewFinding> parseLine(const QString &line);
    // The findings of a whole ledger text, in file order.
    static QList<CrewFinding> parse(const QString &ledger);

    // The lines with the status word of the first finding whose key is `key` replaced; sets `replaced` then.
    // Once `replaced` is set, lines are copied unchanged.
    static QStringList rewrite(const QStringList &lines, const QString &key, CrewFinding::Status status,
                               bool &replaced);

    // The member's ledger: agent-memory/<name>/ledger.md beside the agents folder that holds its charter.
    static QString ledgerPath(const TeamMember &member);

    // Rewrites the status word of the finding `key` in the member's ledger. Throws NotFound when no finding
    // has that key, and platform::AtomicFile::Error for a failed read or write. The agent may write the
    // ledger meanwhile: just before the replace the file is read again, and when it changed the ruling is
    // made again on the new text, so a line appended meanwhile survives.
    static void rule(const QString &key, CrewFinding::Status status, const TeamMember &member, const Hooks &hooks = {});

    // The keys of the findings that were kept before and are fixed after.
    static QSet<QString> compare(const QList<CrewFinding> &before, const QList<CrewFinding> &after);

    // The extra prompt that asks a member to recheck its `kept` kept findings in `project`.
    static QString recheckPrompt(std::int64_t kept, const QString &project);

    // The remark that may open a summary.
    static CrewFindingRemark remarks(const QString &summary);

    // Records a dismissal with the owner's reason on accepted-risks.md in the notebook `folder`, stamped with
    // `date` in `zone`, and links that page from MEMORY.md once. A reason of only white space writes nothing.
    // Either page is only ever edited from what it holds: one that is there but cannot be read (not a regular
    // file, too large, not UTF-8) is left alone. Throws platform::AtomicFile::Error.
    static void acceptRisk(const CrewFinding &finding, const QString &reason, const QString &folder,
                           const QDateTime &date, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                           const Hooks &hooks = {});

    // Removes every entry of the finding (by project, place and summary) from accepted-risks.md in `folder`.
    // A missing page is no error; throws platform::AtomicFile::Error for a page that is there but cannot be read
    // (nothing is written then) and for a failed write.
    static void removeAcceptedRisk(const CrewFinding &finding, const QString &folder);

    // The link line that acceptRisk adds to MEMORY.md.
    static QString acceptedRisksLink();
    // The header of a new accepted-risks.md.
    static QString acceptedRisksHeader();
};

} // namespace tarnwick
