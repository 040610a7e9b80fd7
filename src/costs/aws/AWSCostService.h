#pragma once

#include "costs/aws/AWSAPI.h"
#include "costs/aws/AWSConnection.h"
#include "costs/aws/AWSCredentialProvider.h"
#include "costs/aws/AWSProfiles.h"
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

#include <exception>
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

    struct Inputs {
        platform::Preferences *defaults = nullptr;
        QString home;
        AWSSecretStoring *secrets = nullptr;
        AWSProcessRunning *runner = nullptr;
        LocateCLI locateCLI;                   // empty: the AWS CLI locator with the user's shell
        AWSSignInWatching *watcher = nullptr;  // null: a watcher of the sign-in cache under `home`
        Transport transport;
        std::optional<QString> cacheFile;
        platform::Preferences *alertDefaults = nullptr;
        AlertNotifying *notifier = nullptr;
        platform::Clock *clock = nullptr;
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
    void setSignIn(SignIn signIn);
    const QMap<QString, LoginCheck> &checks() const { return checks_; }
    void setCheck(const QString &profile, std::optional<LoginCheck> check);

    bool showsTotalInMenuBar() const { return showsTotalInMenuBar_; }
    void setShowsTotalInMenuBar(bool shows);

    CostMonitor &monitor() { return *monitor_; }
    AWSCredentialProvider &provider() { return *provider_; }
    FetchPlan &plan() { return *plan_; }
    const QHash<AWSConnection, AWSProfiles::SignInTarget> &signInTargets() const { return signInTargets_; }
    bool isWatching() const { return isWatching_; }

    // Raising it abandons a sign-in under way.
    int signInAttempt() const { return signInAttempt_; }
    void raiseSignInAttempt() { ++signInAttempt_; }

    // The re-check gate of the Infra page: one run at a time, at most one more asked for meanwhile.
    bool isRetrying = false;
    bool retryWanted = false;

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

    // The reaction to a change of the sign-in cache; the sign-in flow installs it.
    std::function<void()> onSignInCacheChanged;

signals:
    void connectionsChanged();
    void showsTotalInMenuBarChanged();
    // Any published state changed: the logins, identities, coverage, problems, sign-in or checks.
    void changed();

private:
    void saveConnections();
    void setFetchProblems(QHash<AWSConnection, CostError> problems);
    AWSAPI apiFor(const AWSConnection &login);
    static std::shared_ptr<const CostFetching> makeFetcherFor(const platform::Preferences &defaults,
                                                              QPointer<AWSCredentialProvider> provider,
                                                              std::shared_ptr<FetchPlan> plan, Transport transport);
    QCoro::Task<void> runAdded(AWSConnection login);
    QCoro::Task<void> refreshLoop();
    QCoro::Task<void> deleteKeys();

    platform::Preferences *defaults_;
    QString home_;
    AWSSecretStoring *secrets_;
    Transport transport_;
    platform::Clock *clock_;
    AWSProcessRunning *runner_;
    LocateCLI locateCLI_;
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
    QMap<QString, LoginCheck> checks_;
    bool showsTotalInMenuBar_ = true;

    bool isWatching_ = false;
    QHash<AWSConnection, AWSProfiles::SignInTarget> signInTargets_;
    int signInAttempt_ = 0;
    bool refreshWanted_ = false;
    bool refreshRunning_ = false; // the refresh loop runs
    QMap<QString, QString> profileAccountNames_;
};

} // namespace tarnwick
