#pragma once

#include "awake/AwakePreferenceKeys.h"
#include "awake/AwakeSession.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>

namespace tarnwick {

namespace platform {
class Preferences;
}

// Everything the user chooses for the Awake feature, stored as JSON data under "awakeSettings".
struct AwakeSettings {
    // What to do while an agent waits on the user.
    struct Waiting {
        enum class Kind {
            sleep, // let the machine sleep while the agent waits
            hold,  // stay awake up to `minutes` more minutes
            stay,  // stay awake
        };
        Kind kind = Kind::hold;
        std::int64_t minutes = 30; // only for hold; 0 for the other cases

        static Waiting sleep() { return {Kind::sleep, 0}; }
        static Waiting hold(std::int64_t minutes) { return {Kind::hold, minutes}; }
        static Waiting stay() { return {Kind::stay, 0}; }

        bool operator==(const Waiting &) const = default;
    };

    // State of the lid-closed helper.
    enum class Helper { notSetUp, allowed };

    // An agent app whose being open can keep the machine awake.
    struct App {
        QString id;
        QString name;
        bool on = false;      // the user chose it
        bool running = false; // it is open now (kept current by the engine)

        // The apps the feature knows, in their order, all off and not running: the agent programs it can see
        // running here (Claude Code, Codex).
        static const std::array<App, 2> &known();

        bool operator==(const App &) const = default;
    };

    // The preference the settings live under.
    static inline const QString preferenceKey = PreferenceKeys::awakeSettings.key();

    bool agents = true;
    AwakeSession::Tools tools{AwakeSession::Tool::claude, AwakeSession::Tool::codex};
    std::int64_t quietMinutes = 10;
    Waiting waiting = Waiting::hold(30);
    QList<App> apps; // empty in the defaults; load() fills in the known apps
    bool lidClosed = false;
    Helper helper = Helper::notSetUp;
    bool lidOnPowerOnly = true;
    bool lidSound = true;
    std::optional<std::int64_t> batteryFloor = 20;
    bool stopWhenHot = true;
    std::optional<std::int64_t> longestHours = 12;
    bool respectLowPower = true;

    // The settings stored under preferenceKey, or the defaults when there are none or they do not decode (the
    // stored bytes are left alone); either way the apps rebuilt from App::known() with the stored choices.
    static AwakeSettings load(const platform::Preferences &preferences);
    // Stores the JSON form under preferenceKey.
    void save(platform::Preferences &preferences) const;

    // The quiet time and the longest stretch in seconds, saturating at the 64-bit range instead of overflowing
    // for a hand-edited store.
    std::int64_t quietSeconds() const;
    std::optional<std::int64_t> longestSeconds() const;

    bool operator==(const AwakeSettings &) const = default;
};

// The JSON form: a member per field named as the field; tools as strings; waiting as {"hold":{"minutes":30}},
// {"sleep":{}} or {"stay":{}}; helper as {"notSetUp":{}} or {"allowed":{}}; batteryFloor and longestHours
// written only with a value. from_json throws nlohmann::json::exception for a missing required member, a wrong
// type, an unknown tool, or a waiting or helper object without exactly one known member.
void to_json(nlohmann::json &json, const AwakeSettings &settings);
void from_json(const nlohmann::json &json, AwakeSettings &settings);

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::AwakeSettings)
