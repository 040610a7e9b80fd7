#pragma once

#include "crew/views/CrewPlace.h"
#include "crew/views/CrewSection.h"
#include "ui/shell/ShellPlace.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

namespace platform {
class Clock;
class Workspace;
} // namespace platform
class CrewCalendarMonitor;
class TeamMonitor;

// The crew section of the shell window: which page the shell's crew place shows and what that page is made
// with, the "Today" overview (its lines, portraits, buttons and digest problem) and today's plan. It reads the
// team monitor and the calendar monitor on every published change; pages move only by asking the shell to go
// to another crew place (`go`), which the shell hands back as `place`.
class CrewViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The TeamMonitor and the CrewCalendarMonitor (as the shell's parts hand them); either may be null.
    Q_PROPERTY(QObject *team READ team WRITE setTeam NOTIFY servicesChanged)
    Q_PROPERTY(QObject *calendar READ calendar WRITE setCalendar NOTIFY servicesChanged)
    // The shell window's model: its place (any place but a crew one shows the overview) and go(place). Without
    // one the section keeps its page itself.
    Q_PROPERTY(QObject *shell READ shell WRITE setShell NOTIFY servicesChanged)
    Q_PROPERTY(tarnwick::ShellPlace place READ place WRITE setPlace NOTIFY pageChanged)
    // "overview", "calendar", "assign", "run", "report", "digest", "hire", "changes", "file", "submit" or
    // "update".
    Q_PROPERTY(QString pageKind READ pageKind NOTIFY pageChanged)
    // The view of the page and its model, made afresh for each member; an empty address shows the page's
    // placeholder. The update page waits on a loader until the scan lists the member.
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY pageViewChanged)
    Q_PROPERTY(QObject *pageModel READ pageModel NOTIFY pageViewChanged)
    Q_PROPERTY(bool waitsForCrew READ waitsForCrew NOTIFY pageViewChanged)
    Q_PROPERTY(QString readingCrew READ readingCrew CONSTANT)
    // What the page is made with, as a map (the calendar's start, the report, the changes, the file page).
    Q_PROPERTY(QVariantMap pageInputs READ pageInputs NOTIFY changed)

    // ---- Overview ----
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool noCrew READ noCrew NOTIFY changed)
    Q_PROPERTY(QString statusTop READ statusTop NOTIFY changed)
    Q_PROPERTY(QString statusAccent READ statusAccent NOTIFY changed)
    // Maps of "name", "face" (empty: none), "height", "initial"; empty while loading.
    Q_PROPERTY(QVariantList portraits READ portraits NOTIFY changed)
    // Maps of "title", "primary", "busy".
    Q_PROPERTY(QVariantList actions READ actions NOTIFY changed)
    Q_PROPERTY(QString digestProblem READ digestProblem NOTIFY changed)
    Q_PROPERTY(QString todayTitle READ todayTitle CONSTANT)
    Q_PROPERTY(QString wholeWeekTitle READ wholeWeekTitle CONSTANT)
    // "loading", "cards" or "empty".
    Q_PROPERTY(QString planKind READ planKind NOTIFY changed)
    // Always three maps: "filler", then a card's "title", "caption", "word", "good", "quiet", "name", "face".
    Q_PROPERTY(QVariantList planCards READ planCards NOTIFY changed)
    // "title", "caption", "tag", "newcomer", "name", "face".
    Q_PROPERTY(QVariantMap emptyCard READ emptyCard NOTIFY changed)
    Q_PROPERTY(QString readingRuns READ readingRuns CONSTANT)

