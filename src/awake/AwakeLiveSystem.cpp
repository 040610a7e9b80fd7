/*
 * Answers the Awake engine's questions about the machine from the readings at hand and then asks
 * for newer ones, so locks, inhibitors and programs may lag an evaluation behind. system() hands
 * out callbacks that reach this object through a guarded pointer. others() merges logind locks and
 * session inhibitors into one sorted list, with firstSeen_ carrying each entry's start time from
 * call to call. Agent programs come from a process scan on a worker thread, whose result is stored
 * back on this object's thread and announced only when it differs.
 */
#include "awake/AwakeLiveSystem.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace tarnwick {

namespace {

// Matched anywhere in an executable's path, so a binary below this folder counts whatever its own
// file name is.
const QString versionsMark = QStringLiteral("/.local/share/claude/versions/");
// The app's desktop entry (tarnwick.desktop): the id a desktop portal may pass on with the app's own request.
const QString ownDesktopId = QStringLiteral("tarnwick");

// Gives "codex" for "/usr/bin/codex". Without a slash lastIndexOf() returns -1, so the whole
// string comes back.
QString lastComponent(const QString &path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Goes by Unicode category, so a no-break space or an invisible format character such as U+FEFF is
// cut as well as a plain space.
bool cutsAtEnd(QChar c) {
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return true;
    default:
        return (c.unicode() >= 0x0A && c.unicode() <= 0x0D) || c.unicode() == 0x85;
    }
}

} // namespace

AwakeLiveSystem::Options::Options()
    : uid(::getuid())
    , pid(uint(::getpid()))
    , now([] { return QDateTime::currentDateTimeUtc(); }) {}

// options_ must stay declared before the members built from it: the parameter has been moved into
// it by the time they are initialised.
AwakeLiveSystem::AwakeLiveSystem(Options options, QObject *parent)
    : QObject(parent)
    , options_(std::move(options))
    , inhibitor_(options_.systemBus, options_.sessionBus, QStringLiteral("Tarnwick"),
                 QStringLiteral("Agents are working"))
    , state_(options_.systemBus)
    , locks_(options_.systemBus)
    , session_(options_.sessionBus)
    , processes_(options_.procRoot)
    , thermal_(options_.sysRoot) {
    locks_.refresh();
    session_.refresh();
    scanProcesses();
}

AwakeLiveSystem::~AwakeLiveSystem() = default;

AwakeSystem AwakeLiveSystem::system() {
    // The record may outlive this object; its callbacks then ignore requests and answer with
    // default, false or empty values.
    QPointer<AwakeLiveSystem> self(this);
    AwakeSystem record;
    record.setHolding = [self](bool on) {
        if (self)
            self->setHolding(on);
    };
    record.power = [self] { return self ? self->power() : AwakePower{}; };
    record.isHot = [self] { return self && self->isHot(); };
    record.lowPowerMode = [self] { return self && self->lowPowerMode(); };
    record.others = [self] { return self ? self->others() : QList<AwakeOther>{}; };
    record.runningPrograms = [self] { return self ? self->runningPrograms() : QSet<QString>{}; };
    record.watchRunningPrograms = [self](std::function<void()> changed) {
        if (self)
            self->watchRunningPrograms(std::move(changed));
    };
    return record;
}

AwakePower AwakeLiveSystem::power() {
    AwakePower power;
    const platform::PowerState::Battery battery = state_.battery();
    // Without a battery, onPower and battery keep the defaults of AwakePower.
    if (battery.present) {
        power.onPower = !state_.onBattery();
        // A reading that is not finite counts as full, since converting it to int would be
        // undefined. Others lose their fraction and are clamped: 19.9 gives 19, and 104.2 gives
        // 100.
        const double percent = std::isfinite(battery.percentage) ? std::trunc(battery.percentage) : 100.0;
        power.battery = int(std::clamp(percent, 0.0, 100.0));
    }
    power.lidClosed = state_.lidClosed();
    // Refreshed for the next evaluation; logind announces no change of the lid.
    state_.refresh();
    return power;
}

