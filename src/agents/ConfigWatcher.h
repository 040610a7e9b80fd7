#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class DebugLog;

namespace platform {
class FileWatcher;
}

// Notices when the entries of Claude Code's folder (~/.claude) change, reads the service key that is
// configured then, and reports it, so that a key changed in Claude Code's settings is taken over without
// a restart.
//
// Reporting: after each batch of changes `onChange` gets the key that `readKey` finds (Claude Code's
// settings first, then the app's own source list), present or absent, also when it did not change.
//
// Taking over (when an Adoption is set): a reported key is adopted only when it carries the service's key
// prefix, differs from the stored credential, and the service accepts it; only then does `adopt` run.
// Each different key is considered once: a key the service rejected, or one equal to the stored
// credential, is not looked at again until the configured key changes. A check that could not be done
// (the stored key or the validation threw) is tried again at the next change. When the configured key
// changes while an earlier one is being checked, the earlier result is dropped.
//
// A folder that does not exist (or is no folder) when start() runs is not watched at all, not even once
// it appears later. Main thread only.
class ConfigWatcher : public QObject {
    Q_OBJECT
public:
    using KeyReader = std::function<std::optional<QString>()>;
    using ChangeHandler = std::function<void(std::optional<QString> key)>;
    // The credential the app holds now; empty when there is none (or it could not be read).
    using StoredKeyReader = std::function<QCoro::Task<std::optional<QString>>()>;
    // Whether the service accepts the key (GET /v1/instance/status with it). Bounds its own time; throws
    // when the answer could not be had.
    using KeyValidator = std::function<QCoro::Task<bool>(QString key)>;
    using KeyAdopter = std::function<void(QString key)>;

    struct Adoption {
        StoredKeyReader storedKey;
        KeyValidator validate;
        KeyAdopter adopt;
    };

    // The key as the app reads it for the user whose home folder is `homeDirectory`: the telemetry header of
    // Claude Code's settings, else the Claude Code source of ~/.tarnwick/config.json. A file that cannot be
    // read counts as holding no key.
    static KeyReader configuredKeyReader(QString homeDirectory);

    ConfigWatcher(QString directoryPath, ChangeHandler onChange, KeyReader readKey, QObject *parent = nullptr);
    ConfigWatcher(QString directoryPath, ChangeHandler onChange, KeyReader readKey, DebugLog &log,
                  QObject *parent = nullptr);
    ~ConfigWatcher() override;

    void setAdoption(Adoption adoption);

    // Begins watching; does nothing when already watching or when the folder does not exist. Never fails
    // visibly.
    void start();
    // Stops watching and drops any check in flight. Harmless when not watching.
    void stop();
    // What a change runs: reads the key, reports it and, with an Adoption, considers taking it over.
    void changed();

    bool isWatching() const;
    QString directoryPath() const { return directoryPath_; }

    // Latency of the batches of changes (250 ms unless set); for tests.
    void setLatency(std::chrono::milliseconds latency);

private:
    enum class Outcome { settled, retry };
    void changedFromEvent();
    QCoro::Task<void> consider(QString key, std::uint64_t generation);
    void finish(const QString &key, std::uint64_t generation, Outcome outcome);

    std::unique_ptr<platform::FileWatcher> source_;
    QString directoryPath_;
    ChangeHandler onChange_;
    KeyReader readKey_;
    DebugLog *log_;
    std::optional<Adoption> adoption_;
    std::chrono::milliseconds latency_;
    std::uint64_t generation_ = 0;
    std::optional<QString> inFlightKey_;
    std::optional<QString> settledKey_;
};

} // namespace tarnwick
