#pragma once

#include "quota/QuotaState.h"
#include "saver/SevenDayBurn.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarnwick {

class AppDelegate;
class BoardsLink;
class ClaudeQuotaLink;

// What the app does as the published state changes: the polling service's quota, burn, counts and invites, the
// Claude quota and sign-in state, the client policy, and the pushes. It routes each to the status bar, the boards,
// the screen saver's feed and the notifiers, each of which may be missing with its feature left out of the list.
// Subscribes once the keyring migration has run at launch, so nothing acts on credentials the migration is still
// moving. Main thread only; owned by the delegate it reaches.
class MonitoringHandlers : public QObject {
    Q_OBJECT

public:
    explicit MonitoringHandlers(AppDelegate &app);
    ~MonitoringHandlers() override;

    // The Claude sign-in's waiting state and the quota service's sign-in state, with their current values.
    void subscribeSignInState();
    // The polling service's and the client policy's values, with their current ones (the Claude quota without).
    void subscribeServices();

    void quotaStateChanged();
    // The town-invite switch of the settings (after the view stored it): the push registration learns the new
    // value; on fetches the counts, which bring the pending invites; off removes the invite banners shown.
    void townInvitesChanged(bool on);
    void claudeSignInFinished();
    void notificationsViewed();
    void popoverOpened();
    void joinTown(const QString &inviteId);
    void openPolicyDownload(const QString &text);

    // Sorts one push into its kind and hands it on; every push ends with a refresh of the counts.
    void handlePush(const QVariantMap &payload);
    void didRegisterForRemoteNotifications(QByteArray token);
    void didFailToRegisterForRemoteNotifications(const QString &description);

    // Whether a source-status fetch is running.
    bool isFetchingSourceStatuses() const { return statusFetchRunning_; }

private:
    // The features' parts the handlers route to; none when the list leaves the feature out.
    ClaudeQuotaLink *claudeQuota() const;
    BoardsLink *boards() const;
    // The service quota, merged with the Claude quota where that is offered.
    QuotaState mergedQuota() const;
    // Tells what follows the status bar of the quota it now shows.
    void showQuota(const std::optional<SevenDayBurn> &burn);
    template <typename Sender, typename Signal, typename Handler>
    void subscribe(const Sender *sender, Signal signal, Handler handler, bool deliverCurrent);
    QCoro::Task<void> fetchSourceStatuses();
    void claudeQuotaChanged();
    void sevenDayBurnChanged();
    void awaitingFirstAnswerChanged();
    void todayChanged();
    void notificationCountChanged();
    void messagesUnreadChanged();
    void townInvitesChanged();
    void clientPolicyChanged();
    void claudeSignInStateChanged();

    AppDelegate &app_;
    bool statusFetchRunning_ = false;
    std::optional<qint64> lastMessagesUnread_;
};

} // namespace tarnwick
