/*
 * Turns the state of the wizard and its guide into the strings, flags, rows and buttons that the
 * setup window binds to. The model keeps no copy of that state: a getter reads the wizard or the
 * guide when asked, and their change signals are forwarded as the single `changed`, on which
 * bindings read again. The guide's step decides who is in charge: at `signIn` the wizard's phase
 * supplies screen and footer, past it the guide does. A press travels the other way, through
 * runPrimary() or runSecondary(), which build the footer afresh and run the closure found there,
 * so it acts on the state of that moment.
 */
#include "setup/SetupWizardModel.h"

#include "quota/QuotaState.h"
#include "service/FireAndForget.h"
#include "setup/SetupGuide.h"

#include <QQmlEngine>

namespace tarnwick {

namespace {

using Step = SetupGuide::Step;
using Kind = SetupStep::Kind;

const QString notNowTitle = QStringLiteral("Not now");

} // namespace

SetupWizardModel::SetupWizardModel(SetupWizard &wizard, QObject *parent)
    : QObject(parent)
    , wizard_(wizard) {
    SetupGuide *guide = &wizard_.guide();
    // The braced list works because its signal pointers have one type; a signal with other
    // parameters needs a connect of its own.
    for (auto signal : {&SetupGuide::stepChanged, &SetupGuide::isApplyingChanged, &SetupGuide::problemChanged,
                        &SetupGuide::navigationChanged, &SetupGuide::toolsChanged, &SetupGuide::outcomesChanged,
                        &SetupGuide::stepStateChanged}) {
        // With `this` as the receiver, Qt drops the connection when the model is destroyed, so a
        // guide that lives on does not call into it.
        connect(guide, signal, this, &SetupWizardModel::changed);
    }
    // The steps' state objects, and the other objects their screens are made with, are the guide's: the screens
    // that show them never own them.
    for (const SetupGuide::StepDefinition &definition : guide->definitions()) {
        if (definition.state) {
            // Left unmarked, a parentless object that reaches QML through a method call may be
            // taken over by the engine and deleted at garbage collection, while the definition
            // still holds it.
            QQmlEngine::setObjectOwnership(definition.state.get(), QQmlEngine::CppOwnership);
        }
        for (const QVariant &property : definition.screenProperties) {
            // A property that holds something other than an object converts to null here and is
            // passed over.
            if (QObject *const object = property.value<QObject *>()) {
                QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
            }
        }
    }
    for (auto signal : {&SetupWizard::stepChanged, &SetupWizard::linkToChanged, &SetupWizard::isRunningChanged,
                        &SetupWizard::waitingForBrowserChanged}) {
        connect(&wizard_, signal, this, &SetupWizardModel::changed);
    }
}

SetupWizardModel::~SetupWizardModel() = default;

QObject *SetupWizardModel::guideObject() const {
    return &wizard_.guide();
}

// ---- Header -----------------------------------------------------------------------------------------------------

QString SetupWizardModel::phase() const {
    // The guide is asked first because the wizard's own step keeps its last value after the guide
    // has moved on.
    if (wizard_.guide().step() != Step::signIn) {
        return QStringLiteral("guide");
    }
    // No default case, so a compiler that checks enum switches can point out a Kind added later;
    // the return at the end serves a value outside the enum.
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

// At position 2 of four steps this gives "2 of 4", and headerName() makes "Step 2 of 4" of it.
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
    // An id shorter than 8 characters comes back whole.
    return instance.id.left(8);
}

QString SetupWizardModel::instanceTag(const Instance &instance) {
    // An unset flag counts as not orphaned. An instance that is both orphaned and revoked is
    // tagged "orphaned", and its row is not `good`.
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
        // `chosen` compares an optional with an id: while nothing is picked, the empty optional
        // equals no id and no row is marked.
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

// Exposed as a CONSTANT property, so bindings do not read it again: text that depends on state
// needs a getter with `changed` instead.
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

// Returns both buttons, despite the name. The title and enabling getters each call it again, so
// building the actions must stay free of side effects; the work belongs inside the closures.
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
    // The closures capture this pointer and not the model, so a copied action depends on the
    // wizard's lifetime alone.
    SetupWizard *wizard = &wizard_;
    switch (wizard_.step().kind) {
    case Kind::welcome:
        return {{QStringLiteral("Get started"), true, [wizard] { wizard->beginSignIn(); }}, std::nullopt};
    case Kind::signingIn: {
        Actions actions{{QStringLiteral("Waiting for the browser…"), false, [] {}}, std::nullopt};
        // The browser has no sheet of ours to close: the wait ends here, as a cancelled sign-in.
        if (wizard_.isWaitingForBrowser()) {
            // The signingIn kind also covers the making of an instance link, so the kind alone
            // cannot decide whether there is a browser wait to cancel.
            actions.secondary = Action{QStringLiteral("Cancel"), true, [wizard] { wizard->cancelSignIn(); }};
        }
        return actions;
    }
    case Kind::pickInstance:
        // Linking needs a chosen id that is in the current list; starting fresh needs no choice
        // and stays enabled.
        return {{QStringLiteral("Link this computer"), wizard_.canLinkThisMac(), [wizard] { wizard->linkThisMac(); }},
                Action{QStringLiteral("Start fresh"), true, [wizard] { wizard->startFresh(); }}};
    case Kind::complete:
        return {{QStringLiteral("Start monitoring"), true, [wizard] { wizard->startMonitoring(); }}, std::nullopt};
    case Kind::error:
        return {{QStringLiteral("Try again"), true, [wizard] { wizard->restart(); }}, std::nullopt};
    }
    return {};
}

SetupWizardModel::Actions SetupWizardModel::guideActions() const {
    SetupGuide *guide = &wizard_.guide();
    const SetupGuide::Step step = guide->step();
    if (step == Step::signIn) {
        return {};
    }
    if (step == Step::done) {
        SetupWizard *wizard = &wizard_;
        // Both titles run the same finishGuide(). A guide whose first step is the sign-in ends
        // with "Start monitoring", one that begins at a later step with "Done".
        return {{guide->firstStep() == Step::signIn ? QStringLiteral("Start monitoring") : QStringLiteral("Done"), true,
                 [wizard] { wizard->finishGuide(); }},
                std::nullopt};
    }
    const SetupGuide::StepDefinition *definition = guide->definition(step);
    // The step's function is called at each build, so titles and enabling follow the guide's
    // current state. A step with no definition or no such function gets a plain "Continue".
    const SetupGuide::Buttons buttons = definition != nullptr && definition->buttons
                                            ? definition->buttons(*guide)
                                            : SetupGuide::Buttons{QStringLiteral("Continue")};
    Actions actions;
    if (buttons.completes) {
        // A step that already names its outcome is completed directly. The outcome is copied into
        // the closure because `buttons` is gone by the time the press comes.
        actions.primary = {buttons.primary, buttons.primaryEnabled,
                           [guide, outcome = *buttons.completes] { guide->complete(outcome); }};
    } else {
        // Without a ready outcome the guide's own primary() does the work, and the press does not
        // wait for it.
        actions.primary = {buttons.primary, buttons.primaryEnabled, [guide] { fireAndForget(guide->primary()); }};
    }
    if (buttons.notNow) {
        // Disabled while the guide is applying, so the step cannot be recorded as skipped in the
        // middle of that.
        actions.secondary =
            Action{notNowTitle, !guide->isApplying(), [guide] { guide->complete(SetupGuide::Outcome::skipped()); }};
    }
    return actions;
}

// ---- Buttons ----------------------------------------------------------------------------------------------------

void SetupWizardModel::runPrimary() {
    const Action action = primaryAction().primary;
    // Enabling is tested again because a click can arrive late: one meant for "Get started" that
    // lands once the step is signingIn finds a disabled primary and does nothing.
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
    // The same test that shows the button guards the call, so a late press on a step that cannot
    // go back is dropped.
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
    // Calling an empty std::function would throw.
    if (onSignUp) {
        onSignUp();
    }
}

} // namespace tarnwick

#include "moc_SetupWizardModel.cpp"
