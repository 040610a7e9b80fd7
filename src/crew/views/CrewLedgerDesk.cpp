#include "crew/views/CrewLedgerDesk.h"

#include "crew/team/CrewText.h"
#include "crew/team/RelativeAge.h"
#include "crew/team/TeamTexts.h"

#include <QDate>
#include <QHash>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace tarnwick {

namespace {

QStringList pieces(const QString &text) {
    return text.split(u'/', Qt::SkipEmptyParts);
}

QString formatDay(const QDate &day, const char16_t *skeleton, const QLocale &locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where(locale.name().toLatin1().constData());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(skeleton), where, status));
    if (U_FAILURE(status) || !format) {
        return {};
    }
    // Noon of the day in UTC, formatted in UTC: the day shown is the day written, whatever the zone.
    format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    const QDateTime noon(day, QTime(12, 0), QTimeZone::utc());
    icu::UnicodeString out;
    format->format(static_cast<UDate>(noon.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

} // namespace

const std::array<CrewLedgerDesk::Filter, CrewLedgerDesk::filterCount> &CrewLedgerDesk::filters() {
    static const std::array<Filter, filterCount> all{Filter::open,      Filter::kept,      Filter::fixed,
                                                     Filter::dismissed, Filter::suspected, Filter::all};
    return all;
}

QString CrewLedgerDesk::filterName(Filter filter) {
    switch (filter) {
    case Filter::open:
        return QStringLiteral("open");
    case Filter::kept:
        return QStringLiteral("kept");
    case Filter::fixed:
        return QStringLiteral("fixed");
    case Filter::dismissed:
        return QStringLiteral("dismissed");
    case Filter::suspected:
        return QStringLiteral("suspected");
    case Filter::all:
        return QStringLiteral("all");
    }
    return {};
}

std::optional<CrewLedgerDesk::Filter> CrewLedgerDesk::filterNamed(const QString &name) {
    for (const Filter filter : filters()) {
        if (filterName(filter) == name) {
            return filter;
        }
    }
    return std::nullopt;
}

QString CrewLedgerDesk::filterLabel(Filter filter) {
    switch (filter) {
    case Filter::open:
        return QStringLiteral("Open");
    case Filter::kept:
        return QStringLiteral("To fix");
    case Filter::fixed:
        return QStringLiteral("Fixed");
    case Filter::dismissed:
        return QStringLiteral("Not a problem");
    case Filter::suspected:
        return QStringLiteral("Suspected");
    case Filter::all:
        return QStringLiteral("All");
    }
    return {};
}

QList<CrewLedgerDesk::Row> CrewLedgerDesk::rows(const QList<CrewFinding> &findings, const QList<int> &ledgerLines) {
    QList<Row> rows;
    rows.reserve(findings.size());
    for (qsizetype index = 0; index < findings.size(); ++index) {
        Row row;
        row.line = static_cast<int>(index + 1);
        row.ledgerLine = index < ledgerLines.size() ? ledgerLines.at(index) : row.line;
        row.finding = findings.at(index);
        row.remark = CrewFindings::remarks(row.finding.summary);
        rows.append(std::move(row));
    }
    return rows;
}

bool CrewLedgerDesk::matches(const Row &row, Filter filter) {
    using Status = CrewFinding::Status;
    switch (filter) {
    case Filter::open:
        return row.finding.status == Status::open;
    case Filter::kept:
        return row.finding.status == Status::kept;
    case Filter::fixed:
        return row.finding.status == Status::fixed;
    case Filter::dismissed:
        return row.finding.status == Status::dismissed;
    case Filter::suspected:
        return row.remark.labels.contains(QStringLiteral("suspected"));
    case Filter::all:
        return true;
    }
    return false;
}

QList<CrewLedgerDesk::Group> CrewLedgerDesk::groups(const QList<Row> &rows, Filter filter) {
    QList<Group> groups;
    QHash<QString, qsizetype> where;
    for (const Row &row : rows) {
        if (!matches(row, filter)) {
            continue;
        }
        const auto found = where.constFind(row.finding.project);
        if (found == where.constEnd()) {
            where.insert(row.finding.project, groups.size());
            groups.append(Group{row.finding.project, {row}});
        } else {
            groups[*found].rows.append(row);
        }
    }
    return groups;
}

QList<CrewLedgerDesk::Row> CrewLedgerDesk::shown(const QList<Group> &groups) {
    QList<Row> shown;
    for (const Group &group : groups) {
        shown.append(group.rows);
    }
    return shown;
}

QList<qsizetype> CrewLedgerDesk::shownPositions(const QList<Row> &rows, Filter filter) {
    QList<QList<qsizetype>> groups;
    QHash<QString, qsizetype> where;
    qsizetype passing = 0;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const Row &row = rows.at(index);
        if (!matches(row, filter)) {
            continue;
        }
        ++passing;
        const auto found = where.constFind(row.finding.project);
        if (found == where.constEnd()) {
            where.insert(row.finding.project, groups.size());
            groups.append(QList<qsizetype>{index});
        } else {
            groups[*found].append(index);
        }
    }
    QList<qsizetype> shown;
    shown.reserve(passing);
    for (const QList<qsizetype> &group : std::as_const(groups)) {
        shown.append(group);
    }
    return shown;
}

