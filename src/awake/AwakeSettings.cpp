/*
 * Stores the awake settings as JSON under one preference key and reads them back. to_json() and
 * from_json() define the format and have to be changed together; small helpers check each value
 * and throw the JSON library's own exceptions. load() catches these, so stored data with one bad
 * value gives the default settings, not a partly read mix. It then rebuilds the app list from
 * App::known(), taking only the switches from storage. Two last methods turn minutes and hours
 * into seconds without overflow.
 */
#include "awake/AwakeSettings.h"

#include "platform/Preferences.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace tarnwick {

namespace {

using json = nlohmann::json;

// The single-member objects of the enumerations: exactly one member, and that one a case name.
const char *const wrongKeyCount = "Invalid number of keys found, expected one.";

// Throws a type error of the JSON library so that the catch in load() covers it. Being
// [[noreturn]] lets onlyCase() and integer() end with this call and no return value.
[[noreturn]] void mismatch(const char *what) {
    throw json::type_error::create(302, what, nullptr);
}

// The one member of a single-case object; throws unless it is one of `names`.
std::string onlyCase(const json &object, std::initializer_list<const char *> names) {
    // An empty object has no first member, so the size has to be checked before begin() is read.
    if (!object.is_object() || object.size() != 1)
        mismatch(wrongKeyCount);
    const std::string key = object.begin().key();
    for (const char *name : names) {
        if (key == name)
            return key;
    }
    mismatch(wrongKeyCount);
}

// An empty object as a case's payload.
void requireEmptyObject(const json &payload) {
    // Looks only at the type, not at the members, which is why the "hold" payload with its minutes
    // passes as well.
    if (!payload.is_object())
        mismatch("type must be object");
}

// Throws both for a missing key and for a value that is not a JSON Boolean, so 1 does not count as
// true.
bool boolean(const json &object, const char *key) {
    return object.at(key).get<bool>();
}

// A whole JSON number in the signed 64-bit range.
std::int64_t integer(const json &value) {
    if (value.is_number_integer()) {
        // Values above INT64_MAX are held as unsigned and would turn negative in the conversion
        // below.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            mismatch("number out of range");
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The range test has to come before the cast, which is undefined for a double that does
        // not fit. The upper bound is exclusive because it is 2^63, one more than the largest
        // signed value. Then 45.0 reads as 45, while 45.5 does not survive the round trip and
        // throws.
        if (number >= -9223372036854775808.0 && number < 9223372036854775808.0 &&
            double(std::int64_t(number)) == number)
            return std::int64_t(number);
    }
    mismatch("type must be an integer");
}

// Only a missing key means "none"; a key that is present with null goes to integer() and throws.
std::optional<std::int64_t> optionalInteger(const json &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    return integer(*found);
}

QString text(const json &value) {
    return QString::fromStdString(value.get<std::string>());
}

// Multiplies, but stops at the nearest limit instead of overflowing. The sign of `value` alone
// picks the limit, which holds only for a positive factor, as both callers pass.
std::int64_t saturatingProduct(std::int64_t value, std::int64_t factor) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t product = 0;
    if (__builtin_mul_overflow(value, factor, &product))
        return value < 0 ? min : max;
    return product;
}

} // namespace

// The ids link these entries to the saved switches: after an id is changed here, load() no longer
// finds the user's choice for that app.
const std::array<AwakeSettings::App, 2> &AwakeSettings::App::known() {
    // Claude's desktop app has no Linux build, so it is not offered: a switch for it could never hold anything.
    static const std::array<App, 2> apps{
        App{QStringLiteral("cli.claude"), QStringLiteral("Claude Code"), false, false},
        App{QStringLiteral("cli.codex"), QStringLiteral("Codex"), false, false},
    };
    return apps;
}

void to_json(json &out, const AwakeSettings &settings) {
    json tools = json::array();
    for (const AwakeSession::Tool tool : settings.tools)
        tools.push_back(AwakeSession::toolName(tool).toStdString());
    json waiting = json::object();
    // Each case is written as an object with a single member, for example {"hold": {"minutes":
    // 10}}, the shape onlyCase() expects.
    switch (settings.waiting.kind) {
    case AwakeSettings::Waiting::Kind::sleep:
        waiting["sleep"] = json::object();
        break;
    case AwakeSettings::Waiting::Kind::hold:
        waiting["hold"] = json{{"minutes", settings.waiting.minutes}};
        break;
    case AwakeSettings::Waiting::Kind::stay:
        waiting["stay"] = json::object();
        break;
    }
    json apps = json::array();
    for (const AwakeSettings::App &app : settings.apps) {
        apps.push_back(
            {{"id", app.id.toStdString()}, {"name", app.name.toStdString()}, {"on", app.on}, {"running", app.running}});
    }
    out = json{
        {"agents", settings.agents},
        {"tools", std::move(tools)},
        {"quietMinutes", settings.quietMinutes},
        {"waiting", std::move(waiting)},
        {"apps", std::move(apps)},
        {"lidClosed", settings.lidClosed},
        {"helper", json{{settings.helper == AwakeSettings::Helper::allowed ? "allowed" : "notSetUp", json::object()}}},
        {"lidOnPowerOnly", settings.lidOnPowerOnly},
        {"lidSound", settings.lidSound},
        {"stopWhenHot", settings.stopWhenHot},
        {"respectLowPower", settings.respectLowPower},
    };
    // Written only when set, so that a missing key reads back as no limit through
    // optionalInteger().
    if (settings.batteryFloor)
        out["batteryFloor"] = *settings.batteryFloor;
    if (settings.longestHours)
        out["longestHours"] = *settings.longestHours;
}

