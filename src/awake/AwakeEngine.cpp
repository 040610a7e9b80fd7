/*
 * Decides, again and again, whether the computer is held awake, and keeps a log of when that
 * changed. Agent log lines reach the tracker through the watcher; they, the timer's beat, user
 * intents, settings changes and program changes all lead to evaluate(). That method gathers the
 * facts, lets AwakeFacts decide, logs the change, applies the hold through the system hooks and
 * publishes the result to the model. Most triggers go through queueEvaluation(), which folds a
 * burst into one run. The hooks in AwakeSystem are optional, and each is tested before it is
 * called.
 */
#include "awake/AwakeEngine.h"

#include "awake/AwakeText.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DamagedFile.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/RegularFile.h"
#include "usage/LiveActivityWatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <string_view>
#include <utility>

namespace tarnwick {

namespace {

constexpr qint64 pruneSeconds = 86'400;
// Far above a day of entries; a larger file is not read.
constexpr std::int64_t maxLogBytes = 16 * 1024 * 1024;

// Borrows the line's bytes without copying, so the view must not outlive the QByteArray.
std::string_view viewOf(const QByteArray &line) {
    return {line.constData(), static_cast<std::size_t>(line.size())};
}

QSet<QString> workingIDs(const QList<AwakeSession> &sessions) {
    QSet<QString> ids;
    for (const AwakeSession &session : sessions) {
        if (session.state == AwakeSession::State::working)
            ids.insert(session.id);
    }
    return ids;
}

} // namespace

AwakeEngine::AwakeEngine(AwakeSystem system, platform::Preferences &preferences, QString logFile,
                         platform::Clock &clock, QObject *parent)
    : QObject(parent)
    , system_(std::move(system))
    , preferences_(preferences)
    , logFile_(std::move(logFile))
    , clock_(clock) {
    QList<AwakeLogEntry> log;
    // An empty path means no log on disk: nothing is read here and appendLog writes nothing.
    if (!logFile_.isEmpty()) {
        // Non-blocking and regular files only: a FIFO in its place never holds the launch.
        const platform::RegularFile::Result read = platform::RegularFile::read(logFile_, 0, maxLogBytes);
        // Three ways out: a decoded file fills the log, a file that cannot be decoded or read
        // marks it damaged, and any other state starts with an empty, undamaged log.
        if (read.state == platform::RegularFile::State::readable) {
            if (auto decoded = decodeLog(read.bytes))
                log = std::move(*decoded);
            else
                logDamaged_ = true;
        } else if (read.state == platform::RegularFile::State::unreadable) {
            // There but not read (too large, a read error): kept aside before the first save replaces it.
            logDamaged_ = true;
        }
    }
    const AwakeSettings settings = AwakeSettings::load(preferences_);
    const AwakePower power = system_.power ? system_.power() : AwakePower{};
    const QDateTime now = clock_.now();
    if (system_.watchRunningPrograms) {
        // The callback is handed to the system and may be called after the engine is gone; the
        // QPointer is null by then and the call does nothing.
        QPointer<AwakeEngine> self(this);
        system_.watchRunningPrograms([self] {
            if (self)
                self->queueEvaluation();
        });
    }

    // No lid-closed helper and no telling waiting from working on this system.
    model_ = std::make_unique<AwakeModel>(false, false);
    // The model is filled before the settingsChanged connection below exists, so loading the
    // settings neither saves them again nor queues an evaluation.
    model_->setSettings(settings);
    model_->setPower(power);
    model_->setLog(log);
    model_->setNow(now);
    lastSettings_ = settings;

    QPointer<AwakeEngine> self(this);
    model_->setPerform([self](const AwakeIntent &intent) {
        if (self)
            self->perform(intent);
    });
    connect(model_.get(), &AwakeModel::settingsChanged, this, [this] {
        // evaluate() also publishes settings through this model. Comparing with the last value
        // seen lets a repeat end here, and storing the new value before acting on it keeps a
        // nested signal from handling it twice.
        const AwakeSettings current = model_->settings();
        if (current == lastSettings_)
            return;
        lastSettings_ = current;
        settingsChanged(current);
    });

    ticker_.setInterval(beatMilliseconds);
    // A coarse timer may fire slightly off its interval, which is fine for a periodic check and
    // cheaper in wake-ups.
    ticker_.setTimerType(Qt::CoarseTimer);
    connect(&ticker_, &QTimer::timeout, this, &AwakeEngine::evaluate);
}

AwakeEngine::~AwakeEngine() = default;

QString AwakeEngine::defaultLogFile() {
    const QString folder = platform::Paths::applicationSupport();
    // Without a folder the path stays empty, which turns storage off; appending the name anyway
    // would point at the file system's root.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/awake-log.json");
}

void AwakeEngine::start(const QString &home) {
    // Makes a second start a clean restart: the old watcher is stopped and the hold released
    // before new roots are watched.
    stopWatching();
    // Cleaning drops a trailing slash, so "/home/me/" gives "/home/me/.claude/projects" without a
    // doubled separator.
    const QString base = QDir::cleanPath(home);
    const QStringList roots{base + QStringLiteral("/.claude/projects"), base + QStringLiteral("/.codex/sessions")};
    QPointer<AwakeEngine> self(this);
    watcher_ = std::make_unique<LiveActivityWatcher>(
        roots, clock_,
        [self](const QString &path, const QList<QByteArray> &lines, const std::optional<QDateTime> &date) {
            if (self)
                self->ingest(path, lines, date);
        },
        LiveActivityWatcher::keepAwakePrimeTail);
    // The watcher's activity events are the screen saver's business: left unconnected. The tails of recent
    // logs come one per event-loop turn: one evaluation once they are all in, none per log.
    connect(watcher_.get(), &LiveActivityWatcher::primed, this, &AwakeEngine::queueEvaluation);
    watcher_->start();
    ticker_.start();
    // Decides at once from what is known instead of waiting for the first beat.
    evaluate();
}

void AwakeEngine::stopWatching() {
    if (watcher_) {
        watcher_->stop();
        watcher_.reset();
    }
    // With the ticker stopped no later beat would release the hold, so it is released explicitly
    // here, even if no watcher was running.
    ticker_.stop();
    if (system_.setHolding)
        system_.setHolding(false);
}

bool AwakeEngine::isWatching() const {
    return watcher_ != nullptr;
}

void AwakeEngine::ingest(const QString &path, const QList<QByteArray> &lines, const std::optional<QDateTime> &date) {
    // One time serves the whole batch: the date that came with it, or the present when there is
    // none.
    const QDateTime at = date.value_or(clock_.now());
    // The folder in the path picks the parser, so this text has to match the Codex root built in
    // start().
    const bool codex = path.contains(QLatin1String("/.codex/"));
    for (const QByteArray &line : lines) {
        if (codex)
            tracker_.ingestCodex(viewOf(line), path, at);
        else
            tracker_.ingestClaude(viewOf(line), path, at);
    }
    // While the watcher is still priming, the evaluation is left to its primed signal. Lines
    // ingested without a watcher queue one themselves.
    if (!watcher_ || !watcher_->isPriming())
        queueEvaluation();
}

void AwakeEngine::queueEvaluation() {
    // Further requests before the queued run are already covered by it, so ten lines arriving
    // together cost one evaluation.
    if (evaluationQueued_)
        return;
    evaluationQueued_ = true;
    QPointer<AwakeEngine> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            // Cleared before evaluating, so a request made during the run, for instance by a
            // settings change, queues another one instead of being lost.
            self->evaluationQueued_ = false;
            self->evaluate();
        },
        Qt::QueuedConnection);
}

