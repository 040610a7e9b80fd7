#pragma once

#include "app/ConfirmationPrompt.h"
#include "costs/actions/ActionsMonitor.h"
#include "costs/aws/AWSConnection.h"
#include "costs/aws/AWSCostService.h"
#include "costs/aws/AWSProfiles.h"
#include "costs/aws/CostError.h"
#include "costs/aws/CostErrorCopy.h"
#include "costs/aws/CostSnapshot.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

// The AWS page of the settings: the logins (profiles of ~/.aws and the pasted access keys) with their status
// and remedies, the figures row, the menu-bar switch, the alert amounts per account, the GitHub Actions switch
// and the least-access policy. It keeps the page's view state (the listed profiles, the keys form, the last
// copied command, the open alert editor) and words every text; the logins and the figures stay the service's
// and its monitor's. Pasted keys are handed straight to the service and dropped from here once stored or the
// form closes; nothing this model shows, logs or copies contains them. Main thread only.
class AWSSettingsPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the AWS settings page's model")

    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString loginsTitle READ loginsTitle NOTIFY changed)
    Q_PROPERTY(bool noProfiles READ noProfiles NOTIFY changed)
    Q_PROPERTY(QVariantList profileRows READ profileRows NOTIFY changed)
    Q_PROPERTY(int profileRowCount READ profileRowCount NOTIFY changed)
    Q_PROPERTY(QVariantList staleRows READ staleRows NOTIFY changed)
    Q_PROPERTY(int staleRowCount READ staleRowCount NOTIFY changed)
    Q_PROPERTY(QString copiedCommand READ copiedCommandText NOTIFY changed)

    Q_PROPERTY(bool keysConnected READ keysConnected NOTIFY changed)
    Q_PROPERTY(QVariantMap keysRow READ keysRow NOTIFY changed)
    Q_PROPERTY(bool addingKeys READ addingKeys NOTIFY changed)
    Q_PROPERTY(bool formShown READ formShown NOTIFY changed)
    Q_PROPERTY(QString keyId READ keyId WRITE setKeyId NOTIFY keyFieldsChanged)
    Q_PROPERTY(QString secret READ secret WRITE setSecret NOTIFY keyFieldsChanged)
    Q_PROPERTY(bool checkingKeys READ checkingKeys NOTIFY changed)
    Q_PROPERTY(QString keysError READ keysErrorText NOTIFY changed)
    Q_PROPERTY(bool hasKeysError READ hasKeysError NOTIFY changed)
    Q_PROPERTY(QString saveTitle READ saveTitle NOTIFY changed)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY changed)
    Q_PROPERTY(double saveOpacity READ saveOpacity NOTIFY changed)

    Q_PROPERTY(QVariantMap figures READ figures NOTIFY changed)
    Q_PROPERTY(bool showsTotalInMenuBar READ showsTotalInMenuBar WRITE setShowsTotalInMenuBar NOTIFY changed)
    Q_PROPERTY(QVariantList alertRows READ alertRows NOTIFY changed)
    Q_PROPERTY(int alertRowCount READ alertRowCount NOTIFY changed)
    Q_PROPERTY(QString editingAlert READ editingAlertKey NOTIFY changed)
    Q_PROPERTY(QString currency READ currency NOTIFY changed)
    Q_PROPERTY(bool hasActions READ hasActions CONSTANT)
    Q_PROPERTY(QObject *actions READ actionsObject CONSTANT)
    Q_PROPERTY(QString copyPolicyTitle READ copyPolicyTitle NOTIFY changed)
    Q_PROPERTY(QString prettyPolicy READ prettyPolicy CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // One profile of ~/.aws as the page lists it.
    using Profile = AWSCostService::Profile;

    // The listing and checking of the profiles of ~/.aws. Left empty, each is the service's own (none
    // without a service: no profiles are listed, nothing is refreshed or checked); tests put fakes here.
    struct Profiles {
        std::function<std::vector<Profile>()> list = {};
        std::function<QCoro::Task<void>(bool force)> refreshAccountNames = {};
        std::function<QCoro::Task<void>(QString name, bool keepResult)> check = {};
    };

    // What the page reaches outside the service. Empty members take the desktop's: the clipboard, no browser
    // (a link does nothing), a prompt that answers no, nothing for the Notifications link, the system time,
    // Qt timers.
    struct Environment {
        std::function<void(const QString &)> copyText = {};
        std::function<void(const QUrl &)> openURL = {};
        std::function<QCoro::Task<bool>(ConfirmationPrompt::Request)> confirm = {};
        std::function<void()> openNotifications = {};
        std::function<QDateTime()> now = {};
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep = {};
        Profiles profiles = {};
    };

    // What a profile row's status line shows.
    struct Status {
        enum class Kind {
            none,
            text,
            loader, // "Checking"
        };
        Kind kind = Kind::none;
        QString text;
        QString colour; // a palette name
        QString tooltip;
        bool selectable = false;
        bool operator==(const Status &other) const = default;
    };

    // One small button of a profile row.
    struct Button {
        enum class Action {
            add,
            installCLI,
            copySignInCommand,
            checkAgain,
        };
        Action action = Action::add;
        QString title;
        bool prominent = false;
        QString tooltip;
        bool operator==(const Button &other) const = default;
    };

    // The figures row and the error block under it.
    struct Figures {
        QString dotColour;
        QString status;
        bool refreshing = false;
        bool refreshEnabled = true;
        double refreshOpacity = 1;
        QString refreshHelp;
        std::optional<CostErrorCopy::Info> error;
        bool operator==(const Figures &other) const = default;
    };

    // One account's alert row.
    struct AlertRow {
        QString key; // "account:" and the account id
        QString displayName;
        QString detail; // the id, " · ", this month's spend and " so far"
        std::optional<double> limit;
        QString limitText;
        QString limitColour;
        QString limitHelp;
        QString pillTitle;
        QString pillAccessibleName;
        bool operator==(const AlertRow &other) const = default;
    };

    static constexpr std::chrono::seconds refreshCooldown{300};
    static constexpr std::chrono::milliseconds copiedPolicyTime{1500};

    // `service` and `actions` (may be null) must outlive the model or go with it.
    AWSSettingsPaneModel(AWSCostService *service, ActionsMonitor *actions, Environment environment,
                         QObject *parent = nullptr);
    ~AWSSettingsPaneModel() override;

    // ---- Rules --------------------------------------------------------------------------------------------------

    // The chip text and tooltip of a profile's kind.
    static std::pair<QString, QString> kindChip(const AWSProfiles::ProfileKind &kind);
    // The failure text of a check that failed with `error`.
    static QString failureText(const CostError &error);
    // The short label of a login's reading problem.
    static QString problemLabel(const CostError &error);
    // "Sees all accounts · ", "One account only · " or "Signed in · account " and the account id.
    static QString identityLine(const AWSIdentity &identity);
    // The sign-in command a row copies: the profile the error names, else the row's profile.
    static QString signInCommand(const QString &rowProfile, const CostError &error);
    // Whether a ready profile's "Connect" / "Add" is the suggested one.
    static bool isPreferredLogin(const AWSIdentity &identity, bool connectionsEmpty,
                                 const QMap<QString, AWSCostService::LoginCheck> &checks,
                                 const QHash<AWSConnection, AWSIdentity> &identities);
    // The connected profiles that ~/.aws no longer lists, in the order of `connections`.
    static QStringList staleProfileNames(const std::vector<AWSConnection> &connections,
                                         const std::vector<Profile> &profiles);
    // "Updated just now", or the minutes, hours or days since the reading.
    // Whether a snapshot was fetched less than the cooldown ago (a fetch time ahead of `now` counts).
    static bool refreshedRecently(const std::optional<CostSnapshot> &snapshot, const QDateTime &now);
    static Figures figuresFor(const std::optional<CostSnapshot> &snapshot, bool refreshing,
                              const std::optional<CostError> &error, const QDateTime &now);
    // "Account " and the first four characters of the id and "…" for an account without a name.
    static QString displayName(const AccountCost &account);
    static AlertRow alertRowFor(const AccountCost &account, std::optional<double> limit,
                                const std::optional<QString> &currency);
    // The policy as shown (eight lines) and as copied (one line).
    static QString prettyPolicy();
    static QString compactPolicy();

    // ---- The page's state ---------------------------------------------------------------------------------------

    bool connected() const;
    QString loginsTitle() const;
    const std::vector<Profile> &profiles() const { return profiles_; }
    bool noProfiles() const { return profiles_.empty(); }
    // What a listed profile's row shows now.
    Status statusOf(const Profile &profile) const;
    std::vector<Button> buttonsOf(const Profile &profile) const;
    QVariantList profileRows() const;
    int profileRowCount() const { return static_cast<int>(profiles_.size()); }
    QStringList staleNames() const;
    QVariantList staleRows() const;
    int staleRowCount() const { return static_cast<int>(staleNames().size()); }
    const std::optional<QString> &copiedCommand() const { return copiedCommand_; }
    QString copiedCommandText() const { return copiedCommand_.value_or(QString()); }

    bool keysConnected() const;
    QVariantMap keysRow() const;
    bool addingKeys() const { return addingKeys_; }
    bool formShown() const { return addingKeys_ && !keysConnected(); }
    QString keyId() const { return keyId_; }
    void setKeyId(const QString &text);
    QString secret() const { return secret_; }
    void setSecret(const QString &text);
    bool checkingKeys() const { return checkingKeys_; }
    const std::optional<QString> &keysError() const { return keysError_; }
    QString keysErrorText() const { return keysError_.value_or(QString()); }
    bool hasKeysError() const { return keysError_.has_value(); }
    bool formComplete() const;
    QString saveTitle() const;
    bool saveEnabled() const { return !checkingKeys_ && formComplete(); }
    double saveOpacity() const { return formComplete() ? 1.0 : 0.5; }

    Figures currentFigures() const;
    QVariantMap figures() const;
    bool showsTotalInMenuBar() const;
    void setShowsTotalInMenuBar(bool shows);
    std::vector<AlertRow> currentAlertRows() const;
    QVariantList alertRows() const;
    int alertRowCount() const { return static_cast<int>(currentAlertRows().size()); }
    const std::optional<QString> &editingAlert() const { return editingAlert_; }
    QString editingAlertKey() const { return editingAlert_.value_or(QString()); }
    // The snapshot's currency code, empty without one (the alert editor then shows "$").
    QString currency() const;
    bool hasActions() const { return actions_ != nullptr; }
    QObject *actionsObject() const;
    bool copiedPolicy() const { return copiedPolicy_; }
    QString copyPolicyTitle() const;
    static QVariantMap texts();

    // ---- What the page calls ------------------------------------------------------------------------------------

    // The page comes on screen: the profiles are listed again, then they and the logins without an identity are
    // checked, in a task that ends without a trace when the model has gone.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void add(const QString &profile);
    Q_INVOKABLE void remove(const QString &profile);
    Q_INVOKABLE void recheck(const QString &profile);
    Q_INVOKABLE void copySignInCommand(const QString &profile);
    Q_INVOKABLE void openInstallGuide();
    Q_INVOKABLE void toggleKeysForm();
    Q_INVOKABLE void saveKeys();
    Q_INVOKABLE void confirmRemoveAccessKeys();
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void openEditor(const QString &key);
    Q_INVOKABLE void closeEditor();
    // The editor's answer: an amount, or none (an undefined or null value) to remove the alert.
    Q_INVOKABLE void setAlertLimit(const QString &key, const QVariant &amount);
    // The small stand-in editor of an alert amount: whether a typed text reads as an amount, saving it, and an
    // amount as the field starts with ("50", "12.50").
    Q_INVOKABLE void openNotifications();
    Q_INVOKABLE void copyPolicy();
    Q_INVOKABLE void openBilling();

    QCoro::Task<void> start();
    QCoro::Task<void> runSaveKeys(QString id, QString secret);
    QCoro::Task<void> runRemoveAccessKeys();

signals:
    void changed();
    void keyFieldsChanged();

private:
    QDateTime now() const;
    std::optional<AWSCostService::LoginCheck> checkOf(const QString &name) const;
    bool isConnected(const QString &profile) const;
    void clearKeyFields();
    QCoro::Task<void> resetCopiedPolicy();

    QPointer<AWSCostService> service_;
    QPointer<ActionsMonitor> actions_;
    Environment environment_;

    std::vector<Profile> profiles_;
    bool addingKeys_ = false;
    QString keyId_;
    QString secret_;
    bool checkingKeys_ = false;
    std::optional<QString> keysError_;
    std::optional<QString> copiedCommand_;
    bool copiedPolicy_ = false;
    std::optional<QString> editingAlert_;
};

} // namespace tarnwick
