#include "platform/Keychain.h"

#include <QCoroDBus>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLibrary>
#include <QMap>
#include <QStringDecoder>

#include <qt6keychain/keychain.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace tarnwick::platform {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using StringMap = QMap<QString, QString>;

const QString secretsName = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString itemInterface = QStringLiteral("org.freedesktop.Secret.Item");

// The attributes QtKeychain's libsecret backend gives every item (schema "org.qt.keychain").
const QString schemaAttribute = QStringLiteral("xdg:schema");
const QString qtKeychainSchema = QStringLiteral("org.qt.keychain");
const QString serviceAttribute = QStringLiteral("server");
const QString accountAttribute = QStringLiteral("user");

void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<StringMap>();
        return true;
    }();
    Q_UNUSED(registered);
}

// One deadline for all the calls an operation makes.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds budget)
        : end_(Clock::now() + budget) {}
    std::chrono::milliseconds remaining() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
        return std::max(left, 1ms);
    }

private:
    Clock::time_point end_;
};

template <typename R> R failure(Keychain::Status status, QString errorText) {
    R result;
    result.status = status;
    result.errorText = std::move(errorText);
    return result;
}

QString unavailableText() {
    return QStringLiteral("No Secret Service is running on the session bus");
}
QString timedOutText() {
    return QStringLiteral("The Secret Service did not answer in time");
}
QString lockedText() {
    return QStringLiteral("The keyring is locked");
}

// An empty name would match every item of a search, and libsecret ends a secret at U+0000, so such a
// value would come back cut short.
QString invalidInput(const QString &service, const QString &account, const QString *value = nullptr) {
    if (service.isEmpty()) {
        return QStringLiteral("The service name is empty");
    }
    if (account.isEmpty()) {
        return QStringLiteral("The account name is empty");
    }
    if (value != nullptr && value->contains(QChar(u'\0'))) {
        return QStringLiteral("The value holds a NUL character, which the keyring cannot store");
    }
    return {};
}

QCoro::Task<QDBusMessage> callWithin(QDBusMessage call, std::chrono::milliseconds timeout) {
    const QDBusPendingCall pending =
        QDBusConnection::sessionBus().asyncCall(call, static_cast<int>(std::min<qint64>(timeout.count(), INT_MAX)));
    co_return co_await pending;
}

QDBusMessage secretsCall(const QString &path, const QString &interface, const QString &method,
                         const QVariantList &arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(secretsName, path, interface, method);
    call.setArguments(arguments);
    // Never have the bus start a keyring for us (see the header).
    call.setAutoStartService(false);
    return call;
}

// libsecret keeps one connection to the Secret Service for the whole process, with an encryption session
// opened on the daemon. A keyring that restarted knows nothing of that session ("The session wrapping the
// secret does not exist"), so when another program owns the name than last time, libsecret is made to
// start afresh. QtKeychain loads libsecret at run time; the same library object is used here.
void noteSecretsOwner(const QString &owner) {
    static QString knownOwner; // main thread only, like every keychain call
    if (owner == knownOwner) {
        return;
    }
    const bool replaced = !knownOwner.isEmpty();
    knownOwner = owner;
    if (!replaced) {
        return;
    }
    static QLibrary libsecret(QStringLiteral("secret-1"), 0);
    using Disconnect = void (*)();
    if (const auto disconnect = reinterpret_cast<Disconnect>(libsecret.resolve("secret_service_disconnect"))) {
        disconnect();
    }
}

// Whether a program owns org.freedesktop.secrets on the session bus now.
QCoro::Task<bool> nameHasOwner(std::chrono::milliseconds timeout) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        co_return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call.setArguments({secretsName});
    const QDBusMessage reply = co_await callWithin(call, timeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return false;
    }
    const QString owner = reply.arguments().constFirst().toString();
    if (owner.isEmpty()) {
        co_return false;
    }
    noteSecretsOwner(owner);
    co_return true;
}

struct SearchOutcome {
    bool answered = false;
    QString errorText;
    QList<QDBusObjectPath> unlocked;
    QList<QDBusObjectPath> locked;
};

