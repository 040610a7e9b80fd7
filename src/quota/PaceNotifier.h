#pragma once

#include "quota/QuotaPreferenceKeys.h"
#include "quota/SessionPace.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace tarnwick::platform {
class Clock;
class Notifications;
class Preferences;
class SystemLog;
} // namespace tarnwick::platform

namespace tarnwick {

// Turns a pace projection into a notification, at most once per usage window: "Session cap in about 1h"
// with "At this pace you'll be locked out 3h before the session resets." It also holds the app's
// notification-permission query and request (used by every notifier, the settings and the setup guide)
// and the settings page's test alert.
//
// A window counts as warned while its reset time stays within 600 s of the reset time stored after the
// last successful alert ("paceNotificationLastWindow", "paceNotificationLastWindow.week": seconds since
// 1970, kept across restarts). A failed post blocks that window's alerts for 600 s (in memory only).
//
// On the desktop's notification server there is nothing to ask the user: the permission is `allowed`
// while a server runs and `unavailable` while none does; `denied` and `notAsked` never come from it, and
// are handled for the platforms that have them. `unavailable` leaves no trace, so the next poll tries
// again.
//
// The notifier also answers clicks: it listens to the notification centre's actions and offers each to
// the response handlers added to it (in the order they were added); when none claims it, onOpen runs.
//
// Outcome lines go to the system log (category "notifications") and the debug log. Main thread only.
class PaceNotifier : public QObject {
    Q_OBJECT
public:
    enum class Permission { allowed, denied, notAsked, unavailable };

    // A notification the user clicked, or one of whose actions they chose.
    struct Response {
        QString identifier;
        QString categoryIdentifier;
        QString actionIdentifier;
        QVariantMap userInfo; // what the request carried
    };
    // Answers true when the response was its to handle (and has been handled).
    using ResponseHandler = std::function<bool(const Response &)>;

    static inline const QString enabledKey = PreferenceKeys::paceNotificationsEnabled.key();
    // Waits before the same window counts as a new one, and before a failed window is tried again.
    static constexpr double sameWindowSeconds = 600;
    static constexpr double retryAfterFailureSeconds = 600;

    // The texts the settings page shows after a test alert.
    static inline const QString testDeniedText =
        QStringLiteral("Notifications are off for Tarnwick. Turn them on in your desktop's notification settings.");
    static inline const QString testUnavailableText =
        QStringLiteral("Notifications aren't available: no notification server is running.");
    static inline const QString testNotGrantedText = QStringLiteral("Permission wasn't granted, so nothing was sent.");
    static inline const QString testSentText = QStringLiteral(
        "Sent. If no banner appeared, check Do Not Disturb and the notification settings of your desktop.");
    // The reasons of a pace alert that was not shown.
    static inline const QString deniedReason =
        QStringLiteral("notifications are off for Tarnwick in the desktop's notification settings");
    static inline const QString notGrantedReason = QStringLiteral("permission not granted");

    // `defaults` keeps the markers of warned windows and "paceNotificationsEnabled"; `systemLog` takes
    // the outcome lines. All four must outlive the notifier.
    PaceNotifier(platform::Preferences &defaults, platform::Notifications &centre, platform::Clock &clock,
                 platform::SystemLog &systemLog, QObject *parent = nullptr);
    ~PaceNotifier() override;

    // What a click on a pace alert (or any click nobody else claims) does; nothing at first.
    void setOnOpen(std::function<void()> onOpen);
    // Asked first, in order, about every chosen notification.
    void addResponseHandler(ResponseHandler handler);

    // Whether pace alerts are on: "paceNotificationsEnabled" unless it holds false (absent or not a
    // Boolean counts as on).
    static bool isEnabled(const platform::Preferences &defaults);

    // Called for each window with each new quota reading. Never waits: the permission request and the
    // posting run as jobs of their own.
    void evaluate(SessionPace::Limit limit, std::optional<double> percent, std::optional<QDateTime> resetsAt,
                  QDateTime now);

    QCoro::Task<Permission> permission();
    // Asks for permission to show alerts; whether it was granted. Logs the answer.
    QCoro::Task<bool> requestAuthorization();
    // Asks only when nobody has been asked yet.
    QCoro::Task<void> requestPermissionIfNeeded();
    // Posts the test alert (whatever "paceNotificationsEnabled" says) and answers the text to show.
    QCoro::Task<QString> sendTest();
    // Runs onOpen, in a later turn of the event loop.
    void handleResponse();

    // The alert of a warning: "pace-<limit>-<reset time in whole seconds since 1970>", its title and body.
    static QString alertIdentifier(SessionPace::Limit limit, const QDateTime &resetsAt);
    static QString alertTitle(SessionPace::Limit limit, const SessionPace::Warning &warning);
    static QString alertBody(SessionPace::Limit limit, const SessionPace::Warning &warning);

    // Whether a post for the window is under way.
    bool isInFlight(SessionPace::Limit limit) const { return inFlight_.contains(limit); }
    // When that window's last post failed, if it is still remembered.
    std::optional<QDateTime> lastFailure(SessionPace::Limit limit) const;
    bool askedThisLaunch() const { return askedThisLaunch_; }

private:
    QCoro::Task<void> post(SessionPace::Limit limit, QString title, QString body, QString identifier,
                           QDateTime resetsAt, QString key);
    void recordFailure(SessionPace::Limit limit, const QString &reason);
    void received(const QString &identifier, const QString &actionIdentifier, const QVariantMap &userInfo);
    void logOutcome(bool failure, const QString &line);

    platform::Preferences &defaults_;
    platform::Notifications &centre_;
    platform::Clock &clock_;
    platform::SystemLog &systemLog_;
    std::function<void()> onOpen_;
    QList<ResponseHandler> handlers_;
    std::set<SessionPace::Limit> inFlight_;
    std::map<SessionPace::Limit, QDateTime> lastFailure_;
    bool askedThisLaunch_ = false;
};

} // namespace tarnwick
