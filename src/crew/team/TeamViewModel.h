#pragma once

#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/engine/CrewDesk.h"
#include "crew/team/TeamMemberRowModel.h"
#include "crew/team/TeamMonitor.h"
#include "crew/team/TeamPage.h"
#include "crew/views/CrewPage.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

class CommunityCatalog;
class CommunitySubmissions;

namespace platform {
class Preferences;
}

// The popover's "Agents" page: which body shows, the header, the member rows with the values each takes, the
// chief of staff's digest card, the coming-up card and the band nudge. Built once with the popover's content;
// reads the team and calendar monitors and redraws when they publish. What leaves the popover goes out through
// `perform` as one popover action: its kind's name and payload, as the popover's own controls send them (a
// ShellPlace for "open", the agent name for "removeCrew" and "crewChanges", a URL for "openURL" and
// "openSource", nothing for the rest).
class TeamViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The popover makes its Team page")
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QDateTime now READ nowTime WRITE setNowTime NOTIFY nowChanged)
    Q_PROPERTY(double loadingFraction READ loadingFraction NOTIFY changed)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString refreshingName READ refreshingName CONSTANT)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString expandedID READ expandedID NOTIFY changed)
    Q_PROPERTY(QString addTitle READ addTitle CONSTANT)
    Q_PROPERTY(bool digestExpanded READ digestExpanded NOTIFY changed)
    Q_PROPERTY(QString digestPill READ digestPill NOTIFY changed)
    Q_PROPERTY(QString digestPillHelp READ digestPillHelp NOTIFY changed)
    Q_PROPERTY(bool isPreparingDigest READ isPreparingDigest NOTIFY changed)
    Q_PROPERTY(QString digestAge READ digestAge NOTIFY changed)
    Q_PROPERTY(QString digestHint READ digestHint NOTIFY changed)
    Q_PROPERTY(QString digestMessage READ digestMessage NOTIFY changed)
    Q_PROPERTY(QStringList digestActions READ digestActions NOTIFY changed)
    Q_PROPERTY(QString prepareTitle READ prepareTitle NOTIFY changed)
    Q_PROPERTY(QString ignoreHelp READ ignoreHelp NOTIFY changed)
    Q_PROPERTY(QString digestProblem READ digestProblem NOTIFY changed)
    Q_PROPERTY(bool hasCalendar READ hasCalendar CONSTANT)
    Q_PROPERTY(int comingUpCount READ comingUpCount NOTIFY changed)
    Q_PROPERTY(QVariantList comingUp READ comingUp NOTIFY changed)
    Q_PROPERTY(bool showsBandNudge READ showsBandNudge NOTIFY changed)
    Q_PROPERTY(QString openGlyph READ openGlyph CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QString comingUpHint READ comingUpHint CONSTANT)
    Q_PROPERTY(QString comingUpEmpty READ comingUpEmpty CONSTANT)
    Q_PROPERTY(QString nudgeTitle READ nudgeTitle CONSTANT)
    Q_PROPERTY(QString nudgeText READ nudgeText CONSTANT)
    Q_PROPERTY(QString nudgeCloseName READ nudgeCloseName CONSTANT)
    Q_PROPERTY(QString nudgeAction READ nudgeAction CONSTANT)
    Q_PROPERTY(bool nudgeActionEnabled READ nudgeActionEnabled NOTIFY changed)
    Q_PROPERTY(QString nudgeNote READ nudgeNote NOTIFY changed)
    Q_PROPERTY(QVariantList emptyFaces READ emptyFaces CONSTANT)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString emptyAction READ emptyAction CONSTANT)

