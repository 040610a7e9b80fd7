#pragma once

#include "service/ClientPolicy.h"
#include "service/PreferenceKeys.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tarnwick::platform {
class Preferences;
}

namespace tarnwick {

// Holds the service's current verdict on this app version, tells observers when it changes and keeps
// it in the preferences, so that a block is in force from the first moment of the next launch.
// Main thread only. Reports no errors and writes no log lines.
class ClientPolicyService : public QObject {
    Q_OBJECT
    Q_PROPERTY(tarnwick::ClientPolicy current READ current NOTIFY currentChanged)

public:
    // The preferences key every creator in the app uses.
    static QString defaultStorageKey() { return PreferenceKeys::clientPolicy.key(); }

    // Starts from the stored policy, or from the default (ok, no texts) when none can be read.
    // Writes nothing.
    ClientPolicyService(platform::Preferences &defaults, QString storageKey, QObject *parent = nullptr);

    const ClientPolicy &current() const { return current_; }
    bool isBlocked() const { return current_.level == ClientPolicyLevel::block; }
    const QString &storageKey() const { return storageKey_; }

    // Takes the policy of a status reply (empty when the reply carried none, which means ok). When it
    // differs from current() in any field, current() changes, observers are told and it is stored;
    // otherwise nothing happens.
    void apply(const std::optional<ClientPolicy> &policy);

    // The stored policy under `key`, or empty when there is none or it cannot be read.
    static std::optional<ClientPolicy> loadPersisted(const platform::Preferences &defaults, const QString &key);

signals:
    void currentChanged(const tarnwick::ClientPolicy &current);

private:
    void persist(const ClientPolicy &policy);

    ClientPolicy current_;
    platform::Preferences &defaults_;
    const QString storageKey_;
};

} // namespace tarnwick