std::optional<CrewLedgerDesk::Row> CrewLedgerDesk::current(const QList<Row> &shown, std::optional<int> selected) {
    if (selected) {
        for (const Row &row : shown) {
            if (row.line == *selected) {
                return row;
            }
        }
    }
    if (shown.isEmpty()) {
        return std::nullopt;
    }
    return shown.first();
}

std::array<int, CrewLedgerDesk::filterCount> CrewLedgerDesk::counts(const QList<Row> &rows) {
    std::array<int, filterCount> counts{};
    for (const Row &row : rows) {
        for (int index = 0; index < filterCount; ++index) {
            if (matches(row, filters()[static_cast<size_t>(index)])) {
                ++counts[static_cast<size_t>(index)];
            }
        }
    }
    return counts;
}

CrewLedgerDesk::Filter CrewLedgerDesk::firstFilter(const QList<Row> &rows) {
    bool kept = false;
    for (const Row &row : rows) {
        if (row.finding.status == CrewFinding::Status::open) {
            return Filter::open;
        }
        kept = kept || row.finding.status == CrewFinding::Status::kept;
    }
    return kept ? Filter::kept : Filter::all;
}

QList<CrewLedgerDesk::Row> CrewLedgerDesk::rechecks(const QList<Row> &rows, const Row &row) {
    QList<Row> found;
    for (const Row &each : rows) {
        if (each.remark.recheck && *each.remark.recheck == row.ledgerLine) {
            found.append(each);
        }
    }
    return found;
}

std::optional<CrewLedgerDesk::Row> CrewLedgerDesk::atLedgerLine(const QList<Row> &rows, std::int64_t ledgerLine) {
    for (const Row &row : rows) {
        if (row.ledgerLine == ledgerLine) {
            return row;
        }
    }
    return std::nullopt;
}

QString CrewLedgerDesk::fileName(const CrewFinding &finding) {
    const QStringList parts = pieces(finding.place);
    return parts.isEmpty() ? finding.place : parts.last();
}

QString CrewLedgerDesk::pathPrefix(const CrewFinding &finding) {
    const qsizetype slash = finding.place.lastIndexOf(u'/');
    return finding.project + QStringLiteral("  /  ") + (slash < 0 ? QString() : finding.place.left(slash + 1));
}

QString CrewLedgerDesk::projectTitle(const QString &project) {
    const QStringList parts = pieces(project);
    QString title = parts.isEmpty() ? project : parts.last();
    title.replace(QStringLiteral("---"), QStringLiteral(" · "));
    title.replace(u'-', u' ');
    return title.toUpper();
}