QList<AwakeOther> AwakeLiveSystem::others() {
    const QList<platform::SleepLocks::Lock> held =
        otherLocks(locks_.locks(), options_.uid, options_.pid, session_.sessionManagerPid());
    // Replaces firstSeen_ at the end, so an id that has gone is forgotten and gets a new time if
    // it returns. Within this call it also filters duplicates.
    QHash<QString, QDateTime> seen;
    QList<AwakeOther> result;
    const auto add = [&](AwakeOther other, bool keepAwakeTool) {
        // The first entry for an id wins: a second lock of the same process is dropped together
        // with its name.
        if (seen.contains(other.id))
            return;
        QDateTime since = firstSeen_.value(other.id);
        if (!since.isValid())
            since = options_.now();
        seen.insert(other.id, since);
        other.reason = keepAwakeTool ? AwakeSystem::keepAwakeReason : AwakeSystem::otherReason;
        other.since = since;
        result.append(std::move(other));
    };
    for (const platform::SleepLocks::Lock &lock : held) {
        AwakeOther other;
        other.id = QStringLiteral("pid-") + QString::number(lock.pid);
        other.name = trimmedName(lock.who);
        const QString processName = processes_.name(lock.pid);
        // The name falls back from the lock's label to the process name and then to the id, such
        // as "pid-4321", so it is not left empty.
        if (other.name.isEmpty())
            other.name = trimmedName(processName);
        if (other.name.isEmpty())
            other.name = other.id;
        add(std::move(other), isKeepAwakeTool(lock.who) || isKeepAwakeTool(processName));
    }
    // One entry per program however many inhibitors it holds through the session manager.
    for (const platform::SessionInhibitors::Inhibitor &inhibitor :
         platform::SessionInhibitors::keepingAwake(session_.inhibitors(), ownDesktopId, inhibitor_.reason())) {
        QString appId = trimmedName(inhibitor.appId);
        // The suffix has eight characters: "editor.desktop" becomes "editor".
        if (appId.endsWith(QLatin1String(".desktop")))
            appId.chop(8);
        AwakeOther other;
        // An app id is shared by all inhibitors of that program, and add() keeps the first.
        // Without one, the end of the key tells entries apart: a key ending in "/Inhibitor7" gives
        // "session-Inhibitor7".
        other.id = appId.isEmpty() ? QStringLiteral("session-") + lastComponent(inhibitor.key) : appId;
        other.name = appId.isEmpty() ? trimmedName(inhibitor.reason) : appId;
        if (other.name.isEmpty())
            other.name = other.id;
        add(std::move(other), isKeepAwakeTool(appId));
    }
    firstSeen_ = std::move(seen);
    // The id settles names that compare equal, such as "App" and "app"; std::sort alone promises
    // no order for those.
    std::sort(result.begin(), result.end(), [](const AwakeOther &a, const AwakeOther &b) {
        const int order = compareNames(a.name, b.name);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    // Asked for last, as the answers arrive later and serve the next call.
    locks_.refresh();
    session_.refresh();
    return result;
}

QList<platform::SleepLocks::Lock> AwakeLiveSystem::otherLocks(const QList<platform::SleepLocks::Lock> &locks, uint uid,
                                                              uint ownPid, uint sessionManagerPid) {
    QList<platform::SleepLocks::Lock> result = platform::SleepLocks::blockingSleep(locks, uid, ownPid);
    // With 0 no lock is removed. If the session manager's lock stayed in, a program inhibiting
    // through it would show up twice, once under the manager's pid and once by its own inhibitor.
    if (sessionManagerPid != 0)
        result.removeIf(
            [sessionManagerPid](const platform::SleepLocks::Lock &lock) { return lock.pid == sessionManagerPid; });
    return result;
}

QSet<QString> AwakeLiveSystem::runningPrograms() {
    // The scan ends later, through the event loop, so the set returned below is still the previous
    // result.
    scanProcesses();
    return running_;
}

void AwakeLiveSystem::scanProcesses() {
    // A request during a scan is dropped, not queued; the next one after it ends starts a new
    // scan.
    if (scanning_)
        return;
    scanning_ = true;
    // The worker takes its own copy of the table (a folder name) and hands back plain values.
    auto scan = [table = processes_] { return agentPrograms(table.processes()); };
    auto *watcher = new QFutureWatcher<QSet<QString>>(this);
    // Connected before setFuture(), so that a scan that ends quickly is not missed. The watcher is
    // a child of this object: if the object goes first, so does the connection, and the worker's
    // result is discarded.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Cleared before the callback runs, so that a call to runningPrograms() from inside it can
        // start another scan.
        scanning_ = false;
        QSet<QString> running = watcher->future().takeResult();
        // Announcing an unchanged set could go on forever, with a listener that calls
        // runningPrograms() starting the next scan each time.
        if (running == running_)
            return;
        running_ = std::move(running);
        if (runningChanged_)
            runningChanged_();
    });
    watcher->setFuture(QtConcurrent::run(std::move(scan)));
}