QSet<QString> AwakeEngine::switchedOnApps() const {
    QSet<QString> ids;
    for (const AwakeSettings::App &app : model_->settings().apps) {
        if (app.on)
            ids.insert(app.id);
    }
    return ids;
}

void AwakeEngine::evaluate() {
    ++evaluations_;
    const QDateTime now = clock_.now();
    // Pruning comes first, so the cutoffs of sessions the tracker has just dropped go in the same
    // pass.
    tracker_.prune(now);
    for (auto it = cutoffs_.begin(); it != cutoffs_.end();) {
        if (tracker_.entries.contains(it.key()))
            ++it;
        else
            it = cutoffs_.erase(it);
    }

    // A skipped session that stopped working (or is gone) leaves `skipped`; what it did up to now still
    // starts no quiet time, without touching the other sessions' quiet time.
    const QSet<QString> working = workingIDs(tracker_.sessions(now, skipped_));
    for (auto it = skipped_.begin(); it != skipped_.end();) {
        if (working.contains(*it)) {
            ++it;
            continue;
        }
        if (tracker_.entries.contains(*it)) {
            // The lookup inserts an invalid date for a new id, and that is replaced by now. A
            // valid cutoff only moves forward: 10:00 becomes 10:05 when now is 10:05, and a later
            // one stays.
            QDateTime &cutoff = cutoffs_[*it];
            if (!cutoff.isValid() || cutoff < now)
                cutoff = now;
        }
        it = skipped_.erase(it);
    }

    const AwakeSettings settings = model_->settings();
    QList<AwakeSession> sessions;
    // Asked again because skipped_ may have shrunk above. Only sessions of the tools switched on
    // in the settings go into the decision and the published list.
    for (const AwakeSession &session : tracker_.sessions(now, skipped_)) {
        if (settings.tools.count(session.tool) != 0)
            sessions.append(session);
    }

    // Two layers: an empty outer value is no timer, an empty inner one is a timer without an end,
    // which never runs out here. An end equal to now already counts as passed.
    if (timer_ && *timer_ && **timer_ <= now)
        timer_.reset();

    const QSet<QString> switchedOn = switchedOnApps();
    const QSet<QString> running = system_.runningPrograms ? system_.runningPrograms() : QSet<QString>{};
    const AwakePower power = system_.power ? system_.power() : AwakePower{};

    AwakeFacts facts;
    facts.now = now;
    facts.settings = settings;
    facts.sessions = sessions;
    // Skipped sessions, tools that are switched off and the cutoffs all go in, so that ignored
    // work does not count as the latest activity.
    facts.lastActivity = tracker_.lastActivity(skipped_, settings.tools, cutoffs_);
    facts.power = power;
    // A missing hook reads as not hot, and likewise below as not in low power mode.
    facts.hot = system_.isHot && system_.isHot();
    facts.lowPowerMode = system_.lowPowerMode && system_.lowPowerMode();
    facts.running = running;
    facts.timer = timer_;
    facts.quietFrom = quietFrom_;
    facts.appsReleased = appsReleased_;
    facts.holdingSince = holdingSince_;
    const AwakeFacts::Decision decision = facts.decide();

    // The release lasts while the open, switched-on apps are exactly those recorded. If {a} was
    // released and b opens as well, the sets differ and the release ends; closing a or changing a
    // switch does the same.
    if (appsReleased_ && *appsReleased_ != (running & switchedOn))
        appsReleased_.reset();

    AwakeHold effective = decision.hold;
    // A limit overrides the hold, but decision.hold is kept so the log can say what was stopped.
    // For tooLong the sources of the hold are released too, as if the user had asked for sleep.
    if (decision.limit) {
        if (decision.limit->kind == AwakeLimit::Kind::tooLong)
            letSleepNow(now);
        effective = AwakeHold::none();
    }

    // Must run before the lines below and before setHold: it compares the model's old hold and the
    // previous activeLimit_ with the new ones, and reads saidSo_ before it is cleared.
    recordChange(model_->hold(), effective, decision.hold, decision.limit, sessions, now);
    activeLimit_ = decision.limit;
    saidSo_ = false;

    // The start is kept while one hold follows another, so going from a timer to working agents
    // does not restart the time that decide() is given.
    if (effective.isNone())
        holdingSince_.reset();
    else if (!holdingSince_)
        holdingSince_ = now;

    if (system_.setHolding)
        system_.setHolding(!effective.isNone());

    // The running flags are live facts, filled in on a copy from the programs found in this pass.
    AwakeSettings published = settings;
    for (AwakeSettings::App &app : published.apps)
        app.running = running.contains(app.id);
    model_->setSettings(published);
    model_->setSessions(sessions);
    model_->setHold(effective);
    model_->setPower(power);
    model_->setOthers(system_.others ? system_.others() : QList<AwakeOther>{});
    model_->setNow(now);
    // Sent last, when the model holds the whole result of this pass.
    emit evaluated();
}

