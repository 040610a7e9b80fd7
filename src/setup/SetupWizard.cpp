/*
 * Takes the user from the welcome step to a stored sign-in: it checks the keyring, signs in
 * through the browser, makes a key, offers earlier instances to link, writes the keyring and tool
 * configurations, and fetches the quota before handing over to the guide or the complete step. The
 * button methods start these roads as detached tasks, and running_ keeps a second one from
 * starting until runRoad clears it. A road can outlast the wizard, so after each suspension it
 * tests a QPointer before touching members again. Failures that end a road become an error step.
 */
#include "setup/SetupWizard.h"

#include "agents/CodexKeyMint.h"
#include "platform/Paths.h"
#include "service/APIClient.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/ErrorText.h"
#include "service/FireAndForget.h"
#include "service/MintedKeyRevocation.h"
#include "service/QuotaResponse.h"
#include "service/SourceNames.h"
#include "setup/SetupGuide.h"

#include <QPointer>

#include <algorithm>

namespace tarnwick {

// One struct serves all kinds of step: each of these factories sets the kind and the fields that
// belong to it, and the rest keep their defaults.
SetupStep SetupStep::signingIn() {
    SetupStep step;
    step.kind = Kind::signingIn;
    return step;
}

// Carries the new key and both tokens, because the road that made them ends while the user
// chooses; linkThisMac() or startFresh() resumes from these values.
SetupStep SetupStep::pickInstance(std::vector<Instance> instances, CreateAPIKeyResponse newKeyResponse, QString idToken,
                                  QString refreshToken, std::optional<QString> email) {
    SetupStep step;
    step.kind = Kind::pickInstance;
    step.instances = std::move(instances);
    step.newKeyResponse = std::move(newKeyResponse);
    step.idToken = std::move(idToken);
    step.refreshToken = std::move(refreshToken);
    step.email = std::move(email);
    return step;
}

SetupStep SetupStep::complete(QString email, QString planTier) {
    SetupStep step;
    step.kind = Kind::complete;
    step.completeEmail = std::move(email);
    step.planTier = std::move(planTier);
    return step;
}

SetupStep SetupStep::error(QString message) {
    SetupStep step;
    step.kind = Kind::error;
    step.message = std::move(message);
    return step;
}

SetupWizard::SetupWizard(SetupGuide &guide, AuthService &authService, APIClient &apiClient,
                         std::function<void()> onSignedIn, std::function<void(std::optional<ShellPlace>)> onFinish,
                         Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , guide_(guide)
    , authService_(authService)
    , apiClient_(apiClient)
    , onSignedIn_(std::move(onSignedIn))
    , onFinish_(std::move(onFinish))
    , dependencies_(std::move(dependencies)) {
    // Passes the guide's moves on as the wizard's own signal, since showsStepCount() depends on
    // the guide's step as well as on step_. The guide is held by reference and must outlive the
    // wizard.
    connect(&guide_, &SetupGuide::stepChanged, this, &SetupWizard::stepChanged);
}

SetupWizard::~SetupWizard() = default;

DebugLog &SetupWizard::log() const {
    return dependencies_.log ? *dependencies_.log : DebugLog::shared();
}

QString SetupWizard::homeDirectory() const {
    return dependencies_.homeDirectory.isEmpty() ? platform::Paths::home() : dependencies_.homeDirectory;
}

void SetupWizard::setStep(SetupStep step) {
    // An equal step is dropped without a signal, so showing the same error twice in a row notifies
    // nobody.
    if (!(step_ == step)) {
        step_ = std::move(step);
        emit stepChanged();
    }
}

void SetupWizard::setRunning(bool running) {
    if (running_ != running) {
        running_ = running;
        emit isRunningChanged();
    }
}

void SetupWizard::setWaitingForBrowser(bool waiting) {
    if (waitingForBrowser_ != waiting) {
        waitingForBrowser_ = waiting;
        emit waitingForBrowserChanged();
    }
}

// Wraps a road so that running_ is cleared in one place, whichever co_return the road left by. The
// task is a by-value parameter and so lives in this coroutine's frame until it is done.
QCoro::Task<void> SetupWizard::runRoad(QCoro::Task<void> road) {
    const QPointer<SetupWizard> self(this);
    co_await road;
    if (self) {
        self->setRunning(false);
    }
}

// ---- Buttons -------------------------------------------------------------------------------------------------

void SetupWizard::beginSignIn() {
    if (running_) {
        return;
    }
    // QCoro tasks run at once up to their first suspension, so the flag and the step are set
    // before the road is made. Set afterwards, they would overwrite the result of a road that
    // ended without suspending and leave running_ true.
    setRunning(true);
    setStep(SetupStep::signingIn());
    fireAndForget(runRoad(signIn()), dependencies_.log);
}

void SetupWizard::cancelSignIn() {
    // Does nothing outside the browser wait: once the key is being made or stored, the road runs
    // to its end.
    if (waitingForBrowser_ && dependencies_.cancelSignIn) {
        dependencies_.cancelSignIn();
    }
}

// Takes the id as given, without looking it up; canLinkThisMac() checks that it belongs to a
// listed instance.
void SetupWizard::choose(QString instanceID) {
    if (linkTo_ != instanceID) {
        linkTo_ = std::move(instanceID);
        emit linkToChanged();
    }
}

bool SetupWizard::canLinkThisMac() const {
    if (running_ || step_.kind != SetupStep::Kind::pickInstance || !linkTo_) {
        return false;
    }
    // The id must match an instance of the current step, which also guarantees that the find_if in
    // linkThisMac() has a result to dereference.
    return std::any_of(step_.instances.begin(), step_.instances.end(),
                       [this](const Instance &instance) { return instance.id == *linkTo_; });
}

void SetupWizard::linkThisMac() {
    if (!canLinkThisMac()) {
        return;
    }
    // Copied before setStep() below replaces step_ with a signingIn step, which has no instances,
    // key or tokens.
    const SetupStep values = step_;
    const Instance chosen = *std::find_if(values.instances.begin(), values.instances.end(),
                                          [this](const Instance &instance) { return instance.id == *linkTo_; });
    setRunning(true);
    setStep(SetupStep::signingIn());
    fireAndForget(runRoad(linkInstance(chosen, values)), dependencies_.log);
}

void SetupWizard::startFresh() {
    // One road at a time: a second press (or "Link this computer") during the storing would mint and record twice.
    if (running_ || step_.kind != SetupStep::Kind::pickInstance || !step_.newKeyResponse) {
        return;
    }
    const SetupStep values = step_;
    setRunning(true);
    setStep(SetupStep::signingIn());
    fireAndForget(runRoad(storeKeys(*values.newKeyResponse, values.idToken, values.refreshToken, values.email)),
                  dependencies_.log);
}

// Changes only the step shown. A choice in linkTo_ stays until a later sign-in lists earlier
// instances and clears it.
void SetupWizard::restart() {
    setStep(SetupStep::welcome());
}

void SetupWizard::finishGuide() {
    if (onFinish_) {
        onFinish_(guide_.placeAfter());
    }
}

// Finishes without a place to open, where finishGuide() passes on the one the guide's steps ask
// for.
void SetupWizard::startMonitoring() {
    if (onFinish_) {
        onFinish_(std::nullopt);
    }
}

bool SetupWizard::showsStepCount() const {
    // Past the sign-in the guide is under way, so the count shows. During sign-in it shows only if
    // the guide would follow; on the complete step it is hidden, because the road ends there.
    if (guide_.step() != SetupGuide::Step::signIn) {
        return true;
    }
    if (step_.kind == SetupStep::Kind::complete) {
        return false;
    }
    return guide_.shouldOffer();
}

// ---- The roads ----------------------------------------------------------------------------------------------

QString SetupWizard::noKeyringText() {
    return QStringLiteral("No keyring answers on this computer: the desktop's keyring (Secret Service) is not "
                          "running, so the sign-in cannot be kept. Start it, then try again.");
}

// Checks in two stages: whether a keyring service answers at all, then whether it stores a test
// item. An empty result means either no problem or that the wizard has gone, so the caller must
// test its own pointer before trusting it.
QCoro::Task<std::optional<QString>> SetupWizard::keyringProblem() {
    const QPointer<SetupWizard> self(this);
    // A local object rather than a reference into dependencies_, so it remains usable in this
    // frame if the wizard goes during an await.
    const KeychainService keychain = dependencies_.keychain.value_or(KeychainService());
    const bool running = co_await keychain.keyringRunning();
    if (!self) {
        co_return std::nullopt;
    }
    if (!running) {
        log().log(QStringLiteral("Keyring check: no Secret Service answers on the session bus; the browser sign-in "
                                 "was not started"));
        co_return noKeyringText();
    }
    std::exception_ptr failure;
    try {
        co_await keychain.checkCanStore();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure) {
        co_return std::nullopt;
    }
    log().log(QStringLiteral("Keyring check: the keyring did not store a test item (") + errorText(failure) +
              QStringLiteral("); the browser sign-in was not started"));
    co_return signInFailureText(failure);
}

QCoro::Task<void> SetupWizard::signIn() {
    const QPointer<SetupWizard> self(this);
    // The sign-in and its key are kept in the keyring: one that cannot keep them is found before the browser
    // opens and a key is made, or every "Try again" would leave another key live on the account.
    const std::optional<QString> keyring = co_await keyringProblem();
    if (!self) {
        co_return;
    }
    if (keyring) {
        setStep(SetupStep::error(*keyring));
        co_return;
    }
    std::optional<AuthService::SignInResult> signedIn;
    std::optional<CreateAPIKeyResponse> key;
    std::exception_ptr failure;
    try {
        // True only if a cancel function exists, so the flag means a wait that cancelSignIn() can
        // act on.
        setWaitingForBrowser(static_cast<bool>(dependencies_.cancelSignIn));
        signedIn = co_await authService_.signIn();
        if (!self) {
            co_return;
        }
        // Cleared before the key is made, as only the browser part can be cancelled.
        setWaitingForBrowser(false);
        // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
        QString label = SourceNames::appKeyLabel();
        key = co_await AuthService::mintAPIKey(apiClient_, signedIn->idToken, std::move(label), std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Covers the path where signIn() threw and skipped the reset above; after a success it changes
    // nothing and emits nothing.
    setWaitingForBrowser(false);
    if (failure) {
        // A cancelled sign-in is the user's own choice and returns to the welcome step without an
        // error text.
        setStep(isSignInCancelled(failure) ? SetupStep::welcome() : SetupStep::error(describe(failure)));
        co_return;
    }

    std::optional<std::vector<Instance>> listed;
    try {
        listed = co_await apiClient_.listAPIKeys(signedIn->idToken);
    } catch (...) {
        // A failed listing is not reported: the road goes on as if there were no earlier instances.
    }
    if (!self) {
        co_return;
    }
    // The listing comes after the new key was made and can contain it, so that key is filtered out
    // by id. A list of A and the new key leaves A to offer; a list of the new key alone leaves
    // nothing, and the road goes straight to storing.
    std::vector<Instance> earlier;
    if (listed) {
        std::copy_if(listed->begin(), listed->end(), std::back_inserter(earlier),
                     [&key](const Instance &instance) { return instance.id != key->id; });
    }
    if (!earlier.empty()) {
        // Drops a choice left from an earlier pick, so linking stays disabled until the user
        // chooses from this list.
        if (linkTo_) {
            linkTo_.reset();
            emit linkToChanged();
        }
        // The road ends here with nothing stored yet; runRoad() then clears running_, which lets
        // the pick step's buttons work.
        setStep(SetupStep::pickInstance(std::move(earlier), *key, signedIn->idToken, signedIn->refreshToken,
                                        signedIn->email));
        co_return;
    }
    co_await storeKeys(*key, signedIn->idToken, signedIn->refreshToken, signedIn->email);
}

// Both parameters are copies held in the frame, as step_ has already moved on. Merging is
// optional: whether it works or not, the new key goes on to storeKeys().
QCoro::Task<void> SetupWizard::linkInstance(Instance instance, SetupStep values) {
    const QPointer<SetupWizard> self(this);
    const CreateAPIKeyResponse key = *values.newKeyResponse;
    std::exception_ptr mergeFailure;
    try {
        co_await apiClient_.mergeAPIKey(instance.id, key.id, values.idToken);
    } catch (...) {
        mergeFailure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // The earlier label is carried over only after a successful merge; an unmerged instance keeps
    // its name to itself.
    if (!mergeFailure && instance.label) {
        try {
            co_await apiClient_.updateAPIKey(key.id, *instance.label, values.idToken);
        } catch (...) {
            // The new key keeps its own label.
        }
        if (!self) {
            co_return;
        }
    }
    if (mergeFailure) {
        log().log(QStringLiteral("Instance merge failed: ") + errorText(mergeFailure) +
                  QStringLiteral(". Continuing without merge."));
    }
    co_await storeKeys(key, values.idToken, values.refreshToken, values.email);
}

// The order matters: the keyring first, then the Claude Code configuration, then Codex, then the
// quota, and only then is the sign-in announced. Each failure stops the later stages.
QCoro::Task<void> SetupWizard::storeKeys(CreateAPIKeyResponse key, QString idToken, QString refreshToken,
                                         std::optional<QString> email) {
    const QPointer<SetupWizard> self(this);
    const KeychainService keychain = dependencies_.keychain.value_or(KeychainService());
    // C++ allows no co_await inside a catch handler, so the failure is kept and handled after the
    // block, where the revocation can be awaited.
    std::exception_ptr failure;
    try {
        // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
        KeychainService::Credentials credentials{key.key, key.id, idToken, refreshToken};
        co_await keychain.saveCredentials(std::move(credentials));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // The key is stored last, so nothing holds it now.
        log().log(QStringLiteral("Storing the sign-in in the keyring failed: ") + errorText(failure));
        // Awaited before the error step appears, and running_ is still true, so a new attempt
        // cannot make another key while this one is being revoked.
        co_await MintedKeyRevocation::revoke(apiClient_, key, &log());
        if (!self) {
            co_return;
        }
        setStep(SetupStep::error(describe(failure)));
        co_return;
    }

    const ConfigService config(homeDirectory(), dependencies_.config);
    try {
        // Captures only a copy of the key and works on the ConfigService it is given, so the
        // worker never touches the wizard.
        auto edit = [apiKey = key.key](const ConfigService &worker) {
            worker.writeClaudeCodeTelemetry(apiKey);
            worker.saveSource(ConfigService::claudeCodeType, apiKey);
        };
        co_await config.onWorker(std::move(edit));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        setStep(SetupStep::error(describe(failure)));
        co_return;
    }

    try {
        const bool codexInstalled = co_await config.isCodexInstalled();
        if (!self) {
            co_return;
        }
        if (codexInstalled && !config.codexConfigKey()) {
            // A key is only made for a configuration it can be written into: never one left unused on the account.
            const std::function<bool()> gone = [self] { return !self; };
            // The gone callback captures the QPointer by value, so it can still be asked after the
            // wizard has been destroyed.
            const CodexKeyMint codex = co_await mintCodexKey(config, apiClient_, idToken, gone, &log());
            if (!self) {
                co_return;
            }
            if (codex.end == CodexKeyMint::End::written) {
                log().log(QStringLiteral("Codex detected — configured telemetry with key ") + codex.minted->keyPrefix +
                          QStringLiteral("..."));
            } else {
                // An end other than written is not in itself an error: if it carries no failure,
                // this stays null and the road goes on without a new Codex key.
                failure = codex.failure;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        setStep(SetupStep::error(describe(failure)));
        co_return;
    }

    std::optional<QuotaResponse> quota;
    // fetchQuota() takes no key, so the client is given the new one first. The quota supplies the
    // plan for the complete step, and a failed fetch ends the road with an error.
    apiClient_.setApiKey(key.key);
    try {
        quota = co_await apiClient_.fetchQuota();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        setStep(SetupStep::error(describe(failure)));
        co_return;
    }

    if (onSignedIn_) {
        onSignedIn_();
    }
    // The callback is outside code and may destroy the wizard, so the pointer is tested even
    // though nothing was awaited.
    if (!self) {
        co_return;
    }
    // When the guide takes over, step_ stays at signingIn; the guide's move to its tools step is
    // what changes the window. Otherwise the wizard shows its own complete step.
    if (guide_.shouldOffer()) {
        guide_.beginAfterSignIn();
        co_return;
    }
    setStep(SetupStep::complete(email.value_or(QStringLiteral("Unknown")), quota->planTier));
}

// Rethrows to pick the text by exception type: configuration errors bring their own, all others
// get the sign-in text. The pointer must not be null, which callers ensure by testing failure
// first.
QString SetupWizard::describe(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const ConfigService::ConfigError &configError) {
        return configError.userText();
    } catch (...) {
        return signInFailureText(std::current_exception());
    }
}

} // namespace tarnwick

#include "moc_SetupWizard.cpp"