QStringList AwakeLiveSystem::otherAwakeApps() const {
    QStringList names;
    QSet<uint> counted;
    for (const platform::ProcessTable::Process &process : processes_.processes()) {
        if (isKeepAwakeTool(process.name) || isKeepAwakeTool(lastComponent(process.exe))) {
            names.append(QStringLiteral("caffeine-ng"));
            // Remembered so that the loop over locks does not name this process a second time.
            counted.insert(uint(process.pid));
        }
    }
    // The GNOME extension lives inside the shell: only its lock tells of it. One name per process.
    for (const platform::SleepLocks::Lock &lock :
         platform::SleepLocks::blockingSleep(locks_.locks(), options_.uid, options_.pid)) {
        if (!counted.contains(lock.pid) && isKeepAwakeTool(lock.who)) {
            names.append(trimmedName(lock.who));
            counted.insert(lock.pid);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

QSet<QString> AwakeLiveSystem::agentPrograms(const QList<platform::ProcessTable::Process> &processes) {
    QSet<QString> ids;
    for (const platform::ProcessTable::Process &process : processes) {
        const QString file = lastComponent(process.exe);
        // Process name and file name are tested separately, and either is enough. The set holds an
        // id once however many processes match.
        if (process.name == QLatin1String("claude") || file == QLatin1String("claude") ||
            process.exe.contains(versionsMark))
            ids.insert(AwakeSystem::cliClaude);
        if (process.name == QLatin1String("codex") || file == QLatin1String("codex"))
            ids.insert(AwakeSystem::cliCodex);
    }
    return ids;
}

bool AwakeLiveSystem::isKeepAwakeTool(const QString &name) {
    const QString plain = trimmedName(name);
    // The whole trimmed name must match, in any case: " Caffeine" counts, "caffeine-helper" does
    // not.
    return plain.compare(QLatin1String("caffeine"), Qt::CaseInsensitive) == 0 ||
           plain.compare(QLatin1String("caffeine-ng"), Qt::CaseInsensitive) == 0;
}

QString AwakeLiveSystem::trimmedName(const QString &name) {
    qsizetype start = 0;
    qsizetype end = name.size();
    // Bounded by end, so a name made only of such characters comes out empty, which sends others()
    // on to its next fallback.
    while (start < end && cutsAtEnd(name.at(start)))
        ++start;
    while (end > start && cutsAtEnd(name.at(end - 1)))
        --end;
    return name.mid(start, end - start);
}

// Returns -1, 0 or 1. Both names are walked together, and a digit run is compared as one number
// when both have one at that point, so "run 9" sorts before "run 10".
int AwakeLiveSystem::compareNames(const QString &a, const QString &b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a.at(endA).isDigit())
                ++endA;
            while (endB < b.size() && b.at(endB).isDigit())
                ++endB;
            // By value: leading zeros aside, the longer run is the larger number.
            QStringView runA = QStringView(a).mid(i, endA - i);
            QStringView runB = QStringView(b).mid(j, endB - j);
            // Keeps the last digit, so "000" becomes "0" and equals it.
            while (runA.size() > 1 && runA.front() == QLatin1Char('0'))
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == QLatin1Char('0'))
                runB = runB.mid(1);
            // For "007" and "12" the runs are now "7" and "12", and the shorter is smaller.
            // Nothing is converted to an integer, so long runs cannot overflow.
            if (runA.size() != runB.size())
                return runA.size() < runB.size() ? -1 : 1;
            // At equal length, the text order of ASCII digits is their numeric order.
            if (const int order = runA.compare(runB); order != 0)
                return order < 0 ? -1 : 1;
            // Equal numbers can differ in length, so each index jumps to the end of its own run:
            // "a07" and "a7" go on at 3 and 2 and compare as equal.
            i = endA;
            j = endB;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded();
        const QChar cb = b.at(j).toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One name has run out with no difference found, so the one with text left sorts later: "App"
    // comes before "App 2".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace tarnwick

#include "moc_AwakeLiveSystem.cpp"
