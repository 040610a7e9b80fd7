#pragma once

#include <QLatin1String>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace tarnwick {

namespace platform {
class Preferences;
}

// One key of the app's preferences: its name, the type it is stored with, its default and the rule its
// readers follow. The keys of what several features share are the PreferenceKeys below; a feature declares its
// own in its folder (<folder>/<Name>PreferenceKeys.h, in this namespace) and lists them in its
// AppFeature::preferenceKeys(), and the app's PreferenceKeyTable takes each name once. The names are what the
// users' stored preferences are kept under: a name never changes.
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
        // A stored string as it is; absent, or any other type, reads as `stringDefault`. For a key whose values
        // are not a closed list, such as the names the features give their popover pages: its reader tells
        // the names it knows.
        stringOrDefault,
        // The stored value when it has the key's type; otherwise there is none.
        storedOrNone,
    };

    QLatin1String name;
    Type type = Type::boolean;
    ReadRule rule = ReadRule::booleanOrDefault;
    bool booleanDefault = false;              // booleanOrDefault
    QLatin1String stringDefault{};            // choiceOrDefault, stringOrDefault
    std::span<const QLatin1String> choices{}; // choiceOrDefault

    QString key() const { return QString(name); }

    // The value under the key's rule: booleanOrDefault keys only.
    bool boolean(const platform::Preferences &preferences) const;
    // The value under the key's rule: choiceOrDefault keys only.
    QString choice(const platform::Preferences &preferences) const;
    // The value under the key's rule: stringOrDefault keys only.
    QString string(const platform::Preferences &preferences) const;
    // What an absent key reads as: the Boolean or string default, or an invalid QVariant (none).
    QVariant defaultValue() const;
};

// The preference keys one app reads and writes, each declared by its owner: the shared ones
// (PreferenceKeys::all) and each feature's, as the feature joins the app. A name is declared once: a second
// declaration of it, by another feature or the same one, is refused.
class PreferenceKeyTable {
public:
    using Keys = std::span<const PreferenceKey *const>;

    // Declares `keys` under `owner` (the feature's name in the list, or "shared"). When a name among them is
    // declared already, or twice among them, declares none of them and answers that key; else null.
    const PreferenceKey *declare(const QString &owner, Keys keys);
    // The key of `name`, or null for a name no owner declared. Names are exact.
    const PreferenceKey *find(const QString &name) const;
    // Who declared `name`; empty for a name no owner declared.
    QString owner(const QString &name) const;
    // Every key declared, in the order they were.
    std::vector<const PreferenceKey *> keys() const;

private:
    struct Declared {
        QString owner;
        const PreferenceKey *key = nullptr;
    };
    const Declared *declared(const QString &name) const;

    std::vector<Declared> declared_;
};

namespace PreferenceKeys {

using Type = PreferenceKey::Type;
using Rule = PreferenceKey::ReadRule;

inline constexpr QLatin1String screensaverStyles[] = {QLatin1String("matrix"), QLatin1String("den"),
                                                      QLatin1String("dashboard"), QLatin1String("leaderboard")};

// Whether the cloud sessions' environment lines ask for the repository name.
inline constexpr PreferenceKey cloudSessionsIncludeRepository{QLatin1String("cloudSessionsIncludeRepository"),
                                                              Type::boolean, Rule::booleanOrDefault, false};
// The id of the key made last for cloud sessions.
inline constexpr PreferenceKey cloudSessionsKeyId{QLatin1String("cloudSessionsKeyId"), Type::string,
                                                  Rule::storedOrNone};
// Set once the app has put its autostart entry in place at a launch: a missing entry after that is the user's choice.
inline constexpr PreferenceKey loginItemRegistered{QLatin1String("loginItemRegistered"), Type::boolean,
                                                   Rule::booleanOrDefault, false};
// The popover's page: "claude" for the app's own Code page, else the key of a page a feature registered.
inline constexpr PreferenceKey popoverPage{QLatin1String("popoverPage"), Type::string, Rule::stringOrDefault, false,
                                           QLatin1String("claude")};
// The app's own switch for reduced motion, besides the desktop's: only true reduces.
inline constexpr PreferenceKey reduceMotion{QLatin1String("reduceMotion"), Type::boolean, Rule::booleanOrDefault,
                                            false};
// The screen saver's design; the service's session details report it as well.
inline constexpr PreferenceKey screensaverStyle{
    QLatin1String("screensaverStyle"), Type::string,     Rule::choiceOrDefault, false,
    QLatin1String("matrix"),           screensaverStyles};
// Whether the session scanners send the sessions' details with their usage.
inline constexpr PreferenceKey sendSessionDetails{QLatin1String("sendSessionDetails"), Type::boolean,
                                                  Rule::booleanOrDefault, true};
// Whether the shell window's sidebar is folded to its rail of icons; kept across windows and runs.
inline constexpr PreferenceKey shellSidebarCollapsed{QLatin1String("shellSidebarCollapsed"), Type::boolean,
                                                     Rule::booleanOrDefault, false};
inline constexpr PreferenceKey setupGuideSeen{QLatin1String("setupGuideSeen"), Type::boolean, Rule::booleanOrDefault,
                                              false};
// The last client policy (JSON).
inline constexpr PreferenceKey clientPolicy{QLatin1String("tarnwick.clientPolicy"), Type::data, Rule::storedOrNone};
// The pacing record of town-invite banners (JSON).
inline constexpr PreferenceKey townInvitesLedger{QLatin1String("townInvites.ledger"), Type::data, Rule::storedOrNone};
inline constexpr PreferenceKey townInvitesEnabled{QLatin1String("townInvitesEnabled"), Type::boolean,
                                                  Rule::booleanOrDefault, true};

// Every shared key above, in the order of their names: the first the app's table declares.
inline constexpr std::array<const PreferenceKey *, 12> all = {
    &cloudSessionsIncludeRepository,
    &cloudSessionsKeyId,
    &loginItemRegistered,
    &popoverPage,
    &reduceMotion,
    &screensaverStyle,
    &sendSessionDetails,
    &setupGuideSeen,
    &shellSidebarCollapsed,
    &clientPolicy,
    &townInvitesLedger,
    &townInvitesEnabled,
};

// The row of `name` among the shared keys, or none for a key that is not one of them.
const PreferenceKey *find(const QString &name);

} // namespace PreferenceKeys

} // namespace tarnwick
