#include "crew/views/CrewSection.h"

#include "agents/AgentFiles.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/engine/CrewHistory.h"
#include "crew/team/CrewText.h"
#include "crew/team/RelativeAge.h"
#include "crew/team/TeamTexts.h"

#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tarnwick {

namespace {

using Kind = CrewCalendar::Status::Kind;

QList<TeamMember> membersOf(const std::optional<TeamSnapshot> &snapshot) {
    return snapshot ? snapshot->members : QList<TeamMember>();
}

bool isActive(const CrewCalendar::Entry &entry) {
    return entry.status.kind == Kind::upcoming || entry.status.kind == Kind::due ||
           entry.status.kind == Kind::running;
}

QString lastComponent(const QString &path) {
    return QFileInfo(path).fileName();
}

} // namespace

// ---- Pages ----------------------------------------------------------------------------------------------------

bool CrewSection::isPlainAgentName(const QString &agent) {
    return !agent.isEmpty() && agent != QStringLiteral(".") && agent != QStringLiteral("..") &&
           !agent.contains(u'/') && !agent.contains(QChar(0));
}

std::optional<TeamMember> CrewSection::member(const std::optional<TeamSnapshot> &snapshot, const QString &agent) {
    if (!snapshot) {
        return std::nullopt;
    }
    for (const TeamMember &each : snapshot->members) {
        if (each.name == agent) {
            return each;
        }
    }
    return std::nullopt;
}

QString CrewSection::name(const std::optional<TeamSnapshot> &snapshot, const QString &agent) {
    const auto found = member(snapshot, agent);
    return found && found->persona ? found->persona->name : TeamMember::derivedName(agent);
}

bool CrewSection::refreshesOnAppearance(const CrewPage &page, bool memberListed) {
    switch (page.kind()) {
    case CrewPage::Case::overview:
    case CrewPage::Case::calendar:
    case CrewPage::Case::assign:
    case CrewPage::Case::digest:
    case CrewPage::Case::file:
        return true;
    case CrewPage::Case::update:
        return !memberListed;
    case CrewPage::Case::run:
    case CrewPage::Case::report:
    case CrewPage::Case::hire:
    case CrewPage::Case::changes:
    case CrewPage::Case::submit:
        return false;
    }
    return false;
}

CrewSection::CalendarStart CrewSection::calendarStart(const CrewPage &page, const std::optional<Opening> &opening) {
    CalendarStart start;
    switch (page.kind()) {
    case CrewPage::Case::calendar:
        start.opening = opening.value_or(Opening{});
        break;
    case CrewPage::Case::assign:
        if (const auto *assign = std::get_if<CrewPage::Assign>(&page.payload())) {
            start.opening.editor = true;
            start.member = assign->first;
            start.task = assign->second;
        }
        break;
    case CrewPage::Case::run:
        if (const auto *run = std::get_if<CrewPage::Run>(&page.payload())) {
            start.opening.pick =
                Pick{run->id, static_cast<double>(run->date.toMSecsSinceEpoch()) / 1000.0};
        }
        break;
    default:
        break;
    }
    return start;
}

std::optional<CrewAttention::Kind> CrewSection::changesWarning(const CrewReport &report, const QString &agent) {
    for (const CrewAttention &item : report.attention) {
        if (item.member == agent &&
            (item.kind == CrewAttention::Kind::guardMissing || item.kind == CrewAttention::Kind::charterEdited)) {
            return item.kind;
        }
    }
    return std::nullopt;
}

CrewSection::Changes CrewSection::changes(const QString &agent, const CrewReport &report,
                                          const std::optional<CrewKeeper> &keeper) {
    Changes page;
    const auto note = report.notes.constFind(agent);
    if (note != report.notes.constEnd()) {
        page.name = note->displayName;
        page.face = note->face;
    } else {
        page.name = TeamMember::derivedName(agent);
    }
    // An agent name that is not one plain component names no member folder in the history.
    if (keeper && isPlainAgentName(agent)) {
        const CrewKeeper::State state = keeper->loadState();
        for (const CrewHistory::Kind kind : CrewHistory::allKinds) {
            if (auto change = keeper->change(agent, kind, state.seen)) {
                page.changes.append(std::move(*change));
            }
        }
    }
    page.attention = changesWarning(report, agent);
    return page;
}

