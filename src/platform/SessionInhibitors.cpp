/*
 * Reads who holds off sleep through the desktop's session manager and power manager, and picks out
 * the holders worth showing. A reading is one coroutine that refresh() starts. It asks the bus
 * whether each service is there, puts its questions, and gathers the answers in its own frame. The
 * object's list and process id are replaced together at the end, just before updated().
 * keepingAwake() is a separate pure filter over such a list.
 */
#include "platform/SessionInhibitors.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QPointer>

#include <vector>

namespace tarnwick::platform {

namespace {

const QString sessionManagerService = QStringLiteral("org.gnome.SessionManager");
const QString sessionManagerPath = QStringLiteral("/org/gnome/SessionManager");
const QString sessionManagerInterface = QStringLiteral("org.gnome.SessionManager");
const QString inhibitorInterface = QStringLiteral("org.gnome.SessionManager.Inhibitor");
const QString powerManagerService = QStringLiteral("org.freedesktop.PowerManagement");
const QString powerManagerPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString powerManagerInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
// A desktop service that hangs must not hold the list up for long; the next evaluation reads again.
constexpr int answerTimeoutMs = 2000;
// However many a desktop lists, a reading asks about this many at most.
constexpr qsizetype maxInhibitors = 64;

// A question to the bus daemon itself about one name. The daemon answers from its own tables, so
// asking does not start the service named.
QDBusMessage busCall(const QString &method, const QString &name) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), method);
    call << name;
    return call;
}

// Stands before every use of an answer: an error, a timeout included, or a reply of other types
// counts as no answer, so the values are never read as something they are not.
bool answered(const QDBusMessage &reply, QLatin1String signature) {
    return reply.type() == QDBusMessage::ReplyMessage && reply.signature() == signature;
}

// The parameters are taken by value because the coroutine's frame must own them across the wait. A
// failed question comes out as false, the same as a name without an owner.
QCoro::Task<bool> hasOwner(QDBusConnection bus, QString name) {
    const QDBusMessage reply = co_await bus.asyncCall(busCall(QStringLiteral("NameHasOwner"), name), answerTimeoutMs);
    co_return answered(reply, QLatin1String("b")) && reply.arguments().value(0).toBool();
}

// The call is sent here and its answer awaited later, which lets read() have many under way
// together.
QDBusPendingCall askInhibitor(const QDBusConnection &bus, const QString &path, const QString &method) {
    return bus.asyncCall(QDBusMessage::createMethodCall(sessionManagerService, path, inhibitorInterface, method),
                         answerTimeoutMs);
}

} // namespace

SessionInhibitors::SessionInhibitors(QDBusConnection sessionBus, QObject *parent)
    : QObject(parent)
    , bus_(std::move(sessionBus)) {}

SessionInhibitors::~SessionInhibitors() = default;

// A call during a reading is dropped, not queued: the reading under way brings updated() for both.
// Without a connection nothing is read and updated() does not come.
void SessionInhibitors::refresh() {
    if (pending_ || !bus_.isConnected())
        return;
    pending_ = true;
    // Runs up to its first wait before returning here. The task is not kept: the coroutine goes on
    // without it and frees its frame when it ends.
    read();
}

