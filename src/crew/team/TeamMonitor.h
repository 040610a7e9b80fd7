#pragma once

#include "crew/engine/CrewDigest.h"
#include "crew/engine/CrewFinding.h"
#include "crew/engine/CrewKeeper.h"
#include "crew/engine/CrewReport.h"
#include "crew/team/TeamScanner.h"
#include "crew/team/TeamSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tarnwick {

namespace platform {
class Clock;
class Preferences;
class ProcessRunner;
} // namespace platform

// The crew's live state for the whole application: the last team snapshot, the running scan and its
// progress, the keeper's report with the items the owner has not looked at, who is working, and the newest
// digest with the state of preparing one. Lives on the main thread; every property changes there only. Scans,
// crew readings and keeper reports run on the monitor's own worker pool, take plain values and return values.
// The owner's edits of the crew's files (a charter kept or put back, a ruling in a ledger and the notebook's
// accepted risks) run on a worker of their own, one after another in the order they were asked for: an edit of a
// file an agent may be saving can wait for that save, and the main thread never waits with it.
class TeamMonitor : public QObject {
    Q_OBJECT

public:
    // The full scan at a date, with a progress callback that may be called on any thread.
    using Scan = std::function<TeamSnapshot(const QDateTime &now, const TeamScanner::Progress &progress)>;
    // The cheap crew reading: agent definitions and notebooks, no usage.
    using Crew = std::function<QList<TeamMember>()>;
    using AttentionHook = std::function<void(const QList<CrewAttention> &fresh)>;
    // Starts a job on a thread other than the caller's.
    using Starter = std::function<void(std::function<void()> job)>;

    // The monitor of the Claude Code folder `claudeFolder` (~/.claude). Without a keeper there is no report,
    // no digest and no charter accept or put back. `clock` must outlive the monitor.
    TeamMonitor(QString claudeFolder, std::optional<CrewKeeper> keeper, const platform::Clock &clock,
                QObject *parent = nullptr);
    ~TeamMonitor() override;

    // The crew of a Claude Code folder without usage (TeamScanner::readCrew). Any thread.
    static QList<TeamMember> crewFiles(const QString &claudeFolder);
    // Whether the Team page is switched on: the Boolean under "teamTabEnabled"; true without one.
    static bool teamTabEnabled(const platform::Preferences &preferences);

    const std::optional<TeamSnapshot> &snapshot() const { return snapshot_; }
    bool isRefreshing() const { return isRefreshing_; }
    std::optional<double> progress() const { return progress_; }
    const CrewReport &report() const { return report_; }
    const QList<CrewAttention> &unnoticed() const { return unnoticed_; }
    const QStringList &working() const { return working_; }
    const std::optional<CrewDigest> &digest() const { return digest_; }
    bool isPreparingDigest() const { return isPreparingDigest_; }
    const std::optional<QString> &digestProblem() const { return digestProblem_; }
    const std::optional<CrewKeeper> &keeper() const { return keeper_; }
    QString claudeFolder() const { return claudeFolder_; }

    void setOnNewAttention(AttentionHook hook) { onNewAttention_ = std::move(hook); }
    bool hasNewAttentionHook() const { return static_cast<bool>(onNewAttention_); }
    // The runner whose child the digest's claude process is (the crew's, which ends it at quit). Without one,
    // each digest gets a runner of its own.
    void setProcessRunner(platform::ProcessRunner *runner);
    // Replace the scan or the crew reading (tests and developer tools).
    void setScan(Scan scan) { scan_ = std::move(scan); }
    void setCrew(Crew crew) { crew_ = std::move(crew); }
    // Where the edits of the crew's files run; empty: the monitor's own edit worker (tests hold them with one).
    void setEditStarter(Starter starter) { editStarter_ = std::move(starter); }

