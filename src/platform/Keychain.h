#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

namespace tarnwick::platform {

// Generic passwords, one item per (service, account), kept by the Secret Service on the session bus
// (gnome-keyring, KeePassXC, ...) through QtKeychain's libsecret backend. There is no plain-text fallback:
// without a Secret Service every operation reports `Unavailable`, which callers can tell apart from
// `NotFound`.
//
// Items are the ones QtKeychain writes: schema "org.qt.keychain" with the attributes "server" (the
// service), "user" (the account) and "type" "plaintext" (values are always written as text, so an
// account never ends up with a second item of another type). Saving over an existing item replaces its
// secret in one Secret Service call (CreateItem with replace): the old value stays in place when the
// write fails, it is never deleted first.
//
// Every operation is asynchronous and bounded by the time-out given at construction; a Secret Service
// that does not answer in time gives `Unavailable`. A name on the bus that nobody owns counts as no
// Secret Service: we never have the bus start a keyring on demand, which would come up locked and ask
// for a password out of the blue. Values never reach a log, and error texts never hold them.
//
// Note that QtKeychain runs its jobs one after another: a job the keyring never answers (its time-out
// has passed for us) holds up the later ones until the keyring's own D-Bus time-out ends it. And in a KDE
// session with KWallet running, QtKeychain stores through KWallet's own interface rather than the Secret
// Service: we still require org.freedesktop.secrets to be owned, and the listing (which reads the Secret
// Service) may then miss items.
class Keychain {
public:
    enum class Status {
        Ok,          // done; for a read: the item exists and `value` holds its text
        NotFound,    // reads only: no item for this service and account (or one whose data is not UTF-8 text)
        Unavailable, // no Secret Service on the session bus, no answer in time, a locked keyring, or a refusal
        Invalid,     // refused before reaching the keyring: an empty service or account, or U+0000 in a value
    };

    struct Result {
        Status status = Status::Unavailable;
        QString errorText; // why, when not Ok; never holds a secret
        bool ok() const { return status == Status::Ok; }
    };

    struct ReadResult {
        Status status = Status::Unavailable;
        QString value; // the stored text when found
        QString errorText;
        bool found() const { return status == Status::Ok; }
    };

    struct ListResult {
        Status status = Status::Unavailable;
        QStringList accounts; // sorted, each once
        QString errorText;
        bool ok() const { return status == Status::Ok; }
    };

    static constexpr std::chrono::milliseconds defaultTimeout{20000};

    explicit Keychain(std::chrono::milliseconds timeout = defaultTimeout);

    std::chrono::milliseconds timeout() const { return timeout_; }

    // The text stored for the account.
    QCoro::Task<ReadResult> read(QString service, QString account) const;
    // Stores the text for the account, replacing any earlier value in place.
    QCoro::Task<Result> save(QString service, QString account, QString value) const;
    // Deletes the account's item; an account without one is no error.
    QCoro::Task<Result> remove(QString service, QString account) const;
    // The accounts that have an item of this service. Done over the Secret Service API itself, since
    // QtKeychain cannot list; a locked keyring gives `Unavailable` rather than a partial list.
    QCoro::Task<ListResult> accounts(QString service) const;

    // Whether a program owns org.freedesktop.secrets on the session bus now.
    static QCoro::Task<bool> serviceAvailable(std::chrono::milliseconds timeout = defaultTimeout);

private:
    std::chrono::milliseconds timeout_;
};

} // namespace tarnwick::platform