public:
    struct Band {
        std::optional<QString> bundled; // the band the app carries
        QString installed;              // where it goes once added
    };
    using ScreenHeight = std::function<std::optional<double>()>;
    using FindCLI = std::function<QCoro::Task<std::optional<QString>>()>;
    using Perform = std::function<void(const QString &kind, const QVariant &payload)>;

    // `calendar` may be null (no crew calendar). The monitors and preferences must outlive the page.
    TeamViewModel(TeamMonitor *monitor, CrewCalendarMonitor *calendar, platform::Preferences &preferences,
                  Band band, QObject *parent = nullptr);
    ~TeamViewModel() override;

    // The popover's inputs.
    void setWeekTokens(std::optional<qint64> tokens);
    std::optional<qint64> weekTokens() const { return weekTokens_; }
    void setNow(double now);
    QDateTime nowTime() const;
    void setNowTime(const QDateTime &now);
    // The community library and the user's submissions, for each row's standing; either may be null (no
    // standing). Both must outlive the page.
    void setLibrary(CommunityCatalog *library, CommunitySubmissions *submissions);
    // Where the page's actions go (nowhere until set).
    void setPerform(Perform perform) { perform_ = std::move(perform); }
    // The claude lookup of "Prepare a digest" and of the band nudge (as ClaudeCodePresence looks, findClaudeCLI(),
    // unless replaced).
    void setFindCLI(FindCLI find) { findCLI_ = std::move(find); }
    // The places project-places.json records; read afresh on every lookup.
    void setPlacesFile(QString path) { placesFile_ = std::move(path); }

    QString body() const;
    double loadingFraction() const;
    bool isRefreshing() const;
    QString title() const;
    QString refreshingName() const;
    QString summary() const;
    int rowCount() const { return static_cast<int>(rows_.size()); }
    QVariantList rows() const;
    TeamMemberRowModel *rowAt(int index) const;
    QString expandedID() const { return expanded_.value_or(QString()); }
    QString addTitle() const;

    bool digestExpanded() const;
    QString digestPill() const;
    QString digestPillHelp() const;
    bool isPreparingDigest() const;
    QString digestAge() const;
    QString digestHint() const;
    QString digestMessage() const;
    QStringList digestActions() const;
    QString prepareTitle() const;
    QString ignoreHelp() const;
    QString digestProblem() const;

    bool hasCalendar() const { return calendar_ != nullptr; }
    // The monitors the page reads (the launcher rows of the Code page read them too).
    TeamMonitor *teamMonitor() const { return monitor_.data(); }
    CrewCalendarMonitor *calendarMonitor() const { return calendar_.data(); }
    int comingUpCount() const { return static_cast<int>(comingUp().size()); }
    QVariantList comingUp() const;
    bool showsBandNudge() const;
    QString openGlyph() const { return DigestCard::openGlyph(); }
    // The fixed texts of the digest card ("digest…") and the coming-up card ("comingUp…"), by name.
    QVariantMap texts() const;
    QString comingUpHint() const { return ComingUpCard::hint(); }
    QString comingUpEmpty() const { return ComingUpCard::emptyText(); }
    QString nudgeTitle() const { return TeamPage::nudgeTitle(); }
    QString nudgeText() const { return TeamPage::nudgeText(); }
    QString nudgeCloseName() const { return TeamPage::nudgeCloseName(); }
    QString nudgeAction() const { return TeamPage::nudgeAction(); }
    // Whether Claude Code's command was found when the page last appeared; nothing before the first answer.
    std::optional<bool> claudeFound() const { return claudeFound_; }
    bool nudgeActionEnabled() const { return TeamPage::nudgeActionEnabled(claudeFound_); }
    QString nudgeNote() const { return TeamPage::nudgeNote(claudeFound_); }
    // The first roles of the catalog, as {face, name}.
    QVariantList emptyFaces() const;
    QString emptyTitle() const { return TeamPage::emptyTitle(); }
    QString emptyText() const { return TeamPage::emptyText(); }
    QString emptyAction() const { return TeamPage::emptyAction(); }

    // Where a finding's file lies, through the project places and the calendar's job folders.
    std::optional<QUrl> locate(const CrewFinding &finding) const;

    // The list's tallest height on a screen with that available height (0 or less: no screen).
    Q_INVOKABLE double listMaxHeight(double screenHeight) const;
    // The popover opened: every row closed.
    Q_INVOKABLE void popoverOpened();
    // The page came into view: Claude Code's presence is asked again (for the band nudge), the library is read
    // again when an hour has passed, then the submissions when ten minutes have.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void toggleDigest();
    Q_INVOKABLE void ignoreDecisions();
    Q_INVOKABLE void prepareDigest();
    Q_INVOKABLE void dismissBandNudge();

    // The page's own controls: the add row and the empty state's button, the digest's "Read", the coming-up
    // card and the band nudge's offer.
    Q_INVOKABLE void hireCrew() { send(QStringLiteral("hireCrew")); }
    Q_INVOKABLE void crewDigest() { send(QStringLiteral("crewDigest")); }
    Q_INVOKABLE void crewCalendar() { send(QStringLiteral("crewCalendar")); }
    // The nudge's offer, sent only while it can be pressed.
    Q_INVOKABLE void addClaudeCodeBand();
    // Asks whether Claude Code is on this computer; the answer of the ask started last is kept.
    QCoro::Task<void> checkClaudeCode();

signals:
    void changed();
    void rowsChanged();
    void nowChanged();

private:
    void send(const QString &kind, const QVariant &payload = {}) const;
    void openCrewPage(const CrewPage &page) const;
    QCoro::Task<void> runIgnore(QList<int> ids);
    QCoro::Task<void> runPrepare();
    QCoro::Task<void> runLibraryRefresh();
    void rebuild();
    void setExpanded(std::optional<QString> id);
    TeamMemberRowModel *makeRow(const QString &name);

    QPointer<TeamMonitor> monitor_;
    QPointer<CrewCalendarMonitor> calendar_;
    QPointer<CommunityCatalog> library_;
    QPointer<CommunitySubmissions> submissions_;
    platform::Preferences &preferences_;
    Band band_;
    std::optional<qint64> weekTokens_;
    double now_ = 0;
    std::optional<QString> expanded_;
    std::optional<bool> claudeFound_;
    quint64 claudeChecks_ = 0;
    FindCLI findCLI_;
    Perform perform_;
    QString placesFile_;
    std::vector<TeamMemberRowModel *> rows_;
};

} // namespace tarnwick
