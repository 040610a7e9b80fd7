#include "setup/SetupWizardModel.h"

#include "quota/QuotaState.h"
#include "service/FireAndForget.h"
#include "setup/GuideDictation.h"
#include "setup/SetupGuide.h"

namespace tarnwick {

namespace {

using Step = SetupGuide::Step;
using Kind = SetupStep::Kind;
using BandKind = SetupGuide::BandState::Kind;

const QString notNowTitle = QStringLiteral("Not now");
const QString continueTitle = QStringLiteral("Continue");

} // namespace

SetupWizardModel::SetupWizardModel(SetupWizard &wizard, GuideDictation *dictation, QObject *parent)
    : QObject(parent)
    , wizard_(wizard)
    , dictation_(dictation) {
    SetupGuide *guide = &wizard_.guide();
    for (auto signal : {&SetupGuide::stepChanged, &SetupGuide::isApplyingChanged, &SetupGuide::problemChanged,
                        &SetupGuide::navigationChanged, &SetupGuide::toolsChanged, &SetupGuide::packIDChanged,
                        &SetupGuide::choicesChanged, &SetupGuide::notificationPermissionChanged,
                        &SetupGuide::screensaverInstalledChanged, &SetupGuide::claudeCodeModChanged,
                        &SetupGuide::wantsAWSChanged, &SetupGuide::outcomesChanged}) {
        connect(guide, signal, this, &SetupWizardModel::changed);
    }
    for (auto signal : {&SetupWizard::stepChanged, &SetupWizard::linkToChanged, &SetupWizard::isRunningChanged,
                        &SetupWizard::waitingForBrowserChanged}) {
        connect(&wizard_, signal, this, &SetupWizardModel::changed);
    }
    if (dictation_) {
        connect(dictation_, &GuideDictation::changed, this, &SetupWizardModel::changed);
    }
}

SetupWizardModel::~SetupWizardModel() = default;

QObject *SetupWizardModel::guideObject() const {
    return &wizard_.guide();
}

QObject *SetupWizardModel::dictationObject() const {
    return dictation_.data();
}

// ---- Header -----------------------------------------------------------------------------------------------------

QString SetupWizardModel::phase() const {
    if (wizard_.guide().step() != Step::signIn) {
        return QStringLiteral("guide");
    }
    switch (wizard_.step().kind) {
    case Kind::welcome:
        return QStringLiteral("welcome");
    case Kind::signingIn:
        return QStringLiteral("signingIn");
    case Kind::pickInstance:
        return QStringLiteral("pickInstance");
    case Kind::complete:
        return QStringLiteral("complete");
    case Kind::error:
        return QStringLiteral("error");
    }
    return QStringLiteral("welcome");
}

bool SetupWizardModel::showsMark() const {
    return wizard_.guide().step() != Step::signIn;
}

bool SetupWizardModel::showsStepCount() const {
    return wizard_.showsStepCount();
}

int SetupWizardModel::position() const {
    return wizard_.guide().position();
}

int SetupWizardModel::count() const {
    return static_cast<int>(wizard_.guide().steps().size());
}

QString SetupWizardModel::countText() const {
    return QString::number(position()) + QStringLiteral(" of ") + QString::number(count());
}

QString SetupWizardModel::headerName() const {
    return showsStepCount() ? QStringLiteral("Step ") + countText() : QStringLiteral("Tarnwick setup");
}

// ---- Phases -----------------------------------------------------------------------------------------------------

QString SetupWizardModel::instanceName(const Instance &instance) {
    if (instance.label) {
        return *instance.label;
    }
    if (instance.keyPrefix) {
        return *instance.keyPrefix;
    }
    return instance.id.left(8);
}

QString SetupWizardModel::instanceTag(const Instance &instance) {
    if (instance.orphaned.value_or(false)) {
        return QStringLiteral("orphaned");
    }
    if (instance.revokedAt) {
        return QStringLiteral("revoked");
    }
    return QStringLiteral("active");
}

QVariantList SetupWizardModel::instances() const {
    QVariantList rows;
    if (wizard_.step().kind != Kind::pickInstance) {
        return rows;
    }
    for (const Instance &instance : wizard_.step().instances) {
        const QString tag = instanceTag(instance);
        rows.append(QVariantMap{
            {QStringLiteral("id"), instance.id},
            {QStringLiteral("name"), instanceName(instance)},
            {QStringLiteral("sourceType"), instance.sourceType.value_or(QString())},
            {QStringLiteral("tag"), tag},
            {QStringLiteral("good"), tag == QLatin1String("active")},
            {QStringLiteral("chosen"), wizard_.linkTo() == instance.id},
        });
    }
    return rows;
}

QString SetupWizardModel::completeEmail() const {
    return wizard_.step().kind == Kind::complete ? wizard_.step().completeEmail : QString();
}

QString SetupWizardModel::planLine(const QString &planTier) {
    return QuotaState::displayName(planTier) + QStringLiteral(" plan");
}

QString SetupWizardModel::planLine() const {
    return wizard_.step().kind == Kind::complete ? planLine(wizard_.step().planTier) : QString();
}

QString SetupWizardModel::errorMessage() const {
    return wizard_.step().kind == Kind::error ? wizard_.step().message : QString();
}

QVariantMap SetupWizardModel::texts() {
    return {
        {QStringLiteral("wordmark"), QStringLiteral("Tarnwick")},
        {QStringLiteral("welcomeTitle"), QStringLiteral("Tarnwick")},
        {QStringLiteral("welcomeTagline"), QStringLiteral("Know where every token goes.")},
        {QStringLiteral("welcomeNote"),
         QStringLiteral("Signing in opens your browser. A few optional choices follow, each one skippable.")},
        {QStringLiteral("haveAccount"), QStringLiteral("Already have an account?")},
        {QStringLiteral("logIn"), QStringLiteral("Log in")},
        {QStringLiteral("signUp"), QStringLiteral("Sign up")},
        {QStringLiteral("signingIn"), QStringLiteral("Signing in…")},
        {QStringLiteral("signingInDetail"), QStringLiteral("Finish in your browser, then come back here.")},
        {QStringLiteral("pickTitle"), QStringLiteral("Used Tarnwick before?")},
        {QStringLiteral("pickDetail"),
         QStringLiteral("Link this computer to an earlier instance to keep its leaderboard history together, or start "
                        "fresh.")},
        {QStringLiteral("completeTitle"), QStringLiteral("You're all set")},
        {QStringLiteral("errorTitle"), QStringLiteral("Something went wrong")},
        {QStringLiteral("back"), QStringLiteral("Back")},
    };
}

// ---- Footer -----------------------------------------------------------------------------------------------------

bool SetupWizardModel::backShown() const {
    const SetupGuide &guide = wizard_.guide();
    return guide.step() != Step::signIn && guide.canGoBack();
}

SetupWizardModel::Actions SetupWizardModel::primaryAction() const {
    return wizard_.guide().step() == Step::signIn ? wizardActions() : guideActions();
}

QString SetupWizardModel::secondaryTitle() const {
    const Actions actions = primaryAction();
    return actions.secondary ? actions.secondary->title : QString();
}

bool SetupWizardModel::secondaryEnabled() const {
    const Actions actions = primaryAction();
    return actions.secondary && actions.secondary->enabled;
}

SetupWizardModel::Actions SetupWizardModel::wizardActions() const {
    SetupWizard *wizard = &wizard_;
    switch (wizard_.step().kind) {
    case Kind::welcome:
        return {{QStringLiteral("Get started"), true, [wizard] { wizard->beginSignIn(); }}, std::nullopt};
    case Kind::signingIn: {
        Actions actions{{QStringLiteral("Waiting for the browser…"), false, [] {}}, std::nullopt};
        // The browser has no sheet of ours to close: the wait ends here, as a cancelled sign-in.
        if (wizard_.isWaitingForBrowser()) {
            actions.secondary = Action{QStringLiteral("Cancel"), true, [wizard] { wizard->cancelSignIn(); }};
        }
        return actions;
    }
    case Kind::pickInstance:
        return {{QStringLiteral("Link this computer"), wizard_.canLinkThisMac(), [wizard] { wizard->linkThisMac(); }},
                Action{QStringLiteral("Start fresh"), true, [wizard] { wizard->startFresh(); }}};
    case Kind::complete:
        return {{QStringLiteral("Start monitoring"), true, [wizard] { wizard->startMonitoring(); }}, std::nullopt};
    case Kind::error:
        return {{QStringLiteral("Try again"), true, [wizard] { wizard->restart(); }}, std::nullopt};
    }
    return {};
}

bool SetupWizardModel::dictationAvailable() const {
    return dictation_ && dictation_->availability() == DictationAvailability::available;
}

SetupWizardModel::Actions SetupWizardModel::guideActions() const {
    SetupGuide *guide = &wizard_.guide();
    const bool applying = guide->isApplying();
    const auto guidePrimary = [guide] { fireAndForget(guide->primary()); };
    const Action notNow{notNowTitle, !applying, [guide] { guide->complete(SetupGuide::Outcome::skipped()); }};
    const auto primary = [&](QString title, bool enabled) { return Action{std::move(title), enabled, guidePrimary}; };

    switch (guide->step()) {
    case Step::signIn:
        break;
    case Step::tools:
        return {primary(applying ? QStringLiteral("Connecting…") : continueTitle, guide->tools() && !applying), notNow};
    case Step::claudeCode: {
        const std::optional<SetupGuide::BandState> &band = guide->claudeCodeMod();
        if (!band) {
            return {{QStringLiteral("Asking Claude Code…"), false, [] {}}, notNow};
        }
        switch (band->kind) {
        case BandKind::notInstalled:
            return {primary(applying           ? QStringLiteral("Adding…")
                            : guide->problem() ? QStringLiteral("Try again")
                                               : QStringLiteral("Add to Claude Code"),
                            !applying),
                    notNow};
        case BandKind::switchedOff:
            return {primary(applying ? QStringLiteral("Turning on…") : QStringLiteral("Turn back on"), !applying),
                    notNow};
        case BandKind::installed:
        case BandKind::claudeMissing:
        case BandKind::notBundled:
            return {primary(continueTitle, true), std::nullopt};
        }
        break;
    }
    case Step::sounds:
        return {primary(guide->selectedPack() ? QStringLiteral("Use these sounds") : continueTitle, true), notNow};
    case Step::awake: {
        const bool turnOn = guide->awakeOn() && guide->env().awakeEnabled && !guide->env().awakeEnabled();
        return {primary(turnOn ? QStringLiteral("Turn on") : continueTitle, true), notNow};
    }
    case Step::dictation: {
        if (!dictationAvailable()) {
            return {{continueTitle, true,
                     [guide] { guide->complete(SetupGuide::Outcome::off(SetupGuide::notAvailableText)); }},
                    std::nullopt};
        }
        const bool turnOn = guide->dictationOn() && guide->env().dictationEnabled && !guide->env().dictationEnabled();
        return {primary(turnOn ? QStringLiteral("Turn on dictation") : continueTitle, true), notNow};
    }
    case Step::alerts: {
        const bool ask = guide->paceAlertsOn() && guide->notificationPermission() == PaceNotifier::Permission::notAsked;
        return {primary(ask ? QStringLiteral("Turn on alerts") : continueTitle, !applying), notNow};
    }
    case Step::screensaver:
        if (!guide->screensaverAvailable()) {
            return {primary(continueTitle, true), std::nullopt};
        }
        return {primary(guide->screensaverInstalled() ? QStringLiteral("Use this design")
                                                      : QStringLiteral("Install screensaver"),
                        true),
                notNow};
    case Step::aws:
        if (guide->awsConnected()) {
            return {primary(continueTitle, true), std::nullopt};
        }
        return {primary(QStringLiteral("Set up AWS"), true), notNow};
    case Step::done: {
        SetupWizard *wizard = &wizard_;
        return {{guide->firstStep() == Step::signIn ? QStringLiteral("Start monitoring") : QStringLiteral("Done"), true,
                 [wizard] { wizard->finishGuide(); }},
                std::nullopt};
    }
    }
    return {};
}

// ---- Buttons ----------------------------------------------------------------------------------------------------

void SetupWizardModel::runPrimary() {
    const Action action = primaryAction().primary;
    if (action.enabled && action.run) {
        action.run();
    }
}

void SetupWizardModel::runSecondary() {
    const std::optional<Action> action = primaryAction().secondary;
    if (action && action->enabled && action->run) {
        action->run();
    }
}

void SetupWizardModel::back() {
    if (backShown()) {
        wizard_.guide().back();
    }
}

void SetupWizardModel::choose(const QString &instanceID) {
    wizard_.choose(instanceID);
}

void SetupWizardModel::logIn() {
    wizard_.beginSignIn();
}

void SetupWizardModel::signUp() {
    if (onSignUp) {
        onSignUp();
    }
}

} // namespace tarnwick
