#pragma once

#include "platform/Notifications.h"
#include "quota/ClaudeSignInState.h"
#include "quota/PaceNotifier.h"
#include "quota/QuotaPreferenceKeys.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <set>

namespace tarnwick::platform {
class Clock;
class Preferences;
class SystemLog;
} // namespace tarnwick::platform

namespace tarnwick {

// Warns that Claude Code's login on this machine is ending, and has ended: the day before, within the
// last two hours, when it has ended, and once more from 07:00 on a later day while it stays signed out.
// Every alert is "claude-signin" (a newer one replaces the older) in the category "CLAUDE_SIGNIN" with
// the "Sign in" action; choosing it, or clicking the alert, asks for a sign-in (signInRequested(), which
// also runs the function given at construction, the sign-in runner's start).
//
// What has been sent for one login end (an episode, keyed by the end's time) is kept in the ledger
// under "claudeSignIn.ledger", so a restart does not repeat an alert. A posted stage covers every
// earlier one, and a missed stage is never sent late. A failed post pauses the alerts for 600 s and
// leaves the ledger as it was. "claudeSignInAlertsEnabled" false switches the alerts off.
//
// The notifier offers itself to the pace notifier's response handlers at construction, so it sees every
// chosen notification before the pace notifier's own click handling. Main thread only.
class ClaudeSignInNotifier : public QObject {
    Q_OBJECT
public:
    enum class Stage { dayBefore, twoHours, ended, nextMorning };

    // What has been sent for one login end.
    struct Ledger {
        double episode = 0;                     // the login end in seconds since 1970; 0 without a date
        std::set<Stage> sent;                   // the stages covered in this episode
        std::optional<QDateTime> endedNoticeAt; // when the `ended` alert was posted
        bool operator==(const Ledger &) const = default;

        // {"endedNoticeAt": seconds since 2001 (left out without a date), "episode": ..., "sent": [...]}.
        // Empty when it cannot be written (a number JSON cannot hold).
        std::optional<QByteArray> encoded() const;
        // None when the bytes are not such an object, or a stage name is unknown.
        static std::optional<Ledger> decoded(const QByteArray &bytes);
    };

    struct Content {
        QString title;
        QString body;
        bool operator==(const Content &) const = default;
    };

    // Where "today", "a later day" and "07:00" are read, and how the time in the day-before text is
    // written.
    struct Calendar {
        QTimeZone timeZone;
        QLocale locale;
        // The system's time zone and locale.
        static Calendar current();
    };

    static inline const QString ledgerKey = PreferenceKeys::claudeSignInLedger.key();
    static inline const QString alertsEnabledKey = PreferenceKeys::claudeSignInAlertsEnabled.key();
    static inline const QString requestIdentifier = QStringLiteral("claude-signin");
    static inline const QString categoryIdentifier = QStringLiteral("CLAUDE_SIGNIN");
    static inline const QString signInActionIdentifier = QStringLiteral("CLAUDE_SIGNIN_NOW");
    static inline const QString signInActionTitle = QStringLiteral("Sign in");
    // A stored episode this close to the state's date is the same login end.
    static constexpr double sameEpisodeSeconds = 600;
    static constexpr double retryAfterFailureSeconds = 600;
    static constexpr double twoHoursSeconds = 7200;
    static constexpr int morningHour = 7;

    // The category with its "Sign in" action, for the app's set of notification categories.
    static platform::Notifications::Category category();

    // `signIn` starts the sign-in runner (may be empty). The references must outlive the notifier.
    ClaudeSignInNotifier(platform::Preferences &defaults, PaceNotifier &pace, platform::Notifications &centre,
                         platform::Clock &clock, platform::SystemLog &systemLog, std::function<void()> signIn,
                         Calendar calendar = Calendar::current(), QObject *parent = nullptr);
    ~ClaudeSignInNotifier() override;

    // Called with every sign-in state the quota service publishes; `present` tells whether the user is
    // at the machine. Never waits: the posting runs as a job of its own.
    void evaluate(const ClaudeSignInState &state, bool present, const QDateTime &now);
    // True when the response belongs to these alerts (and has been handled).
    bool handleResponse(const PaceNotifier::Response &response);

    // "claudeSignInAlertsEnabled" unless it holds false.
    static bool alertsEnabled(const platform::Preferences &defaults);
    // The stored ledger when it is the state's episode, else a new, empty one (not stored yet).
    Ledger loadLedger(const ClaudeSignInState &state) const;
    void saveLedger(const Ledger &ledger);

    static std::optional<Stage> decideStage(const ClaudeSignInState &state, const Ledger &ledger, const QDateTime &now,
                                            bool present, const Calendar &calendar);
    static Content content(Stage stage, const std::optional<QDateTime> &date, const QDateTime &now,
                           const Calendar &calendar);
    // The duration of the "ends in" title: "1 minute", "N minutes", "1 hour", "N hours".
    static QString hoursText(double seconds);
    static QString stageName(Stage stage);
    static std::optional<Stage> stageFromName(const QString &name);

    bool isInFlight() const { return inFlight_; }
    std::optional<QDateTime> lastFailure() const { return lastFailure_; }
    const ClaudeSignInState &lastState() const { return lastState_; }

signals:
    // The user asked to sign Claude Code in from an alert.
    void signInRequested();

private:
    QCoro::Task<void> post(QString title, QString body, Stage stage, Ledger ledger, QDateTime now);
    void fail(const QString &reason);
    void logOutcome(bool failure, const QString &line);

    platform::Preferences &defaults_;
    QPointer<PaceNotifier> pace_;
    platform::Notifications &centre_;
    platform::Clock &clock_;
    platform::SystemLog &systemLog_;
    Calendar calendar_;
    bool inFlight_ = false;
    std::optional<QDateTime> lastFailure_;
    ClaudeSignInState lastState_ = ClaudeSignInState::unknown();
};

} // namespace tarnwick