void AwakeEngine::perform(const AwakeIntent &intent) {
    const QDateTime now = clock_.now();
    if (const auto *keep = std::get_if<AwakeIntent::KeepAwake>(&intent.value)) {
        timer_ = keep->until;
        // A new timer cancels what an earlier request for sleep left behind, the quiet start and
        // the released apps. Skipped sessions stay skipped.
        quietFrom_.reset();
        appsReleased_.reset();
    } else if (const auto *skip = std::get_if<AwakeIntent::Skip>(&intent.value)) {
        if (skip->skip)
            skipped_.insert(skip->sessionID);
        else
            skipped_.remove(skip->sessionID);
    } else {
        // Remembered for the evaluation below, so the log entry can say the user ended the hold.
        saidSo_ = true;
        letSleepNow(now);
    }
    // Runs directly, not queued, so the model already shows the outcome when this returns.
    evaluate();
}

void AwakeEngine::letSleepNow(const QDateTime &now) {
    timer_.reset();
    // Asks with no skips and without the tool filter, so every session now working is covered;
    // earlier skips are kept by the union.
    skipped_.unite(workingIDs(tracker_.sessions(now, {})));
    // Passed to decide() as the start of the quiet time, together with the apps recorded below as
    // released.
    quietFrom_ = now;
    const QSet<QString> running = system_.runningPrograms ? system_.runningPrograms() : QSet<QString>{};
    appsReleased_ = switchedOnApps() & running;
}

