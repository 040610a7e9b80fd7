#pragma once

#include "crew/engine/Calendar.h"
#include "crew/engine/CrewCalendar.h"
#include "crew/engine/CrewDigest.h"
#include "crew/engine/CrewFinding.h"
#include "crew/engine/CrewReport.h"
#include "crew/team/TeamSnapshot.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

// The rules and texts of the popover's "Agents" page: which body it shows, the header's summary, the member
// list's height, where a finding's file lies, the band nudge, the chief of staff's digest card and the
// coming-up card. Pure functions, called on the main thread while the page draws.
struct TeamPage {
    // The digest card's identity in the page's choice of the one open row.
    static QString chiefOfStaffID() { return QStringLiteral("chief-of-staff"); }

    enum class Body { loading, empty, crew };
    static Body body(const std::optional<TeamSnapshot> &snapshot);

    // Open findings that scheduled runs reported, over the snapshot's members.
    static qint64 toReview(const TeamSnapshot &snapshot, const CrewReport &report);
    // The decisions of the digest still waiting; 0 without a digest.
    static qint64 decisions(const std::optional<CrewDigest> &digest);
    // The sum of the members' tokens of the week.
    static qint64 crewTokens(const TeamSnapshot &snapshot);
    // The crew's part of the user's week, only when the week's total is known, at least 1 and not below the
    // crew's own count.
    static std::optional<double> share(qint64 crewTokens, std::optional<qint64> weekTokens);
    // The header's text: what waits for the user first, else the crew's tokens and their share of the week.
    static QString summary(const TeamSnapshot &snapshot, const CrewReport &report,
                           const std::optional<CrewDigest> &digest, std::optional<qint64> weekTokens);

    // The member list's tallest height: the screen's available height less the rest of the popover, between
    // 240 and 520; 520 without a screen.
    static double listMaxHeight(std::optional<double> screenHeight);

    // The first attention item of `member`, in the report's order.
    static std::optional<CrewAttention> firstAttention(const CrewReport &report, const QString &member);

    // The page's open row after a row or the card toggles `id`: closed when it was open, else that one.
    static std::optional<QString> toggled(const std::optional<QString> &expanded, const QString &id);

    // Where the file of a finding lies: its place (less a trailing line number) under the project's folder,
    // found through the owner's project places first, then the crew's job folders (a folder named after the
    // project, else a sibling checkout of that name). Nothing for a place or project that would leave the
    // project, or when no such file exists.
    static std::optional<QString> fileURL(const CrewFinding &finding, const QStringList &folders,
                                          const QHash<QString, QString> &places);

    // Whether the nudge towards the Claude Code band shows, its conditions tested in order: not dismissed, a
    // crew member with a persona, the app carries the band, and the band is not installed.
    static bool showsBandNudge(bool dismissed, const TeamSnapshot &snapshot,
                               const std::optional<QString> &bundledBand, const QString &installedBand);

    // The header's fixed texts.
    static QString title() { return QStringLiteral("Your crew"); }
    static QString refreshingName() { return QStringLiteral("Refreshing"); }
    static QString addTitle() { return QStringLiteral("Add to the crew"); }
    static QString nudgeTitle() { return QStringLiteral("See your crew at work in Claude Code"); }
    static QString nudgeText() {
        return QStringLiteral("Their faces and what they're doing, in a band above Claude Code's prompt.");
    }
    static QString nudgeCloseName() { return QStringLiteral("Don't show this again"); }
    static QString nudgeAction() { return QStringLiteral("Add to Claude Code"); }
    // Whether the nudge's "Add to Claude Code" can be pressed, by whether Claude Code is on this computer
    // (ClaudeCodePresence::found(); nothing while that is being asked): only with its command, which adds the band.
    static bool nudgeActionEnabled(std::optional<bool> claudeFound) { return claudeFound.value_or(false); }
    // The line under the nudge's button: nothing unless Claude Code is known to be missing, then what the Tools
    // page says of it, in its words.
    static QString nudgeNote(std::optional<bool> claudeFound);
    static QString emptyTitle() { return QStringLiteral("The town is looking for work"); }
    static QString emptyText() {
        return QStringLiteral("Each keeps a profile and a memory between sessions, so they remember what you "
                              "decided last week. Start with one.");
    }
    static QString emptyAction() { return QStringLiteral("Meet the crew"); }
    // The faces of the empty state: the first five roles of the catalog, fewer when it is shorter.
    static int emptyFaceCount(int catalogSize) { return catalogSize < 5 ? catalogSize : 5; }
};

// The chief of staff's row with the weekly digest.
struct DigestCard {
    // The pill's text and its help; no pill below one decision.
    static QString pillText(qint64 count);
    static QString pillHelp(qint64 count);
    // The row's trailing text: the digest's age, or "No digest yet".
    static QString ageText(const std::optional<CrewDigest> &digest, const QDateTime &now);
    static QString toggleHint(bool expanded);
    static QString message(qint64 count, bool preparing);
    // The actions offered under the message, in order: "read" and "ignore" while decisions wait, else
    // "readDigest" (with a digest) and "prepare"; none while a digest is being prepared.
    static QStringList actions(const std::optional<CrewDigest> &digest, bool preparing);
    static QString prepareTitle(const std::optional<CrewDigest> &digest);
    static QString ignoreHelp(qint64 count);
    // The decisions "Ignore" ticks, in the digest's order.
    static QList<int> ignoredIDs(const std::optional<CrewDigest> &digest);

    static QString name() { return QStringLiteral("Aurelia"); }
    static QString face() { return QStringLiteral("aurelia"); }
    static QString title() { return QStringLiteral("Chief of staff"); }
    static QString preparingName() { return QStringLiteral("Preparing the digest"); }
    static QString readTitle() { return QStringLiteral("Read"); }
    static QString readHelp() { return QStringLiteral("Opens the digest, with its decisions to tick off"); }
    static QString ignoreTitle() { return QStringLiteral("Ignore"); }
    static QString readDigestTitle() { return QStringLiteral("Read the digest"); }
    static QString prepareHelp() { return QStringLiteral("Runs Claude Code once, on your plan."); }

    static QString openGlyph() {
        return QStringLiteral("M10 5H6a1 1 0 0 0-1 1v12a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1v-4M13 5h6v6M19 5l-8 8");
    }
    static QString renewGlyph() { return QStringLiteral("M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4v4h-4"); }
};

// The card of the crew's next planned jobs.
struct ComingUpCard {
    struct Row {
        QString name;
        std::optional<QString> face;
        QString task;
        // "due" (the pill), "running" (the dots) or "time" (`time`).
        QString trailing;
        QString time;
        QString help;
        QString accessibleName;

        bool operator==(const Row &) const = default;
    };

    static constexpr std::size_t limit = 3;
    static QList<Row> rows(const std::vector<CrewCalendar::Entry> &entries, const QList<TeamMember> &members,
                           double now, const Calendar &calendar);
    static QString emptyText() { return QStringLiteral("Nothing planned"); }
    static QString title() { return QStringLiteral("Coming up"); }
    static QString link() { return QStringLiteral("Calendar"); }
    static QString dueText() { return QStringLiteral("Due"); }
    static QString runningName() { return QStringLiteral("Running"); }
    static QString hint() { return QStringLiteral("Opens the crew's calendar"); }
};

} // namespace tarnwick
