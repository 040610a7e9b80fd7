#pragma once

#include "platform/Keychain.h"
#include "service/KeychainError.h"

#include <QCoroTask>
#include <QString>

#include <array>
#include <optional>

namespace tarnwick {

// The four credentials of the service sign-in, kept as generic passwords in the user's keyring (the
// Secret Service), one item per account under `serviceName`. A thin store: no cache, no retries, no
// logging; values are UTF-8 text and never reach a log or an error.
//
// The keyring is a D-Bus peer, so every operation is asynchronous (the main thread never waits on it)
// and bounded by the platform keychain's time-out. A save writes the new value over the old item in one
// step: when it fails, the old value is still there.
//
// A cheap value: copies touch the same items, and an operation in flight does not need the instance that
// started it.
class KeychainService {
public:
    enum class Account {
        apiKey,       // "api-key": the service API key, sent as "x-api-key"
        apiKeyID,     // "api-key-id": the service's id of that key
        idToken,      // "id-token": the web sign-in's id token, sent as a bearer token
        refreshToken, // "refresh-token": the web sign-in's refresh token
    };
    static constexpr std::array<Account, 4> allAccounts{Account::apiKey, Account::apiKeyID, Account::idToken,
                                                        Account::refreshToken};

    // The keyring's account attribute of each account.
    static QString accountText(Account account);
    // "com.tarnwick.mac", the service every item of the app lives under.
    static QString defaultServiceName();

    explicit KeychainService(QString serviceName = defaultServiceName(),
                             platform::Keychain keychain = platform::Keychain());

    QString serviceName() const { return serviceName_; }

    // Stores `text` under `account`, over any earlier value. Throws KeychainError (saveFailed).
    QCoro::Task<void> save(QString text, Account account) const;
    // The text stored under `account`; nothing when there is no item, or its data is not UTF-8 text.
    // A keyring that is missing, locked or refuses throws KeychainError (readFailed): that is never
    // mistaken for a missing item.
    QCoro::Task<std::optional<QString>> read(Account account) const;
    // Removes the account's item; an account without one is no error. Throws KeychainError (deleteFailed).
    QCoro::Task<void> remove(Account account) const;
    // Removes the four accounts in their order; the first failure stops it and is thrown (deleteFailed),
    // the accounts after it are left in place.
    QCoro::Task<void> deleteAll() const;

    // The tokens of a sign-in or of a refresh. A refresh token given is stored first: the service may have
    // rotated it, and then the stored one no longer works. Without one (or with an empty one) the stored
    // refresh token stays.
    QCoro::Task<void> saveTokens(QString idToken, std::optional<QString> refreshToken) const;

    // Everything a finished sign-in and key minting leave. Stored as "api-key-id", "id-token", "refresh-token"
    // and then "api-key": launch takes a stored key as signed in, so the key is written only once everything
    // beside it is. The first failure stops it and is thrown (saveFailed); the items saved before it stay.
    struct Credentials {
        QString apiKey;
        QString apiKeyID;
        QString idToken;
        QString refreshToken;
    };
    QCoro::Task<void> saveCredentials(Credentials credentials) const;

    // Whether a program serves the Secret Service on the session bus now (asked within the keyring's time-out).
    QCoro::Task<bool> keyringRunning() const;
    // Whether the keyring stores an item now, asked before a sign-in whose tokens and key it is to keep: a
    // harmless item (account "keyring-check", no secret in it) is stored and removed again; a removal that fails
    // is let be. Throws KeychainError (saveFailed) with the keyring layer's reason when the item is not stored.
    QCoro::Task<void> checkCanStore() const;

private:
    QString serviceName_;
    platform::Keychain keychain_;
};

} // namespace tarnwick
