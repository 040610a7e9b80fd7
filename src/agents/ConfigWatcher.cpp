#include "agents/ConfigWatcher.h"

#include "agents/ConfigService.h"
#include "platform/FileWatcher.h"
#include "service/DebugLog.h"
#include "service/ServiceConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace tarnwick {

ConfigWatcher::KeyReader ConfigWatcher::configuredKeyReader(QString homeDirectory) {
    return [home = std::move(homeDirectory)]() -> std::optional<QString> {
        const ConfigService config(home);
        if (std::optional<QString> key = config.claudeSettingsKey()) {
            return key;
        }
        return config.configFileKey();
    };
}

ConfigWatcher::ConfigWatcher(QString directoryPath, ChangeHandler onChange, KeyReader readKey, QObject *parent)
    : ConfigWatcher(std::move(directoryPath), std::move(onChange), std::move(readKey), DebugLog::shared(), parent) {}

ConfigWatcher::ConfigWatcher(QString directoryPath, ChangeHandler onChange, KeyReader readKey, DebugLog &log,
                             QObject *parent)
    : QObject(parent)
    , directoryPath_(QDir::cleanPath(std::move(directoryPath)))
    , onChange_(std::move(onChange))
    , readKey_(std::move(readKey))
    , log_(&log)
    , latency_(std::chrono::milliseconds(250)) {}

ConfigWatcher::~ConfigWatcher() {
    stop();
}

void ConfigWatcher::setAdoption(Adoption adoption) {
    adoption_ = std::move(adoption);
}

void ConfigWatcher::setLatency(std::chrono::milliseconds latency) {
    latency_ = latency;
    if (source_) {
        source_->setLatency(latency);
    }
}

bool ConfigWatcher::isWatching() const {
    return source_ != nullptr;
}

void ConfigWatcher::start() {
    if (source_ || !QFileInfo(directoryPath_).isDir()) {
        return;
    }
    auto source = std::make_unique<platform::FileWatcher>();
    if (!source->isValid()) {
        return;
    }
    source->setLatency(latency_);
    // Lost events may have hidden a change: read the key again all the same.
    connect(source.get(), &platform::FileWatcher::changed, this, [this] { changedFromEvent(); });
    connect(source.get(), &platform::FileWatcher::overflowed, this, [this] { changedFromEvent(); });
    if (!source->addPath(directoryPath_)) {
        return;
    }
    source_ = std::move(source);
}

void ConfigWatcher::stop() {
    source_.reset();
    ++generation_; // a check in flight no longer counts
    inFlightKey_.reset();
    settledKey_.reset();
}

void ConfigWatcher::changed() {
    const std::optional<QString> key = readKey_ ? readKey_() : std::nullopt;
    if (onChange_) {
        onChange_(key);
    }
    if (inFlightKey_ && key != inFlightKey_) {
        // The key being checked is no longer the configured one: its answer must not count.
        ++generation_;
        inFlightKey_.reset();
    }
    if (!adoption_ || !key || !key->startsWith(ServiceConfig::apiKeyPrefix())) {
        return;
    }
    if (key == settledKey_ || key == inFlightKey_) {
        return;
    }
    inFlightKey_ = key;
    consider(*key, ++generation_);
}

void ConfigWatcher::changedFromEvent() {
    // The event loop called: nothing may be thrown back into it.
    try {
        changed();
    } catch (const std::exception &error) {
        log_->log(QStringLiteral("[Config] Reading the Claude Code key after a change failed: %1")
                      .arg(QString::fromUtf8(error.what())));
    } catch (...) {
        log_->log(QStringLiteral("[Config] Reading the Claude Code key after a change failed"));
    }
}

void ConfigWatcher::finish(const QString &key, std::uint64_t generation, Outcome outcome) {
    if (generation != generation_) {
        return;
    }
    inFlightKey_.reset();
    if (outcome == Outcome::settled) {
        settledKey_ = key;
    }
}

QCoro::Task<void> ConfigWatcher::consider(QString key, std::uint64_t generation) {
    QPointer<ConfigWatcher> self(this);
    // Copies: the watcher may be given another adoption, or go away, while this waits.
    const Adoption adoption = *adoption_;
    DebugLog *log = log_;

    std::optional<QString> stored;
    try {
        stored = co_await adoption.storedKey();
    } catch (...) {
        if (self) {
            self->finish(key, generation, Outcome::retry);
        }
        co_return;
    }
    if (!self || generation != self->generation_) {
        co_return;
    }
    if (!stored || *stored == key) {
        finish(key, generation, Outcome::settled);
        co_return;
    }

    log->log(QStringLiteral("[Config] Claude Code carries a different service key; checking it with the service"));
    bool accepted = false;
    try {
        accepted = co_await adoption.validate(key);
    } catch (const std::exception &error) {
        if (self && generation == self->generation_) {
            log->log(QStringLiteral("[Config] Could not check the new Claude Code key (%1); trying again at the "
                                    "next change")
                         .arg(QString::fromUtf8(error.what())));
            self->finish(key, generation, Outcome::retry);
        }
        co_return;
    } catch (...) {
        if (self && generation == self->generation_) {
            log->log(QStringLiteral("[Config] Could not check the new Claude Code key; trying again at the next "
                                    "change"));
            self->finish(key, generation, Outcome::retry);
        }
        co_return;
    }
    if (!self || generation != self->generation_) {
        co_return;
    }
    finish(key, generation, Outcome::settled);
    if (!accepted) {
        log->log(QStringLiteral("[Config] The service rejected the new Claude Code key; keeping the stored one"));
        co_return;
    }
    log->log(QStringLiteral("[Config] The service accepted the new Claude Code key; taking it over"));
    try {
        if (adoption.adopt) {
            adoption.adopt(key);
        }
    } catch (const std::exception &error) {
        log->log(QStringLiteral("[Config] Taking over the new Claude Code key failed: %1")
                     .arg(QString::fromUtf8(error.what())));
    } catch (...) {
        log->log(QStringLiteral("[Config] Taking over the new Claude Code key failed"));
    }
}

} // namespace tarnwick

#include "moc_ConfigWatcher.cpp"
