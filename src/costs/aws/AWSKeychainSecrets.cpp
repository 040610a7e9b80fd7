#include "costs/aws/AWSKeychainSecrets.h"

namespace tarnwick {

namespace {

// Copies of what a call needs: nothing of the store is touched after a suspension.
QCoro::Task<std::optional<QString>> readItem(platform::Keychain keychain, QString service, QString account) {
    const platform::Keychain::ReadResult result = co_await keychain.read(std::move(service), std::move(account));
    if (!result.found()) {
        co_return std::nullopt;
    }
    co_return result.value;
}

QCoro::Task<void> saveItem(platform::Keychain keychain, QString service, QString account, QString value) {
    const platform::Keychain::Result result =
        co_await keychain.save(std::move(service), std::move(account), std::move(value));
    if (!result.ok()) {
        throw AWSKeychainError::saveFailed(result.status);
    }
}

QCoro::Task<void> removeItem(platform::Keychain keychain, QString service, QString account) {
    const platform::Keychain::Result result = co_await keychain.remove(std::move(service), std::move(account));
    if (!result.ok()) {
        throw AWSKeychainError::deleteFailed(result.status);
    }
}

} // namespace

QCoro::Task<std::optional<std::pair<QString, QString>>> AWSSecretStoring::loadAccessKeys() {
    const std::optional<QString> id = co_await read(accessKeyIdAccount);
    if (!id || id->isEmpty()) {
        co_return std::nullopt;
    }
    const std::optional<QString> secret = co_await read(secretAccessKeyAccount);
    if (!secret || secret->isEmpty()) {
        co_return std::nullopt;
    }
    co_return std::make_pair(*id, *secret);
}

QCoro::Task<std::optional<QString>> AWSKeychainSecrets::read(QString account) {
    return readItem(keychain_, service_, std::move(account));
}

QCoro::Task<void> AWSKeychainSecrets::save(QString value, QString account) {
    return saveItem(keychain_, service_, std::move(account), std::move(value));
}

QCoro::Task<void> AWSKeychainSecrets::remove(QString account) {
    return removeItem(keychain_, service_, std::move(account));
}

} // namespace tarnwick
