/*
 * Opens, replaces and dismisses the setup window for the application delegate. show() gathers what
 * the window needs from the delegate's environment and wires its callbacks back to signedIn() and
 * finished(). The first starts monitoring with the key read from the keyring; the second puts the
 * window away and may open the shell window at a given place. A window being dropped is handed to
 * deleteLater(), since its own code may still be on the call stack.
 */
#include "app/SetupWindowHost.h"

#include "app/AppDelegate.h"
#include "app/SetupWindow.h"
#include "platform/Workspace.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"
#include "service/ServiceConfig.h"
#include "ui/shell/AppShellWindow.h"

#include <QPointer>

namespace tarnwick {

SetupWindowHost::SetupWindowHost(AppDelegate &app)
    : app_(app) {}

SetupWindowHost::~SetupWindowHost() = default;

void SetupWindowHost::show(bool resume) {
    // A window that exists but is hidden does not count as shown: it falls through and is replaced
    // below.
    if (window_ && window_->isVisible()) {
        window_->raise();
        return;
    }
    const AppDelegate::Environment &environment = app_.environment_;
    if (!resume) {
        environment.log->log(QStringLiteral("Setup needed: no service API key on this machine"));
    }
    // release() empties window_ first, so ownership passes to the event loop and the window is not
    // deleted twice.
    if (window_) {
        // Closed by the user: a fresh guide and window take its place. A road of the old one stops quietly.
        window_.release()->deleteLater();
    }
    // The callbacks hold the delegate weakly and reach this host through it, so one check covers
    // both: the delegate owns the host.
    const QPointer<AppDelegate> weak(&app_);
    SetupWindow::Parts parts;
    parts.guide = makeGuideEnvironment();
    parts.firstStep = resume ? SetupGuide::Step::tools : SetupGuide::Step::signIn;
    parts.network = environment.session;
    parts.webAuth = environment.webAuth;
    parts.apiBaseURL = ServiceConfig::apiBaseURL();
    parts.onSignedIn = [weak] {
        if (weak) {
            fireAndForget(weak->setupHost_->signedIn());
        }
    };
    parts.onFinish = [weak](std::optional<ShellPlace> place) {
        if (weak) {
            weak->setupHost_->finished(std::move(place));
        }
    };
    parts.wizard.homeDirectory = environment.homeDirectory;
    parts.wizard.log = environment.log;
    parts.wizard.keychain = app_.keychainService_;
    parts.onSignUp = [weak] {
        if (weak) {
            weak->environment_.workspace->open(QUrl(ServiceConfig::webBaseURL() + QStringLiteral("/auth/signup")),
                                               platform::Workspace::OpenPolicy::OutsideData);
        }
    };
    parts.engine = environment.qmlEngine;
    parts.appearance = environment.appearance;
    window_ = std::make_unique<SetupWindow>(std::move(parts));
    if (resume) {
        fireAndForget(window_->guide().start(), environment.log);
    }
    window_->show();
}

// Takes the key from the keyring rather than from the wizard. A failed read, a missing key or an
// empty one ends here quietly, without monitoring. The weak pointer is made before the wait
// because the delegate may be gone when the read returns.
QCoro::Task<void> SetupWindowHost::signedIn() {
    const QPointer<AppDelegate> self(&app_);
    std::optional<QString> key;
    try {
        key = co_await app_.keychainService_.read(KeychainService::Account::apiKey);
    } catch (...) {
        co_return;
    }
    if (self && key && !key->isEmpty()) {
        self->startMonitoring(*key);
    }
}

void SetupWindowHost::finished(std::optional<ShellPlace> place) {
    if (window_) {
        // Hidden at once, as the deletion waits for the event loop.
        window_->hide();
        // The wizard is calling: the window goes once that call has returned.
        window_.release()->deleteLater();
    }
    // Without a place the shell window is left as it is.
    if (place) {
        app_.environment_.shellWindow->show(*place);
    }
}

SetupGuide::Environment SetupWindowHost::makeGuideEnvironment() {
    SetupGuide::Environment env;
    env.defaults = app_.environment_.preferences;
    // Each feature answers for its own step, in the order of the feature list, which is the guide's order.
    for (AppFeature *feature : app_.features_) {
        // Each feature writes its part into the same environment, which is built anew for every
        // window.
        feature->addGuideStep(env);
    }
    return env;
}

} // namespace tarnwick
