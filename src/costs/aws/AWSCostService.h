#pragma once

#include "costs/aws/AWSAPI.h"
#include "costs/aws/AWSConnection.h"
#include "costs/aws/AWSCredentialProvider.h"
#include "costs/aws/AWSPageNote.h"
#include "costs/aws/AWSProfiles.h"
#include "costs/aws/AWSSignInPrompt.h"
#include "costs/aws/CostError.h"
#include "costs/aws/CostFetchers.h"
#include "costs/aws/FetchPlan.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace tarnwick {

namespace platform {
class Clock;
class Preferences;
}

class AlertNotifying;
class AWSProcessRunner;
class AWSProcessRunning;
class AWSSecretStoring;
class AWSSignInWatching;
class CostMonitor;

// Who a login is, and whether it sees the whole bill.
struct AWSIdentity {
    enum class Scope {
        allAccounts, // the organization's management account, or an account outside any organization
        oneAccount,  // a member account: only its own spend
        unknown,     // the organization could not be asked
    };
    QString account;
    QString arn;
    Scope scope = Scope::unknown;

    bool operator==(const AWSIdentity &other) const = default;
};

class AWSKeysError : public std::exception {
public:
    enum class Kind {
        empty, // the id or the secret is blank
    };
    static AWSKeysError empty() { return AWSKeysError(); }
    Kind kind() const { return Kind::empty; }
    const char *what() const noexcept override { return "AWS access keys are blank"; }
};

// The user's AWS logins and everything known about each: who it is, what its last reading covered, what went
// wrong with it. Owns the credential provider, the fetch plan and the cost monitor.
class AWSCostService : public QObject {
    Q_OBJECT

public:
    static inline const QString connectionsKey = QStringLiteral("awsConnections");
    static inline const QString olderConnectionKey = QStringLiteral("awsConnection");
    static inline const QString costInMenuBarKey = QStringLiteral("awsCostInMenuBar");
    static inline const QString blankKeysText =
        QStringLiteral("Paste both the access key ID and the secret access key.");
    static inline const QString cliMissingText = QStringLiteral("The aws CLI isn't installed on this computer.");
    static inline const QString cliNotStartedText = QStringLiteral("The aws CLI couldn't be started.");
    static inline const QString signInTimedOutText = QStringLiteral("The sign-in wasn't approved in time.");
    static inline const QString signInRefusedText = QStringLiteral("The sign-in didn't go through.");

    // How long one `aws sso login` may wait for the user's approval in the browser.
    static constexpr double defaultSignInTimeout = 180;
    // After a re-check caused by the sign-in cache, further changes wait this long (boot clock).
    static constexpr std::chrono::seconds signInCachePause{5};
    static constexpr std::chrono::milliseconds defaultPauseStep{250};
    // While the cost monitor reads, a re-check looks again this often before it asks for its own reading.
    static constexpr std::chrono::milliseconds monitorIdlePoll{50};
    // The settings page's profiles are checked at most this often, this many at a time.
    static constexpr std::chrono::seconds profileCheckInterval{600};
    static constexpr int profileCheckBatch = 4;

    using PageNote = AWSPageNote;

    struct SignIn {
        enum class Kind {
            idle,
            waiting,
            failed,
        };
        Kind kind = Kind::idle;
        QString text; // why it failed
        bool operator==(const SignIn &other) const = default;
    };

    struct LoginCheck {
        enum class Kind {
            checking,
            ready,
            failed,
        };
        Kind kind = Kind::checking;
        std::optional<AWSIdentity> identity;
        std::optional<CostError> error;
        bool operator==(const LoginCheck &other) const = default;
    };

    // A named profile of ~/.aws the settings page lists, and how it gets its credentials.
    struct Profile {
        QString name;
        AWSProfiles::ProfileKind kind;
        bool operator==(const Profile &other) const = default;
    };

    // A login the settings page would add, checked before it is stored.
    struct Draft {
        enum class Kind {
            profile,
            accessKeys,
        };
        Kind kind = Kind::profile;
        QString name;   // the profile
        QString id;     // the pasted key id
        QString secret; // the pasted secret
    };

    using IdentityResult = std::variant<AWSIdentity, CostError>;
    using Transport = AWSAPI::Transport;
    using LocateCLI = AWSCredentialProvider::LocateCLI;
    // Opens a sign-in page in the user's browser, outside any run of the app.
    using OpenPage = std::function<void(const QUrl &address)>;

