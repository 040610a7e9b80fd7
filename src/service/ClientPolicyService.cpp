/*
 * Keeps the current policy in memory and mirrors it to the preferences: the constructor loads it,
 * and apply() replaces, announces and stores it.
 */
#include "service/ClientPolicyService.h"

#include "platform/Preferences.h"

#include <exception>
#include <utility>

namespace tarnwick {

// current_ is declared before storageKey_ and so is initialized first, while the storageKey
// parameter still holds its text; swapping the members would load with a moved-from key.
ClientPolicyService::ClientPolicyService(platform::Preferences &defaults, QString storageKey, QObject *parent)
    : QObject(parent)
    , current_(loadPersisted(defaults, storageKey).value_or(ClientPolicy{}))
    , defaults_(defaults)
    , storageKey_(std::move(storageKey)) {}

void ClientPolicyService::apply(const std::optional<ClientPolicy> &policy) {
    const ClientPolicy next = policy.value_or(ClientPolicy{});
    if (next == current_) {
        return;
    }
    current_ = next;
    emit currentChanged(current_);
    // Stores current_ rather than next, so if an observer applied another policy during the
    // signal, the newer one is written last.
    persist(current_);
}

void ClientPolicyService::persist(const ClientPolicy &policy) {
    QByteArray stored;
    try {
        stored = policy.toStoredJson();
    } catch (const std::exception &) {
        return; // nothing stored; current() keeps the new value
    }
    defaults_.setValue(storageKey_, stored);
}

std::optional<ClientPolicy> ClientPolicyService::loadPersisted(const platform::Preferences &defaults,
                                                               const QString &key) {
    const std::optional<QByteArray> stored = defaults.dataValue(key);
    if (!stored) {
        return std::nullopt;
    }
    return ClientPolicy::fromStoredJson(*stored);
}

} // namespace tarnwick

#include "moc_ClientPolicyService.cpp"
