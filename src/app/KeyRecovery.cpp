#include "app/KeyRecovery.h"
#include "service/ErrorText.h"

#include "agents/CodexKeyMint.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "service/APIClient.h"
#include "service/APIError.h"
#include "service/AuthRecoveryCoordinator.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DecodingError.h"
#include "service/MintedKeyRevocation.h"
#include "service/NetworkError.h"
#include "service/RecoveryOutcome.h"
#include "service/ServiceConfig.h"
#include "service/SessionFetch.h"
#include "service/SourceNames.h"

#include <QCoroTimer>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QStringList>

#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace tarnwick {

namespace {

using Account = KeychainService::Account;

// Ends an operation whose object went away meanwhile; caught inside this file only.
struct ObjectGone {};

bool isSourceType(const QString &type) {
    return type == ConfigService::claudeCodeType || type == ConfigService::codexType ||
           type == ConfigService::mistralVibeType;
}

struct RefreshAttempt {
    std::optional<AuthService::TokenResponse> reply;
    std::exception_ptr failure; // when there is no reply
};

QCoro::Task<RefreshAttempt> refreshWith(QPointer<AuthService> auth, QString refreshToken) {
    RefreshAttempt attempt;
    try {
        if (!auth) {
            throw std::runtime_error("the sign-in service is gone");
        }
        attempt.reply = co_await auth->refresh(refreshToken);
    } catch (...) {
        attempt.failure = std::current_exception();
    }
    co_return attempt;
}

// Stores a refresh's tokens, the rotated refresh token too when the reply has one (the sent one may no
// longer work). A failure is ignored: the new id token is used all the same.
QCoro::Task<void> storeRefreshed(KeychainService keychain, AuthService::TokenResponse reply) {
    try {
        co_await keychain.saveTokens(reply.idToken, reply.refreshToken);
    } catch (...) {
        // Nothing to do: the next refresh uses whatever the keyring holds.
    }
}

struct SignInAttempt {
    std::optional<AuthService::SignInResult> result;
    std::exception_ptr failure; // of the sign-in or of storing its tokens
};

// The browser sign-in and its tokens stored, the id token first. The tokens are stored even when the object
// that asked went away meanwhile: the user has just signed in for them.
QCoro::Task<SignInAttempt> signInAndStore(QPointer<AuthService> auth, KeychainService keychain) {
    SignInAttempt attempt;
    try {
        if (!auth) {
            throw std::runtime_error("the sign-in service is gone");
        }
        AuthService::SignInResult result = co_await auth->signIn();
        co_await keychain.save(result.idToken, Account::idToken);
        co_await keychain.save(result.refreshToken, Account::refreshToken);
        attempt.result = std::move(result);
    } catch (...) {
        attempt.failure = std::current_exception();
    }
    co_return attempt;
}

struct MintAttempt {
    std::optional<CreateAPIKeyResponse> minted;
    std::exception_ptr failure;
};

QCoro::Task<MintAttempt> mintWith(std::shared_ptr<APIClient> client, QString idToken, QString type) {
    MintAttempt attempt;
    // Named, not temporaries of the co_await expression: GCC 12 destroys such temporaries twice.
    QString label = SourceNames::keyLabel(type);
    std::optional<QString> sourceType = type;
    try {
        attempt.minted = co_await AuthService::mintAPIKey(*client, idToken, std::move(label), std::move(sourceType));
    } catch (...) {
        attempt.failure = std::current_exception();
    }
    co_return attempt;
}

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

QCoro::Task<bool> answerNo() {
    co_return false;
}

QCoro::Task<KeyCheck> answerRefused() {
    co_return KeyCheck::refused;
}

} // namespace

QString KeyRecovery::notSignedInText() {
    return QStringLiteral("Not signed in \u2014 sign out and sign in again");
}

QString KeyRecovery::signInCancelledText() {
    return QStringLiteral("Sign-in cancelled \u2014 try again");
}

QString KeyRecovery::cancelledText() {
    return QStringLiteral("Cancelled");
}