    struct Inputs {
        platform::Preferences *defaults = nullptr;
        QString home;
        AWSSecretStoring *secrets = nullptr;
        AWSProcessRunning *runner = nullptr;
        LocateCLI locateCLI;                   // empty: the AWS CLI locator with the user's shell
        AWSSignInWatching *watcher = nullptr;  // null: a watcher of the sign-in cache under `home`
        OpenPage openPage;                     // empty: the desktop's opener (platform::Workspace)
        Transport transport;
        std::optional<QString> cacheFile;
        platform::Preferences *alertDefaults = nullptr;
        AlertNotifying *notifier = nullptr;
        platform::Clock *clock = nullptr;
        double signInTimeout = defaultSignInTimeout; // seconds
        std::chrono::milliseconds pauseStep = defaultPauseStep; // how often a pause looks at the boot clock
    };

    // Every pointer of `inputs` must outlive the service.
    explicit AWSCostService(Inputs inputs, QObject *parent = nullptr);
    ~AWSCostService() override;

    // The stored logins, the newer key winning over the older one; never writes.
    static std::vector<AWSConnection> loadConnections(const platform::Preferences &defaults);
    static bool hasConnections(const platform::Preferences &defaults);
    static std::optional<std::pair<QString, QString>> trimmedKeys(const QString &id, const QString &secret);

    const std::vector<AWSConnection> &connections() const { return connections_; }
    const QHash<AWSConnection, AWSIdentity> &identities() const { return identities_; }
    const QHash<AWSConnection, QSet<QString>> &coverage() const { return coverage_; }
    const QHash<AWSConnection, CostError> &fetchProblems() const { return fetchProblems_; }
    const SignIn &signIn() const { return signIn_; }
    // Leaving `waiting` also forgets the sign-in code.
    void setSignIn(SignIn signIn);
    // While a sign-in waits: the code the user enters on the page it opened, when the page's address does not
    // carry it; empty otherwise.
    const QString &signInCode() const { return signInCode_; }
    const QMap<QString, LoginCheck> &checks() const { return checks_; }
    void setCheck(const QString &profile, std::optional<LoginCheck> check);

    bool showsTotalInMenuBar() const { return showsTotalInMenuBar_; }
    void setShowsTotalInMenuBar(bool shows);

    CostMonitor &monitor() { return *monitor_; }
    AWSCredentialProvider &provider() { return *provider_; }
    FetchPlan &plan() { return *plan_; }
    const QHash<AWSConnection, AWSProfiles::SignInTarget> &signInTargets() const { return signInTargets_; }
    bool isWatching() const { return isWatching_; }

    // The number of the latest sign-in; raised when one starts and when one is cancelled, so that only the
    // current one may set the final state.
    int signInAttempt() const { return signInAttempt_; }

    // The re-check gate: one run of checkLogins() at a time, at most one more asked for meanwhile.
    bool isRetrying = false;
    bool retryWanted = false;
    // Passes one request through the gate; a request folded into a run under way returns at once.
    QCoro::Task<void> recheckLogins();
    // Asks again who each login is whose last reading failed for a reason a sign-in or a second try can
    // cure, and reads again only those that pass. Call it through recheckLogins().
    QCoro::Task<void> checkLogins();

    // The note of the Infra page, worded anew from the state on every read; none: no note.
    std::optional<PageNote> pageNote() const;
    // "Dev and prod need you to sign in again, so their accounts are missing from the total." `names` is
    // not empty.
    static QString problemsText(const QStringList &names, bool needSignIn);

    // The settings page's check of one profile, stored or not. keepResult: an earlier result stays shown
    // while it runs.
    QCoro::Task<void> checkProfile(QString name, bool keepResult);
    // The profiles of ~/.aws the AWS CLI can be handed, with credentials to get, in name order.
    std::vector<Profile> profiles() const;
    // Re-reads ~/.aws and checks every listed profile, four at a time; unless forced, at most once per
    // profileCheckInterval, measured on the boot clock so a clock set back cannot hold the checks off.
    QCoro::Task<void> refreshProfileAccountNames(bool force);
    const QMap<QString, QString> &profileAccountNames() const { return profileAccountNames_; }

    // The AWS CLI's sign-in cache changed: re-checks at once, then at most once per signInCachePause.
    void signInCacheChanged();
    // A reaction to sign-in cache changes is under way.
    bool isReactingToSignInCache() const { return cacheRetry_; }