QCoro::Task<void> SessionInhibitors::read() {
    // Each answer may come after this object has gone: every step looks first.
    QPointer<SessionInhibitors> self(this);
    // The frame's own copy of the connection, as bus_ goes with the object.
    const QDBusConnection bus = bus_;
    QList<Inhibitor> found;
    uint managerPid = 0;

    const bool sessionManager = co_await hasOwner(bus, sessionManagerService);
    if (!self)
        co_return;
    if (sessionManager) {
        const QDBusMessage list = co_await bus.asyncCall(
            QDBusMessage::createMethodCall(sessionManagerService, sessionManagerPath, sessionManagerInterface,
                                           QStringLiteral("GetInhibitors")),
            answerTimeoutMs);
        if (!self)
            co_return;
        if (answered(list, QLatin1String("ao"))) {
            QList<QDBusObjectPath> paths = qdbus_cast<QList<QDBusObjectPath>>(list.arguments().value(0));
            // Each path costs three calls, so 64 of them put at most 192 questions on the bus at
            // once.
            if (paths.size() > maxInhibitors)
                paths.resize(maxInhibitors);
            struct Questions {
                QString path;
                QDBusPendingCall appId;
                QDBusPendingCall reason;
                QDBusPendingCall flags;
            };
            // All asked at once; an inhibitor that went meanwhile answers with an error and is left out.
            std::vector<Questions> asked;
            for (const QDBusObjectPath &path : paths) {
                asked.push_back({path.path(), askInhibitor(bus, path.path(), QStringLiteral("GetAppId")),
                                 askInhibitor(bus, path.path(), QStringLiteral("GetReason")),
                                 askInhibitor(bus, path.path(), QStringLiteral("GetFlags"))});
            }
            // Sent before the first answer is awaited, so it shares the inhibitors' waiting time
            // instead of adding its own.
            const QDBusPendingCall pid = bus.asyncCall(
                busCall(QStringLiteral("GetConnectionUnixProcessID"), sessionManagerService), answerTimeoutMs);
            // The three waits touch only the coroutine's frame, so one look at the object after
            // them is enough. All the calls are already out, so awaiting them in turn takes about
            // as long as the slowest.
            for (Questions &questions : asked) {
                const QDBusMessage appId = co_await questions.appId;
                const QDBusMessage reason = co_await questions.reason;
                const QDBusMessage flags = co_await questions.flags;
                if (!self)
                    co_return;
                if (!answered(appId, QLatin1String("s")) || !answered(reason, QLatin1String("s")) ||
                    !answered(flags, QLatin1String("u")))
                    continue;
                found.append({Source::sessionManager, questions.path, appId.arguments().value(0).toString(),
                              reason.arguments().value(0).toString(), flags.arguments().value(0).toUInt()});
            }
            const QDBusMessage pidReply = co_await pid;
            if (!self)
                co_return;
            // Without a usable answer the id stays 0 while the inhibitors found are kept.
            if (answered(pidReply, QLatin1String("u")))
                managerPid = pidReply.arguments().value(0).toUInt();
        }
    }

    const bool powerManager = co_await hasOwner(bus, powerManagerService);
    if (!self)
        co_return;
    if (powerManager) {
        // Only a power manager that names its holders says anything true here: HasInhibit alone would stand for
        // this app's own request as well, wherever the portal passes it on.
        const QDBusMessage list = co_await bus.asyncCall(
            QDBusMessage::createMethodCall(powerManagerService, powerManagerPath, powerManagerInterface,
                                           QStringLiteral("GetInhibitors")),
            answerTimeoutMs);
        if (!self)
            co_return;
        if (answered(list, QLatin1String("as"))) {
            QStringList names = list.arguments().value(0).toStringList();
            if (names.size() > maxInhibitors)
                names.resize(maxInhibitors);
            // A name is all there is, so it serves as key and app id and the reason stays empty.
            // The flags become 4 | 8 = 12, which carries the entry past the flag test in
            // keepingAwake().
            for (const QString &name : names)
                found.append({Source::powerManager, name, name, QString(), suspendFlag | idleFlag});
        }
    }

    // Services that failed or are absent leave an empty list here, which replaces the earlier
    // reading. The early returns happen only once the object is gone, so a living one always gets
    // pending_ cleared, and before the signal, so that a slot may call refresh() again.
    self->inhibitors_ = std::move(found);
    self->sessionManagerPid_ = managerPid;
    self->pending_ = false;
    emit self->updated();
}

QList<SessionInhibitors::Inhibitor> SessionInhibitors::keepingAwake(const QList<Inhibitor> &inhibitors,
                                                                    const QString &ownAppId, const QString &ownReason) {
    QList<Inhibitor> result;
    for (const Inhibitor &inhibitor : inhibitors) {
        // One of the two bits is enough: flags 5 (4 + 1) stay since 5 & 12 = 4, flags 3 go since 3
        // & 12 = 0.
        if ((inhibitor.flags & (suspendFlag | idleFlag)) == 0)
            continue;
        // An empty id only makes the holder a candidate: from the session manager it is left out
        // when its reason is ours too, and kept under another reason. The id matches in any case
        // and with the desktop file's suffix, so "org.example.App" also covers
        // "org.example.app.desktop".
        const bool ownId = inhibitor.appId.isEmpty() || inhibitor.appId.compare(ownAppId, Qt::CaseInsensitive) == 0 ||
                           inhibitor.appId.compare(ownAppId + QStringLiteral(".desktop"), Qt::CaseInsensitive) == 0;
        // The power manager keeps no reason: a holder without a name, or with ours, may be this app.
        if (ownId && (inhibitor.source == Source::powerManager || inhibitor.reason == ownReason))
            continue;
        // Neither a name nor a reason: nothing true to show.
        if (inhibitor.appId.trimmed().isEmpty() && inhibitor.reason.trimmed().isEmpty())
            continue;
        result.append(inhibitor);
    }
    return result;
}

} // namespace tarnwick::platform

#include "moc_SessionInhibitors.cpp"
