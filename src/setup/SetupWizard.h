#pragma once

#include "agents/ConfigService.h"
#include "service/CreateAPIKeyResponse.h"
#include "service/Instance.h"
#include "service/KeychainService.h"
#include "ui/shell/ShellPlace.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

class APIClient;
class AuthService;
class DebugLog;
class SetupGuide;

// The wizard's phase.
struct SetupStep {
    enum class Kind {
        welcome,      // the first screen
        signingIn,    // the browser sign-in is under way, or an instance link is being made
        pickInstance, // the account has earlier instances: link one or start fresh
        complete,     // signed in, guide not offered
        error,        // something failed; `message` is shown as it is
    };

    Kind kind = Kind::welcome;
    // pickInstance: everything still to be stored.
    std::vector<Instance> instances;
    std::optional<CreateAPIKeyResponse> newKeyResponse;
    QString idToken;
    QString refreshToken;
    std::optional<QString> email;
    // complete.
    QString completeEmail;
    QString planTier;
    // error.
    QString message;

    static SetupStep welcome() { return {}; }
    static SetupStep signingIn();
    static SetupStep pickInstance(std::vector<Instance> instances, CreateAPIKeyResponse newKeyResponse, QString idToken,
                                  QString refreshToken, std::optional<QString> email);
    static SetupStep complete(QString email, QString planTier);
    static SetupStep error(QString message);

    bool operator==(const SetupStep &) const = default;
};

// What the wizard uses besides the services; every empty value stands for the app's own.
struct SetupWizardDependencies {
    QString homeDirectory;                   // empty: platform::Paths::home()
    ConfigService::Dependencies config;      // for the ConfigService made on the home folder
    DebugLog *log = nullptr;                 // null: DebugLog::shared()
    std::optional<KeychainService> keychain; // none: the "com.tarnwick.mac" items in the user's keyring
    // Ends the browser sign-in under way as cancelled (the web session's cancel). Empty: "Cancel" is not offered.
    std::function<void()> cancelSignIn;
};

// The content of the first-run setup window: the welcome screen, a check that the keyring stores, the browser
// sign-in, this machine's API key, linking to an earlier instance of the account or starting fresh, storing the
// credentials in the keyring (a key the keyring did not take is revoked), pointing Claude Code (and Codex, when
// it is installed without a key) at the service, the first quota call, and then the guide or the "You're all
// set" screen.
//
// A view model owned by the setup window object, which outlives a closed window: a road that is running
// goes on to its end (and may still call onSignedIn). At most one road runs at a time; the buttons that
// start one do nothing meanwhile. Each road checks that the wizard is still there after every wait.
// Main thread only.
class SetupWizard : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool showsStepCount READ showsStepCount NOTIFY stepChanged)

public:
    using Dependencies = SetupWizardDependencies;

    // One footer button: the window builds a primary and an optional secondary one for the current state.
    struct Action {
        QString title;
        bool enabled = true;
        std::function<void()> run;
    };

    // `guide`, `authService` and `apiClient` must outlive the wizard; the roads hold them only while it lives.
    SetupWizard(SetupGuide &guide, AuthService &authService, APIClient &apiClient, std::function<void()> onSignedIn,
                std::function<void(std::optional<ShellPlace>)> onFinish, Dependencies dependencies = {},
                QObject *parent = nullptr);
    ~SetupWizard() override;

    SetupGuide &guide() const { return guide_; }
    const SetupStep &step() const { return step_; }
    const std::optional<QString> &linkTo() const { return linkTo_; }
    // Whether a road is running (the buttons that start one are off meanwhile).
    bool isRunning() const { return running_; }
    // Whether the sign-in road waits for the browser (and "Cancel" can end the wait).
    bool isWaitingForBrowser() const { return waitingForBrowser_; }

    // "Get started" and "Log in": the sign-in road.
    void beginSignIn();
    // "Cancel" while the browser sign-in runs: it ends as cancelled, back on the welcome screen, nothing stored.
    void cancelSignIn();
    // Choosing a row of the pick screen.
    void choose(QString instanceID);
    // Whether "Link this computer" can act: the chosen id names an instance of the current list.
    bool canLinkThisMac() const;
    // "Link this computer": merges the chosen earlier instance into the new key, then stores the keys.
    void linkThisMac();
    // "Start fresh": stores the keys without linking.
    void startFresh();
    // "Try again" on the error screen.
    void restart();
    // The guide's last button: the window closes on the place the guide's steps ask for, if any.
    void finishGuide();
    // "Start monitoring" on the complete screen.
    void startMonitoring();

    // Whether the header shows the step dots and count.
    bool showsStepCount() const;

    // The roads, awaited by the entry points above (which start them as tasks of their own).
    QCoro::Task<void> signIn();
    QCoro::Task<void> linkInstance(Instance instance, SetupStep values);
    QCoro::Task<void> storeKeys(CreateAPIKeyResponse key, QString idToken, QString refreshToken,
                                std::optional<QString> email);

    // The error screen's text when no Secret Service answers: the browser sign-in is then not started.
    static QString noKeyringText();

    // The error in words for the error screen: the service's, the keyring's or the file's own text, and a
    // plain sentence for the sign-in's own errors, which have none.
    static QString describe(const std::exception_ptr &error);

signals:
    void stepChanged();
    void linkToChanged();
    void isRunningChanged();
    void waitingForBrowserChanged();

private:
    void setStep(SetupStep step);
    void setRunning(bool running);
    void setWaitingForBrowser(bool waiting);
    // Marks a road as running and starts it; false when one already runs.
    bool startRoad(QCoro::Task<void> road);
    QCoro::Task<void> runRoad(QCoro::Task<void> road);
    DebugLog &log() const;
    QString homeDirectory() const;
    // Why the keyring cannot keep a sign-in now (logged, with the keyring's own reason), as the error screen
    // words it; none when it stores.
    QCoro::Task<std::optional<QString>> keyringProblem();

    SetupGuide &guide_;
    AuthService &authService_;
    APIClient &apiClient_;
    std::function<void()> onSignedIn_;
    std::function<void(std::optional<ShellPlace>)> onFinish_;
    Dependencies dependencies_;
    SetupStep step_;
    std::optional<QString> linkTo_;
    bool running_ = false;
    bool waitingForBrowser_ = false;
};

} // namespace tarnwick
