#include "service/KeychainService.h"

namespace tarnwick {

namespace {

using Status = platform::Keychain::Status;

// The operations take everything by value, so they outlive the instance that started them.
QCoro::Task<void> saveItem(platform::Keychain keychain, QString service, QString account, QString text) {
    const platform::Keychain::Result result = co_await keychain.save(service, account, text);
    if (!result.ok()) {
        throw KeychainError(KeychainError::Kind::saveFailed, result.status, result.errorText);
    }
}

QCoro::Task<std::optional<QString>> readItem(platform::Keychain keychain, QString service, QString account) {
    const platform::Keychain::ReadResult result = co_await keychain.read(service, account);
    switch (result.status) {
    case Status::Ok:
        co_return result.value;
    case Status::NotFound:
        co_return std::nullopt;
    case Status::Unavailable:
    case Status::Invalid:
        break;
    }
    throw KeychainError(KeychainError::Kind::readFailed, result.status, result.errorText);
}

QCoro::Task<void> removeItem(platform::Keychain keychain, QString service, QString account) {
    const platform::Keychain::Result result = co_await keychain.remove(service, account);
    if (!result.ok() && result.status != Status::NotFound) {
        throw KeychainError(KeychainError::Kind::deleteFailed, result.status, result.errorText);
    }
}

QCoro::Task<void> removeAll(platform::Keychain keychain, QString service) {
    for (const KeychainService::Account account : KeychainService::allAccounts) {
        co_await removeItem(keychain, service, KeychainService::accountText(account));
    }
}

QCoro::Task<void> saveTokenPair(platform::Keychain keychain, QString service, QString idToken,
                                std::optional<QString> refreshToken) {
    using Account = KeychainService::Account;
    // An empty token is none: storing it would wipe the refresh token that still works.
    if (refreshToken && !refreshToken->isEmpty()) {
        co_await saveItem(keychain, service, KeychainService::accountText(Account::refreshToken), *refreshToken);
    }
    co_await saveItem(keychain, service, KeychainService::accountText(Account::idToken), idToken);
}

QCoro::Task<void> saveAll(platform::Keychain keychain, QString service, KeychainService::Credentials credentials) {
    using Account = KeychainService::Account;
    // The key goes last: a stored "api-key" is what launch takes as signed in, so a save that fails part-way
    // must not leave the new key beside an earlier sign-in's key id or tokens.
    co_await saveItem(keychain, service, KeychainService::accountText(Account::apiKeyID), credentials.apiKeyID);
    co_await saveItem(keychain, service, KeychainService::accountText(Account::idToken), credentials.idToken);
    co_await saveItem(keychain, service, KeychainService::accountText(Account::refreshToken), credentials.refreshToken);
    co_await saveItem(keychain, service, KeychainService::accountText(Account::apiKey), credentials.apiKey);
}

QCoro::Task<void> probeItem(platform::Keychain keychain, QString service) {
    const QString account = QStringLiteral("keyring-check");
    co_await saveItem(keychain, service, account, QStringLiteral("ok"));
    // The item says nothing; one left behind by a keyring that stores but does not delete does no harm.
    co_await keychain.remove(service, account);
}

} // namespace

QString KeychainService::accountText(Account account) {
    switch (account) {
    case Account::apiKey:
        return QStringLiteral("api-key");
    case Account::apiKeyID:
        return QStringLiteral("api-key-id");
    case Account::idToken:
        return QStringLiteral("id-token");
    case Account::refreshToken:
        return QStringLiteral("refresh-token");
    }
    return {};
}

QString KeychainService::defaultServiceName() {
    return QStringLiteral("com.tarnwick.mac");
}

KeychainService::KeychainService(QString serviceName, platform::Keychain keychain)
    : serviceName_(std::move(serviceName))
    , keychain_(keychain) {}

QCoro::Task<void> KeychainService::save(QString text, Account account) const {
    return saveItem(keychain_, serviceName_, accountText(account), std::move(text));
}

QCoro::Task<std::optional<QString>> KeychainService::read(Account account) const {
    return readItem(keychain_, serviceName_, accountText(account));
}

QCoro::Task<void> KeychainService::remove(Account account) const {
    return removeItem(keychain_, serviceName_, accountText(account));
}

QCoro::Task<void> KeychainService::deleteAll() const {
    return removeAll(keychain_, serviceName_);
}

QCoro::Task<void> KeychainService::saveTokens(QString idToken, std::optional<QString> refreshToken) const {
    return saveTokenPair(keychain_, serviceName_, std::move(idToken), std::move(refreshToken));
}

QCoro::Task<void> KeychainService::saveCredentials(Credentials credentials) const {
    return saveAll(keychain_, serviceName_, std::move(credentials));
}

QCoro::Task<bool> KeychainService::keyringRunning() const {
    return platform::Keychain::serviceAvailable(keychain_.timeout());
}

QCoro::Task<void> KeychainService::checkCanStore() const {
    return probeItem(keychain_, serviceName_);
}

} // namespace tarnwick