QString CrewLedgerDesk::dateText(const QString &date, bool longForm, const QLocale &locale) {
    QList<int> numbers;
    for (const QString &piece : date.split(u'-', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = piece.toInt(&ok, 10);
        if (ok) {
            numbers.append(number);
        }
    }
    if (numbers.size() != 3) {
        return date;
    }
    // A calendar would roll 30 February over into March; a day that does not exist stays as written.
    const QDate day(numbers.at(0), numbers.at(1), numbers.at(2));
    if (!day.isValid()) {
        return date;
    }
    const QString text = formatDay(day, longForm ? u"EEEEdMMMM" : u"dMMM", locale);
    return text.isEmpty() ? date : text;
}

QString CrewLedgerDesk::statusWord(CrewFinding::Status status) {
    switch (status) {
    case CrewFinding::Status::open:
        return QStringLiteral("open");
    case CrewFinding::Status::kept:
        return QStringLiteral("to fix");
    case CrewFinding::Status::dismissed:
        return QStringLiteral("not a problem");
    case CrewFinding::Status::fixed:
        return QStringLiteral("fixed");
    }
    return {};
}

QString CrewLedgerDesk::statusSentence(CrewFinding::Status status, const QString &name) {
    switch (status) {
    case CrewFinding::Status::open:
        return QStringLiteral("Open, waiting for your ruling.");
    case CrewFinding::Status::kept:
        return QStringLiteral("Real, to fix. ") + name +
               QStringLiteral(" looks again on each review and marks it fixed.");
    case CrewFinding::Status::dismissed:
        return QStringLiteral("Not a problem. ") + name + QStringLiteral(" won’t raise it again.");
    case CrewFinding::Status::fixed:
        return QStringLiteral("Fixed. ") + name + QStringLiteral(" found it gone from the code.");
    }
    return {};
}

QString CrewLedgerDesk::rowLabel(const Row &row) {
    return fileName(row.finding) + QStringLiteral(", ") + statusWord(row.finding.status) + QStringLiteral(": ") +
           row.remark.text;
}

QString CrewLedgerDesk::raisedText(const Row &row, const QLocale &locale) {
    return dateText(row.finding.date, true, locale) + QStringLiteral(", ledger line ") +
           QString::number(row.ledgerLine);
}

QString CrewLedgerDesk::looksAgainText(const CrewFindingRemark &remark, const Row &target) {
    QString text;
    if (remark.at) {
        text = QStringLiteral("after ") + *remark.at + QStringLiteral(": ");
    }
    return text + target.remark.text;
}

QString CrewLedgerDesk::lineLinkTitle(int ledgerLine) {
    return QStringLiteral("Line ") + QString::number(ledgerLine);
}

QString CrewLedgerDesk::tagTitle(const QString &label) {
    return crewtext::upperCaseFirst(label);
}

QString CrewLedgerDesk::emptyText(bool hasFindings) {
    return hasFindings ? QStringLiteral("Nothing here.") : QStringLiteral("No findings yet.");
}

QString CrewLedgerDesk::explanation(bool hasNotebook, const QString &name) {
    if (hasNotebook) {
        return QStringLiteral("Real if it should be fixed. Not a problem if it isn’t, or if you accept the risk: say "
                              "why and it goes in ") +
               name + QStringLiteral("’s notebook.");
    }
    return QStringLiteral("Real if it should be fixed. Not a problem if it isn’t, or if you accept the risk.");
}

QString CrewLedgerDesk::dismissKey(bool typing) {
    return typing ? QStringLiteral("↩") : QStringLiteral("D");
}

QString CrewLedgerDesk::dismissHelp(const QString &name) {
    return name + QStringLiteral(" will not raise it again.");
}

QString CrewLedgerDesk::keepHelp(const QString &name) {
    return QStringLiteral("It was real. ") + name + QStringLiteral(" will say so if it comes back.");
}

QString CrewLedgerDesk::reopenHelp(const QString &name) {
    return QStringLiteral("Back to open. ") + name + QStringLiteral(" will raise it again until you rule.");
}

QString CrewLedgerDesk::ruledText(CrewFinding::Status status, const QString &name) {
    if (status == CrewFinding::Status::fixed) {
        return name.toHtmlEscaped() + QStringLiteral(" found it <b>fixed</b> in the code.");
    }
    return QStringLiteral("You ruled this <b>not a problem</b>.");
}

QString CrewLedgerDesk::toFixTitle(bool handedOff) {
    return handedOff ? QStringLiteral("With Claude Code") : QStringLiteral("To fix");
}

QString CrewLedgerDesk::handOffHint(const CrewFinding &finding, const QString &name, const std::optional<QDateTime> &at,
                                    const QDateTime &now) {
    if (!at) {
        return QStringLiteral("Hand it to Claude Code in ") + finding.project + QStringLiteral(". ") + name +
               QStringLiteral(" looks again on the next review and marks it fixed.");
    }
    return QStringLiteral("Handed to Claude Code ") + relativeAge(*at, now) + QStringLiteral(". ") + name +
           QStringLiteral(" marks it fixed once it’s gone from the code.");
}

QString CrewLedgerDesk::unknownFolderText(const QString &project) {
    return QStringLiteral("Tarnwick doesn’t know where ") + project + QStringLiteral(" is on this computer.");
}

QString CrewLedgerDesk::chooseFolderHelp(const QString &project) {
    return QStringLiteral("Point at ") + project +
           QStringLiteral(" once; it is remembered for every finding about it.");
}

QString CrewLedgerDesk::askTitle(bool asked, const QString &name) {
    return asked ? QStringLiteral("Asked") : QStringLiteral("Ask ") + name + QStringLiteral(" to check");
}

QString CrewLedgerDesk::askHelp(const QString &name, const QString &project) {
    return name + QStringLiteral(" looks at ") + project +
           QStringLiteral(" now and marks what is fixed. One run on your plan.");
}

QString CrewLedgerDesk::askedNote(const QString &name) {
    return name + QStringLiteral(" is looking now. You’ll hear when it’s done.");
}

QString CrewLedgerDesk::handOffTitle(bool handedOff) {
    return handedOff ? QStringLiteral("Hand off again") : QStringLiteral("Hand off to Claude Code");
}

QString CrewLedgerDesk::handOffHelp(const QString &folder) {
    return QStringLiteral("Opens Claude Code in ") + abbreviatingHome(folder) +
           QStringLiteral(" with this finding as its first message.");
}

QString CrewLedgerDesk::copyTitle(bool copied) {
    return copied ? QStringLiteral("Copied") : QStringLiteral("Copy brief");
}

QString CrewLedgerDesk::copyHelp() {
    return QStringLiteral("The message Claude Code would get, to paste wherever you work");
}

QString CrewLedgerDesk::chooserTitle(const QString &project) {
    return QStringLiteral("Where is ") + project + QStringLiteral(" on this computer?");
}

} // namespace tarnwick
