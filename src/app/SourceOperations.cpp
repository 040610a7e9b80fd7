#include "app/SourceOperations.h"
#include "service/ErrorText.h"

#include "agents/CodexTelemetryConfig.h"
#include "service/APIClient.h"
#include "service/APIError.h"
#include "service/CreateAPIKeyResponse.h"
#include "service/DebugLog.h"
#include "service/DecodingError.h"
#include "service/MintedKeyRevocation.h"
#include "service/NetworkError.h"
#include "service/ServiceConfig.h"
#include "service/SourceNames.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnwick {

namespace {

// How many characters of a key are public: the start the app shows and logs.
constexpr int publicKeyLength = 10;

// The first `count` user-perceived characters, so a cut never splits a character in two.
QString leadingCharacters(const QString &text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    while (taken < count && finder.toNextBoundary() != -1) {
        ++taken;
    }
    return taken < count ? text : text.left(finder.position());
}

bool isSourceType(const QString &type) {
    return type == ConfigService::claudeCodeType || type == ConfigService::codexType ||
           type == ConfigService::mistralVibeType;
}

// Deletes the client made for one operation when the operation ends. The client is a child of the operations
// object: once that is gone, Qt destroys (or is destroying) the client, and the calls resumed from its
// destructor end the operation from inside it, so it must not be deleted here a second time.
struct ClientScope {
    QPointer<SourceOperations> owner;
    QPointer<APIClient> client;

    ClientScope(SourceOperations *operations, APIClient *made)
        : owner(operations)
        , client(made) {}
    ~ClientScope() {
        if (owner) {
            delete client.data();
        }
    }
    ClientScope(const ClientScope &) = delete;
    ClientScope &operator=(const ClientScope &) = delete;
};

} // namespace

// ---- Error -----------------------------------------------------------------------------------------------

SourceOperations::Error::Error(Kind kind, QString sourceType)
    : kind_(kind)
    , sourceType_(std::move(sourceType))
    , what_(userText().toUtf8()) {}

int SourceOperations::Error::code() const {
    switch (kind_) {
    case Kind::notSignedIn:
        return 1;
    case Kind::unknownSourceType:
        return 2;
    }
    return 0;
}

QString SourceOperations::Error::userText() const {
    switch (kind_) {
    case Kind::notSignedIn:
        return QStringLiteral("Not signed in. Sign out and sign in again.");
    case Kind::unknownSourceType:
        return QStringLiteral("Unknown source type: ") + sourceType_;
    }
    return {};
}

// ---- SourceOperations ------------------------------------------------------------------------------------

