#include "app/SessionKeys.h"

#include "agents/ConfigService.h"
#include "agents/ConfigWatcher.h"
#include "app/AppDelegate.h"
#include "app/AppLinks.h"
#include "app/KeyRecovery.h"
#include "app/KeychainQuietly.h"
#include "app/SignOutFlow.h"
#include "app/SourceOperations.h"
#include "quota/PollingService.h"
#include "service/APIClient.h"
#include "service/APIError.h"
#include "service/FireAndForget.h"
#include "service/ServiceConfig.h"
#include "usage/ClaudeSessionScanner.h"
#include "usage/CodexSessionScanner.h"
#include "usage/MistralVibeSessionScanner.h"

#include <QDir>
#include <QPointer>

#include <exception>

namespace tarnwick {

namespace {

// The usage scanners, when the delegate stands and its list has them.
UsageScannersLink *scanners(const QPointer<AppDelegate> &app) {
    return app ? app->links().find<UsageScannersLink>() : nullptr;
}

// Whether the service accepts `key` (for adopting a key found in Claude Code's settings). A rejection answers
// false; a service that could not be asked throws, so nothing is adopted on a guess.
QCoro::Task<bool> serviceAcceptsKey(QString key, QNetworkAccessManager *session) {
    APIClient client(ServiceConfig::apiBaseURL(), std::nullopt, session);
    try {
        co_await client.fetchInstanceStatus(key);
        co_return true;
    } catch (...) {
        if (APIError::isKeyRejection(std::current_exception())) {
            co_return false;
        }
        throw;
    }
}

} // namespace

void SessionKeys::makeKeyRecovery(AppDelegate &app) {
    const QPointer<AppDelegate> weak(&app);
    KeyRecovery::Dependencies recovery;
    recovery.keychain = app.keychainService_;
    recovery.auth = app.authService_.get();
    recovery.config = ConfigService(app.environment_.homeDirectory);
    recovery.session = app.environment_.session;
    recovery.log = app.environment_.log;
    recovery.clock = app.environment_.clock;
    recovery.graceWait = app.environment_.recoveryGrace;
    recovery.mayOpenBrowser = [weak] { return weak && weak->signedIn_; };
    recovery.claudeCodeKeyReplaced = [weak](QString key) {
        if (weak) {
            weak->pollingService_->setAuthFailed(false);
            weak->pollingService_->start(key);
            if (UsageScannersLink *const usage = scanners(weak)) {
                usage->claude().start(key);
            }
        }
    };
    recovery.codexKeyReplaced = [weak](QString key) {
        if (UsageScannersLink *const usage = scanners(weak)) {
            usage->codex().start(key);
        }
    };
    recovery.mistralVibeKeyReplaced = [weak](QString key) {
        if (UsageScannersLink *const usage = scanners(weak)) {
            usage->mistralVibe().start(key);
        }
    };
    app.keyRecovery_ = std::make_unique<KeyRecovery>(std::move(recovery));
}

void SessionKeys::makeSourceOperations(AppDelegate &app) {
    const QPointer<AppDelegate> weak(&app);
    SourceOperations::Dependencies sources;
    sources.config = ConfigService(app.environment_.homeDirectory);
    sources.session = app.environment_.session;
    sources.log = app.environment_.log;
    sources.freshIDToken = [weak]() -> QCoro::Task<std::optional<QString>> {
        // The recovery's token source is the one every mint uses.
        if (!weak) {
            co_return std::nullopt;
        }
        co_return co_await weak->keyRecovery_->freshIDToken();
    };
    sources.recoverInBackground = [weak](QString type, QString key) {
        // A key found rejected while nobody is signed in is left alone: nothing may open a sign-in then.
        if (weak && weak->signedIn_) {
            fireAndForget(weak->signOutFlow_->recoverSourceKey(type, key));
        }
    };
    sources.startCodexScanner = [weak](QString key) {
        if (UsageScannersLink *const usage = scanners(weak)) {
            usage->codex().start(key);
        }
    };
    sources.startMistralVibeScanner = [weak](QString key) {
        if (UsageScannersLink *const usage = scanners(weak)) {
            usage->mistralVibe().start(key);
        }
    };
    sources.stopCodexScanner = [weak] {
        if (UsageScannersLink *const usage = scanners(weak)) {
            usage->codex().stop();
        }
    };
    sources.stopMistralVibeScanner = [weak] {
        if (UsageScannersLink *const usage = scanners(weak)) {
            usage->mistralVibe().stop();
        }
    };
    ConfirmationPrompt *const prompt = app.environment_.prompt;
    sources.confirm = [prompt](ConfirmationPrompt::Request request) { return prompt->ask(std::move(request)); };
    app.sourceOperations_ = std::make_unique<SourceOperations>(std::move(sources));
}

void SessionKeys::startConfigWatcher(AppDelegate &app) {
    const QString home = app.environment_.homeDirectory;
    const QPointer<AppDelegate> weak(&app);
    app.configWatcher_.reset();
    app.configWatcher_ = std::make_unique<ConfigWatcher>(
        QDir(home).filePath(QStringLiteral(".claude")), [](std::optional<QString>) {},
        ConfigWatcher::configuredKeyReader(home), *app.environment_.log);
    ConfigWatcher::Adoption adoption;
    const KeychainService keychain = app.keychainService_;
    QNetworkAccessManager *const session = app.environment_.session;
    adoption.storedKey = [keychain]() { return readOrNone(keychain, KeychainService::Account::apiKey); };
    adoption.validate = [session](QString key) { return serviceAcceptsKey(std::move(key), session); };
    adoption.adopt = [weak](QString key) {
        if (!weak) {
            return;
        }
        const KeychainService store = weak->keychainService_;
        // The stored key id belongs to the old key: sign-out must never revoke a key that is not the current one.
        fireAndForget([](KeychainService target, QString newKey) -> QCoro::Task<void> {
            co_await saveQuietly(target, std::move(newKey), KeychainService::Account::apiKey);
            try {
                co_await target.remove(KeychainService::Account::apiKeyID);
            } catch (...) {
            }
        }(store, key));
        weak->pollingService_->stop();
        weak->pollingService_->start(key);
    };
    app.configWatcher_->setAdoption(std::move(adoption));
    app.configWatcher_->start();
}

QCoro::Task<std::optional<QString>> SessionKeys::currentAPIKey(KeychainService keychain, QString home) {
    std::optional<QString> stored = co_await readOrNone(keychain, KeychainService::Account::apiKey);
    if (stored && !stored->isEmpty()) {
        co_return stored;
    }
    const ConfigService config(home);
    if (std::optional<QString> key = config.claudeSettingsKey()) {
        co_return key;
    }
    co_return config.configFileKey();
}

} // namespace tarnwick
