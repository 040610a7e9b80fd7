#pragma once

#include "quota/ClaudeSignInState.h"
#include "quota/QuotaState.h"
#include "quota/SevenDayBurn.h"
#include "service/ClientPolicy.h"
#include "service/SourceStatus.h"
#include "service/TownInvite.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

// The hub of the running app: holds every value the menu-bar item and its popover show, and the closures
// through which the popover's actions reach the rest of the app. It has no logic of its own for quota or
// usage: the application delegate copies the services' published state into it.
//
// Each value announces its changes with a signal of its own. Main thread only.
class StatusBarController : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 unreadNotificationCount READ unreadNotificationCount NOTIFY unreadNotificationCountChanged)
    Q_PROPERTY(qint64 messagesUnread READ messagesUnread NOTIFY messagesUnreadChanged)
    Q_PROPERTY(qint64 bannerUnreadCount READ bannerUnreadCount NOTIFY bannerUnreadCountChanged)
    Q_PROPERTY(bool popoverOpen READ popoverOpen NOTIFY popoverOpenChanged)
    Q_PROPERTY(bool awaitingFirstPoll READ awaitingFirstPoll WRITE setAwaitingFirstPoll NOTIFY awaitingFirstPollChanged)
    Q_PROPERTY(bool claudeSigningIn READ claudeSigningIn WRITE setClaudeSigningIn NOTIFY claudeSigningInChanged)

public:
    // The service's unread notification count and the part of it the user has already seen.
    struct Bell {
        qint64 unread = 0;
        qint64 seen = 0;
        bool operator==(const Bell &) const = default;
    };

    explicit StatusBarController(QObject *parent = nullptr);
    ~StatusBarController() override;

    // ---- Published state -----------------------------------------------------------------------------------

    const QuotaState &quotaState() const { return quotaState_; }
    void setQuotaState(QuotaState state);
    const std::vector<SourceStatus> &sourceStatuses() const { return sourceStatuses_; }
    void setSourceStatuses(std::vector<SourceStatus> statuses);
    const ClientPolicy &clientPolicy() const { return clientPolicy_; }
    void setClientPolicy(ClientPolicy policy);
    const std::optional<SevenDayBurn> &sevenDayBurn() const { return sevenDayBurn_; }
    void setSevenDayBurn(std::optional<SevenDayBurn> burn);
    bool awaitingFirstPoll() const { return awaitingFirstPoll_; }
    void setAwaitingFirstPoll(bool awaiting);
    const std::vector<TownInvite> &townInvites() const { return townInvites_; }
    void setTownInvites(std::vector<TownInvite> invites);
    const ClaudeSignInState &claudeSignIn() const { return claudeSignIn_; }
    void setClaudeSignIn(ClaudeSignInState state);
    bool claudeSigningIn() const { return claudeSigningIn_; }
    void setClaudeSigningIn(bool signingIn);

    // The bell beside the menu-bar title: the whole unread count, but only while more notifications are unread
    // than the user had seen at the last opening of the popover.
    qint64 unreadNotificationCount() const { return unreadNotificationCount_; }
    const Bell &bell() const { return bell_; }
    // The service's unread notification count as last reported.
    qint64 backendNotificationsUnread() const { return backendNotificationsUnread_; }
    qint64 messagesUnread() const { return messagesUnread_; }
    // The count the popover's banner announces: set on opening, zeroed on closing.
    qint64 bannerUnreadCount() const { return bannerUnreadCount_; }
    bool popoverOpen() const { return popoverOpen_; }

    // A new unread notification count from the service (below 1 counts as 0).
    void setNotificationCount(qint64 count);
    // A new unread message-thread count.
    void setMessagesUnread(qint64 count);

    // ---- Drawing and the popover -----------------------------------------------------------------------------

    // Redraws the menu-bar item from the state above.
    void updateStatusItem();
    // Chooses and installs the popover's content (the menu, or the update-required screen while blocked).
    void installPopoverContent();
    // Creates the menu-bar item and its popover; called once at launch.
    void setupStatusItem();
    // Shows the popover (also what a chosen pace alert does).
    void openPopover();
    // The popover closed (by itself, by a toggle or by an action).
    void popoverDidClose();

    // How often each was asked for, for the app's own checks of the fan-out.
    int statusItemUpdates() const { return statusItemUpdates_; }
    int popoverContentInstalls() const { return popoverContentInstalls_; }

    // ---- Closures installed at launch -------------------------------------------------------------------------

    std::function<void()> onSignOut;
    std::function<void()> onQuit;
    std::function<void()> onSettings;
    std::function<void()> onCheckForUpdates;
    std::function<void()> onRefreshNow;
    std::function<void()> onShowDiagnostics;
    std::function<void()> onShowAWSSettings;
    std::function<void()> onAWSSignIn;
    std::function<void()> onAWSCancelSignIn;
    std::function<void()> onAWSPageOpened;
    std::function<void()> onAddClaudeCodeBand;
    std::function<void()> onClaudeSignIn;
    std::function<void()> onNotificationsViewed;
    std::function<void()> onPopoverOpened;
    std::function<void(QString inviteId)> onJoinTown;
    std::function<void(QString downloadUrl)> onPolicyDownload;

signals:
    void quotaStateChanged();
    void sourceStatusesChanged();
    void clientPolicyChanged();
    void sevenDayBurnChanged();
    void awaitingFirstPollChanged();
    void townInvitesChanged();
    void claudeSignInChanged();
    void claudeSigningInChanged();
    void unreadNotificationCountChanged();
    void messagesUnreadChanged();
    void bannerUnreadCountChanged();
    void popoverOpenChanged();
    // Asked to redraw the menu-bar item / to reinstall the popover's content.
    void statusItemUpdateRequested();
    void popoverContentInstallRequested();

private:
    void setUnreadNotificationCountValue(qint64 count);
    void setBannerUnreadCount(qint64 count);
    void setPopoverOpen(bool open);

    QuotaState quotaState_ = QuotaState::initial();
    std::vector<SourceStatus> sourceStatuses_;
    qint64 unreadNotificationCount_ = 0;
    Bell bell_;
    ClientPolicy clientPolicy_;
    std::optional<SevenDayBurn> sevenDayBurn_;
    bool awaitingFirstPoll_ = false;
    std::vector<TownInvite> townInvites_;
    qint64 messagesUnread_ = 0;
    qint64 bannerUnreadCount_ = 0;
    bool popoverOpen_ = false;
    ClaudeSignInState claudeSignIn_ = ClaudeSignInState::unknown();
    bool claudeSigningIn_ = false;
    qint64 backendNotificationsUnread_ = 0;

    bool statusItemCreated_ = false;
    int statusItemUpdates_ = 0;
    int popoverContentInstalls_ = 0;
};

} // namespace tarnwick