void AwakeEngine::settingsChanged(const AwakeSettings &settings) {
    AwakeSettings stored = settings;
    // Whether an app is open is not a setting, so it is never stored as true; evaluate() fills it
    // in from the system.
    for (AwakeSettings::App &app : stored.apps)
        app.running = false;
    stored.save(preferences_);
    queueEvaluation();
}

QString AwakeEngine::statusText(const AwakeHold &hold, const QList<AwakeSession> &sessions, std::int64_t quietMinutes) {
    if (hold.as<AwakeHold::Agents>()) {
        QList<AwakeSession> counted;
        // Only working sessions that are not ignored are counted: one is named with its project,
        // two give "2 agents working", and none falls back to a text without a number.
        for (const AwakeSession &session : sessions) {
            if (session.state == AwakeSession::State::working && !session.ignored)
                counted.append(session);
        }
        if (counted.isEmpty())
            return QStringLiteral("Agents working");
        if (counted.size() == 1) {
            const AwakeSession &only = counted.first();
            const QString tool =
                only.tool == AwakeSession::Tool::claude ? QStringLiteral("Claude Code") : QStringLiteral("Codex");
            return tool + QStringLiteral(" working in ") + only.project;
        }
        return QString::number(counted.size()) + QStringLiteral(" agents working");
    }
    if (const auto *timer = hold.as<AwakeHold::Timer>()) {
        // A timer without an end has no clock time to show.
        if (!timer->until)
            return QStringLiteral("Until you say");
        return QStringLiteral("Timer until ") + AwakeText::clockTime(*timer->until);
    }
    if (const auto *apps = hold.as<AwakeHold::Apps>())
        return AwakeText::names(apps->names) + QStringLiteral(" open");
    if (hold.as<AwakeHold::Quiet>())
        return QStringLiteral("Waiting ") + QString::number(quietMinutes) +
               QStringLiteral(" minutes after the last agent");
    return {};
}

