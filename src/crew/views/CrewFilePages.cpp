#include "crew/views/CrewFilePages.h"

#include "crew/team/CrewText.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QTimeZone>

#include <memory>

namespace tarnwick {

// ---- Profile --------------------------------------------------------------------------------------------------

QString CrewCharterPage::modelText(const CrewCharter &charter) {
    const auto model = charter.fields.constFind(QStringLiteral("model"));
    if (model == charter.fields.constEnd()) {
        return QStringLiteral("Claude Code’s choice");
    }
    return crewtext::upperCaseFirst(*model);
}

QString CrewCharterPage::scopeText(const std::optional<QString> &memory) {
    if (memory == QStringLiteral("user")) {
        return QStringLiteral("A notebook of its own, across every project");
    }
    if (memory == QStringLiteral("project")) {
        return QStringLiteral("A notebook kept in the project, shared with the repo");
    }
    if (memory == QStringLiteral("local")) {
        return QStringLiteral("A notebook kept in the project, on this computer only");
    }
    return QStringLiteral("None: nothing is kept between runs");
}

std::optional<CrewFileKind> CrewCharterPage::fileKind(const QString &term) {
    const QString lower = term.toLower();
    if (lower.contains(QStringLiteral("notebook"))) {
        return CrewFileKind::notebook;
    }
    if (lower.contains(QStringLiteral("ledger"))) {
        return CrewFileKind::ledger;
    }
    return std::nullopt;
}

std::optional<QString> CrewCharterPage::linkTitle(const QString &term, bool hasNotebook) {
    const auto kind = fileKind(term);
    if (!kind || (*kind == CrewFileKind::notebook && !hasNotebook)) {
        return std::nullopt;
    }
    return QStringLiteral("Open the ") + crewFileKindTitle(*kind).toLower() + QStringLiteral(" →");
}

bool CrewCharterPage::showsCards(const QList<CrewCharter::Item> &items) {
    if (items.size() < 2) {
        return false;
    }
    for (const CrewCharter::Item &item : items) {
        if (!item.term) {
            return false;
        }
    }
    return true;
}

QString CrewCharterPage::cardNumber(int number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

bool CrewCharterPage::isVerbatim(const CrewCharter::Item &item) {
    return !item.term && item.text.startsWith(u'[');
}

std::optional<CrewCharterPage::Guard> CrewCharterPage::guard(bool guarded, bool hasPersona, const QString &name) {
    if (guarded) {
        return Guard{true, QStringLiteral("Installed. "),
                     QStringLiteral("Keeps writes to ") + name +
                         QStringLiteral("’s notebook and the shell to read-only git and ls. It guards against "
                                        "mistakes; it isn’t a sandbox.")};
    }
    if (hasPersona) {
        return Guard{false, QStringLiteral("Missing. ") + name + QStringLiteral(" can change your code."), {}};
    }
    return std::nullopt;
}

// ---- Notebook -------------------------------------------------------------------------------------------------

std::optional<QString> CrewNotebookPage::displayLine(const QString &line) {
    const QString trimmed = crewtext::trimSpacesAndTabs(line);
    if (trimmed.startsWith(QStringLiteral("```"))) {
        return std::nullopt;
    }
    qsizetype hashes = 0;
    while (hashes < trimmed.size() && trimmed[hashes] == u'#') {
        ++hashes;
    }
    if (hashes > 0 && hashes < trimmed.size() && trimmed[hashes] == u' ') {
        return QStringLiteral("## ") + crewtext::trimSpacesAndTabs(trimmed.mid(hashes));
    }
    return line;
}

QString CrewNotebookPage::displayText(const QString &body) {
    QStringList lines = crewtext::splitLines(body, true, crewtext::Feeds::stayInLine);
    if (lines.size() >= 2 && crewtext::trimSpacesAndTabs(lines.first()) == QStringLiteral("---")) {
        for (qsizetype index = 1; index < lines.size(); ++index) {
            if (crewtext::trimSpacesAndTabs(lines[index]) == QStringLiteral("---")) {
                lines = lines.mid(index + 1);
                break;
            }
        }
    }
    QStringList kept;
    for (const QString &line : lines) {
        if (const auto shown = displayLine(line)) {
            kept << *shown;
        }
    }
    return kept.join(u'\n');
}

QString CrewNotebookPage::emptyText(const QString &name) {
    return QStringLiteral("Nothing in the notebook yet. ") + name + QStringLiteral(" writes here after a run.");
}

bool CrewNotebookPage::showsAcceptedRisks(const CrewNotebook &notebook, bool hasLedger) {
    if (!hasLedger) {
        return false;
    }
    for (const CrewNotebook::Page &page : notebook.pages) {
        if (page.id == QStringLiteral("accepted-risks.md")) {
            return false;
        }
    }
    return true;
}

QString CrewNotebookPage::acceptedRisksRest(const QString &name) {
    return QStringLiteral("When you rule a finding not a problem and say why, it’s written here and ") + name +
           QStringLiteral(" stops raising it.");
}

std::optional<QString> CrewNotebookPage::summary(const CrewNotebook::Page &page) {
    if (page.description) {
        return page.description;
    }
    return page.hook;
}

QString CrewNotebookPage::typeTag(const QString &type) {
    return crewtext::upperCaseFirst(type);
}

QString CrewNotebookPage::dateText(const QDateTime &date, const QLocale &locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_FAILURE(status) || !generator) {
        return locale.toString(date.date(), QStringLiteral("d MMM"));
    }
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("dMMM"), status);
    icu::SimpleDateFormat format(pattern, icuLocale, status);
    if (U_FAILURE(status)) {
        return locale.toString(date.date(), QStringLiteral("d MMM"));
    }
    const QByteArray zone = date.timeZone().id();
    std::unique_ptr<icu::TimeZone> timeZone(
        zone.isEmpty() ? icu::TimeZone::detectHostTimeZone()
                       : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
    format.adoptTimeZone(timeZone.release());
    icu::UnicodeString text;
    format.format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString CrewNotebookPage::indexText(const QStringList &loose) {
    QStringList lines;
    for (const QString &entry : loose) {
        lines << QStringLiteral("- ") + entry;
    }
    return lines.join(u'\n');
}

} // namespace tarnwick
