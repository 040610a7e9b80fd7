#pragma once

#include <QLatin1String>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <span>

namespace tarnwick {

namespace platform {
class Preferences;
}

// One key of the app's preferences: its name, the type it is stored with, its default and the rule its
// readers follow. Every key the app reads or writes is one of the PreferenceKeys below; a feature that
// adds a preference adds its row there.
struct PreferenceKey {
    enum class Type {
        boolean,
        number, // an integer or a double
        string,
        data,
    };
    enum class ReadRule {
        // The stored Boolean as it is; absent, or any other type (the string "false", 0), reads as the
        // default. With a true default a non-Boolean reads as true; with a false one only true is true.
        booleanOrDefault,
        // A stored string that is one of `choices`; absent or anything else reads as `stringDefault`.
        choiceOrDefault,
        // The stored value when it has the key's type; otherwise there is none.
        storedOrNone,
    };

    QLatin1String name;
    Type type = Type::boolean;
    ReadRule rule = ReadRule::booleanOrDefault;
    bool booleanDefault = false;              // booleanOrDefault
    QLatin1String stringDefault{};            // choiceOrDefault
    std::span<const QLatin1String> choices{}; // choiceOrDefault

    QString key() const { return QString(name); }

    // The value under the key's rule: booleanOrDefault keys only.
    bool boolean(const platform::Preferences &preferences) const;
    // The value under the key's rule: choiceOrDefault keys only.
    QString choice(const platform::Preferences &preferences) const;
    // What an absent key reads as: the Boolean or string default, or an invalid QVariant (none).
    QVariant defaultValue() const;
};

namespace PreferenceKeys {

using Type = PreferenceKey::Type;
using Rule = PreferenceKey::ReadRule;

inline constexpr QLatin1String popoverPages[] = {QLatin1String("claude"), QLatin1String("team"), QLatin1String("aws")};
inline constexpr QLatin1String screensaverStyles[] = {QLatin1String("matrix"), QLatin1String("den"),
                                                      QLatin1String("dashboard"), QLatin1String("leaderboard")};

// The sign-in notifier's ledger (JSON).
// The keep-awake settings (JSON).
inline constexpr PreferenceKey awakeSettings{QLatin1String("awakeSettings"), Type::data, Rule::storedOrNone};
inline constexpr PreferenceKey claudeSignInLedger{QLatin1String("claudeSignIn.ledger"), Type::data, Rule::storedOrNone};
inline constexpr PreferenceKey claudeSignInAlertsEnabled{QLatin1String("claudeSignInAlertsEnabled"), Type::boolean,
                                                         Rule::booleanOrDefault, true};
// Whether the cloud sessions' environment lines ask for the repository name.
inline constexpr PreferenceKey cloudSessionsIncludeRepository{QLatin1String("cloudSessionsIncludeRepository"),
                                                              Type::boolean, Rule::booleanOrDefault, false};
// The id of the key made last for cloud sessions.
inline constexpr PreferenceKey cloudSessionsKeyId{QLatin1String("cloudSessionsKeyId"), Type::string,
                                                  Rule::storedOrNone};
// Read only while the team tab is on.
inline constexpr PreferenceKey crewInMenuBar{QLatin1String("crewInMenuBar"), Type::boolean, Rule::booleanOrDefault,
                                             true};
// The disk alert's switch, and whether it was given for the pile of leftovers there is now.
// The restore token of the desktop portal's typing session in a Wayland session, so its user approves once.
inline constexpr PreferenceKey dictationTypingRestoreToken{QLatin1String("dictationTypingRestoreToken"), Type::string,
                                                           Rule::storedOrNone};
inline constexpr PreferenceKey diskAlertEnabled{QLatin1String("diskAlertEnabled"), Type::boolean,
                                                Rule::booleanOrDefault, false};
inline constexpr PreferenceKey diskAlertNotified{QLatin1String("diskAlertNotified"), Type::boolean,
                                                 Rule::booleanOrDefault, false};
// The leftover list pages fold items under 50 MB away.
inline constexpr PreferenceKey diskHideUnder50MB{QLatin1String("diskHideUnder50MB"), Type::boolean,
                                                 Rule::booleanOrDefault, true};
inline constexpr PreferenceKey diskProtectedFoldersAllowed{QLatin1String("diskProtectedFoldersAllowed"), Type::boolean,
                                                           Rule::booleanOrDefault, false};
// The GitHub Actions usage switch of the AWS settings page; absent is off.
inline constexpr PreferenceKey githubActionsEnabled{QLatin1String("githubActionsEnabled"), Type::boolean,
                                                    Rule::booleanOrDefault, false};
// The session and weekly windows already warned about (seconds since 1970 of their reset).
// Set once the app has put its autostart entry in place at a launch: a missing entry after that is the user's choice.
inline constexpr PreferenceKey loginItemRegistered{QLatin1String("loginItemRegistered"), Type::boolean,
                                                   Rule::booleanOrDefault, false};
// Whether the keep-fast backups page tags every new rebuildable folder so that backups skip it.
inline constexpr PreferenceKey macSpeedBackupsAutoSkip{QLatin1String("macSpeed.backups.autoSkip"), Type::boolean,
                                                       Rule::booleanOrDefault, false};
inline constexpr PreferenceKey paceNotificationLastWindow{QLatin1String("paceNotificationLastWindow"), Type::number,
                                                          Rule::storedOrNone};
inline constexpr PreferenceKey paceNotificationLastWindowWeek{QLatin1String("paceNotificationLastWindow.week"),
                                                              Type::number, Rule::storedOrNone};
inline constexpr PreferenceKey paceNotificationsEnabled{QLatin1String("paceNotificationsEnabled"), Type::boolean,
                                                        Rule::booleanOrDefault, true};
inline constexpr PreferenceKey popoverPage{QLatin1String("popoverPage"), Type::string, Rule::choiceOrDefault, false,
                                           QLatin1String("claude"),      popoverPages};
// The app's own switch for reduced motion, besides the desktop's: only true reduces.
inline constexpr PreferenceKey reduceMotion{QLatin1String("reduceMotion"), Type::boolean, Rule::booleanOrDefault,
                                            false};
inline constexpr PreferenceKey screensaverInviteDismissed{QLatin1String("screensaverInviteDismissed"), Type::boolean,
                                                          Rule::booleanOrDefault, false};
inline constexpr PreferenceKey screensaverStyle{
    QLatin1String("screensaverStyle"), Type::string,     Rule::choiceOrDefault, false,
    QLatin1String("matrix"),           screensaverStyles};
inline constexpr PreferenceKey sendSessionDetails{QLatin1String("sendSessionDetails"), Type::boolean,
                                                  Rule::booleanOrDefault, true};
// Whether the shell window's sidebar is folded to its rail of icons; kept across windows and runs.
inline constexpr PreferenceKey shellSidebarCollapsed{QLatin1String("shellSidebarCollapsed"), Type::boolean,
                                                     Rule::booleanOrDefault, false};
inline constexpr PreferenceKey setupGuideSeen{QLatin1String("setupGuideSeen"), Type::boolean, Rule::booleanOrDefault,
                                              false};
// The sound cue settings (JSON).
inline constexpr PreferenceKey soundCueSettings{QLatin1String("soundCueSettings"), Type::data, Rule::storedOrNone};
// The last client policy (JSON).
inline constexpr PreferenceKey clientPolicy{QLatin1String("tarnwick.clientPolicy"), Type::data, Rule::storedOrNone};
inline constexpr PreferenceKey teamTabEnabled{QLatin1String("teamTabEnabled"), Type::boolean, Rule::booleanOrDefault,
                                              true};
// The pacing record of town-invite banners (JSON).
inline constexpr PreferenceKey townInvitesLedger{QLatin1String("townInvites.ledger"), Type::data, Rule::storedOrNone};
inline constexpr PreferenceKey townInvitesEnabled{QLatin1String("townInvitesEnabled"), Type::boolean,
                                                  Rule::booleanOrDefault, true};

// Every key above, in the order of their names.
inline constexpr std::array<const PreferenceKey *, 29> all = {
    &awakeSettings,
    &claudeSignInLedger,
    &claudeSignInAlertsEnabled,
    &cloudSessionsIncludeRepository,
    &cloudSessionsKeyId,
    &crewInMenuBar,
    &dictationTypingRestoreToken,
    &diskAlertEnabled,
    &diskAlertNotified,
    &diskHideUnder50MB,
    &diskProtectedFoldersAllowed,
    &githubActionsEnabled,
    &loginItemRegistered,
    &macSpeedBackupsAutoSkip,
    &paceNotificationLastWindow,
    &paceNotificationLastWindowWeek,
    &paceNotificationsEnabled,
    &popoverPage,
    &reduceMotion,
    &screensaverInviteDismissed,
    &screensaverStyle,
    &sendSessionDetails,
    &setupGuideSeen,
    &shellSidebarCollapsed,
    &soundCueSettings,
    &clientPolicy,
    &teamTabEnabled,
    &townInvitesLedger,
    &townInvitesEnabled,
};

// The row of `name`, or none for a key that is not the app's.
const PreferenceKey *find(const QString &name);

} // namespace PreferenceKeys

} // namespace tarnwick