    // Signs the failing logins in through `aws sso login`, one sign-in target after the other; nothing while
    // one is waiting or when no failing login has a target.
    void startSignIn();
    // Stops waiting for a sign-in under way; the AWS CLI runs on, and its end changes nothing.
    void cancelSignIn();
    // Runs `aws sso login --no-browser` for each target in turn and opens the page each one prints, once, while it
    // waits; the failure message, or none when all went through.
    QCoro::Task<std::optional<QString>> runSSOLogin(std::vector<AWSProfiles::SignInTarget> targets);

    QMap<QString, QString> localAccountNames() const;
    void updateSignInWatch();
    void requestRefresh();
    // Whether the refresh after a change of logins is still running or pending.
    bool isRefreshPending() const { return refreshRunning_; }

    void add(const AWSConnection &login);
    void remove(const AWSConnection &login);
    void disconnectAll();
    QCoro::Task<void> saveAccessKeys(QString id, QString secret);
    void forgetState(const AWSConnection &login);
    std::optional<AWSConnection> coveringLogin(const AWSConnection &login) const;

    QCoro::Task<IdentityResult> identity(AWSAPI api);
    QCoro::Task<IdentityResult> checkIdentity(AWSConnection login);
    QCoro::Task<IdentityResult> check(Draft draft);
    QCoro::Task<void> checkMissingIdentities();

    std::shared_ptr<const CostFetching> makeFetcher();
    void applyReadings(const FetchPlan::Readings &results, const FetchPlan::Problems &problems);

signals:
    void connectionsChanged();
    void showsTotalInMenuBarChanged();
    // Any published state changed: the logins, identities, coverage, problems, sign-in or checks.
    void changed();

private:
    void saveConnections();
    void setSignInCode(QString code);
    void setFetchProblems(QHash<AWSConnection, CostError> problems);
    AWSAPI apiFor(const AWSConnection &login);
    static std::shared_ptr<const CostFetching> makeFetcherFor(const platform::Preferences &defaults,
                                                              QPointer<AWSCredentialProvider> provider,
                                                              std::shared_ptr<FetchPlan> plan, Transport transport);
    QCoro::Task<void> runAdded(AWSConnection login);
    QCoro::Task<void> refreshLoop();
    QCoro::Task<void> deleteKeys();
    QCoro::Task<void> reactToSignInCache();
    QCoro::Task<void> runSignIn(std::vector<AWSProfiles::SignInTarget> targets, int attempt);
    // The page a run of sign-in `attempt` printed; nothing once that sign-in is no longer waited for.
    void openSignInPage(const AWSSignInPrompt::Page &page, int attempt);

    platform::Preferences *defaults_;
    QString home_;
    AWSSecretStoring *secrets_;
    Transport transport_;
    platform::Clock *clock_;
    AWSProcessRunning *runner_;
    LocateCLI locateCLI_;
    OpenPage openPage_;
    std::unique_ptr<AWSSignInWatching> ownWatcher_;
    AWSSignInWatching *watcher_;
    std::unique_ptr<AWSCredentialProvider> provider_;
    std::shared_ptr<FetchPlan> plan_;
    std::unique_ptr<CostMonitor> monitor_;

    std::vector<AWSConnection> connections_;
    QHash<AWSConnection, AWSIdentity> identities_;
    QHash<AWSConnection, QSet<QString>> coverage_;
    QHash<AWSConnection, CostError> fetchProblems_;
    SignIn signIn_;
    QString signInCode_;
    QMap<QString, LoginCheck> checks_;
    bool showsTotalInMenuBar_ = true;

    bool isWatching_ = false;
    QHash<AWSConnection, AWSProfiles::SignInTarget> signInTargets_;
    int signInAttempt_ = 0;
    bool refreshWanted_ = false;
    bool refreshRunning_ = false; // the refresh loop runs
    QMap<QString, QString> profileAccountNames_;

    double signInTimeout_;
    std::chrono::milliseconds pauseStep_;
    // Runs `aws sso login`; going with the service, it ends the sign-ins still running.
    std::unique_ptr<AWSProcessRunner> signInRunner_;
    bool cacheRetry_ = false;
    bool cacheChangedAgain_ = false;
    std::optional<std::chrono::nanoseconds> profilesCheckedAt_; // boot clock
};

} // namespace tarnwick