public:
    using CLIFinder = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit CrewViewModel(QObject *parent = nullptr);
    ~CrewViewModel() override;

    // Looks the claude command line up for a digest; empty: findClaudeCLI().
    CLIFinder findCLI;
    // The user's home folder (where ~/.claude/agents is); empty: platform::Paths::home().
    QString home;
    // Opens and shows the member files and the digest; empty: a workspace of the page's own.
    std::shared_ptr<platform::Workspace> workspace;
    // The clock the digest and the outside edits are dated by; null: the system's.
    const platform::Clock *clock = nullptr;

    QObject *team() const;
    void setTeam(QObject *team);
    QObject *calendar() const;
    void setCalendar(QObject *calendar);
    TeamMonitor *teamMonitor() const;
    CrewCalendarMonitor *calendarMonitor() const;

    QObject *shell() const { return shell_.data(); }
    void setShell(QObject *shell);
    ShellPlace place() const { return CrewPlace::of(page_); }
    void setPlace(const ShellPlace &place);
    const CrewPage &page() const { return page_; }
    QString pageKind() const;
    const std::optional<CrewSection::Opening> &opening() const { return opening_; }

    QUrl pageUrl() const;
    QObject *pageModel() const { return pageModel_.data(); }
    bool waitsForCrew() const;
    static QString readingCrew() { return CrewSection::readingCrewText(); }
    QVariantMap pageInputs() const;

    // The pages' inputs as values (the shown page's own; none for another page).
    std::optional<CrewSection::CalendarStart> calendarStart() const;
    std::optional<CrewSection::Report> report() const;
    std::optional<CrewSection::Changes> changes() const;
    std::optional<CrewSection::File> file() const;
    QString submitCharter() const;

    bool loading() const;
    bool noCrew() const;
    std::vector<CrewCalendar::Entry> todayEntries() const;
    CrewSection::Lines status() const;
    QString statusTop() const { return status().top; }
    QString statusAccent() const { return status().accent; }
    QVariantList portraits() const;
    std::vector<CrewSection::Button> buttons() const;
    QVariantList actions() const;
    QString digestProblem() const;
    static QString todayTitle() { return QStringLiteral("Today"); }
    static QString wholeWeekTitle() { return QStringLiteral("Whole week"); }
    QString planKind() const;
    std::vector<CrewCalendar::Entry> plan() const;
    QVariantList planCards() const;
    QVariantMap emptyCard() const;
    static QString readingRuns() { return CrewSection::readingRunsText(); }

    // Refreshes asked by the pages that appeared (each asks the team for a scan older than 60 s).
    int appearanceRefreshes() const { return appearanceRefreshes_; }

    // ---- Actions ----

    // The section is on screen: its first page appears (later pages appear as the place moves).
    Q_INVOKABLE void shown();

    Q_INVOKABLE void goToOverview();
    Q_INVOKABLE void wholeWeek();
    Q_INVOKABLE void hire();
    // The scene's button at `index`.
    Q_INVOKABLE void act(int index);
    Q_INVOKABLE void openNewJob();
    // The plan card at `index`.
    Q_INVOKABLE void openRun(int index);
    // The empty-plan card.
    Q_INVOKABLE void openEmptyCard();
    // Starts the digest and returns at once.
    Q_INVOKABLE void askForDigest();
    // The changes page.
    Q_INVOKABLE void keep();
    Q_INVOKABLE void restore();
    Q_INVOKABLE void done();
    // The file page: another of the member's files ("ledger", "charter", "notebook"), a recheck in a folder.
    Q_INVOKABLE void openFile(const QString &kind);
    Q_INVOKABLE void recheck(const QString &folder);
    // A forced rescan (after hiring or updating).
    Q_INVOKABLE void refreshAfterChange();

    // The digest task itself (askForDigest starts it).
    QCoro::Task<void> digest();

signals:
    void servicesChanged();
    void pageChanged();
    void pageViewChanged();
    void changed();
    // The section moved to `place` (and asked the shell to go there).
    void go(const tarnwick::ShellPlace &place);

private slots:
    void shellMoved();

private:
    void setPage(const CrewPage &page, bool ownMove = true);
    void appeared();
    void rebuildPageView(bool pageMoved);
    void servicesPublished();
    QString homeFolder() const;
    QCoro::Task<void> charterTask(int which, QString agent);
    QString pageAgent() const;
    const platform::Clock &pageClock() const;
    // A file opened from the digest page may still be asking the desktop after the page went: the workspace
    // stays with the section.
    const platform::Workspace &digestWorkspace();

    QPointer<QObject> shell_;
    QMetaObject::Connection shellConnection_;
    QPointer<TeamMonitor> team_;
    QPointer<CrewCalendarMonitor> calendar_;
    CrewPage page_;
    std::optional<CrewSection::Opening> opening_;
    CrewSection::CalendarStart shownStart_;
    // What the outside edits page was made with: it is made afresh only when that changes.
    std::optional<CrewSection::Changes> shownChanges_;
    std::shared_ptr<platform::Workspace> digestWorkspace_;
    QPointer<QObject> pageModel_;
    QUrl pageUrl_;
    int appearanceRefreshes_ = 0;
    bool shown_ = false;
    QList<QMetaObject::Connection> connections_;
};

} // namespace tarnwick