void AwakeEngine::recordChange(const AwakeHold &oldHold, const AwakeHold &newHold, const AwakeHold &decided,
                               const std::optional<AwakeLimit> &limit, const QList<AwakeSession> &sessions,
                               const QDateTime &now) {
    const std::int64_t quietMinutes = model_->settings().quietMinutes;
    AwakeLogEntry entry;
    if (limit) {
        // The same limit stays in force over many beats but is logged only when it first appears
        // or changes, and only if there was a hold for it to stop.
        if (limit == activeLimit_ || decided.isNone())
            return;
        entry.kind = AwakeLogEntry::Kind::stopped;
        entry.title = limit->text();
        entry.detail = statusText(decided, sessions, quietMinutes);
    } else if (oldHold.isNone() == newHold.isNone()) {
        // Only a change between holding and not holding is logged. Going from working agents to
        // the quiet wait keeps the computer awake and writes nothing.
        return;
    } else if (newHold.isNone()) {
        entry.kind = AwakeLogEntry::Kind::slept;
        entry.title = QStringLiteral("Let the computer sleep");
        const QString saidSo = QStringLiteral("You said so");
        // The reason comes from the hold that ended. A timer that ends by itself gives "The timer
        // ran out", while the same end after the user's request gives "You said so".
        if (oldHold.as<AwakeHold::Timer>()) {
            entry.detail = saidSo_ ? saidSo : QStringLiteral("The timer ran out");
        } else if (const auto *apps = oldHold.as<AwakeHold::Apps>()) {
            entry.detail = saidSo_ ? saidSo : AwakeText::names(apps->names) + QStringLiteral(" closed");
        } else if (oldHold.as<AwakeHold::Quiet>()) {
            entry.detail =
                QString::number(quietMinutes) + QStringLiteral(" quiet minutes after the last agent finished");
        } else {
            entry.detail = saidSo;
        }
    } else {
        entry.kind = AwakeLogEntry::Kind::stayed;
        entry.title = QStringLiteral("Stayed awake");
        entry.detail = statusText(newHold, sessions, quietMinutes);
    }
    entry.id = QUuid::createUuid();
    entry.date = now;
    appendLog(entry);
}

void AwakeEngine::appendLog(const AwakeLogEntry &entry) {
    QList<AwakeLogEntry> log = model_->log();
    // Newest first, so cutting the list to its capacity drops the oldest entries.
    log.prepend(entry);
    if (log.size() > logCapacity)
        log.resize(logCapacity);
    // The model is updated before any file work, so a failed save still leaves the entry visible.
    model_->setLog(log);
    if (logFile_.isEmpty())
        return;
    const QByteArray bytes = encodeLog(log);
    // Even an empty log encodes as "[]", so no bytes at all means the encoding failed, and the old
    // file is left alone.
    if (bytes.isEmpty())
        return;
    if (logDamaged_) {
        // Keep what could not be read before it is replaced; when that fails the file stays as it is.
        const auto kept = platform::DamagedFile::keepAside(logFile_, clock_.now());
        if (kept.outcome == platform::DamagedFile::Result::Outcome::failed)
            return;
        // Cleared once the old file has been dealt with, so later saves write directly.
        logDamaged_ = false;
    }
    platform::AtomicFile::Options options;
    options.createFolders = true;
    // A damaged log kept aside from behind a link leaves the link pointing nowhere: the new log goes there.
    options.createLinkTarget = true;
    try {
        platform::AtomicFile::write(logFile_, bytes, options);
    } catch (const platform::AtomicFile::Error &) {
        // Quietly: the model's log is right and the file keeps what it had.
    }
}

QByteArray AwakeEngine::encodeLog(const QList<AwakeLogEntry> &log) {
    // dump() throws on text that is not valid UTF-8, for example; the caller gets empty bytes
    // instead of an exception.
    try {
        nlohmann::json array = nlohmann::json::array();
        for (const AwakeLogEntry &entry : log)
            array.push_back(entry);
        return QByteArray::fromStdString(array.dump());
    } catch (const nlohmann::json::exception &) {
        return {};
    }
}

// All or nothing: one entry that does not convert rejects the whole file, as do bad JSON, an empty
// file and a top level that is no array. A valid "[]" gives an empty list, which is not damage.
std::optional<QList<AwakeLogEntry>> AwakeEngine::decodeLog(const QByteArray &bytes) {
    try {
        const nlohmann::json array = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
        if (!array.is_array())
            return std::nullopt;
        QList<AwakeLogEntry> log;
        log.reserve(static_cast<qsizetype>(array.size()));
        for (const nlohmann::json &element : array)
            log.append(element.get<AwakeLogEntry>());
        return log;
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

} // namespace tarnwick

#include "moc_AwakeEngine.cpp"