void from_json(const json &in, AwakeSettings &settings) {
    if (!in.is_object())
        mismatch("type must be object");
    // Everything is read into this local first. A throw at any step below leaves the caller's
    // settings as they were.
    AwakeSettings read;
    read.agents = boolean(in, "agents");

    const json &tools = in.at("tools");
    if (!tools.is_array())
        mismatch("type must be array");
    // Drops any default tools, so that a stored empty array reads as no tool watched.
    read.tools.clear();
    for (const json &name : tools) {
        const auto tool = AwakeSession::toolFromName(name.get<std::string>());
        // A single unknown tool name rejects the whole object; through load() that means default
        // settings.
        if (!tool)
            throw json::other_error::create(501, "unknown tool", nullptr);
        read.tools.insert(*tool);
    }

    read.quietMinutes = integer(in.at("quietMinutes"));

    const json &waiting = in.at("waiting");
    // Makes sure the key exists and is one of the three cases, so the lookup below cannot fail and
    // the last branch can only be "stay".
    const std::string waitingCase = onlyCase(waiting, {"sleep", "hold", "stay"});
    const json &waitingPayload = waiting.at(waitingCase);
    requireEmptyObject(waitingPayload);
    if (waitingCase == "hold")
        read.waiting = AwakeSettings::Waiting::hold(integer(waitingPayload.at("minutes")));
    else
        read.waiting = waitingCase == "sleep" ? AwakeSettings::Waiting::sleep() : AwakeSettings::Waiting::stay();

    const json &apps = in.at("apps");
    if (!apps.is_array())
        mismatch("type must be array");
    for (const json &app : apps) {
        if (!app.is_object())
            mismatch("type must be object");
        read.apps.append(
            AwakeSettings::App{text(app.at("id")), text(app.at("name")), boolean(app, "on"), boolean(app, "running")});
    }

    read.lidClosed = boolean(in, "lidClosed");
    const json &helper = in.at("helper");
    const std::string helperCase = onlyCase(helper, {"notSetUp", "allowed"});
    requireEmptyObject(helper.at(helperCase));
    read.helper = helperCase == "allowed" ? AwakeSettings::Helper::allowed : AwakeSettings::Helper::notSetUp;
    read.lidOnPowerOnly = boolean(in, "lidOnPowerOnly");
    read.lidSound = boolean(in, "lidSound");
    read.batteryFloor = optionalInteger(in, "batteryFloor");
    read.stopWhenHot = boolean(in, "stopWhenHot");
    read.longestHours = optionalInteger(in, "longestHours");
    read.respectLowPower = boolean(in, "respectLowPower");
    settings = std::move(read);
}

AwakeSettings AwakeSettings::load(const platform::Preferences &preferences) {
    AwakeSettings start;
    if (const std::optional<QByteArray> stored = preferences.dataValue(preferenceKey)) {
        try {
            start = json::parse(stored->constBegin(), stored->constEnd()).get<AwakeSettings>();
        } catch (const json::exception &) {
            start = AwakeSettings();
        }
    }
    AwakeSettings result = start;
    // The stored list decides neither which apps appear nor their order. An app missing from
    // storage keeps its known() defaults, and a stored app that is not known is dropped.
    result.apps.clear();
    for (const App &app : App::known()) {
        App rebuilt = app;
        for (const App &chosen : start.apps) {
            if (chosen.id == app.id) {
                // Only the switch is carried over; the name and `running` come from known(),
                // whatever was saved. The first entry with the id wins.
                rebuilt.on = chosen.on;
                break;
            }
        }
        result.apps.append(rebuilt);
    }
    return result;
}

void AwakeSettings::save(platform::Preferences &preferences) const {
    std::string bytes;
    try {
        bytes = json(*this).dump();
    } catch (const json::exception &) {
        return; // texts that are not UTF-8 cannot be written: the stored settings stay
    }
    preferences.setValue(preferenceKey, QByteArray::fromStdString(bytes));
}

// 15 minutes give 900 seconds; a count too large to multiply gives the largest 64-bit value.
std::int64_t AwakeSettings::quietSeconds() const {
    return saturatingProduct(quietMinutes, 60);
}

// None stays none, so callers can tell "no limit" from a limit of 0; 8 hours give 28,800 seconds.
std::optional<std::int64_t> AwakeSettings::longestSeconds() const {
    if (!longestHours)
        return std::nullopt;
    return saturatingProduct(*longestHours, 3600);
}

} // namespace tarnwick
