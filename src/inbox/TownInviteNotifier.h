#pragma once

#include "inbox/TownInviteLedger.h"
#include "platform/Notifications.h"
#include "quota/PaceNotifier.h"
#include "service/TownInvite.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

class DebugLog;

namespace platform {
class Clock;
class Preferences;
} // namespace platform

// Everything the app does with notification banners beyond posting its own alerts:
// - registers the app's notification categories ("TOWN_INVITE", "CREW_JOB", "CLAUDE_SIGNIN") in one set;
// - turns each polled list of open town invites into banners, paced by the invite ledger ("townInvites.ledger":
//   local hours 09:00 to 19:59, three a day, each invite once), and removes the banners of invites that closed;
// - decides whether a pushed invite may stay shown;
// - routes the clicks on message, reaction and invite banners to their web pages (after the crew and Claude
//   sign-in handlers, which are added to the router before it; what nobody claims opens the popover);
// - removes the banners of invites, messages and reactions once they are stale.
//
// The notification server shows every notification as it comes, so there is no separate presentation step;
// a pushed invite is judged by admitPushed(), which the push handling calls.
//
// Local day and hour come from the clock's time in the system's time zone, read afresh each time. Main thread
// only; the ledger is loaded, changed and saved in one step that never waits, so a poll and a push never
// interleave inside an admission.
class TownInviteNotifier : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<void(const QUrl &)>;

    static inline const QString inviteCategory = QStringLiteral("TOWN_INVITE");
    static inline const QString bannerPrefix = QStringLiteral("town-");
    static inline const QString inviteThread = QStringLiteral("town");
    static inline const QString inviteIdKey = QStringLiteral("invite_id");
    static inline const QString reactionThread = QStringLiteral("reactions");
    static inline const QString postedLine = QStringLiteral("Town invite banner posted");
    static inline const QString failedPrefix = QStringLiteral("Town invite notification failed: ");
    static inline const QString messageWithoutLinkLine =
        QStringLiteral("Message alert had no usable link; nothing opened");
    static inline const QString reactionWithoutLinkLine =
        QStringLiteral("Reaction alert had no usable link; nothing opened");

    // `defaults` holds the ledger and the switch; the response handler goes onto `pace`'s router. All must
    // outlive the notifier.
    TownInviteNotifier(platform::Preferences &defaults, PaceNotifier &pace, platform::Notifications &centre,
                       platform::Clock &clock, DebugLog &log, QObject *parent = nullptr);
    ~TownInviteNotifier() override;

    // How a web page is opened; nothing at first (the app opens it in the browser).
    void setOnOpen(Opener onOpen) { onOpen_ = std::move(onOpen); }
    const Opener &onOpen() const { return onOpen_; }

    // The "townInvitesEnabled" switch: the stored Boolean, true when unset or not a Boolean.
    static bool isEnabled(const platform::Preferences &defaults);

    // The app's one set of notification categories.
    static QList<platform::Notifications::Category> categories();
    void registerCategories();

    // The complete current list of open invites (also an empty one). Returns at once; the work runs on.
    void show(std::vector<TownInvite> invites);
    // The same, for callers that wait for the banners to be posted.
    QCoro::Task<void> showAndWait(std::vector<TownInvite> invites);

    // Whether a pushed invite may stay shown; the ledger is saved whatever the answer and a refused invite's
    // banner is removed (later).
    bool admitPushed(const QString &inviteId);

    // Removes the delivered banners "town-" + each id.
    QCoro::Task<void> removeBanners(QStringList inviteIds);
    QCoro::Task<void> removeAllInviteBanners();
    // The message banners of one thread, or all of them without a thread id; logs "Removed N message
    // banner(s)" when there were any.
    QCoro::Task<void> removeMessageBanners(std::optional<QString> threadId);
    // Every reaction banner; logs "Removed N reaction banner(s)" when there were any.
    QCoro::Task<void> removeReactionBanners();

    // A click or an action on a notification: claims messages, reactions and invites (whatever the action)
    // and opens their pages on the next turn of the event loop. Anything else is left to the router.
    bool handleResponse(const PaceNotifier::Response &response);

    // The invite id of a notification: what follows "town-" in its identifier, else its non-empty text
    // "invite_id"; none otherwise.
    static std::optional<QString> inviteID(const QString &identifier, const QVariantMap &userInfo);

    // The ledger as stored; the empty one when there is none or it does not decode.
    TownInviteLedger loadLedger() const;
    void saveLedger(const TownInviteLedger &ledger);

private:
    QStringList deliveredInviteIDs() const;
    QCoro::Task<void> post(TownInvite invite);
    QCoro::Task<void> withdrawAll(QStringList identifiers);
    void openLater(std::optional<QUrl> url, QString missingLine);
    QTimeZone zone() const;

    platform::Preferences &defaults_;
    platform::Notifications &centre_;
    platform::Clock &clock_;
    DebugLog &log_;
    Opener onOpen_;
};

} // namespace tarnwick
