#include "costs/aws/AWSCostService.h"

#include "costs/aws/AWSCLI.h"
#include "costs/aws/AWSKeychainSecrets.h"
#include "costs/aws/AWSProcessRunner.h"
#include "costs/aws/AWSSignInWatcher.h"
#include "costs/aws/CostMonitor.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "service/FireAndForget.h"

#include <QCoroSignal>
#include <QCoroTimer>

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
    , openPage_(std::move(inputs.openPage))
    , watcher_(inputs.watcher)
    , signInTimeout_(inputs.signInTimeout)
    , pauseStep_(std::max(inputs.pauseStep, std::chrono::milliseconds(1)))
    , signInRunner_(std::make_unique<AWSProcessRunner>()) {
    if (!locateCLI_) {
        locateCLI_ = [] {
            const QString shell = qEnvironmentVariable("SHELL");
            return locateAWSCLI(shell.isEmpty() ? std::nullopt : std::optional<QString>(shell));
        };
    }
    if (!openPage_) {
        const auto workspace = std::make_shared<const platform::Workspace>();
        openPage_ = [workspace](const QUrl &address) {
            workspace->open(address, platform::Workspace::OpenPolicy::OutsideData);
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
    // Ends the `aws sso login` runs still going; their tasks find the service gone when they resume.
    signInRunner_.reset();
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
    if (signIn_.kind != SignIn::Kind::waiting) {
        signInCode_.clear();
    }
    emit changed();
}

void AWSCostService::setSignInCode(QString code) {
    if (signInCode_ == code) {
        return;
    }
    signInCode_ = std::move(code);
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
                if (weak) {
                    weak->signInCacheChanged();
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
        const std::optional<QString> profile =
            login.kind() == AWSConnection::Kind::profile ? std::optional<QString>(login.name()) : std::nullopt;
        return std::make_shared<AWSCostFetcher>(makeAPI(provider, login, transport), profile);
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

// ---- the re-check of failing logins ---------------------------------------------------------------------------

namespace {

// Problems a sign-in or a second try may cure; the others need the user to change something in AWS.
bool worthRechecking(const CostError &problem) {
    switch (problem.kind()) {
    case CostError::Kind::needsSignIn:
    case CostError::Kind::notConnected:
    case CostError::Kind::cliMissing:
    case CostError::Kind::credentialsInvalid:
    case CostError::Kind::network:
        return true;
    case CostError::Kind::other:
    case CostError::Kind::notEnabled:
    case CostError::Kind::accessDenied:
        break;
    }
    return false;
}

QCoro::Task<void> sleepStep(std::chrono::milliseconds length) {
    QCoro::Task<void> sleeping = QCoro::sleepFor(length);
    co_await std::move(sleeping);
}

} // namespace

QCoro::Task<void> AWSCostService::recheckLogins() {
    if (isRetrying) {
        retryWanted = true;
        co_return;
    }
    const QPointer<AWSCostService> self(this);
    isRetrying = true;
    retryWanted = false;
    do {
        retryWanted = false;
        QCoro::Task<void> checking = checkLogins();
        co_await std::move(checking);
        if (!self) {
            co_return;
        }
    } while (retryWanted);
    isRetrying = false;
}

QCoro::Task<void> AWSCostService::checkLogins() {
    const QPointer<AWSCostService> self(this);
    std::vector<AWSConnection> candidates;
    for (const AWSConnection &login : connections_) {
        const auto problem = fetchProblems_.constFind(login);
        if (problem != fetchProblems_.cend() && worthRechecking(*problem)) {
            candidates.push_back(login);
        }
    }
    if (candidates.empty()) {
        co_return;
    }

    // All at once: each check starts running as it is made and is collected below.
    std::vector<QCoro::Task<IdentityResult>> checks;
    checks.reserve(candidates.size());
    for (const AWSConnection &login : candidates) {
        provider_->forget(login); // fresh credentials from the CLI, the files or the keyring
        checks.push_back(checkIdentity(login));
    }
    QSet<AWSConnection> passed;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        IdentityResult result = co_await std::move(checks[i]);
        if (std::holds_alternative<AWSIdentity>(result)) {
            passed.insert(candidates[i]);
        }
    }
    if (!self) {
        co_return;
    }

    while (monitor_->isRefreshing()) {
        QCoro::Task<void> waiting = sleepStep(monitorIdlePoll);
        co_await std::move(waiting);
        if (!self) {
            co_return;
        }
    }

    QSet<AWSConnection> only;
    for (const AWSConnection &login : passed) {
        const bool listed = std::find(connections_.cbegin(), connections_.cend(), login) != connections_.cend();
        if (listed && fetchProblems_.contains(login)) {
            only.insert(login);
        }
    }
    if (only.isEmpty()) {
        co_return;
    }
    FetchPlan::Problems standing;
    for (auto it = fetchProblems_.cbegin(); it != fetchProblems_.cend(); ++it) {
        if (!only.contains(it.key())) {
            standing.insert(it.key(), it.value());
        }
    }
    plan_->setRetry(only, standing);
    const std::shared_ptr<FetchPlan> plan = plan_;
    QCoro::Task<void> reading = monitor_->retry();
    co_await std::move(reading);
    // A retry the reading did not take must not reach a later one.
    plan->clearRetry();
}

// ---- the sign-in cache -------------------------------------------------------------------------------------------

void AWSCostService::signInCacheChanged() {
    if (cacheRetry_) {
        cacheChangedAgain_ = true;
        return;
    }
    cacheRetry_ = true;
    fireAndForget(reactToSignInCache());
}

QCoro::Task<void> AWSCostService::reactToSignInCache() {
    const QPointer<AWSCostService> self(this);
    do {
        cacheChangedAgain_ = false;
        QCoro::Task<void> checking = recheckLogins();
        co_await std::move(checking);
        if (!self) {
            co_return;
        }
        // The pause counts time asleep too; it ends early once nothing is watched any more.
        const std::chrono::nanoseconds deadline = clock_->bootTime() + signInCachePause;
        while (isWatching_ && clock_->bootTime() < deadline) {
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock_->bootTime());
            QCoro::Task<void> sleeping = sleepStep(std::min(remaining, pauseStep_));
            co_await std::move(sleeping);
            if (!self) {
                co_return;
            }
        }
    } while (cacheChangedAgain_ && isWatching_);
    cacheRetry_ = false;
}

// ---- the in-app sign-in ------------------------------------------------------------------------------------------

void AWSCostService::startSignIn() {
    if (signIn_.kind == SignIn::Kind::waiting) {
        return;
    }
    std::vector<AWSProfiles::SignInTarget> targets;
    for (const AWSConnection &login : connections_) {
        const auto target = signInTargets_.constFind(login);
        if (!fetchProblems_.contains(login) || target == signInTargets_.cend()) {
            continue;
        }
        if (std::find(targets.cbegin(), targets.cend(), *target) == targets.cend()) {
            targets.push_back(*target);
        }
    }
    if (targets.empty()) {
        return;
    }
    ++signInAttempt_;
    setSignIn({SignIn::Kind::waiting, QString()});
    fireAndForget(runSignIn(std::move(targets), signInAttempt_));
}

QCoro::Task<void> AWSCostService::runSignIn(std::vector<AWSProfiles::SignInTarget> targets, int attempt) {
    const QPointer<AWSCostService> self(this);
    QCoro::Task<std::optional<QString>> signingIn = runSSOLogin(std::move(targets));
    const std::optional<QString> failure = co_await std::move(signingIn);
    if (!self) {
        co_return;
    }
    // Even a failed or abandoned sign-in may have repaired some logins.
    QCoro::Task<void> checking = recheckLogins();
    co_await std::move(checking);
    if (!self || signInAttempt_ != attempt) {
        co_return;
    }
    if (failure && !signInTargets_.isEmpty()) {
        setSignIn({SignIn::Kind::failed, *failure});
    } else {
        setSignIn({});
    }
}

void AWSCostService::cancelSignIn() {
    if (signIn_.kind != SignIn::Kind::waiting) {
        return;
    }
    ++signInAttempt_;
    setSignIn({});
}

QCoro::Task<std::optional<QString>> AWSCostService::runSSOLogin(std::vector<AWSProfiles::SignInTarget> targets) {
    const QPointer<AWSCostService> self(this);
    const int attempt = signInAttempt_;
    QCoro::Task<std::optional<QString>> locating = locateCLI_();
    const std::optional<QString> cli = co_await std::move(locating);
    std::optional<QString> failure;
    if (!cli) {
        failure = cliMissingText;
        co_return failure;
    }
    for (const AWSProfiles::SignInTarget &target : targets) {
        if (!self) {
            co_return failure;
        }
        // A name the CLI could read as an option never reaches it.
        if (!AWSProfiles::isSafeProfileName(target.name())) {
            failure = signInRefusedText;
            co_return failure;
        }
        const QString option = target.kind() == AWSProfiles::SignInTarget::Kind::session
                                   ? QStringLiteral("--sso-session")
                                   : QStringLiteral("--profile");
        // The CLI only prints the page to visit: a browser it started would belong to the run and end with it.
        const QStringList arguments = {QStringLiteral("sso"), QStringLiteral("login"), QStringLiteral("--no-browser"),
                                       option, target.name()};
        std::optional<std::map<QString, QString>> environment = awsCLIEnvironment(processEnvironment());
        if (attempt == signInAttempt_) {
            setSignInCode(QString()); // the previous target's code is spent
        }
        const auto prompt = std::make_shared<AWSSignInPrompt>([self, attempt](const AWSSignInPrompt::Page &page) {
            if (self) {
                self->openSignInPage(page, attempt);
            }
        });
        AWSProcessResult result;
        bool started = true;
        try {
            QCoro::Task<AWSProcessResult> running =
                signInRunner_->runReading(*cli, arguments, std::move(environment), signInTimeout_,
                                          [prompt](const QByteArray &chunk) { prompt->read(chunk); });
            result = co_await std::move(running);
        } catch (const AWSLaunchError &) {
            started = false;
        }
        prompt->finish();
        if (!started) {
            failure = cliNotStartedText;
            co_return failure;
        }
        if (result.timedOut) {
            failure = signInTimedOutText;
            co_return failure;
        }
        if (result.exitCode != 0) {
            failure = signInRefusedText;
            co_return failure;
        }
    }
    co_return failure;
}

void AWSCostService::openSignInPage(const AWSSignInPrompt::Page &page, int attempt) {
    if (attempt != signInAttempt_ || signIn_.kind != SignIn::Kind::waiting) {
        return;
    }
    openPage_(page.address);
    setSignInCode(page.code);
}

// ---- the settings page's profiles --------------------------------------------------------------------------------

QCoro::Task<void> AWSCostService::checkProfile(QString name, bool keepResult) {
    const QPointer<AWSCostService> self(this);
    if (!keepResult || !checks_.contains(name)) {
        setCheck(name, LoginCheck{});
    }
    const AWSConnection login = AWSConnection::profile(name);
    QCoro::Task<IdentityResult> asking = identity(apiFor(login));
    const IdentityResult result = co_await std::move(asking);
    if (!self) {
        co_return;
    }
    if (const CostError *error = std::get_if<CostError>(&result)) {
        setCheck(name, LoginCheck{LoginCheck::Kind::failed, std::nullopt, *error});
        co_return;
    }
    const AWSIdentity found = std::get<AWSIdentity>(result);
    if (std::find(connections_.cbegin(), connections_.cend(), login) != connections_.cend()) {
        identities_.insert(login, found);
    }
    setCheck(name, LoginCheck{LoginCheck::Kind::ready, found, std::nullopt});
}

std::vector<AWSCostService::Profile> AWSCostService::profiles() const {
    const AWSProfiles::Files files = AWSProfiles::readFiles(home_);
    std::vector<Profile> listed;
    for (const QString &name : AWSProfiles::profileNames(files.config, files.credentials)) {
        if (!AWSProfiles::isSafeProfileName(name)) {
            continue;
        }
        const AWSProfiles::Files again = AWSProfiles::readFiles(home_);
        const AWSProfiles::ProfileKind kind = AWSProfiles::kind(name, again.config, again.credentials);
        if (kind.kind() != AWSProfiles::ProfileKind::Kind::empty) {
            listed.push_back(Profile{name, kind});
        }
    }
    return listed;
}

QCoro::Task<void> AWSCostService::refreshProfileAccountNames(bool force) {
    const std::chrono::nanoseconds now = clock_->bootTime();
    if (!force && profilesCheckedAt_ && now - *profilesCheckedAt_ < profileCheckInterval) {
        co_return;
    }
    // Set before any check runs, so a refresh still checking also holds off the next one.
    profilesCheckedAt_ = now;
    const AWSProfiles::Files files = AWSProfiles::readFiles(home_);
    profileAccountNames_ = AWSProfiles::accountIDs(files.config, files.credentials);

    QStringList names;
    for (const Profile &profile : profiles()) {
        names.append(profile.name);
    }
    const QSet<QString> listed(names.cbegin(), names.cend());
    QMap<QString, LoginCheck> kept;
    for (auto it = checks_.cbegin(); it != checks_.cend(); ++it) {
        if (listed.contains(it.key())) {
            kept.insert(it.key(), it.value());
        }
    }
    for (const QString &name : names) {
        if (!kept.contains(name)) {
            kept.insert(name, LoginCheck{});
        }
    }
    if (kept != checks_) {
        checks_ = std::move(kept);
        emit changed();
    }

    const QPointer<AWSCostService> self(this);
    for (qsizetype start = 0; start < names.size(); start += profileCheckBatch) {
        std::vector<QCoro::Task<void>> batch;
        for (qsizetype i = start; i < std::min(names.size(), start + profileCheckBatch); ++i) {
            batch.push_back(checkProfile(names.at(i), true));
        }
        for (QCoro::Task<void> &check : batch) {
            co_await std::move(check);
        }
        if (!self) {
            co_return;
        }
    }
}

// ---- the Infra page's note ---------------------------------------------------------------------------------------

std::optional<AWSCostService::PageNote> AWSCostService::pageNote() const {
    std::vector<AWSConnection> failing;
    for (const AWSConnection &login : connections_) {
        if (fetchProblems_.contains(login)) {
            failing.push_back(login);
        }
    }
    if (failing.empty()) {
        if (connections_.size() != 1) {
            return std::nullopt;
        }
        const auto found = identities_.constFind(connections_.front());
        if (found == identities_.cend() || found->scope != AWSIdentity::Scope::oneAccount) {
            return std::nullopt;
        }
        // The map keeps its names in character-code order.
        for (auto it = checks_.cbegin(); it != checks_.cend(); ++it) {
            if (it->kind == LoginCheck::Kind::ready && it->identity &&
                it->identity->scope == AWSIdentity::Scope::allAccounts) {
                return PageNote{QStringLiteral("This login sees one AWS account. Add ") + it.key() +
                                    QStringLiteral(" to see them all."),
                                PageNote::Action::openSettings};
            }
        }
        return PageNote{QStringLiteral("This login sees one AWS account. Add your other logins to see them together."),
                        PageNote::Action::openSettings};
    }
    if (signIn_.kind == SignIn::Kind::waiting) {
        QString text = QStringLiteral("Waiting for you to approve in the browser");
        if (!signInCode_.isEmpty()) {
            // The page the CLI named does not fill the code in: the user types it there.
            text += QStringLiteral(" with the code ") + signInCode_;
        }
        return PageNote{text, PageNote::Action::waiting};
    }
    bool allNeedSignIn = true;
    bool allHaveTargets = true;
    QStringList names;
    for (const AWSConnection &login : failing) {
        allNeedSignIn = allNeedSignIn && fetchProblems_.constFind(login)->kind() == CostError::Kind::needsSignIn;
        allHaveTargets = allHaveTargets && signInTargets_.contains(login);
        names.append(login.kind() == AWSConnection::Kind::profile ? login.name()
                                                                 : QStringLiteral("the pasted access keys"));
    }
    QString text = problemsText(names, allNeedSignIn);
    if (signIn_.kind == SignIn::Kind::failed) {
        text = signIn_.text + QLatin1Char(' ') + text;
    }
    return PageNote{text, allNeedSignIn && allHaveTargets ? PageNote::Action::signIn : PageNote::Action::openSettings};
}

QString AWSCostService::problemsText(const QStringList &names, bool needSignIn) {
    const qsizetype count = names.size();
    QString subject;
    if (count == 1) {
        subject = names.front();
    } else if (count <= 3) {
        subject = names.mid(0, count - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
    } else {
        subject = QString::number(count) + QStringLiteral(" logins");
    }
    if (!subject.isEmpty()) {
        subject.replace(0, 1, subject.at(0).toUpper());
    }
    QString verb;
    if (needSignIn) {
        verb = count == 1 ? QStringLiteral("needs you to sign in again") : QStringLiteral("need you to sign in again");
    } else {
        verb = QStringLiteral("couldn't be read");
    }
    const QString pronoun = count == 1 ? QStringLiteral("its") : QStringLiteral("their");
    return subject + QLatin1Char(' ') + verb + QStringLiteral(", so ") + pronoun +
           QStringLiteral(" accounts are missing from the total.");
}

} // namespace tarnwick

#include "moc_AWSCostService.cpp"