CrewSection::Report CrewSection::report(const QString &agent, const QUuid &run,
                                        const std::optional<TeamSnapshot> &snapshot,
                                        const std::vector<CrewDirectRun> &direct, const CrewCalendarStore &store,
                                        double now, const Calendar &calendar) {
    const CrewDirectRun *found = nullptr;
    for (const CrewDirectRun &each : direct) {
        if (each.id == run) {
            found = &each;
            break;
        }
    }
    Report report;
    report.id = CrewRun::uuidText(run);
    report.title = name(snapshot, agent) + QStringLiteral("’s report");
    if (found != nullptr) {
        QStringList parts;
        parts << shortLine(found->task, 80) << lastComponent(found->folder);
        if (found->finished) {
            const QTimeZone zone(calendar.zone().toUtf8());
            parts << relativeAge(QDateTime::fromMSecsSinceEpoch(std::llround(*found->finished * 1000.0)),
                                 QDateTime::fromMSecsSinceEpoch(std::llround(now * 1000.0)),
                                 zone.isValid() ? zone : QTimeZone::systemTimeZone());
        }
        report.subtitle = parts.join(QStringLiteral(" · "));
    }
    CrewDirectRun named;
    named.id = run;
    const auto read = AgentFiles::read(store.reportPath(named));
    std::optional<QString> text;
    if (read.state == AgentFiles::ReadState::readable) {
        text = crewtext::decodeUtf8(read.bytes);
    }
    if (text) {
        report.text = *text;
    } else if (found != nullptr && found->note) {
        report.text = *found->note;
    } else {
        report.text = noReportText();
    }
    return report;
}

CrewSection::File CrewSection::file(const QString &agent, const std::optional<TeamSnapshot> &snapshot,
                                    const CrewCalendarFile &calendar) {
    File page;
    page.member = member(snapshot, agent);
    page.name = page.member && page.member->persona ? page.member->persona->name : TeamMember::derivedName(agent);
    if (page.member && page.member->persona) {
        page.face = page.member->persona->face;
    }
    for (const CrewJob &job : calendar.jobs) {
        page.folders << job.folders();
    }
    return page;
}

QString CrewSection::recheckTask(const QString &folder) {
    return QStringLiteral("Look again at what you raised in ") + lastComponent(folder) +
           QStringLiteral(" that I marked [kept], and mark what is fixed.");
}

QString CrewSection::submitCharter(const QString &agent, const std::optional<TeamSnapshot> &snapshot,
                                   const QString &home) {
    if (!isPlainAgentName(agent)) {
        return {};
    }
    if (const auto found = member(snapshot, agent)) {
        return found->charterURL;
    }
    return home + QStringLiteral("/.claude/agents/") + agent + QStringLiteral(".md");
}

// ---- Overview -------------------------------------------------------------------------------------------------

std::vector<CrewCalendar::Entry> CrewSection::todayEntries(const CrewCalendarFile &file, double now,
                                                           const Calendar &calendar) {
    for (const CrewCalendar::Day &day : CrewCalendar::days(file, now, now, calendar)) {
        if (calendar.isSameDay(day.date, now)) {
            return day.entries;
        }
    }
    return {};
}

std::optional<CrewCalendar::Entry> CrewSection::nextComing(const CrewCalendarFile &file, double now,
                                                           const Calendar &calendar) {
    for (const CrewCalendar::Entry &entry : CrewCalendar::entries(file, now, calendar, 3)) {
        if (entry.status.kind == Kind::upcoming) {
            return entry;
        }
    }
    return std::nullopt;
}

