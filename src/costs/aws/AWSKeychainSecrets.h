#pragma once

#include "platform/Keychain.h"
#include "service/KeychainService.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace tarnwick {

// A keyring save or delete of the pasted AWS keys that did not go through, with the keyring's status. It has
// no user text: the settings page says what happened in its own words.
class AWSKeychainError : public std::exception {
public:
    enum class Kind {
        saveFailed,
        deleteFailed,
    };

    static AWSKeychainError saveFailed(platform::Keychain::Status status) { return {Kind::saveFailed, status}; }
    static AWSKeychainError deleteFailed(platform::Keychain::Status status) { return {Kind::deleteFailed, status}; }

    Kind kind() const { return kind_; }
    platform::Keychain::Status status() const { return status_; }
    const char *what() const noexcept override {
        return kind_ == Kind::saveFailed ? "AWS key not saved to the keyring" : "AWS key not deleted from the keyring";
    }

    bool operator==(const AWSKeychainError &other) const { return kind_ == other.kind_ && status_ == other.status_; }

private:
    AWSKeychainError(Kind kind, platform::Keychain::Status status)
        : kind_(kind)
        , status_(status) {}

    Kind kind_;
    platform::Keychain::Status status_;
};

// Where the pasted access key id and secret live, and nowhere else. The store must outlive the calls made on it.
class AWSSecretStoring {
public:
    static inline const QString accessKeyIdAccount = QStringLiteral("aws-access-key-id");
    static inline const QString secretAccessKeyAccount = QStringLiteral("aws-secret-access-key");

    virtual ~AWSSecretStoring() = default;

    // The text stored for the account; nothing when there is none or it cannot be read. Never throws.
    virtual QCoro::Task<std::optional<QString>> read(QString account) = 0;
    // Stores the text for the account, replacing any earlier one. Throws AWSKeychainError (saveFailed).
    virtual QCoro::Task<void> save(QString value, QString account) = 0;
    // Removes the account's item; an account without one is done too. Throws AWSKeychainError (deleteFailed).
    virtual QCoro::Task<void> remove(QString account) = 0;

    // The pair (key id, secret) exactly as stored; nothing when either is missing or empty (the secret is not
    // read without a key id).
    QCoro::Task<std::optional<std::pair<QString, QString>>> loadAccessKeys();
};

// The pasted keys as generic passwords of the keyring under one service ("com.tarnwick.mac", the service of the
// app's other secrets). A keyring that is locked, absent or refuses reads as nothing; a save replaces the value
// in place, so the old one stays when it fails.
class AWSKeychainSecrets : public AWSSecretStoring {
public:
    explicit AWSKeychainSecrets(QString service = KeychainService::defaultServiceName(),
                                platform::Keychain keychain = platform::Keychain())
        : service_(std::move(service))
        , keychain_(keychain) {}

    const QString &service() const { return service_; }

    QCoro::Task<std::optional<QString>> read(QString account) override;
    QCoro::Task<void> save(QString value, QString account) override;
    QCoro::Task<void> remove(QString account) override;

private:
    QString service_;
    platform::Keychain keychain_;
};

} // namespace tarnwick