QCoro::Task<SearchOutcome> searchItems(StringMap attributes, std::chrono::milliseconds timeout) {
    registerTypes();
    // Built outside the co_await: GCC 12 rejects QStringLiteral and braced lists inside one.
    const QDBusMessage call =
        secretsCall(secretsPath, serviceInterface, QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
    const QDBusMessage reply = co_await callWithin(call, timeout);
    SearchOutcome outcome;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        outcome.errorText = reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : timedOutText();
        co_return outcome;
    }
    outcome.answered = true;
    outcome.unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    outcome.locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    co_return outcome;
}

// Deletes a QtKeychain job once control is back in the event loop (it may still be emitting).
struct JobDeleter {
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
template <typename J> using JobPointer = std::unique_ptr<J, JobDeleter>;

// Runs a job to its end or the time-out. A job that outlives the time-out still has a libsecret call in
// flight that points at it, so it is never deleted early: it deletes itself once that call ends.
QCoro::Task<bool> runJob(QKeychain::Job *job, std::chrono::milliseconds timeout) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    co_return finished.has_value();
}

template <typename J> void abandon(JobPointer<J> &job) {
    job.release()->setAutoDelete(true);
}

QCoro::Task<Keychain::ReadResult> readItem(QString service, QString account, std::chrono::milliseconds timeout) {
    using R = Keychain::ReadResult;
    if (const QString invalid = invalidInput(service, account); !invalid.isEmpty()) {
        co_return failure<R>(Keychain::Status::Invalid, invalid);
    }
    const Deadline deadline(timeout);
    if (!co_await nameHasOwner(deadline.remaining())) {
        co_return failure<R>(Keychain::Status::Unavailable, unavailableText());
    }
    JobPointer<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(service));
    job->setKey(account);
    if (!co_await runJob(job.get(), deadline.remaining())) {
        abandon(job);
        co_return failure<R>(Keychain::Status::Unavailable, timedOutText());
    }
    if (job->error() == QKeychain::NoError) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        R result;
        result.value = decoder(job->binaryData());
        if (!decoder.hasError()) {
            result.status = Keychain::Status::Ok;
            co_return result;
        }
        co_return failure<R>(Keychain::Status::NotFound, QStringLiteral("The stored value is not UTF-8 text"));
    }
    if (job->error() != QKeychain::EntryNotFound) {
        co_return failure<R>(Keychain::Status::Unavailable, job->errorString());
    }
    // A lookup in a keyring that stays locked (the unlock prompt failed or was dismissed) also ends
    // without a value: make sure "not found" really means no such item.
    const StringMap attributes{{serviceAttribute, service}, {accountAttribute, account}};
    const SearchOutcome search = co_await searchItems(attributes, deadline.remaining());
    if (!search.answered) {
        co_return failure<R>(Keychain::Status::Unavailable, search.errorText);
    }
    if (search.unlocked.isEmpty() && !search.locked.isEmpty()) {
        co_return failure<R>(Keychain::Status::Unavailable, lockedText());
    }
    co_return failure<R>(Keychain::Status::NotFound, QStringLiteral("No such item"));
}

QCoro::Task<Keychain::Result> saveItem(QString service, QString account, QString value,
                                       std::chrono::milliseconds timeout) {
    using R = Keychain::Result;
    if (const QString invalid = invalidInput(service, account, &value); !invalid.isEmpty()) {
        co_return failure<R>(Keychain::Status::Invalid, invalid);
    }
    const Deadline deadline(timeout);
    if (!co_await nameHasOwner(deadline.remaining())) {
        co_return failure<R>(Keychain::Status::Unavailable, unavailableText());
    }
    // One write over the old item (replace in place), never a delete followed by a write.
    JobPointer<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(service));
    job->setKey(account);
    job->setTextData(value);
    if (!co_await runJob(job.get(), deadline.remaining())) {
        abandon(job);
        co_return failure<R>(Keychain::Status::Unavailable, timedOutText());
    }
    if (job->error() != QKeychain::NoError) {
        co_return failure<R>(Keychain::Status::Unavailable, job->errorString());
    }
    co_return R{Keychain::Status::Ok, {}};
}