    // A full scan, unless one is running (the caller does not wait for it) or the snapshot is younger than
    // `seconds` (a snapshot dated after now is always fresh).
    QCoro::Task<void> refresh(double ifOlderThanSeconds);
    // The light refresh: the crew read again and the report, unnoticed items and digest rebuilt; never scans
    // and never changes the snapshot.
    QCoro::Task<void> refresh();

    // The crew file watcher's record of when a member was last seen working.
    void setLastSeenWorking(const QString &member, const QDateTime &date) { lastSeenWorking_.insert(member, date); }
    const QMap<QString, QDateTime> &lastSeenWorking() const { return lastSeenWorking_; }
    // Drops the members not seen for 20 seconds or more before `now` and publishes the sorted rest.
    void markWorking(const QDateTime &now);
    // Records the unnoticed items as noticed and empties the list.
    void markNoticed();

    // Keep or undo an outside edit of a member's charter, then refresh at once.
    QCoro::Task<void> acceptCharter(QString member);
    QCoro::Task<void> restoreCharter(QString member);

    // Writes the brief, has `claude` at `claudePath` write the digest and saves it; one run at a time.
    QCoro::Task<void> prepareDigest(std::optional<QString> claudePath);
    // Ticks (or clears) the decision numbered `id` in the digest file, then refreshes.
    QCoro::Task<void> setDecision(int id, bool done);
    // Rules the finding `line` of `member`; the problem to show, or nothing when all went well.
    QCoro::Task<std::optional<QString>> rule(QString line, CrewFinding::Status status, std::optional<QString> reason,
                                             QString member);

    // The charter log line: "Crew: could not accept wren's charter: …".
    static QString charterLogLine(const QString &verb, const QString &member, const QString &error);

signals:
    void snapshotChanged();
    void refreshingChanged();
    void progressChanged();
    void reportChanged();
    void unnoticedChanged();
    void workingChanged();
    void digestChanged();
    void preparingDigestChanged();
    void digestProblemChanged();

private:
    struct Built {
        CrewReport report;
        QList<CrewAttention> fresh;
        QList<CrewAttention> waiting;
        std::optional<CrewDigest> newest;
    };
    static Built buildReport(const CrewKeeper &keeper, const QList<TeamMember> &members, const QDateTime &now);

    QCoro::Task<void> updateReport(QList<TeamMember> members, std::uint64_t number);
    QCoro::Task<void> charter(QString member, bool accept);
    // Runs `work` (plain values in, a plain value out, nothing thrown) where the edits run, and resumes here with
    // its result; empty only when a lost worker outlived the limit.
    template <typename Work> auto onEditWorker(Work work) -> QCoro::Task<std::optional<std::invoke_result_t<Work &>>>;
    void advanceProgress(double fraction);
    void setDigestProblem(std::optional<QString> problem);
    void setPreparing(bool preparing);

    QString claudeFolder_;
    std::optional<CrewKeeper> keeper_;
    const platform::Clock &clock_;
    std::shared_ptr<TeamScanner::Cache> cache_ = std::make_shared<TeamScanner::Cache>();
    QThreadPool pool_;
    QThreadPool editPool_;
    Starter editStarter_;
    QPointer<platform::ProcessRunner> runner_;

    std::optional<TeamSnapshot> snapshot_;
    bool isRefreshing_ = false;
    std::optional<double> progress_;
    CrewReport report_;
    QList<CrewAttention> unnoticed_;
    QStringList working_;
    std::optional<CrewDigest> digest_;
    bool isPreparingDigest_ = false;
    std::optional<QString> digestProblem_;
    AttentionHook onNewAttention_;
    Scan scan_;
    Crew crew_;
    QMap<QString, QDateTime> lastSeenWorking_;

    // Report updates may overlap: each takes the next number when it starts (a light refresh before it reads the
    // crew, a full one when its scan is published), and a result older than the one last published is dropped,
    // so a slow update never puts an older report over a newer one.
    std::uint64_t nextUpdate_ = 0;
    std::uint64_t publishedUpdate_ = 0;
};

} // namespace tarnwick
