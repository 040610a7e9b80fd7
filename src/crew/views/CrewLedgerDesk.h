#pragma once

#include "crew/engine/CrewFinding.h"
#include "crew/engine/CrewFindings.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <array>
#include <optional>

namespace tarnwick {

// The rules and texts of a member's findings ledger desk: the rows, the filter chips and their counts, the
// groups by project, the current row, and the short texts the list, the detail and the ruling panel show.
// Every value is derived afresh from the findings; nothing is cached.
class CrewLedgerDesk {
public:
    CrewLedgerDesk() = delete;

    enum class Filter { open, kept, fixed, dismissed, suspected, all };
    static constexpr int filterCount = 6;
    static const std::array<Filter, filterCount> &filters();
    static QString filterName(Filter filter);
    static std::optional<Filter> filterNamed(const QString &name);
    static QString filterLabel(Filter filter);

    struct Row {
        // The 1-based position among the findings: the row's identity.
        int line = 0;
        // The 1-based line of ledger.md the finding was read from (what the texts call "ledger line").
        int ledgerLine = 0;
        CrewFinding finding;
        CrewFindingRemark remark;
        bool operator==(const Row &) const = default;
    };
    struct Group {
        QString project;
        QList<Row> rows;
    };

    // One row per finding, in ledger order. `ledgerLines` gives each finding's line in ledger.md; a missing
    // entry falls back to the finding's position.
    static QList<Row> rows(const QList<CrewFinding> &findings, const QList<int> &ledgerLines = {});
    static bool matches(const Row &row, Filter filter);
    // The passing rows by project text as written, projects in the order they first pass.
    static QList<Group> groups(const QList<Row> &rows, Filter filter);
    static QList<Row> shown(const QList<Group> &groups);
    // The positions in `rows` of shown(groups(rows, filter)), in that order, without copying a row.
    static QList<qsizetype> shownPositions(const QList<Row> &rows, Filter filter);
    // The shown row whose line is `selected`, else the first shown row.
    static std::optional<Row> current(const QList<Row> &shown, std::optional<int> selected);
    static std::array<int, filterCount> counts(const QList<Row> &rows);
    // The filter a new desk starts on: open while anything is open, else "To fix" when something is kept, else all.
    static Filter firstFilter(const QList<Row> &rows);

    // Later rows whose remark looks again at `row`'s ledger line, in ledger order.
    static QList<Row> rechecks(const QList<Row> &rows, const Row &row);
    // The row at ledger line `ledgerLine`, or none.
    static std::optional<Row> atLedgerLine(const QList<Row> &rows, std::int64_t ledgerLine);

    // The last non-empty piece of the place split at "/"; the whole place when there is none.
    static QString fileName(const CrewFinding &finding);
    // The path line's grey part: the project, "  /  " and the place up to its last "/".
    static QString pathPrefix(const CrewFinding &finding);
    static QString projectTitle(const QString &project);
    // A ledger date ("2026-03-03") in `locale`: "3 Mar" short, "Tuesday, 3 March" long (en_GB). Any text that is not
    // three numbers making a real day comes back unchanged.
    static QString dateText(const QString &date, bool longForm, const QLocale &locale = QLocale());

    static QString statusWord(CrewFinding::Status status);
    static QString statusSentence(CrewFinding::Status status, const QString &name);
    static QString rowLabel(const Row &row);
    static QString raisedText(const Row &row, const QLocale &locale = QLocale());
    static QString looksAgainText(const CrewFindingRemark &remark, const Row &target);
    static QString lineLinkTitle(int ledgerLine);
    static QString tagTitle(const QString &label);

    static QString emptyText(bool hasFindings);
    static QString explanation(bool hasNotebook, const QString &name);

    // ---- Ruling and hand-off ----
    static QString dismissKey(bool typing);
    static QString dismissHelp(const QString &name);
    static QString keepHelp(const QString &name);
    static QString reopenHelp(const QString &name);
    // The ruled row's sentence as styled text (the word in bold).
    static QString ruledText(CrewFinding::Status status, const QString &name);
    static QString toFixTitle(bool handedOff);
    static QString handOffHint(const CrewFinding &finding, const QString &name, const std::optional<QDateTime> &at,
                               const QDateTime &now);
    static QString unknownFolderText(const QString &project);
    static QString chooseFolderHelp(const QString &project);
    static QString askTitle(bool asked, const QString &name);
    static QString askHelp(const QString &name, const QString &project);
    static QString askedNote(const QString &name);
    static QString handOffTitle(bool handedOff);
    static QString handOffHelp(const QString &folder);
    static QString copyTitle(bool copied);
    static QString copyHelp();
    // The title of the folder chooser for a project.
    static QString chooserTitle(const QString &project);
};

} // namespace tarnwick
