#include "costs/aws/AWSCredentialProvider.h"

#include "costs/aws/AWSCLI.h"
#include "costs/aws/AWSClientError.h"
#include "costs/aws/AWSKeychainSecrets.h"
#include "costs/aws/AWSProfiles.h"
#include "saver/InternetDateTime.h"
#include "service/FireAndForget.h"
#include "service/WireJson.h"

#include <QCoroSignal>

#include <utility>

namespace tarnwick {

namespace {

const QString unreadableExport = QStringLiteral("The AWS CLI returned credentials in a form Tarnwick can't read.");

} // namespace

AWSCredentialProvider::AWSCredentialProvider(QString home, AWSProcessRunning &runner, AWSSecretStoring &secrets,
                                             LocateCLI locateCLI, Now now, QObject *parent)
    : QObject(parent)
    , sources_{std::move(home), &runner, &secrets, std::move(locateCLI)}
    , now_(std::move(now)) {}

AWSCredentialProvider::~AWSCredentialProvider() = default;

QStringList AWSCredentialProvider::exportArguments(const QString &profile) {
    return {QStringLiteral("configure"), QStringLiteral("export-credentials"),
            QStringLiteral("--profile"), profile,
            QStringLiteral("--format"),  QStringLiteral("process")};
}

QCoro::Task<AWSCredentials> AWSCredentialProvider::credentials(AWSConnection login) {
    if (const auto cached = cache_.constFind(login);
        cached != cache_.cend() && cached->expiration && *cached->expiration > now_().addSecs(expiryMarginSeconds)) {
        AWSCredentials kept = *cached; // co_return moves from what it is given
        co_return kept;
    }
    std::shared_ptr<AWSCredentialResolution> resolution = inFlight_.value(login);
    if (!resolution) {
        resolution = std::make_shared<AWSCredentialResolution>();
        inFlight_.insert(login, resolution);
        // It runs to its end even when this caller goes away; later callers join it meanwhile.
        fireAndForget(drive(QPointer<AWSCredentialProvider>(this), sources_, login, resolution));
    }
    // Nothing of the provider is touched after this wait.
    if (!resolution->done) {
        co_await qCoro(resolution.get(), &AWSCredentialResolution::finished);
    }
    if (resolution->error) {
        std::rethrow_exception(resolution->error);
    }
    // A copy: co_return moves from what it is given, and the other callers read the same value.
    AWSCredentials shared = *resolution->value;
    co_return shared;
}

QCoro::Task<void> AWSCredentialProvider::drive(QPointer<AWSCredentialProvider> self, Sources sources,
                                               AWSConnection login,
                                               std::shared_ptr<AWSCredentialResolution> resolution) {
    try {
        resolution->value = co_await resolve(std::move(sources), login);
    } catch (...) {
        resolution->error = std::current_exception();
    }
    if (self) {
        if (self->inFlight_.value(login) == resolution) {
            self->inFlight_.remove(login);
        }
        // Only temporary credentials are kept; long-lived keys replace whatever was kept.
        if (resolution->value && resolution->value->expiration) {
            self->cache_.insert(login, *resolution->value);
        } else if (resolution->value) {
            self->cache_.remove(login);
        }
    }
    resolution->done = true;
    emit resolution->finished();
}

void AWSCredentialProvider::forget(const AWSConnection &login) {
    cache_.remove(login);
}

void AWSCredentialProvider::forgetAll() {
    cache_.clear();
}

QCoro::Task<AWSCredentials> AWSCredentialProvider::resolve(Sources sources, AWSConnection login) {
    if (login.kind() == AWSConnection::Kind::accessKeys) {
        const std::optional<std::pair<QString, QString>> keys = co_await sources.secrets->loadAccessKeys();
        if (!keys) {
            throw AWSClientError::notConnected();
        }
        co_return AWSCredentials{keys->first, keys->second, std::nullopt, std::nullopt};
    }
    const QString profile = login.name();
    if (!AWSProfiles::isSafeProfileName(profile)) {
        throw AWSClientError::invalidProfileName(profile);
    }
    const AWSProfiles::Files files = AWSProfiles::readFiles(sources.home);
    switch (AWSProfiles::kind(profile, files.config, files.credentials).kind()) {
    case AWSProfiles::ProfileKind::Kind::staticKeys: {
        const AWSProfiles::Files again = AWSProfiles::readFiles(sources.home);
        const std::optional<AWSCredentials> keys = AWSProfiles::staticKeys(profile, again.config, again.credentials);
        if (!keys) {
            throw AWSClientError::notConnected();
        }
        co_return *keys;
    }
    case AWSProfiles::ProfileKind::Kind::empty:
        throw AWSClientError::notConnected();
    case AWSProfiles::ProfileKind::Kind::sso:
    case AWSProfiles::ProfileKind::Kind::needsMFA:
    case AWSProfiles::ProfileKind::Kind::process:
    case AWSProfiles::ProfileKind::Kind::assumeRole:
        break;
    }
    co_return co_await exportCredentials(std::move(sources), profile);
}

QCoro::Task<AWSCredentials> AWSCredentialProvider::exportCredentials(Sources sources, QString profile) {
    std::optional<QString> cli;
    if (sources.locateCLI) {
        cli = co_await sources.locateCLI();
    }
    if (!cli) {
        throw AWSClientError::cliMissing();
    }
    AWSProcessResult result;
    bool started = true;
    try {
        result = co_await sources.runner->run(*cli, exportArguments(profile), awsCLIEnvironment(processEnvironment()),
                                              double(exportTimeoutSeconds));
    } catch (const AWSLaunchError &) {
        started = false;
    }
    if (!started) {
        throw AWSClientError::cliMissing();
    }
    co_return readExport(result, profile);
}

AWSCredentials AWSCredentialProvider::readExport(const AWSProcessResult &result, const QString &profile) {
    if (result.timedOut) {
        throw AWSClientError::cliFailed(
            QStringLiteral("The AWS CLI didn't answer within %1 seconds.").arg(QString::number(exportTimeoutSeconds)));
    }
    if (result.exitCode != 0) {
        throw AWSClientError::fromCLIOutput(result.stderrText, profile);
    }
    // Output cut at the runner's cap is no export, whatever its start looks like.
    if (result.stdoutTruncated) {
        throw AWSClientError::cliFailed(unreadableExport);
    }
    wire::Json json;
    try {
        json = wire::parse(result.stdoutData);
    } catch (const DecodingError &) {
        throw AWSClientError::cliFailed(unreadableExport);
    }
    if (!json.is_object()) {
        throw AWSClientError::cliFailed(unreadableExport);
    }
    const auto text = [&json](const char *key) -> std::optional<QString> {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_string() || found->get_ref<const std::string &>().empty()) {
            return std::nullopt;
        }
        return QString::fromStdString(found->get_ref<const std::string &>());
    };
    const std::optional<QString> id = text("AccessKeyId");
    const std::optional<QString> secret = text("SecretAccessKey");
    if (!id || !secret) {
        throw AWSClientError::cliFailed(unreadableExport);
    }
    AWSCredentials credentials{*id, *secret, text("SessionToken"), std::nullopt};
    if (const std::optional<QString> expiration = text("Expiration")) {
        credentials.expiration = InternetDateTime::parse(*expiration, InternetDateTime::Fraction::optional);
    }
    return credentials;
}

} // namespace tarnwick

#include "moc_AWSCredentialProvider.cpp"
