/*
 * Keeps the crew's snapshot, report, digest and unnoticed attention current by doing slow reading
 * on worker threads and announcing changes with signals. A refresh reads the members, then
 * updateReport asks the keeper for a report on them; without a keeper there is no report. Updates
 * carry rising numbers, so a slow one can't replace what a later one has published. Charter and
 * ledger edits run on a pool of their own, after which the crew is read again. Code that touches
 * the monitor after waiting for a worker first checks a QPointer, because the monitor may be
 * deleted in the meantime.
 */
#include "crew/team/TeamMonitor.h"

#include "crew/engine/ClaudeCommandRunner.h"
#include "crew/engine/CrewDigestWriter.h"
#include "crew/engine/CrewFindings.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewSupportFolder.h"
#include "crew/team/CrewPreferenceKeys.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/ForeignFileTexts.h"
#include "platform/Preferences.h"
#include "platform/RegularFile.h"
#include "service/DebugLog.h"
#include "usage/WorkerTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <chrono>
#include <exception>

namespace tarnwick {

namespace {

// Workers always finish (scans never fail); the limit only keeps a lost worker from holding a task forever.
constexpr std::chrono::milliseconds kWorkerLimit = std::chrono::hours(24);
// How long a name counts as working after it was last seen: at 19,999 ms it stays, at 20,000 ms
// markWorking drops it.
constexpr qint64 kWorkingMilliseconds = 20000;
constexpr std::chrono::seconds kDigestTimeLimit{600};

// Rethrows the stored exception to pick a text by its type. Handlers are tried in order, so
// std::exception must stay below the specific types: higher up it would catch those derived from
// it and show what() instead of their own text. The pointer must not be null; callers pass
// std::current_exception() from inside a catch block.
QString describe(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const CrewDigestFailure &failure) {
        return failure.text();
    } catch (const platform::ForeignFileError &failure) {
        return failure.userText();
    } catch (const platform::AtomicFile::Error &failure) {
        return failure.userText();
    } catch (const CrewInstaller::Failure &failure) {
        return failure.text();
    } catch (const CrewInstaller::FileError &failure) {
        return failure.text();
    } catch (const CrewFindings::NotFound &failure) {
        return failure.userText();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

void log(const QString &line) {
    DebugLog::shared().log(line);
}

} // namespace

TeamMonitor::TeamMonitor(QString claudeFolder, std::optional<CrewKeeper> keeper, const platform::Clock &clock,
                         QObject *parent)
    : QObject(parent)
    , claudeFolder_(std::move(claudeFolder))
    , keeper_(std::move(keeper))
    , clock_(clock) {
    // Scans, crew readings and report builds share this pool, so a long scan leaves threads free
    // for the quick refresh().
    pool_.setMaxThreadCount(4);
    // One edit at a time, in the order the owner asked for them: two rulings on one ledger never race each other.
    editPool_.setMaxThreadCount(1);
    // The two functions below run on workers, so they capture copies and not the monitor itself.
    // The shared pointer keeps the cache alive while a scan uses it and carries it over from one
    // scan to the next.
    const QString folder = claudeFolder_;
    const std::shared_ptr<TeamScanner::Cache> cache = cache_;
    scan_ = [folder, cache](const QDateTime &now, const TeamScanner::Progress &progress) {
        return TeamScanner::scan(folder, now, cache.get(), progress);
    };
    crew_ = [folder] { return crewFiles(folder); };
}

// Blocks until the jobs of both pools are done, so an edit already queued on editPool_ still gets
// written. Coroutines that resume later find their QPointer null and stop.
TeamMonitor::~TeamMonitor() {
    pool_.waitForDone();
    editPool_.waitForDone();
}

// Runs work off the calling thread and gives back its result, or nothing if none arrived. Work
// must catch its own exceptions, since the job puts only a value into the promise. No member is
// read after the wait, so the monitor may be gone by then.
template <typename Work>
auto TeamMonitor::onEditWorker(Work work) -> QCoro::Task<std::optional<std::invoke_result_t<Work &>>> {
    using Result = std::invoke_result_t<Work &>;
    // QPromise can only be moved, while std::function needs something it can copy; the shared
    // pointer bridges the two.
    const auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    std::function<void()> job = [promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    };
    // A set editStarter_ takes the job instead of the pool, and then decides itself when and in
    // what order jobs run.
    if (editStarter_) {
        editStarter_(std::move(job));
    } else {
        editPool_.start(std::move(job));
    }
    // The edits' own waits for a busy file are short; the limit only keeps a lost worker from holding the task.
    std::optional<Result> result = co_await awaitWorker(std::move(future), kWorkerLimit);
    co_return result;
}

QList<TeamMember> TeamMonitor::crewFiles(const QString &claudeFolder) {
    return TeamScanner::readCrew(claudeFolder);
}

// A preference that was not stored counts as on.
bool TeamMonitor::teamTabEnabled(const platform::Preferences &preferences) {
    return preferences.boolValue(PreferenceKeys::teamTabEnabled.key()).value_or(true);
}

// The full scan, with progress. It returns at once if a scan is running or the snapshot is younger
// than the given age: with 30, a snapshot 12 seconds old is kept and one 30 seconds old is
// replaced. Passing 0 asks for a scan whatever the age.
QCoro::Task<void> TeamMonitor::refresh(double ifOlderThanSeconds) {
    if (isRefreshing_) {
        co_return;
    }
    const QDateTime now = clock_.now();
    if (snapshot_) {
        const double age = static_cast<double>(snapshot_->scannedAt.msecsTo(now)) / 1000.0;
        if (ifOlderThanSeconds > age) {
            co_return;
        }
    }
    // Set before the first wait, so that a second call made during the scan sees it and returns.
    isRefreshing_ = true;
    emit refreshingChanged();
    progress_ = 0.0;
    emit progressChanged();

    const QPointer<TeamMonitor> self(this);
    TeamScanner::Progress progress = [self](double fraction) {
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // The scan reports from a worker, so the fraction is queued to the application's
            // thread and the QPointer is looked at only there. Without an application object the
            // progress is dropped.
            QMetaObject::invokeMethod(
                app,
                [self, fraction] {
                    if (self) {
                        self->advanceProgress(fraction);
                    }
                },
                Qt::QueuedConnection);
        }
    };
    auto work = [scan = scan_, now, progress] { return scan(now, progress); };
    QFuture<TeamSnapshot> future = QtConcurrent::run(&pool_, std::move(work));
    const std::optional<TeamSnapshot> result = co_await awaitWorker(std::move(future), kWorkerLimit);
    if (!self) {
        co_return;
    }
    // Without a result the old snapshot stays, but the refreshing state below must still be
    // cleared or later scans would be turned away.
    if (result) {
        snapshot_ = *result;
        emit snapshotChanged();
    }
    isRefreshing_ = false;
    emit refreshingChanged();
    progress_.reset();
    emit progressChanged();
    if (snapshot_) {
        // The number is taken after the scan, so this report outranks updates that were numbered
        // while it ran.
        co_await updateReport(snapshot_->members, ++nextUpdate_);
    }
}

// The quick refresh: reads the members alone and rebuilds the report, leaving the snapshot and the
// progress as they are. Calls may overlap; updateReport settles by number which one is published.
QCoro::Task<void> TeamMonitor::refresh() {
    // The update's number is taken before the crew is read, so a slow reading cannot publish an older crew.
    const std::uint64_t number = ++nextUpdate_;
    const QPointer<TeamMonitor> self(this);
    auto work = [crew = crew_] { return crew(); };
    QFuture<QList<TeamMember>> future = QtConcurrent::run(&pool_, std::move(work));
    const std::optional<QList<TeamMember>> members = co_await awaitWorker(std::move(future), kWorkerLimit);
    if (!self || !members) {
        co_return;
    }
    co_await updateReport(*members, number);
}

// Progress only moves forward: after 0.4, a 0.3 or another 0.4 is ignored. Calls still queued when
// the scan ends are dropped too, because refresh has reset progress_ by then.
void TeamMonitor::advanceProgress(double fraction) {
    if (!isRefreshing_ || !progress_ || fraction <= *progress_) {
        return;
    }
    progress_ = fraction;
    emit progressChanged();
}

// Runs on a worker with the keeper it is given and touches no member of the monitor. The report
// comes first because both the fresh and the waiting attention are picked from it.
TeamMonitor::Built TeamMonitor::buildReport(const CrewKeeper &keeper, const QList<TeamMember> &members,
                                            const QDateTime &now) {
    Built built;
    built.report = keeper.report(members, now);
    built.fresh = keeper.announce(built.report.attention);
    built.waiting = keeper.unnoticed(built.report.attention);
    built.newest = CrewDigestWriter{keeper}.latest();
    return built;
}

// Members are taken by value, since the caller's list may change or vanish while the worker runs.
QCoro::Task<void> TeamMonitor::updateReport(QList<TeamMember> members, std::uint64_t number) {
    if (!keeper_) {
        co_return;
    }
    const QDateTime now = clock_.now();
    const QPointer<TeamMonitor> self(this);
    auto work = [keeper = *keeper_, members = std::move(members), now] { return buildReport(keeper, members, now); };
    QFuture<Built> future = QtConcurrent::run(&pool_, std::move(work));
    const std::optional<Built> built = co_await awaitWorker(std::move(future), kWorkerLimit);
    if (!self || !built) {
        co_return;
    }
    // If updates 3 and 4 overlap and 4 ends first, publishedUpdate_ is 4 and the later arrival of
    // 3 publishes nothing. Inside, each part is compared first, so its signal goes out only on a
    // real change.
    if (number > publishedUpdate_) {
        publishedUpdate_ = number;
        if (built->report != report_) {
            report_ = built->report;
            emit reportChanged();
        }
        if (built->newest != digest_) {
            digest_ = built->newest;
            emit digestChanged();
        }
        if (built->waiting != unnoticed_) {
            unnoticed_ = built->waiting;
            emit unnoticedChanged();
        }
    }
    // The keeper has recorded these as announced: they go to the hook even when a newer report is already out,
    // or their alert would be lost.
    if (!built->fresh.isEmpty() && onNewAttention_) {
        onNewAttention_(built->fresh);
    }
}

void TeamMonitor::markWorking(const QDateTime &now) {
    for (auto entry = lastSeenWorking_.begin(); entry != lastSeenWorking_.end();) {
        if (entry.value().msecsTo(now) >= kWorkingMilliseconds) {
            // Erasing returns the next entry, so only the other branch steps forward.
            entry = lastSeenWorking_.erase(entry);
        } else {
            ++entry;
        }
    }
    QStringList names = lastSeenWorking_.keys();
    // Sorted so that the same names compare equal to working_ in whatever order the keys come, and
    // no needless signal is sent.
    std::sort(names.begin(), names.end());
    if (names != working_) {
        working_ = names;
        emit workingChanged();
    }
}

void TeamMonitor::markNoticed() {
    if (unnoticed_.isEmpty() || !keeper_) {
        return;
    }
    // The keeper must get the list before it is cleared. Clearing it here updates listeners at
    // once, without waiting for a new report.
    keeper_->markNoticed(unnoticed_);
    unnoticed_.clear();
    emit unnoticedChanged();
}

// For "accept", "ada" and "Disk full" this gives: Crew: could not accept ada's charter: Disk full
QString TeamMonitor::charterLogLine(const QString &verb, const QString &member, const QString &error) {
    return QStringLiteral("Crew: could not ") + verb + QLatin1Char(' ') + member + QStringLiteral("'s charter: ") +
           error;
}

QCoro::Task<void> TeamMonitor::acceptCharter(QString member) {
    return charter(std::move(member), true);
}

QCoro::Task<void> TeamMonitor::restoreCharter(QString member) {
    return charter(std::move(member), false);
}

// Does both the accepting and the restoring. A failure goes to the log only; the caller gets no
// answer. The scan at the end runs with or without a keeper.
QCoro::Task<void> TeamMonitor::charter(QString member, bool accept) {
    if (keeper_) {
        // The failure is described on the worker: no exception comes back to the event loop.
        auto work = [installer = keeper_->installer, member, accept]() -> std::optional<QString> {
            try {
                if (accept) {
                    installer.acceptEdit(member);
                } else {
                    installer.restore(member);
                }
            } catch (...) {
                return describe(std::current_exception());
            }
            return std::nullopt;
        };
        const QPointer<TeamMonitor> self(this);
        QCoro::Task<std::optional<std::optional<QString>>> editing = onEditWorker(std::move(work));
        const std::optional<std::optional<QString>> failure = co_await std::move(editing);
        if (!self) {
            co_return;
        }
        // The outer optional is empty when the worker delivered nothing, the inner one when the
        // edit succeeded; only a text in both is a failure to log.
        if (failure && *failure) {
            log(charterLogLine(accept ? QStringLiteral("accept") : QStringLiteral("restore"), member, **failure));
        }
    }
    co_await refresh(0);
}

void TeamMonitor::setDigestProblem(std::optional<QString> problem) {
    if (problem != digestProblem_) {
        digestProblem_ = std::move(problem);
        emit digestProblemChanged();
    }
}

void TeamMonitor::setPreparing(bool preparing) {
    if (preparing != isPreparingDigest_) {
        isPreparingDigest_ = preparing;
        emit preparingDigestChanged();
    }
}

void TeamMonitor::setProcessRunner(platform::ProcessRunner *runner) {
    runner_ = runner;
}

// Scans, writes the brief, runs Claude on it, checks the answer and saves it. Only one digest is
// prepared at a time, and a failure in the steps after the scan ends up as one text in
// digestProblem_.
QCoro::Task<void> TeamMonitor::prepareDigest(std::optional<QString> claudePath) {
    if (!keeper_ || isPreparingDigest_) {
        co_return;
    }
    setPreparing(true);
    setDigestProblem(std::nullopt);
    const QPointer<TeamMonitor> self(this);
    co_await refresh(0);
    if (!self) {
        co_return;
    }

    // Read after the scan, so the brief uses its results. If there is still no snapshot, the brief
    // is written for an empty crew.
    const QList<TeamMember> members = snapshot_ ? snapshot_->members : QList<TeamMember>{};
    const CrewReport report = report_;
    const QDateTime now = clock_.now();
    const CrewDigestWriter writer{*keeper_};
    std::optional<QString> problem;
    try {
        if (!claudePath) {
            throw CrewDigestFailure(CrewDigestFailure::Kind::claudeNotFound);
        }
        // The brief's write makes the Digests folder (and any missing parent) first.
        const QString folder = writer.folder();
        const QString brief = folder + QStringLiteral("/brief.md");
        CrewSupportFolder::write(brief, writer.brief(members, report, now).toUtf8());
        const QString prompt =
            QStringLiteral("The brief is at ") + brief + QStringLiteral(". Read it and write this week's digest.");
        const QStringList arguments = CrewDigestWriter::arguments(QStringLiteral("sonnet"));
        QCoro::Task<QString> running =
            ClaudeCommandRunner::run(runner_, *claudePath, arguments, prompt, folder, kDigestTimeLimit);
        const QString output = co_await std::move(running);
        // Anything said before the heading is cut off: in "Here it is:\n# Crew digest" the heading
        // starts at 12, so the first 12 characters go. An answer without the heading is refused.
        const qsizetype start = output.indexOf(QStringLiteral("# Crew digest"));
        if (start < 0) {
            throw CrewDigestFailure(CrewDigestFailure::Kind::notADigest);
        }
        const QString digest = output.mid(start).trimmed();
        // The leading line break makes this match a heading at the start of a line, not a mention
        // within a sentence. An answer that stops before this section is not saved.
        if (!digest.contains(QStringLiteral("\n## Decisions"))) {
            throw CrewDigestFailure(CrewDigestFailure::Kind::notADigest);
        }
        // The text was trimmed above, so the saved file ends in exactly one line break.
        writer.save(digest + QLatin1Char('\n'), now);
    } catch (...) {
        // Only the text is kept here, because co_await is not allowed inside a catch block and the
        // closing refresh must run after failures as well.
        problem = describe(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (problem) {
        setDigestProblem(problem);
        log(QStringLiteral("Crew digest failed: ") + *problem);
    }
    // Comes after the problem is set, so a listener that reacts to the end of the preparation can
    // already read what went wrong.
    setPreparing(false);
    co_await refresh();
}

// Marks one decision of the current digest as done or not done. The new text is written to the
// digest's file first and taken into digest_ only if that worked, so a failed write leaves the
// shown digest unchanged.
QCoro::Task<void> TeamMonitor::setDecision(int id, bool done) {
    if (!keeper_ || !digest_) {
        co_return;
    }
    const QString text = digest_->setDecision(id, done);
    try {
        platform::AtomicFile::write(digest_->url, text.toUtf8());
        CrewDigest ticked = *digest_;
        ticked.text = text;
        digest_ = ticked;
        emit digestChanged();
    } catch (...) {
        log(QStringLiteral("Crew: could not update the digest: ") + describe(std::current_exception()));
    }
    co_await refresh();
}

// Rules one finding, identified by its whole ledger line, and returns a text for the owner if
// there is a problem. The member is looked up by name in the last snapshot, so without a snapshot
// the ruling is refused as well.
QCoro::Task<std::optional<QString>> TeamMonitor::rule(QString line, CrewFinding::Status status,
                                                      std::optional<QString> reason, QString member) {
    std::optional<TeamMember> found;
    if (snapshot_) {
        for (const TeamMember &candidate : snapshot_->members) {
            if (candidate.name == member) {
                found = candidate;
                break;
            }
        }
    }
    if (!found) {
        co_return TeamMember::derivedName(member) + QStringLiteral(" isn\u2019t on the crew any more.");
    }
    struct Outcome {
        std::optional<QString> problem;
        QStringList logLines;
    };
    // The ledger and the notebook are read and edited on the worker; what it hands back is only texts, each
    // failure described there.
    auto work = [line, status, reason, member, found = *found, now = clock_.now()] {
        Outcome outcome;
        const QString ledger = CrewFindings::ledgerPath(found);
        // The notebook is looked for beside the ledger: /x/ada/ledger.md gives /x/ada.
        const QString memoryFolder = QFileInfo(ledger).absolutePath();
        std::optional<CrewFinding> before;
        {
            // The finding must be read before the ruling changes its line, since the notebook
            // edits below need it as it was. A ledger that can't be read counts as empty; then the
            // notebook is left alone.
            const std::optional<QByteArray> bytes = platform::RegularFile::bytes(ledger);
            const QString text = bytes ? QString::fromUtf8(*bytes) : QString();
            for (const CrewFinding &finding : CrewFindings::parse(text)) {
                if (finding.line() == line) {
                    before = finding;
                    break;
                }
            }
        }

        bool written = false;
        try {
            CrewFindings::rule(line, status, found);
            written = true;
        } catch (const CrewFindings::NotFound &) {
            outcome.problem =
                QStringLiteral("This finding changed in the ledger since the page opened, so nothing was written. "
                               "Look again and rule once more.");
        } catch (...) {
            outcome.logLines.append(QStringLiteral("Crew: could not update ") + member + QStringLiteral("'s ledger: ") +
                                    describe(std::current_exception()));
            outcome.problem = QStringLiteral("The ledger couldn\u2019t be written, so nothing changed.");
        }
        // The notebook follows only once the ledger is written. Reopening takes the accepted risk
        // out, dismissing with a reason puts it in, and other rulings don't touch it. A failure
        // here does not undo the ledger, so the messages name both what was done and what was not.
        if (written && before && found.notebook) {
            if (status == CrewFinding::Status::open) {
                try {
                    CrewFindings::removeAcceptedRisk(*before, memoryFolder);
                } catch (...) {
                    outcome.logLines.append(QStringLiteral("Crew: could not take a reopened risk out of ") + member +
                                            QStringLiteral("'s notebook: ") + describe(std::current_exception()));
                    outcome.problem =
                        QStringLiteral("Reopened, but it\u2019s still listed as an accepted risk in the notebook.");
                }
            } else if (status == CrewFinding::Status::dismissed && reason) {
                try {
                    CrewFindings::acceptRisk(*before, *reason, memoryFolder, now);
                } catch (...) {
                    outcome.logLines.append(QStringLiteral("Crew: could not note an accepted risk in ") + member +
                                            QStringLiteral("'s notebook: ") + describe(std::current_exception()));
                    outcome.problem =
                        QStringLiteral("Dismissed, but the reason couldn\u2019t be written to the notebook.");
                }
            }
        }
        return outcome;
    };
    const QPointer<TeamMonitor> self(this);
    QCoro::Task<std::optional<Outcome>> editing = onEditWorker(std::move(work));
    const std::optional<Outcome> outcome = co_await std::move(editing);
    // The ruling may already be on disk at this point; only its log lines and message are dropped.
    if (!self) {
        co_return std::nullopt;
    }
    std::optional<QString> problem;
    if (outcome) {
        for (const QString &text : outcome->logLines) {
            log(text);
        }
        problem = outcome->problem;
    }
    // Also done after a refused ruling, since a line that is no longer found means the ledger has
    // changed.
    co_await refresh();
    co_return problem;
}

} // namespace tarnwick

#include "moc_TeamMonitor.cpp"