SourceOperations::SourceOperations(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , dependencies_(std::move(dependencies)) {}

SourceOperations::~SourceOperations() = default;

DebugLog &SourceOperations::log() const {
    return dependencies_.log != nullptr ? *dependencies_.log : DebugLog::shared();
}

QString SourceOperations::keyPrefix(const QString &key) {
    return leadingCharacters(key, publicKeyLength) + QStringLiteral("...");
}

QString SourceOperations::percentText(double percent) {
    const double magnitude = std::fabs(percent);
    const bool fixed = std::isfinite(percent) && (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16));
    QString text = QString::number(percent, fixed ? 'f' : 'g', QLocale::FloatingPointShortest);
    if (fixed && !text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString SourceOperations::errorText(const std::exception_ptr &error) {
    return tarnwick::errorText(error);
}

QCoro::Task<QList<SourceStatus>> SourceOperations::loadSourceStatuses() {
    const QList<ConfigService::ConfiguredSource> sources = dependencies_.config.configuredSources();
    if (sources.isEmpty()) {
        co_return QList<SourceStatus>{};
    }

    // A child of this object, so destroying it aborts the calls; the children then end without touching it.
    ClientScope scope(this, new APIClient(ServiceConfig::apiBaseURL(), std::nullopt, dependencies_.session, this));
    scope.client->setDebugLog(log());

    // Every child is on its way (each suspended at its first request) before the first one is awaited.
    std::vector<QCoro::Task<SourceStatus>> children;
    children.reserve(size_t(sources.size()));
    for (const ConfigService::ConfiguredSource &source : sources) {
        children.push_back(sourceStatus(source, scope.client.data()));
    }
    QList<SourceStatus> statuses;
    statuses.reserve(sources.size());
    for (QCoro::Task<SourceStatus> &child : children) {
        statuses.append(co_await child);
    }
    std::sort(statuses.begin(), statuses.end(),
              [](const SourceStatus &a, const SourceStatus &b) { return a.id < b.id; });
    co_return statuses;
}

QCoro::Task<SourceStatus> SourceOperations::sourceStatus(ConfigService::ConfiguredSource source, APIClient *client) {
    const QPointer<SourceOperations> self(this);
    const QPointer<APIClient> guardedClient(client);
    const QString name = source.displayName;

    std::optional<InstanceStatusResponse> instance;
    std::exception_ptr statusError;
    try {
        instance = co_await client->fetchInstanceStatus(source.apiKey);
    } catch (...) {
        statusError = std::current_exception();
    }
    if (!self) {
        co_return SourceStatus::fromReplies(source.type, name, source.apiKey, instance, std::nullopt);
    }

    if (!instance) {
        self->log().log(QStringLiteral("Instance status ") + name + QStringLiteral(" failed: ") +
                        errorText(statusError));
        if (APIError::isKeyRejection(statusError) && self->dependencies_.recoverInBackground) {
            // Later, on the main thread, once this answer is on its way; the outcome is not awaited here.
            QTimer::singleShot(0, self.data(), [self, type = source.type, key = source.apiKey] {
                if (self && self->dependencies_.recoverInBackground) {
                    self->dependencies_.recoverInBackground(type, key);
                }
            });
        }
        co_return SourceStatus::fromReplies(source.type, name, source.apiKey, std::nullopt, std::nullopt);
    }

    self->log().log(QStringLiteral("Instance status ") + name + QStringLiteral(": ") + instance->status +
                    QStringLiteral(", tokens=") + QString::number(instance->today.totalTokens));

    std::optional<QuotaResponse> quota;
    std::exception_ptr quotaError;
    if (guardedClient) {
        try {
            quota = co_await guardedClient->fetchQuota(source.apiKey, instance->instanceId);
        } catch (...) {
            quotaError = std::current_exception();
        }
    }
    if (self) {
        if (quota) {
            self->log().log(QStringLiteral("Instance quota ") + name + QStringLiteral(": ") +
                            percentText(quota->percentUsed) + QStringLiteral("%"));
        } else if (quotaError) {
            self->log().log(QStringLiteral("Instance quota ") + name + QStringLiteral(" failed: ") +
                            errorText(quotaError));
        }
    }
    co_return SourceStatus::fromReplies(source.type, name, source.apiKey, instance, quota);
}

ConfirmationPrompt::Request SourceOperations::disconnectRequest(const QString &type) {
    const QString name = SourceNames::displayName(type);
    return ConfirmationPrompt::Request{
        QStringLiteral("Disconnect ") + name + QStringLiteral("?"),
        QStringLiteral("This will remove Tarnwick telemetry config from ") + name + QStringLiteral("."),
        QStringLiteral("Disconnect"),
        QStringLiteral("Cancel"),
    };
}

QCoro::Task<void> SourceOperations::confirmDisconnect(QString type) {
    if (!dependencies_.confirm) {
        co_return;
    }
    const QPointer<SourceOperations> self(this);
    // Copied: the question may outlast this object.
    const auto confirm = dependencies_.confirm;
    bool confirmed = false;
    try {
        confirmed = co_await confirm(disconnectRequest(type));
    } catch (...) {
        confirmed = false;
    }
    if (self && confirmed) {
        co_await self->disconnectSource(std::move(type));
    }
}

namespace {

// Takes the telemetry of `type` out of its agent's files and forgets the source; runs on a worker.
void removeTelemetry(const ConfigService &config, const QString &type) {
    if (type == ConfigService::claudeCodeType) {
        config.removeClaudeCodeTelemetry();
        config.removeSource(ConfigService::claudeCodeType);
    } else if (type == ConfigService::codexType) {
        // Removing Codex's telemetry leaves a file it cannot read or parse alone, and the source recorded, without
        // a word; such a file still holds the service's key and endpoint, so it counts as a failure here.
        CodexTelemetryConfig::readDocument(config.codexConfigPath());
        config.removeCodexTelemetry();
        // Without a config file the removal above leaves the source list alone; the user asked for the source
        // to go, key and all.
        config.removeSource(ConfigService::codexType);
    } else {
        config.removeSource(ConfigService::mistralVibeType);
    }
}

} // namespace

QCoro::Task<void> SourceOperations::disconnectSource(QString type) {
    if (!isSourceType(type)) {
        co_return;
    }
    const QPointer<SourceOperations> self(this);
    const QString name = SourceNames::displayName(type);
    // The log outlives this object; a line of an edit that ends after it is still told.
    DebugLog *const log = &this->log();
    std::exception_ptr failure;
    try {
        auto edit = [type](const ConfigService &config) { removeTelemetry(config, type); };
        co_await dependencies_.config.onWorker(std::move(edit));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log->log(QStringLiteral("Failed to disconnect ") + name + QStringLiteral(": ") + errorText(failure));
        co_return;
    }
    if (self) {
        if (type == ConfigService::codexType && self->dependencies_.stopCodexScanner) {
            self->dependencies_.stopCodexScanner();
        } else if (type == ConfigService::mistralVibeType && self->dependencies_.stopMistralVibeScanner) {
            self->dependencies_.stopMistralVibeScanner();
        }
    }
    log->log(QStringLiteral("Disconnected ") + name);
}

QCoro::Task<void> SourceOperations::addSource(QString type) {
    if (!isSourceType(type)) {
        throw Error(Error::Kind::unknownSourceType, type);
    }
    const QPointer<SourceOperations> self(this);
    std::optional<QString> idToken;
    if (dependencies_.freshIDToken) {
        const auto freshIDToken = dependencies_.freshIDToken;
        idToken = co_await freshIDToken();
    }
    if (!self) {
        throw NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("Cancelled"));
    }
    if (!idToken || idToken->isEmpty()) {
        throw Error(Error::Kind::notSignedIn);
    }

    if (type == ConfigService::codexType) {
        // A key is only made for a configuration it can be written into: never one left unused on the account.
        auto check = [](const ConfigService &config) { config.codexTelemetry().checkCodexTelemetryCanBeWritten(); };
        co_await self->dependencies_.config.onWorker(std::move(check));
        if (!self) {
            throw NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("Cancelled"));
        }
    }
    ClientScope scope(this, new APIClient(ServiceConfig::apiBaseURL(), std::nullopt, dependencies_.session, this));
    scope.client->setDebugLog(log());
    const CreateAPIKeyResponse minted = co_await AuthService::mintAPIKey(
        *scope.client, *idToken, SourceNames::keyLabel(type), type, dependencies_.mintWait);
    if (!self) {
        throw NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("Cancelled"));
    }

    // What a revocation needs, taken while this object is surely there: the edit runs on a worker.
    const ConfigService config = self->dependencies_.config;
    const QString baseURL = scope.client->baseURL();
    const QPointer<QNetworkAccessManager> session(scope.client->session());
    const QPointer<DebugLog> revocationLog(&self->log());
    std::exception_ptr placing;
    try {
        co_await self->putKeyInPlace(type, minted.key);
    } catch (...) {
        placing = std::current_exception();
    }
    if (placing) {
        // A key nobody reads would stay live on the account; one an agent's file took before the failure is in use.
        if (!MintedKeyRevocation::isHeld(config, minted.key)) {
            co_await MintedKeyRevocation::revoke(baseURL, session, minted, revocationLog);
        }
        std::rethrow_exception(placing);
    }
    if (!self) {
        throw NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("Cancelled"));
    }
    // Only the public start of the key, however long the prefix the service sent.
    self->log().log(QStringLiteral("Added ") + SourceNames::displayName(type) + QStringLiteral(" with key ") +
                    keyPrefix(minted.keyPrefix));
}

QCoro::Task<void> SourceOperations::putKeyInPlace(QString type, QString key) {
    const QPointer<SourceOperations> self(this);
    if (type == ConfigService::claudeCodeType) {
        auto edit = [key](const ConfigService &config) {
            config.writeClaudeCodeTelemetry(key);
            config.saveSource(ConfigService::claudeCodeType, key);
        };
        co_await dependencies_.config.onWorker(std::move(edit));
    } else if (type == ConfigService::codexType) {
        auto edit = [key](const ConfigService &config) { config.writeCodexTelemetry(key); };
        co_await dependencies_.config.onWorker(std::move(edit));
        if (self && self->dependencies_.startCodexScanner) {
            self->dependencies_.startCodexScanner(key);
        }
    } else if (type == ConfigService::mistralVibeType) {
        auto edit = [key](const ConfigService &config) { config.saveSource(ConfigService::mistralVibeType, key); };
        co_await dependencies_.config.onWorker(std::move(edit));
        if (self && self->dependencies_.startMistralVibeScanner) {
            self->dependencies_.startMistralVibeScanner(key);
        }
    }
}

} // namespace tarnwick

#include "moc_SourceOperations.cpp"
