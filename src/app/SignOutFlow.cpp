#include "app/SignOutFlow.h"

#include "agents/ConfigService.h"
#include "app/AppDelegate.h"
#include "app/AppLinks.h"
#include "app/KeyRecovery.h"
#include "app/KeychainQuietly.h"
#include "inbox/PushRegistration.h"
#include "inbox/TownInviteNotifier.h"
#include "quota/PollingService.h"
#include "service/APIClient.h"
#include "service/AuthRecoveryCoordinator.h"
#include "service/DebugLog.h"
#include "service/ErrorText.h"
#include "service/FireAndForget.h"
#include "service/ServiceConfig.h"

#include <QPointer>

#include <cstdio>
#include <exception>
#include <optional>

namespace tarnwick {

SignOutFlow::SignOutFlow(AppDelegate &app)
    : app_(app) {}

void SignOutFlow::authFailed() {
    app_.log(QStringLiteral("Primary key rejected (403) — attempting in-place recovery"));
    fireAndForget(recoverRejectedKey());
}

QCoro::Task<void> SignOutFlow::recoverRejectedKey() {
    const QPointer<AppDelegate> self(&app_);
    const std::optional<QString> key = co_await app_.currentAPIKey();
    if (!self) {
        co_return;
    }
    if (!key) {
        co_await authRecoveryExhausted();
        if (self) {
            emit self->recoveryFinished();
        }
        co_return;
    }
    co_await recoverKey(ConfigService::claudeCodeType, *key);
}

QCoro::Task<void> SignOutFlow::recoverSourceKey(QString type, QString key) {
    const QPointer<AppDelegate> self(&app_);
    if (app_.keyRecovery_->isWaitingForUser(type)) {
        app_.log(QStringLiteral("Auth recovery [") + type +
                 QStringLiteral("]: skipped, waiting for the user to sign in again or run the keys fix"));
        co_return;
    }
    if (type == ConfigService::claudeCodeType) {
        // The key polling runs on: its own refusal starts the recovery that can also end the session, and one
        // refused key gets one recovery.
        const std::optional<QString> current = co_await app_.currentAPIKey();
        if (!self) {
            co_return;
        }
        if (current == key) {
            self->log(QStringLiteral("Auth recovery [claude-code]: skipped, the key polling uses is recovered when "
                                     "polling finds it refused"));
            co_return;
        }
    }
    // The outcome decides nothing here: a re-mint has put the new key in place, and the session follows the
    // polling service's own verdict on its key.
    co_await self->authRecovery().recover(type, key);
    if (self) {
        emit self->recoveryFinished();
    }
}

QCoro::Task<void> SignOutFlow::recoverKey(QString label, QString key) {
    const QPointer<AppDelegate> self(&app_);
    const RecoveryOutcome outcome = co_await app_.authRecovery().recover(label, key);
    if (!self) {
        co_return;
    }
    // Only the Claude Code key carries the session.
    if (label == ConfigService::claudeCodeType && self->signedIn_) {
        switch (outcome) {
        case RecoveryOutcome::reminted:
            // The recovery put the new key in place and restarted polling with it.
            break;
        case RecoveryOutcome::failedReauth:
            co_await authRecoveryExhausted();
            break;
        case RecoveryOutcome::skippedInFlight:
        case RecoveryOutcome::skippedCapped:
        case RecoveryOutcome::healedExternally:
        case RecoveryOutcome::notReached:
        case RecoveryOutcome::failedRemint: {
            // Try again on the regular interval, never at once (that would loop on a key the service keeps
            // refusing), and with whatever key is current by then.
            const std::optional<QString> current = co_await self->currentAPIKey();
            if (!self) {
                co_return;
            }
            if (!self->signedIn_) {
                break;
            }
            if (!current) {
                co_await authRecoveryExhausted();
                break;
            }
            self->pollingService_->setAuthFailed(false);
            self->pollingService_->start(*current, PollingService::FirstCycle::afterInterval);
            break;
        }
        }
    }
    if (self) {
        emit self->recoveryFinished();
    }
}

void SignOutFlow::credentialsCleared() {
    for (AppFeature *feature : app_.features_) {
        feature->credentialsCleared();
    }
    StatusBarController &bar = *app_.statusBar_;
    bar.setTownInvites({});
    bar.setMessagesUnread(0);
    bar.setNotificationCount(0);
}

QCoro::Task<void> SignOutFlow::authRecoveryExhausted() {
    const QPointer<AppDelegate> self(&app_);
    app_.log(QStringLiteral("Auth recovery exhausted — clearing credentials and showing setup wizard"));
    app_.signedIn_ = false;
    app_.closeShellWindow();
    // Nothing may run on with credentials that are gone: polling, the scanners and the watcher stop here.
    app_.stopMonitoring();
    co_await deleteAllQuietly(app_.keychainService_);
    if (!self) {
        co_return;
    }
    credentialsCleared();
    self->showSetup(false);
}

QCoro::Task<void> SignOutFlow::signOut() {
    const QPointer<AppDelegate> self(&app_);
    app_.signedIn_ = false;
    app_.stopMonitoring();
    // Nothing of the account stays on screen, whether the tray or the window asked.
    app_.closeShellWindow();
    if (BoardsLink *const boards = app_.links_.find<BoardsLink>()) {
        TownInviteNotifier &town = boards->town();
        DebugLog *const log = app_.environment_.log;
        fireAndForget(town.removeAllInviteBanners(), log);
        fireAndForget(town.removeMessageBanners(std::nullopt), log);
        fireAndForget(town.removeReactionBanners(), log);
    }

    const KeychainService keychain = app_.keychainService_;
    const std::optional<QString> keyID = co_await readOrNone(keychain, KeychainService::Account::apiKeyID);
    const std::optional<QString> apiKey = co_await readOrNone(keychain, KeychainService::Account::apiKey);
    if (!self) {
        co_return;
    }
    if (keyID && apiKey && !keyID->isEmpty() && !apiKey->isEmpty()) {
        // The job holds its own copies: clearing the keyring below does not touch it.
        fireAndForget(revokeKey(*apiKey, *keyID));
    }
    co_await deleteAllQuietly(keychain);
    if (!self) {
        co_return;
    }
    credentialsCleared();

    ConfirmationPrompt::Request request{
        QStringLiteral("Remove telemetry config?"),
        QStringLiteral("Also remove Tarnwick telemetry config from your AI coding tools?"), QStringLiteral("Remove"),
        QStringLiteral("Keep")};
    const bool remove = co_await self->environment_.prompt->ask(std::move(request));
    if (!self) {
        co_return;
    }
    if (remove) {
        // On a worker: the agents' files may be mid-save, and the edit then waits for them.
        auto edit = [](const ConfigService &config) -> std::optional<QString> {
            std::optional<QString> claudeFailure;
            try {
                config.removeClaudeCodeTelemetry();
                config.removeSource(ConfigService::claudeCodeType);
            } catch (const std::exception &error) {
                claudeFailure = QString::fromUtf8(error.what());
            }
            try {
                config.removeCodexTelemetry();
            } catch (...) {
            }
            config.removeSource(ConfigService::mistralVibeType);
            return claudeFailure;
        };
        std::optional<QString> claudeFailure;
        try {
            claudeFailure = co_await self->configService_->onWorker(std::move(edit));
        } catch (const std::exception &error) {
            claudeFailure = QString::fromUtf8(error.what());
        }
        if (!self) {
            co_return;
        }
        if (claudeFailure) {
            self->log(QStringLiteral("Sign-out: Claude Code telemetry config left in place: ") + *claudeFailure);
        }
    }
    self->showSetup(false);
}

QCoro::Task<void> SignOutFlow::revokeKey(QString apiKey, QString keyID) {
    const QPointer<AppDelegate> self(&app_);
    // This machine's push registration goes with the key.
    if (BoardsLink *const boards = app_.links_.find<BoardsLink>()) {
        co_await boards->push().unregister(apiKey);
        if (!self) {
            co_return;
        }
    }
    APIClient client(ServiceConfig::apiBaseURL(), apiKey, self->environment_.session);
    try {
        co_await client.deleteAPIKey(keyID);
    } catch (...) {
        const QString line = QStringLiteral("[Tarnwick] Warning: Failed to revoke API key server-side: ") +
                             errorText(std::current_exception());
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }
}

} // namespace tarnwick