CrewSection::Lines CrewSection::crewStatus(const std::vector<CrewCalendar::Entry> &today,
                                           const std::optional<TeamSnapshot> &snapshot,
                                           const CrewCalendarFile &file, double now, const Calendar &calendar) {
    if (!snapshot) {
        return {QStringLiteral("Checking on the crew."), QStringLiteral("One moment.")};
    }
    if (!today.empty()) {
        const auto n = static_cast<qsizetype>(today.size());
        Lines lines;
        lines.top = n == 1 ? QStringLiteral("1 job today.") : QString::number(n) + QStringLiteral(" jobs today.");
        std::vector<const CrewCalendar::Entry *> running;
        qsizetype waiting = 0;
        qsizetype due = 0;
        qsizetype failed = 0;
        const CrewCalendar::Entry *firstUpcoming = nullptr;
        for (const CrewCalendar::Entry &entry : today) {
            switch (entry.status.kind) {
            case Kind::running:
                running.push_back(&entry);
                break;
            case Kind::due:
                ++due;
                if (entry.job.asksFirst.value_or(false)) {
                    ++waiting;
                }
                break;
            case Kind::upcoming:
                if (firstUpcoming == nullptr) {
                    firstUpcoming = &entry;
                }
                break;
            case Kind::failed:
                ++failed;
                break;
            case Kind::done:
            case Kind::missed:
                break;
            }
        }
        if (running.size() == 1) {
            lines.accent = CrewCalendarMonitor::display(running.front()->job.agent, snapshot->members).name +
                           QStringLiteral(" is at work.");
        } else if (running.size() >= 2) {
            lines.accent = QString::number(running.size()) + QStringLiteral(" are at work.");
        } else if (waiting == 1) {
            lines.accent = QStringLiteral("1 waits for you.");
        } else if (waiting >= 2) {
            lines.accent = QString::number(waiting) + QStringLiteral(" wait for you.");
        } else if (due > 0) {
            lines.accent = QStringLiteral("Starting now.");
        } else if (firstUpcoming != nullptr) {
            lines.accent = QStringLiteral("Next at ") +
                           CrewCalendar::dateText(firstUpcoming->due, QStringLiteral("HH:mm"), calendar) +
                           QStringLiteral(".");
        } else if (failed == 0) {
            lines.accent = QStringLiteral("All done.");
        } else if (failed == 1) {
            lines.accent = QStringLiteral("1 did not finish.");
        } else {
            lines.accent = QString::number(failed) + QStringLiteral(" did not finish.");
        }
        return lines;
    }
    if (snapshot->members.isEmpty() && file.jobs.empty()) {
        return {QStringLiteral("No crew yet."), QStringLiteral("Hire your first.")};
    }
    const auto next = nextComing(file, now, calendar);
    if (!next) {
        return {QStringLiteral("No jobs yet."), QStringLiteral("Plan the first one.")};
    }
    const auto tomorrow = calendar.addingDays(now, 1);
    if (tomorrow && calendar.isSameDay(next->due, *tomorrow)) {
        return {QStringLiteral("Nothing today."), QStringLiteral("Next one tomorrow.")};
    }
    return {QStringLiteral("Nothing today."),
            QStringLiteral("Next on ") + CrewCalendar::dateText(next->due, QStringLiteral("EEEE"), calendar) +
                QStringLiteral(".")};
}

std::vector<CrewSection::Portrait> CrewSection::archFaces(const std::vector<CrewCalendar::Entry> &today,
                                                          const std::optional<TeamSnapshot> &snapshot) {
    std::vector<Portrait> list;
    const QList<TeamMember> members = membersOf(snapshot);
    if (!today.empty()) {
        QStringList seen;
        for (const CrewCalendar::Entry &entry : today) {
            if (seen.contains(entry.job.agent)) {
                continue;
            }
            seen << entry.job.agent;
            const auto display = CrewCalendarMonitor::display(entry.job.agent, members);
            list.push_back({display.name, display.face, 120});
        }
    } else {
        std::vector<TeamMember> ordered(members.begin(), members.end());
        std::stable_sort(ordered.begin(), ordered.end(), [](const TeamMember &a, const TeamMember &b) {
            const bool aFace = a.persona && a.persona->face;
            const bool bFace = b.persona && b.persona->face;
            return aFace && !bFace;
        });
        for (const TeamMember &each : ordered) {
            if (each.persona) {
                list.push_back({each.persona->name, each.persona->face, 120});
            } else {
                list.push_back({TeamMember::derivedName(each.name), std::nullopt, 120});
            }
        }
    }
    if (list.empty()) {
        list.push_back({newcomerName(), newcomerFace(), 120});
    }
    if (list.size() > 3) {
        list.resize(3);
    }
    if (list.size() == 1) {
        list.front().height = 140;
    } else {
        list[1].height = 140;
    }
    return list;
}

int CrewSection::archPixels(double height, double scale) {
    const double pixels = std::round(height * scale);
    return std::isfinite(pixels) && pixels > 0 && pixels < 100000 ? static_cast<int>(pixels) : 0;
}

QString CrewSection::archInitial(const QString &name) {
    return crewtext::firstCharacters(name, 1).toUpper();
}

