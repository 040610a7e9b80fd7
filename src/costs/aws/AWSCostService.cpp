#include "costs/aws/AWSCostService.h"

#include "costs/aws/AWSCLI.h"
#include "costs/aws/AWSKeychainSecrets.h"
#include "costs/aws/AWSProcessRunner.h"
#include "costs/aws/AWSSignInWatcher.h"
#include "costs/aws/CostMonitor.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/FireAndForget.h"

#include <QCoroSignal>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace tarnwick {

namespace {

using Readings = FetchPlan::Readings;
using Problems = FetchPlan::Problems;

std::optional<std::vector<AWSConnection>> decodeList(const QByteArray &bytes) {
    try {
        const nlohmann::json json = nlohmann::json::parse(bytes.toStdString());
        if (!json.is_array()) {
            return std::nullopt;
        }
        return json.get<std::vector<AWSConnection>>();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<AWSConnection> decodeOne(const QByteArray &bytes) {
    try {
        return nlohmann::json::parse(bytes.toStdString()).get<AWSConnection>();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QCoro::Task<AWSCredentials> loginCredentials(QPointer<AWSCredentialProvider> provider, AWSConnection login) {
    if (!provider) {
        throw CostError::notConnected();
    }
    QCoro::Task<AWSCredentials> resolving = provider->credentials(std::move(login));
    AWSCredentials credentials = co_await std::move(resolving);
    co_return credentials;
}

QCoro::Task<AWSCredentials> fixedCredentials(AWSCredentials credentials) {
    co_return credentials;
}

QCoro::Task<void> forgetLogin(QPointer<AWSCredentialProvider> provider, AWSConnection login) {
    if (provider) {
        provider->forget(login);
    }
    co_return;
}

QCoro::Task<void> nothing() {
    co_return;
}

QCoro::Task<void> recordReport(std::shared_ptr<FetchPlan> plan, Readings results, Problems problems) {
    plan->record(results, problems);
    co_return;
}

AWSAPI makeAPI(QPointer<AWSCredentialProvider> provider, const AWSConnection &login, AWSAPI::Transport transport) {
    AWSAPI api;
    api.credentials = [provider, login] { return loginCredentials(provider, login); };
    api.credentialsRejected = [provider, login] { return forgetLogin(provider, login); };
    api.transport = std::move(transport);
    api.now = [] { return QDateTime::currentDateTimeUtc(); };
    return api;
}

QSet<QString> accountsOf(const CostSnapshot &reading) {
    QSet<QString> accounts;
    for (auto it = reading.thisMonth.cbegin(); it != reading.thisMonth.cend(); ++it) {
        accounts.insert(it.key());
    }
    for (auto it = reading.lastMonth.cbegin(); it != reading.lastMonth.cend(); ++it) {
        accounts.insert(it.key());
    }
    return accounts;
}

QString trimmedAll(const QString &text) {
    return text.trimmed(); // Unicode white space and line breaks at both ends
}

} // namespace

AWSCostService::AWSCostService(Inputs inputs, QObject *parent)
    : QObject(parent)
    , defaults_(inputs.defaults)
    , home_(std::move(inputs.home))
    , secrets_(inputs.secrets)
    , transport_(std::move(inputs.transport))
    , clock_(inputs.clock)
    , runner_(inputs.runner)
    , locateCLI_(std::move(inputs.locateCLI))
    , watcher_(inputs.watcher) {
    if (!locateCLI_) {
        locateCLI_ = [] {
            const QString shell = qEnvironmentVariable("SHELL");
            return locateAWSCLI(shell.isEmpty() ? std::nullopt : std::optional<QString>(shell));
        };
    }
    if (watcher_ == nullptr) {
        ownWatcher_ = std::make_unique<AWSSignInWatcher>(home_);
        watcher_ = ownWatcher_.get();
    }
    // Credentials expire by the wall clock, whatever clock the service's own timing runs on.
    provider_ = std::make_unique<AWSCredentialProvider>(home_, *runner_, *secrets_, locateCLI_,
                                                        [] { return QDateTime::currentDateTimeUtc(); });
    plan_ = std::make_shared<FetchPlan>();

    connections_ = loadConnections(*defaults_);
    const std::optional<bool> stored = defaults_->boolValue(costInMenuBarKey);
    showsTotalInMenuBar_ = stored.value_or(true);
    const AWSProfiles::Files files = AWSProfiles::readFiles(home_);
    profileAccountNames_ = AWSProfiles::accountIDs(files.config, files.credentials);

    // The factory holds what a fetch needs, not the service.
    platform::Preferences *const defaults = defaults_;
    const QPointer<AWSCredentialProvider> provider(provider_.get());
    const std::shared_ptr<FetchPlan> plan = plan_;
    const Transport transport = transport_;
    CostMonitor::MakeFetcher makeFetcher = [defaults, provider, plan, transport] {
        return makeFetcherFor(*defaults, provider, plan, transport);
    };
    monitor_ = std::make_unique<CostMonitor>([defaults] { return hasConnections(*defaults); }, std::move(makeFetcher),
                                             inputs.cacheFile, CostAlertStore(*inputs.alertDefaults),
                                             *inputs.notifier, *clock_);

    const QPointer<AWSCostService> weak(this);
    monitor_->setLocalNames([weak] { return weak ? weak->localAccountNames() : QMap<QString, QString>(); });
    plan_->setOnResults([weak](const Readings &results, const Problems &problems) {
        if (weak) {
            weak->applyReadings(results, problems);
        }
    });
}

AWSCostService::~AWSCostService() {
    if (isWatching_) {
        watcher_->stop();
    }
    // The monitor goes first: its fetches reach the plan and the provider.
    monitor_.reset();
}

std::vector<AWSConnection> AWSCostService::loadConnections(const platform::Preferences &defaults) {
    if (const std::optional<QByteArray> bytes = defaults.dataValue(connectionsKey)) {
        if (std::optional<std::vector<AWSConnection>> list = decodeList(*bytes)) {
            return *list;
        }
    }
    if (const std::optional<QByteArray> bytes = defaults.dataValue(olderConnectionKey)) {
        if (const std::optional<AWSConnection> one = decodeOne(*bytes)) {
            return {*one};
        }
    }
    return {};
}

bool AWSCostService::hasConnections(const platform::Preferences &defaults) {
    return !loadConnections(defaults).empty();
}

std::optional<std::pair<QString, QString>> AWSCostService::trimmedKeys(const QString &id, const QString &secret) {
    const QString trimmedId = trimmedAll(id);
    const QString trimmedSecret = trimmedAll(secret);
    if (trimmedId.isEmpty() || trimmedSecret.isEmpty()) {
        return std::nullopt;
    }
    return std::make_pair(trimmedId, trimmedSecret);
}

void AWSCostService::setSignIn(SignIn signIn) {
    if (signIn_ == signIn) {
        return;
    }
    signIn_ = std::move(signIn);
    emit changed();
}

void AWSCostService::setCheck(const QString &profile, std::optional<LoginCheck> check) {
    if (check) {
        checks_.insert(profile, *check);
    } else {
        checks_.remove(profile);
    }
    emit changed();
}

void AWSCostService::setShowsTotalInMenuBar(bool shows) {
    showsTotalInMenuBar_ = shows;
    defaults_->setValue(costInMenuBarKey, shows);
    emit showsTotalInMenuBarChanged();
}

QMap<QString, QString> AWSCostService::localAccountNames() const {
    QMap<QString, QString> names = profileAccountNames_;
    for (auto it = checks_.cbegin(); it != checks_.cend(); ++it) {
        if (it->kind == LoginCheck::Kind::ready && it->identity && !names.contains(it->identity->account)) {
            names.insert(it->identity->account, it.key());
        }
    }
    for (const AWSConnection &login : connections_) {
        if (login.kind() != AWSConnection::Kind::profile) {
            continue;
        }
        const auto found = identities_.constFind(login);
        if (found != identities_.cend() && !names.contains(found->account)) {
            names.insert(found->account, login.name());
        }
    }
    return names;
}

void AWSCostService::updateSignInWatch() {
    QHash<AWSConnection, AWSProfiles::SignInTarget> targets;
    bool anyNeedsSignIn = false;
    for (auto it = fetchProblems_.cbegin(); it != fetchProblems_.cend(); ++it) {
        if (it->kind() != CostError::Kind::needsSignIn) {
            continue;
        }
        anyNeedsSignIn = true;
        if (it.key().kind() != AWSConnection::Kind::profile) {
            continue;
        }
        const AWSProfiles::Files files = AWSProfiles::readFiles(home_);
        if (std::optional<AWSProfiles::SignInTarget> target =
                AWSProfiles::signInTarget(it.key().name(), files.config, files.credentials)) {
            targets.insert(it.key(), *target);
        }
    }
    signInTargets_ = std::move(targets);

    if (anyNeedsSignIn) {
        if (!isWatching_) {
            isWatching_ = true;
            const QPointer<AWSCostService> weak(this);
            watcher_->start([weak] {
                if (weak && weak->onSignInCacheChanged) {
                    weak->onSignInCacheChanged();
                }
            });
        }
        return;
    }
    if (signIn_.kind == SignIn::Kind::failed) {
        setSignIn({});
    }
    if (isWatching_) {
        isWatching_ = false;
        watcher_->stop();
    }
}

void AWSCostService::requestRefresh() {
    refreshWanted_ = true;
    if (refreshRunning_) {
        return;
    }
    refreshRunning_ = true;
    fireAndForget(refreshLoop());
}

QCoro::Task<void> AWSCostService::refreshLoop() {
    const QPointer<AWSCostService> self(this);
    while (self) {
        if (!refreshWanted_) {
            refreshRunning_ = false;
            co_return;
        }
        // The monitor tells when it goes idle; the time-out only guards against a missed change.
        while (monitor_->isRefreshing()) {
            auto idle = qCoro(monitor_.get(), &CostMonitor::isRefreshingChanged, std::chrono::seconds(1));
            co_await std::move(idle);
            if (!self) {
                co_return;
            }
        }
        refreshWanted_ = false;
        plan_->markReusable(QSet<AWSConnection>(connections_.cbegin(), connections_.cend()));
        QCoro::Task<void> refresh = monitor_->refreshNow();
        co_await std::move(refresh);
    }
}

void AWSCostService::saveConnections() {
    defaults_->remove(olderConnectionKey);
    if (connections_.empty()) {
        defaults_->remove(connectionsKey);
        return;
    }
    const nlohmann::json json = connections_;
    defaults_->setValue(connectionsKey, QByteArray::fromStdString(json.dump()));
}

void AWSCostService::add(const AWSConnection &login) {
    if (std::find(connections_.cbegin(), connections_.cend(), login) != connections_.cend()) {
        return;
    }
    connections_.push_back(login);
    saveConnections();
    emit connectionsChanged();
    emit changed();
    fireAndForget(runAdded(login));
    requestRefresh();
}

QCoro::Task<void> AWSCostService::runAdded(AWSConnection login) {
    provider_->forget(login);
    QCoro::Task<IdentityResult> checking = checkIdentity(login);
    co_await std::move(checking);
}

QCoro::Task<void> AWSCostService::deleteKeys() {
    AWSSecretStoring *const secrets = secrets_;
    try {
        QCoro::Task<void> first = secrets->remove(AWSSecretStoring::accessKeyIdAccount);
        co_await std::move(first);
    } catch (const std::exception &) {
        co_return; // the secret goes only after the id went
    }
    try {
        QCoro::Task<void> second = secrets->remove(AWSSecretStoring::secretAccessKeyAccount);
        co_await std::move(second);
    } catch (const std::exception &) {
    }
}

void AWSCostService::remove(const AWSConnection &login) {
    if (std::find(connections_.cbegin(), connections_.cend(), login) == connections_.cend()) {
        return;
    }
    connections_.erase(std::remove(connections_.begin(), connections_.end(), login), connections_.end());
    if (login.kind() == AWSConnection::Kind::accessKeys) {
        fireAndForget(deleteKeys());
    }
    forgetState(login);
    saveConnections();
    provider_->forget(login);
    emit connectionsChanged();
    emit changed();
    if (!connections_.empty()) {
        requestRefresh();
    } else {
        monitor_->reset();
    }
}

void AWSCostService::forgetState(const AWSConnection &login) {
    identities_.remove(login);
    coverage_.remove(login);
    QHash<AWSConnection, CostError> problems = fetchProblems_;
    problems.remove(login);
    setFetchProblems(std::move(problems));
    plan_->forget(login);
}

void AWSCostService::disconnectAll() {
    fireAndForget(deleteKeys());
    connections_.clear();
    identities_.clear();
    coverage_.clear();
    setFetchProblems({});
    plan_->reset();
    saveConnections();
    monitor_->reset();
    provider_->forgetAll();
    emit connectionsChanged();
    emit changed();
}

QCoro::Task<void> AWSCostService::saveAccessKeys(QString id, QString secret) {
    const std::optional<std::pair<QString, QString>> keys = trimmedKeys(id, secret);
    if (!keys) {
        throw AWSKeysError::empty();
    }
    const QPointer<AWSCostService> self(this);
    AWSSecretStoring *const secrets = secrets_;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> storeId = secrets->save(keys->first, AWSSecretStoring::accessKeyIdAccount);
        co_await std::move(storeId);
        QCoro::Task<void> storeSecret = secrets->save(keys->second, AWSSecretStoring::secretAccessKeyAccount);
        co_await std::move(storeSecret);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // No half pair stays behind.
        QCoro::Task<void> cleaning = deleteKeys();
        co_await std::move(cleaning);
        std::rethrow_exception(failure);
    }
    if (!self) {
        co_return;
    }
    const AWSConnection keysLogin = AWSConnection::accessKeys();
    forgetState(keysLogin);
    connections_.erase(std::remove(connections_.begin(), connections_.end(), keysLogin), connections_.end());
    add(keysLogin);
}

std::optional<AWSConnection> AWSCostService::coveringLogin(const AWSConnection &login) const {
    const auto own = coverage_.constFind(login);
    if (own == coverage_.cend() || own->isEmpty()) {
        return std::nullopt;
    }
    const auto position = [this](const AWSConnection &which) {
        return std::find(connections_.cbegin(), connections_.cend(), which) - connections_.cbegin();
    };
    for (const AWSConnection &other : connections_) {
        if (other == login) {
            continue;
        }
        const auto theirs = coverage_.constFind(other);
        if (theirs == coverage_.cend()) {
            continue;
        }
        if (*theirs == *own) {
            if (position(other) < position(login)) {
                return other;
            }
        } else if (theirs->contains(*own)) {
            return other;
        }
    }
    return std::nullopt;
}

QCoro::Task<AWSCostService::IdentityResult> AWSCostService::identity(AWSAPI api) {
    AWSAPI::CallerIdentity caller;
    std::optional<CostError> failure;
    try {
        QCoro::Task<AWSAPI::CallerIdentity> asking = api.callerIdentity();
        caller = co_await std::move(asking);
    } catch (...) {
        failure = CostError::from(std::current_exception());
    }
    if (failure) {
        IdentityResult failed = *failure;
        co_return failed;
    }
    AWSIdentity found;
    found.account = caller.account;
    found.arn = caller.arn;
    try {
        QCoro::Task<std::optional<QString>> asking = api.describeOrganization();
        const std::optional<QString> management = co_await std::move(asking);
        found.scope = (!management || *management == caller.account) ? AWSIdentity::Scope::allAccounts
                                                                      : AWSIdentity::Scope::oneAccount;
    } catch (...) {
        found.scope = AWSIdentity::Scope::unknown;
    }
    IdentityResult result = found;
    co_return result;
}

AWSAPI AWSCostService::apiFor(const AWSConnection &login) {
    return makeAPI(QPointer<AWSCredentialProvider>(provider_.get()), login, transport_);
}

QCoro::Task<AWSCostService::IdentityResult> AWSCostService::checkIdentity(AWSConnection login) {
    const QPointer<AWSCostService> self(this);
    QCoro::Task<IdentityResult> asking = identity(apiFor(login));
    IdentityResult result = co_await std::move(asking);
    if (!self) {
        co_return result;
    }
    const AWSIdentity *found = std::get_if<AWSIdentity>(&result);
    const bool listed = std::find(connections_.cbegin(), connections_.cend(), login) != connections_.cend();
    if (found != nullptr && listed) {
        identities_.insert(login, *found);
        if (login.kind() == AWSConnection::Kind::profile && checks_.contains(login.name())) {
            checks_.insert(login.name(), LoginCheck{LoginCheck::Kind::ready, *found, std::nullopt});
        }
        emit changed();
    }
    co_return result;
}

QCoro::Task<AWSCostService::IdentityResult> AWSCostService::check(Draft draft) {
    AWSAPI api;
    if (draft.kind == Draft::Kind::accessKeys) {
        const std::optional<std::pair<QString, QString>> keys = trimmedKeys(draft.id, draft.secret);
        if (!keys) {
            IdentityResult blank = CostError::other(blankKeysText);
            co_return blank;
        }
        AWSCredentials credentials;
        credentials.accessKeyId = keys->first;
        credentials.secretAccessKey = keys->second;
        api.credentials = [credentials] { return fixedCredentials(credentials); };
        api.credentialsRejected = [] { return nothing(); };
        api.transport = transport_;
        api.now = [] { return QDateTime::currentDateTimeUtc(); };
    } else {
        api = apiFor(AWSConnection::profile(draft.name));
    }
    QCoro::Task<IdentityResult> asking = identity(std::move(api));
    IdentityResult result = co_await std::move(asking);
    co_return result;
}

QCoro::Task<void> AWSCostService::checkMissingIdentities() {
    const QPointer<AWSCostService> self(this);
    const std::vector<AWSConnection> logins = connections_;
    for (const AWSConnection &login : logins) {
        if (!self) {
            co_return;
        }
        if (identities_.contains(login)) {
            continue;
        }
        QCoro::Task<IdentityResult> checking = checkIdentity(login);
        co_await std::move(checking);
    }
}

std::shared_ptr<const CostFetching> AWSCostService::makeFetcher() {
    return makeFetcherFor(*defaults_, QPointer<AWSCredentialProvider>(provider_.get()), plan_, transport_);
}

std::shared_ptr<const CostFetching> AWSCostService::makeFetcherFor(const platform::Preferences &defaults,
                                                                   QPointer<AWSCredentialProvider> provider,
                                                                   std::shared_ptr<FetchPlan> plan,
                                                                   Transport transport) {
    using Combined = CombinedCostFetcher<AWSConnection>;
    const std::vector<AWSConnection> logins = loadConnections(defaults);
    if (logins.empty()) {
        throw CostError::notConnected();
    }
    const auto readFresh = [&](const AWSConnection &login) {
        return std::make_shared<AWSCostFetcher>(makeAPI(provider, login, transport));
    };
    std::vector<Combined::Part> parts;
    parts.reserve(logins.size());
    if (std::optional<FetchPlan::TakenRetry> retry = plan->takeRetry()) {
        for (const AWSConnection &login : logins) {
            Combined::Part part{login, nullptr, std::nullopt, false};
            if (retry->only.contains(login)) {
                part.fetcher = readFresh(login);
            } else if (const auto standing = retry->standing.constFind(login); standing != retry->standing.cend()) {
                part.fetcher = std::make_shared<FailedCostFetcher>(*standing);
            } else {
                part.fetcher = readFresh(login);
                if (const auto kept = retry->readings.constFind(login); kept != retry->readings.cend()) {
                    part.reuse = *kept;
                }
                part.reuseAtAnyAge = true;
            }
            parts.push_back(std::move(part));
        }
    } else {
        const Readings reusable = plan->takeReusableReadings();
        for (const AWSConnection &login : logins) {
            Combined::Part part{login, readFresh(login), std::nullopt, false};
            if (const auto kept = reusable.constFind(login); kept != reusable.cend()) {
                part.reuse = *kept;
            }
            parts.push_back(std::move(part));
        }
    }
    Combined::Report report = [plan](Readings results, Problems problems) {
        return recordReport(plan, std::move(results), std::move(problems));
    };
    return std::make_shared<Combined>(std::move(parts), std::move(report));
}

void AWSCostService::applyReadings(const Readings &results, const Problems &problems) {
    const auto listed = [this](const AWSConnection &login) {
        return std::find(connections_.cbegin(), connections_.cend(), login) != connections_.cend();
    };
    QHash<AWSConnection, QSet<QString>> coverage;
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        if (listed(it.key())) {
            coverage.insert(it.key(), accountsOf(it.value()));
        }
    }
    coverage_ = std::move(coverage);
    QHash<AWSConnection, CostError> kept;
    for (auto it = problems.cbegin(); it != problems.cend(); ++it) {
        if (listed(it.key())) {
            kept.insert(it.key(), it.value());
        }
    }
    setFetchProblems(std::move(kept));
    emit changed();
}

void AWSCostService::setFetchProblems(QHash<AWSConnection, CostError> problems) {
    fetchProblems_ = std::move(problems);
    updateSignInWatch();
}

} // namespace tarnwick