QCoro::Task<Keychain::Result> removeItem(QString service, QString account, std::chrono::milliseconds timeout) {
    using R = Keychain::Result;
    if (const QString invalid = invalidInput(service, account); !invalid.isEmpty()) {
        co_return failure<R>(Keychain::Status::Invalid, invalid);
    }
    const Deadline deadline(timeout);
    if (!co_await nameHasOwner(deadline.remaining())) {
        co_return failure<R>(Keychain::Status::Unavailable, unavailableText());
    }
    JobPointer<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(service));
    job->setKey(account);
    if (!co_await runJob(job.get(), deadline.remaining())) {
        abandon(job);
        co_return failure<R>(Keychain::Status::Unavailable, timedOutText());
    }
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        co_return failure<R>(Keychain::Status::Unavailable, job->errorString());
    }
    co_return R{Keychain::Status::Ok, {}};
}

QCoro::Task<Keychain::ListResult> listAccounts(QString service, std::chrono::milliseconds timeout) {
    using R = Keychain::ListResult;
    if (service.isEmpty()) {
        co_return failure<R>(Keychain::Status::Invalid, QStringLiteral("The service name is empty"));
    }
    const Deadline deadline(timeout);
    if (!co_await nameHasOwner(deadline.remaining())) {
        co_return failure<R>(Keychain::Status::Unavailable, unavailableText());
    }
    const StringMap attributes{{schemaAttribute, qtKeychainSchema}, {serviceAttribute, service}};
    const SearchOutcome search = co_await searchItems(attributes, deadline.remaining());
    if (!search.answered) {
        co_return failure<R>(Keychain::Status::Unavailable, search.errorText);
    }
    // Attributes of locked items may be hidden or hashed; a partial list would be a wrong answer.
    if (!search.locked.isEmpty()) {
        co_return failure<R>(Keychain::Status::Unavailable, lockedText());
    }
    // Ask for every item's attributes at once, then collect the answers.
    QList<QDBusPendingCall> pending;
    pending.reserve(search.unlocked.size());
    const int callTimeout = static_cast<int>(std::min<qint64>(deadline.remaining().count(), INT_MAX));
    for (const QDBusObjectPath &item : search.unlocked) {
        pending.append(QDBusConnection::sessionBus().asyncCall(
            secretsCall(item.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                        {itemInterface, QStringLiteral("Attributes")}),
            callTimeout));
    }
    R result;
    for (const QDBusPendingCall &call : std::as_const(pending)) {
        const QDBusMessage reply = co_await call;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // An item deleted between the search and this read is simply gone.
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
                reply.errorName() == QLatin1String("org.freedesktop.Secret.Error.NoSuchObject")) {
                continue;
            }
            co_return failure<R>(Keychain::Status::Unavailable,
                                 reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : timedOutText());
        }
        const QVariant itemAttributes = reply.arguments().constFirst().value<QDBusVariant>().variant();
        const QString account = qdbus_cast<StringMap>(itemAttributes).value(accountAttribute);
        if (!account.isEmpty() && !result.accounts.contains(account)) {
            result.accounts.append(account);
        }
    }
    result.accounts.sort();
    result.status = Keychain::Status::Ok;
    co_return result;
}

} // namespace

Keychain::Keychain(std::chrono::milliseconds timeout)
    : timeout_(timeout) {}

QCoro::Task<Keychain::ReadResult> Keychain::read(QString service, QString account) const {
    return readItem(std::move(service), std::move(account), timeout_);
}

QCoro::Task<Keychain::Result> Keychain::save(QString service, QString account, QString value) const {
    return saveItem(std::move(service), std::move(account), std::move(value), timeout_);
}

QCoro::Task<Keychain::Result> Keychain::remove(QString service, QString account) const {
    return removeItem(std::move(service), std::move(account), timeout_);
}

QCoro::Task<Keychain::ListResult> Keychain::accounts(QString service) const {
    return listAccounts(std::move(service), timeout_);
}

QCoro::Task<bool> Keychain::serviceAvailable(std::chrono::milliseconds timeout) {
    return nameHasOwner(timeout);
}

} // namespace tarnwick::platform