KeyRecovery::KeyRecovery(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , deps_(std::move(dependencies))
    , auth_(deps_.auth)
    , session_(deps_.session)
    , log_(deps_.log) {}

KeyRecovery::~KeyRecovery() = default;

DebugLog &KeyRecovery::log() const {
    return log_ ? *log_ : DebugLog::shared();
}

platform::Clock &KeyRecovery::clock() const {
    return deps_.clock ? *deps_.clock : platform::Clock::system();
}

std::shared_ptr<APIClient> KeyRecovery::makeMintingClient() const {
    // No key of its own: the re-check passes the key for its one call, the mint only the bearer id token.
    auto client = std::make_shared<APIClient>(ServiceConfig::apiBaseURL(), std::nullopt, session_.data());
    client->setDebugLog(log());
    return client;
}

AuthRecoveryEnvironment KeyRecovery::makeEnvironment() {
    const QPointer<KeyRecovery> weak(this);
    AuthRecoveryEnvironment env;
    env.waitGrace = [wait = deps_.graceWait, sleep = deps_.sleep] { return sleep ? sleep(wait) : sleepFor(wait); };
    env.validate = [weak](QString apiKey) { return weak ? weak->validateKey(std::move(apiKey)) : answerRefused(); };
    env.refresh = [weak] { return weak ? weak->refreshIDToken() : answerNo(); };
    env.reauth = [weak](QString label) { return weak ? weak->reauthenticate(std::move(label)) : answerNo(); };
    env.remint = [weak](QString label) { return weak ? weak->remintKey(std::move(label)) : answerNo(); };
    env.clock = [timeSource = &clock()] { return timeSource->now(); };
    env.logger = [sink = QPointer<DebugLog>(&log())](QString line) {
        if (!sink) {
            return;
        }
        // Queued, so that a caller on any thread never waits for the log.
        QMetaObject::invokeMethod(
            sink.data(),
            [sink, line] {
                if (sink) {
                    sink->log(line);
                }
            },
            Qt::QueuedConnection);
    };
    return env;
}

QCoro::Task<KeyCheck> KeyRecovery::validateKey(QString key) {
    const QPointer<KeyRecovery> self(this);
    const std::shared_ptr<APIClient> client = makeMintingClient();
    std::exception_ptr failure;
    try {
        co_await client->fetchInstanceStatus(key);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return KeyCheck::refused;
    }
    if (!failure) {
        co_return KeyCheck::accepted;
    }
    if (APIError::isKeyRejection(failure)) {
        co_return KeyCheck::refused;
    }
    // Not an answer about the key: minting a new one now would replace a key that may be fine. Polling
    // asks again at its next cycle.
    log().log(QStringLiteral("Auth recovery re-check: the service could not be reached (") + errorText(failure) +
              QStringLiteral(")"));
    co_return KeyCheck::notReached;
}

QCoro::Task<bool> KeyRecovery::refreshIDToken() {
    const QPointer<KeyRecovery> self(this);
    const KeychainService keychain = deps_.keychain;
    const std::optional<SessionTokens> stored = co_await readSessionTokens(keychain);
    if (!self || !stored) {
        co_return false;
    }
    const RefreshAttempt attempt = co_await refreshWith(auth_, stored->refreshToken);
    if (!self || !attempt.reply) {
        co_return false;
    }
    co_await storeRefreshed(keychain, *attempt.reply);
    co_return static_cast<bool>(self);
}

QCoro::Task<bool> KeyRecovery::reauthenticate(QString label) {
    const QPointer<KeyRecovery> self(this);
    if (deps_.mayOpenBrowser && !deps_.mayOpenBrowser()) {
        log().log(QStringLiteral("Auth recovery re-auth skipped: signed out, no browser sign-in"));
        co_return false;
    }
    // Nobody asked for this recovery: the browser opens for it once per run and credential, never again
    // behind the user's back (a sign-in left unfinished would otherwise come back at every refusal).
    const bool background = !askedByUser_.contains(label);
    if (background && browserOffered_.contains(label)) {
        waitingForUser_.insert(label);
        log().log(QStringLiteral("Auth recovery [") + label +
                  QStringLiteral("]: the browser sign-in was already offered once \u2014 waiting for the user"));
        co_return false;
    }
    if (background) {
        browserOffered_.insert(label);
    }
    const SignInAttempt attempt = co_await signInAndStore(auth_, deps_.keychain);
    if (!self) {
        co_return false;
    }
    if (attempt.failure) {
        if (background) {
            waitingForUser_.insert(label);
        }
        log().log(QStringLiteral("Auth recovery re-auth failed: ") + errorText(attempt.failure));
        co_return false;
    }
    waitingForUser_.remove(label);
    co_return true;
}

QCoro::Task<std::optional<QString>> KeyRecovery::freshIDToken() {
    const QPointer<KeyRecovery> self(this);
    const KeychainService keychain = deps_.keychain;
    const std::optional<SessionTokens> stored = co_await readSessionTokens(keychain);
    if (!self || !stored) {
        co_return std::nullopt;
    }
    const RefreshAttempt attempt = co_await refreshWith(auth_, stored->refreshToken);
    if (!self) {
        co_return std::nullopt;
    }
    if (!attempt.reply) {
        // The stored id token may still be good; the mint will tell.
        co_return stored->idToken;
    }
    co_await storeRefreshed(keychain, *attempt.reply);
    if (!self) {
        co_return std::nullopt;
    }
    co_return attempt.reply->idToken;
}

QCoro::Task<bool> KeyRecovery::remintKey(QString type) {
    const QPointer<KeyRecovery> self(this);
    // Only a key that is put somewhere is minted: a key for a type the app does not know would stay live on
    // the service with nobody holding it.
    if (!isSourceType(type)) {
        co_return false;
    }
    const std::optional<QString> idToken = co_await freshIDToken();
    if (!self || !idToken) {
        co_return false;
    }
    const std::shared_ptr<APIClient> client = makeMintingClient();
    std::exception_ptr failure;
    std::optional<CreateAPIKeyResponse> unplaced; // minted, and its placing failed
    bool gone = false;
    if (type == ConfigService::codexType) {
        // Minted only for a configuration that can take the key, which the mint then writes.
        const std::function<bool()> objectGone = [self] { return !self; };
        const CodexKeyMint codex = co_await mintCodexKey(deps_.config, *client, *idToken, objectGone, &log());
        if (!self) {
            co_return false;
        }
        failure = codex.failure;
        if (codex.end == CodexKeyMint::End::written && deps_.codexKeyReplaced) {
            deps_.codexKeyReplaced(codex.minted->key);
        }
    } else {
        const MintAttempt attempt = co_await mintWith(client, *idToken, type);
        if (!self) {
            co_return false;
        }
        failure = attempt.failure;
        if (!failure) {
            try {
                co_await placeKey(type, *attempt.minted);
            } catch (const ObjectGone &) {
                gone = true;
            } catch (...) {
                failure = std::current_exception();
                unplaced = attempt.minted;
            }
        }
    }
    if (gone || !self) {
        co_return false;
    }
    if (failure) {
        log().log(QStringLiteral("Auth recovery remint failed for ") + type + QStringLiteral(": ") +
                  errorText(failure));
        if (unplaced) {
            co_await revokeUnplaced(*unplaced);
        }
        co_return false;
    }
    co_return true;
}

// A key whose placing failed is revoked unless a step before the failure left it where it is read: the keyring's
// "api-key" (which launch and polling use) or an agent's file.
QCoro::Task<void> KeyRecovery::revokeUnplaced(CreateAPIKeyResponse minted) {
    const QPointer<KeyRecovery> self(this);
    std::optional<QString> inKeyring;
    try {
        inKeyring = co_await deps_.keychain.read(Account::apiKey);
    } catch (...) {
        // A keyring that cannot be read now did not take the key either.
    }
    if (!self || inKeyring == minted.key || MintedKeyRevocation::isHeld(deps_.config, minted.key)) {
        co_return;
    }
    const std::shared_ptr<APIClient> client = makeMintingClient();
    co_await MintedKeyRevocation::revoke(*client, std::move(minted), &log());
}

// Where each source reads its key, written in order; the first step that throws ends it, and the steps before
// it stay done (a key already in the keyring stays there). Throws ObjectGone when this object went away.
//   claude-code:  the keyring's "api-key" and "api-key-id", Claude Code's telemetry settings, the source list;
//                 then the app restarts polling and the Claude Code scanner with it
//   mistral-vibe: the source list; then the Mistral Vibe scanner starts
// (Codex's key is written by mintCodexKey, which mints only for a configuration that can take it.)
QCoro::Task<void> KeyRecovery::placeKey(QString type, CreateAPIKeyResponse minted) {
    const QPointer<KeyRecovery> self(this);
    const QString key = minted.key;
    if (type == ConfigService::claudeCodeType) {
        const KeychainService keychain = deps_.keychain;
        co_await keychain.save(key, Account::apiKey);
        std::exception_ptr idFailure;
        try {
            co_await keychain.save(minted.id, Account::apiKeyID);
        } catch (...) {
            idFailure = std::current_exception();
        }
        if (idFailure) {
            // The id left there names the replaced key, and sign-out would revoke that one instead of this.
            try {
                co_await keychain.remove(Account::apiKeyID);
            } catch (...) {
                // The keyring refuses altogether; the failure below is what gets reported.
            }
            std::rethrow_exception(idFailure);
        }
        if (!self) {
            throw ObjectGone{};
        }
        auto edit = [key](const ConfigService &config) {
            config.writeClaudeCodeTelemetry(key);
            config.saveSource(ConfigService::claudeCodeType, key);
        };
        co_await self->deps_.config.onWorker(std::move(edit));
        if (!self) {
            throw ObjectGone{};
        }
        if (self->deps_.claudeCodeKeyReplaced) {
            self->deps_.claudeCodeKeyReplaced(key);
        }
    } else if (type == ConfigService::mistralVibeType) {
        auto edit = [key](const ConfigService &config) { config.saveSource(ConfigService::mistralVibeType, key); };
        co_await deps_.config.onWorker(std::move(edit));
        if (!self) {
            throw ObjectGone{};
        }
        if (self->deps_.mistralVibeKeyReplaced) {
            self->deps_.mistralVibeKeyReplaced(key);
        }
    } else {
        throw std::logic_error("no place for a key of this source type");
    }
}

QCoro::Task<std::optional<QString>> KeyRecovery::fixCodexKey() {
    const QPointer<KeyRecovery> self(this);
    const KeychainService keychain = deps_.keychain;
    const std::optional<SessionTokens> stored = co_await readSessionTokens(keychain);
    if (!self) {
        co_return cancelledText();
    }
    if (!stored) {
        co_return notSignedInText();
    }

    QString idToken = stored->idToken;
    const RefreshAttempt refreshed = co_await refreshWith(auth_, stored->refreshToken);
    if (!self) {
        co_return cancelledText();
    }
    if (refreshed.reply) {
        co_await storeRefreshed(keychain, *refreshed.reply);
        if (!self) {
            co_return cancelledText();
        }
        log().log(QStringLiteral("Codex fix: token refresh succeeded"));
        idToken = refreshed.reply->idToken;
    } else {
        log().log(QStringLiteral("Codex fix: token refresh failed (") + errorText(refreshed.failure) +
                  QStringLiteral(") \u2014 falling back to stored idToken"));
    }

    const std::shared_ptr<APIClient> client = makeMintingClient();
    const std::function<bool()> gone = [self] { return !self; };
    const CodexKeyMint codex = co_await mintCodexKey(deps_.config, *client, idToken, gone, &log());
    if (!self) {
        co_return cancelledText();
    }
    if (codex.end == CodexKeyMint::End::refused) {
        log().log(QStringLiteral("Codex fix: no key created, Codex config cannot be written: ") +
                  errorText(codex.failure));
        co_return QStringLiteral("Failed to write Codex config: ") + signInFailureText(codex.failure);
    }
    if (codex.end == CodexKeyMint::End::written) {
        log().log(QStringLiteral("Created and wrote new Codex API key"));
        co_return std::nullopt;
    }
    const std::exception_ptr failure = codex.failure;
    if (APIError::isHTTPStatus(failure, {401})) {
        log().log(QStringLiteral("Codex fix: 401 from /v1/api-keys \u2014 triggering re-auth"));
        co_return co_await reauthAndCreateCodexKey(client);
    }
    log().log(QStringLiteral("Create Codex API key failed: ") + errorText(failure));
    co_return QStringLiteral("Failed to create Codex API key: ") + signInFailureText(failure);
}

QCoro::Task<std::optional<QString>> KeyRecovery::reauthAndCreateCodexKey(std::shared_ptr<APIClient> client) {
    const QPointer<KeyRecovery> self(this);
    if (!client) {
        client = makeMintingClient();
    }
    const SignInAttempt signedIn = co_await signInAndStore(auth_, deps_.keychain);
    if (!self) {
        co_return cancelledText();
    }
    if (signedIn.failure) {
        if (isSignInCancelled(signedIn.failure)) {
            log().log(QStringLiteral("Codex fix: re-auth cancelled by user"));
            co_return signInCancelledText();
        }
        log().log(QStringLiteral("Codex fix: re-auth failed: ") + errorText(signedIn.failure));
        co_return QStringLiteral("Sign in failed: ") + signInFailureText(signedIn.failure);
    }
    log().log(QStringLiteral("Codex fix: re-auth succeeded as ") +
              signedIn.result->email.value_or(QStringLiteral("unknown")));

    // One more mint, and only one: a second refusal is reported, not answered with another sign-in. The mint
    // looks at the file again first, as it may have changed while the browser was open.
    const std::function<bool()> gone = [self] { return !self; };
    const CodexKeyMint codex = co_await mintCodexKey(deps_.config, *client, signedIn.result->idToken, gone, &log());
    if (!self) {
        co_return cancelledText();
    }
    if (codex.end == CodexKeyMint::End::refused) {
        log().log(QStringLiteral("Codex fix: no key created after re-auth, Codex config cannot be written: ") +
                  errorText(codex.failure));
        co_return QStringLiteral("Failed to write Codex config: ") + signInFailureText(codex.failure);
    }
    if (codex.end != CodexKeyMint::End::written) {
        log().log(QStringLiteral("Create Codex API key failed after re-auth: ") + errorText(codex.failure));
        co_return QStringLiteral("Failed to create Codex API key: ") + signInFailureText(codex.failure);
    }
    log().log(QStringLiteral("Created and wrote new Codex API key after re-auth"));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> KeyRecovery::fixKeys(AuthRecoveryCoordinator &coordinator) {
    return keysFix(QPointer<KeyRecovery>(this), deps_.config.configuredSources(),
                   QPointer<AuthRecoveryCoordinator>(&coordinator));
}

QCoro::Task<std::optional<QString>> KeyRecovery::keysFix(QPointer<KeyRecovery> self,
                                                         QList<ConfigService::ConfiguredSource> sources,
                                                         QPointer<AuthRecoveryCoordinator> coordinator) {
    QStringList notRecovered;
    QStringList notReached;
    for (const ConfigService::ConfiguredSource &source : sources) {
        if (!coordinator || !self) {
            notRecovered << SourceNames::displayName(source.type);
            continue;
        }
        // The user asked for this one: its browser sign-in may open. A recovery of the label already running
        // keeps its own kind (this call is skipped as in flight).
        const bool marked = !coordinator->isInFlight(source.type);
        if (marked) {
            self->askedByUser_.insert(source.type);
            self->userActed(source.type);
        }
        const RecoveryOutcome outcome = co_await coordinator->recover(source.type, source.apiKey);
        if (marked && self) {
            self->askedByUser_.remove(source.type);
        }
        switch (outcome) {
        case RecoveryOutcome::failedReauth:
        case RecoveryOutcome::failedRemint:
            notRecovered << SourceNames::displayName(source.type);
            break;
        case RecoveryOutcome::notReached:
            notReached << SourceNames::displayName(source.type);
            break;
        case RecoveryOutcome::skippedCapped: // re-minted a moment ago
        case RecoveryOutcome::skippedInFlight:
        case RecoveryOutcome::healedExternally:
        case RecoveryOutcome::reminted:
            break;
        }
    }
    QStringList parts;
    if (!notRecovered.isEmpty()) {
        parts << QStringLiteral("Could not recover: ") + notRecovered.join(QStringLiteral(", "));
    }
    if (!notReached.isEmpty()) {
        parts << QStringLiteral("Service not reached for: ") + notReached.join(QStringLiteral(", "));
    }
    if (parts.isEmpty()) {
        co_return std::nullopt;
    }
    co_return parts.join(QStringLiteral("; "));
}

} // namespace tarnwick

#include "moc_KeyRecovery.cpp"
