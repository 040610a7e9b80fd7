#pragma once

#include "crew/engine/CrewCharter.h"
#include "crew/engine/CrewNotebook.h"
#include "crew/views/CrewFileKind.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace tarnwick {

// The texts and rules of a member's profile page (its agent definition, parsed).
class CrewCharterPage {
public:
    CrewCharterPage() = delete;

    static QString modelText(const CrewCharter &charter);
    static QString scopeText(const std::optional<QString> &memory);
    // The tab a paragraph's term links to: the notebook wins over the ledger.
    static std::optional<CrewFileKind> fileKind(const QString &term);
    // The term's link title, or none (a notebook link needs a notebook).
    static std::optional<QString> linkTitle(const QString &term, bool hasNotebook);
    // Whether an item list shows as numbered cards (more than one item, every one with a term).
    static bool showsCards(const QList<CrewCharter::Item> &items);
    static QString cardNumber(int number);
    // A bullet drawn as typed in the monospaced face: no term and a text starting with "[".
    static bool isVerbatim(const CrewCharter::Item &item);

    struct Guard {
        bool good = false;
        QString lead;
        QString rest;
    };
    // The "Guard" section, or none (not guarded and no persona).
    static std::optional<Guard> guard(bool guarded, bool hasPersona, const QString &name);
    static QString everyTool() { return QStringLiteral("Every tool"); }
};

// The texts and rules of a member's notebook page.
class CrewNotebookPage {
public:
    CrewNotebookPage() = delete;

    // A note's body as handed to the Markdown renderer: front matter, code fences dropped; headings level 2.
    static QString displayText(const QString &body);
    static std::optional<QString> displayLine(const QString &line);

    static QString emptyText(const QString &name);
    static bool showsAcceptedRisks(const CrewNotebook &notebook, bool hasLedger);
    static QString acceptedRisksLead() { return QStringLiteral("No accepted risks yet. "); }
    static QString acceptedRisksRest(const QString &name);
    static std::optional<QString> summary(const CrewNotebook::Page &page);
    static QString typeTag(const QString &type);
    // Day and abbreviated month in `locale`'s order ("4 Mar", "Mar 4").
    static QString dateText(const QDateTime &date, const QLocale &locale = QLocale());
    static QString outsideText() { return QStringLiteral("This note isn’t in the notebook folder."); }
    static QString indexTitle() { return QStringLiteral("In the index"); }
    static QString indexSummary() { return QStringLiteral("Written straight into MEMORY.md."); }
    static QString indexText(const QStringList &loose);
};

} // namespace tarnwick