std::vector<CrewSection::Button> CrewSection::sceneActions(bool loading, bool noCrew, bool hasKeeper,
                                                           bool preparingDigest) {
    if (loading) {
        return {};
    }
    if (noCrew) {
        return {{QStringLiteral("Hire someone"), true, false, Button::Action::hire}};
    }
    std::vector<Button> buttons{{QStringLiteral("New job"), true, false, Button::Action::newJob}};
    if (hasKeeper) {
        buttons.push_back({preparingDigest ? QStringLiteral("Writing digest") : QStringLiteral("Ask for a digest"),
                           false, preparingDigest, Button::Action::digest});
    }
    return buttons;
}

// ---- Today's plan ---------------------------------------------------------------------------------------------

std::vector<CrewCalendar::Entry> CrewSection::planEntries(const std::vector<CrewCalendar::Entry> &today) {
    std::vector<CrewCalendar::Entry> plan;
    std::copy_if(today.begin(), today.end(), std::back_inserter(plan), isActive);
    std::copy_if(today.begin(), today.end(), std::back_inserter(plan),
                 [](const CrewCalendar::Entry &entry) { return !isActive(entry); });
    if (plan.size() > 3) {
        plan.resize(3);
    }
    std::stable_sort(plan.begin(), plan.end(),
                     [](const CrewCalendar::Entry &a, const CrewCalendar::Entry &b) { return a.due < b.due; });
    return plan;
}

QString CrewSection::oneLine(const QString &task) {
    QStringList pieces;
    for (const QString &line : crewtext::splitLines(task, false, crewtext::Feeds::breakLines)) {
        if (!line.isEmpty()) {
            pieces << line;
        }
    }
    return pieces.join(u' ');
}

CrewSection::PlanCard CrewSection::planCard(const CrewCalendar::Entry &entry,
                                            const std::vector<CrewCalendar::Entry> &plan,
                                            const QList<TeamMember> &members, const Calendar &calendar) {
    std::optional<QString> nextKey;
    for (const CrewCalendar::Entry &each : plan) {
        if (each.status.kind == Kind::upcoming) {
            nextKey = CrewRun::key(each.job.id, each.due);
            break;
        }
    }
    const bool isNext = nextKey && CrewRun::key(entry.job.id, entry.due) == nextKey;
    const auto display = CrewCalendarMonitor::display(entry.job.agent, members);

    PlanCard card;
    switch (entry.status.kind) {
    case Kind::done:
        card.word = QStringLiteral("DONE");
        card.good = true;
        card.quiet = true;
        break;
    case Kind::failed:
        card.word = QStringLiteral("DID NOT FINISH");
        break;
    case Kind::upcoming:
        card.word = isNext ? QStringLiteral("NEXT") : QStringLiteral("LATER");
        break;
    case Kind::due:
        card.word = QStringLiteral("DUE");
        break;
    case Kind::running:
        card.word = QStringLiteral("RUNNING");
        break;
    case Kind::missed:
        card.word = QStringLiteral("NOT RUN");
        break;
    }
    card.title = oneLine(entry.job.task);
    card.caption = CrewCalendar::dateText(entry.due, QStringLiteral("HH:mm"), calendar) + QStringLiteral(" · ") +
                   display.name;
    card.name = display.name;
    card.face = display.face;
    card.pick = {entry.job.id, entry.due};
    return card;
}

CrewSection::EmptyCard CrewSection::emptyPlanCard(bool noCrew, const std::optional<TeamSnapshot> &snapshot,
                                                  const CrewCalendarFile &file, double now,
                                                  const Calendar &calendar) {
    if (noCrew) {
        return {QStringLiteral("No crew yet"),
                QStringLiteral("Hire someone, then give them a job on a set day and time."), QString(), true, true};
    }
    EmptyCard card;
    card.title = QStringLiteral("Nothing planned today");
    const auto next = nextComing(file, now, calendar);
    card.caption = next ? nextJobCaption(*next, snapshot, calendar)
                        : QStringLiteral("Give one of your crew a job: a review each morning, a check every Friday.");
    card.tag = QStringLiteral("NEW JOB");
    return card;
}

QString CrewSection::nextJobCaption(const CrewCalendar::Entry &entry, const std::optional<TeamSnapshot> &snapshot,
                                    const Calendar &calendar) {
    return QStringLiteral("Next: ") + CrewCalendarMonitor::display(entry.job.agent, membersOf(snapshot)).name +
           QStringLiteral(", ") + CrewCalendar::dateText(entry.due, QStringLiteral("EEEE"), calendar) +
           QStringLiteral(" at ") + CrewCalendar::dateText(entry.due, QStringLiteral("HH:mm"), calendar) +
           QStringLiteral(". Add one for today?");
}

} // namespace tarnwick
