/*
 * Converts sound cue settings to and from the JSON bytes kept in the preferences, and matches them
 * against sound packs. Reading is all or nothing: the decode helpers throw Unreadable on a wrong
 * shape, decoded() turns that into an empty result, and load() answers it with the defaults. Old
 * built-in sound ids are replaced in load(), after decoding, so decoded() still returns them as
 * stored. Writing goes through encoded(), which yields nothing for values it cannot represent, and
 * save() then leaves the preferences untouched.
 */
#include "sounds/SoundCueSettings.h"

#include "agents/AgentFiles.h"
#include "platform/Preferences.h"
#include "sounds/SoundsPreferenceKeys.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <cmath>

namespace tarnwick {

namespace {

using nlohmann::json;

// Any failure inside the decoder: the whole value is unreadable.
struct Unreadable {};

// Gives an absent key and an explicit null the same answer, so optional fields need one test. The
// result is a reference, either into the object or to the static null, so the object must outlive
// it.
const json &member(const json &object, const char *name) {
    static const json null;
    const auto found = object.find(name);
    return found == object.end() ? null : *found;
}

const json &required(const json &object, const char *name) {
    const json &value = member(object, name);
    if (value.is_null()) {
        throw Unreadable{};
    }
    return value;
}

// Checks the type before get(), as the helpers below do: a mismatch in get() would raise the
// library's own exception, which decoded() does not catch. The numbers 0 and 1 are refused here.
bool boolean(const json &value) {
    if (!value.is_boolean()) {
        throw Unreadable{};
    }
    return value.get<bool>();
}

// Whole numbers pass too, so a volume stored as 1 reads as 1.0.
double number(const json &value) {
    if (!value.is_number()) {
        throw Unreadable{};
    }
    return value.get<double>();
}

// A number written with a fraction is refused even when it is whole: 30 passes, 30.0 does not.
int integer(const json &value) {
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) {
            return int(number);
        }
    }
    throw Unreadable{};
}

QString string(const json &value) {
    if (!value.is_string()) {
        throw Unreadable{};
    }
    return AgentFiles::fromUtf8(value.get<std::string>());
}

// Reads the form encodeChoice() writes, for example {"system": {"_0": "bell"}}. An object with
// both "system" and "custom" is refused, and so is one with neither.
SoundChoice decodeChoice(const json &value) {
    if (!value.is_object()) {
        throw Unreadable{};
    }
    // Exactly one of the three case keys; other keys are ignored.
    std::optional<SoundChoice> choice;
    const std::pair<const char *, SoundChoice::Kind> cases[] = {{"pemble", SoundChoice::Kind::pemble},
                                                                {"system", SoundChoice::Kind::system},
                                                                {"custom", SoundChoice::Kind::custom}};
    for (const auto &[name, kind] : cases) {
        // Uses find() instead of member() so that a case key holding null is refused rather than
        // taken as absent.
        const auto found = value.find(name);
        if (found == value.end()) {
            continue;
        }
        if (choice || !found->is_object()) {
            throw Unreadable{};
        }
        choice = SoundChoice{kind, string(required(*found, "_0"))};
    }
    if (!choice) {
        throw Unreadable{};
    }
    return *choice;
}

SoundCueSettings::Entry decodeEntry(const json &value) {
    if (!value.is_object()) {
        throw Unreadable{};
    }
    SoundCueSettings::Entry entry;
    entry.on = boolean(required(value, "on"));
    entry.sound = decodeChoice(required(value, "sound"));
    // "random" and "level" may be missing or null and then read as true and 1.0, the same values
    // defaultEntry() uses. A value of the wrong type still makes the whole settings unreadable.
    const json &random = member(value, "random");
    entry.random = random.is_null() ? true : boolean(random);
    const json &level = member(value, "level");
    entry.level = level.is_null() ? 1.0 : number(level);
    return entry;
}

QuietTime decodeQuietTime(const json &value) {
    static const QRegularExpression uuidText(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!value.is_object()) {
        throw Unreadable{};
    }
    const QString id = string(required(value, "id"));
    // The text is checked first because QUuid::fromString() reports bad input only by returning a
    // null id, which would otherwise pass as a real one.
    if (!uuidText.match(id).hasMatch()) {
        throw Unreadable{};
    }
    return QuietTime{QUuid::fromString(id), integer(required(value, "start")), integer(required(value, "end"))};
}

SoundCueSettings decodeSettings(const json &root) {
    if (!root.is_object()) {
        throw Unreadable{};
    }
    SoundCueSettings settings;
    settings.enabled = boolean(required(root, "enabled"));
    settings.volume = number(required(root, "volume"));

    // Cues are a flat array that alternates name and entry: four elements are two cues, with names
    // at 0 and 2 and entries at 1 and 3. An odd count leaves a name without its entry and is
    // refused. Cues that are not listed stay out of the map, and entry() supplies their defaults.
    const json &cues = required(root, "cues");
    if (!cues.is_array() || cues.size() % 2 != 0) {
        throw Unreadable{};
    }
    for (std::size_t i = 0; i < cues.size(); i += 2) {
        const std::optional<SoundCue> cue = soundCueFromRawValue(string(cues[i]));
        if (!cue) {
            throw Unreadable{};
        }
        settings.cues[*cue] = decodeEntry(cues[i + 1]); // a cue named twice keeps its last entry
    }

    const json &quietTimes = member(root, "quietTimes");
    if (!quietTimes.is_null()) {
        if (!quietTimes.is_array()) {
            throw Unreadable{};
        }
        for (const json &quietTime : quietTimes) {
            settings.quietTimes.push_back(decodeQuietTime(quietTime));
        }
    }

    const json &tools = member(root, "tools");
    if (!tools.is_null()) {
        if (!tools.is_array()) {
            throw Unreadable{};
        }
        // A stored list replaces the set the struct starts with, so an empty array means no tools,
        // while a missing or null "tools" keeps the initial set.
        settings.tools.clear();
        for (const json &tool : tools) {
            const std::optional<SoundTool> known = soundToolFromRawValue(string(tool));
            if (!known) {
                throw Unreadable{};
            }
            settings.tools.insert(*known);
        }
    }
    return settings;
}

json encodeChoice(const SoundChoice &choice) {
    const char *name = choice.kind == SoundChoice::Kind::pemble   ? "pemble"
                       : choice.kind == SoundChoice::Kind::system ? "system"
                                                                  : "custom";
    return json{{name, json{{"_0", AgentFiles::toUtf8(choice.value)}}}};
}

} // namespace

SoundCueSettings::Entry SoundCueSettings::defaultEntry(SoundCue cue) {
    return Entry{isOnByDefault(cue), SoundChoice::pemble(defaultSoundID(cue)), true, 1.0};
}

SoundCueSettings SoundCueSettings::defaults() {
    SoundCueSettings settings;
    for (SoundCue cue : allSoundCues) {
        settings.cues[cue] = defaultEntry(cue);
    }
    return settings;
}

// Maps old built-in ids to their present ones. load() looks each id up once, so a new id that were
// itself a key here would not be followed further.
const std::map<QString, QString> &SoundCueSettings::renamedSounds() {
    static const std::map<QString, QString> table{
        {QStringLiteral("pemble-hello"), QStringLiteral("pemble-hello-1")},
        {QStringLiteral("pemble-nudge"), QStringLiteral("pemble-nudge-1")},
        {QStringLiteral("pemble-done"), QStringLiteral("pemble-done-1")},
    };
    return table;
}

// The fallback is returned but not added to the map, so reading a cue never changes what encoded()
// writes.
SoundCueSettings::Entry SoundCueSettings::entry(SoundCue cue) const {
    const auto found = cues.find(cue);
    return found == cues.end() ? defaultEntry(cue) : found->second;
}

std::optional<SoundCueSettings> SoundCueSettings::decoded(const QByteArray &bytes) {
    const std::optional<json> root = AgentFiles::parseJson(bytes);
    if (!root) {
        return std::nullopt;
    }
    try {
        return decodeSettings(*root);
    } catch (const Unreadable &) {
        return std::nullopt;
    }
}

SoundCueSettings SoundCueSettings::load(const platform::Preferences &preferences) {
    const std::optional<QByteArray> stored = preferences.dataValue(PreferenceKeys::soundCueSettings.key());
    if (!stored) {
        return defaults();
    }
    std::optional<SoundCueSettings> settings = decoded(*stored);
    if (!settings) {
        return defaults();
    }
    for (auto &[cue, entry] : settings->cues) {
        // Only built-in ids are renamed; a system or custom sound with the same text keeps its
        // value. The change is made in memory and reaches the preferences with the next save().
        if (entry.sound.kind != SoundChoice::Kind::pemble) {
            continue;
        }
        const auto renamed = renamedSounds().find(entry.sound.value);
        if (renamed != renamedSounds().end()) {
            entry.sound.value = renamed->second;
        }
    }
    return *settings;
}

std::optional<QByteArray> SoundCueSettings::encoded() const {
    // JSON has no form for NaN or the infinities: the library would write null, which reads back as the
    // defaults. Such settings are not stored at all.
    if (!std::isfinite(volume)) {
        return std::nullopt;
    }
    json cueArray = json::array();
    for (const auto &[cue, entry] : cues) {
        if (!std::isfinite(entry.level)) {
            return std::nullopt;
        }
        // Name and entry are pushed as a pair, in the order decodeSettings() expects. The early
        // return above comes before either push.
        cueArray.push_back(AgentFiles::toUtf8(rawValue(cue)));
        cueArray.push_back(json{
            {"on", entry.on}, {"sound", encodeChoice(entry.sound)}, {"random", entry.random}, {"level", entry.level}});
    }
    json quietArray = json::array();
    for (const QuietTime &quietTime : quietTimes) {
        quietArray.push_back(json{{"id", AgentFiles::toUtf8(quietTime.id.toString(QUuid::WithoutBraces).toUpper())},
                                  {"start", quietTime.start},
                                  {"end", quietTime.end}});
    }
    json toolArray = json::array();
    for (SoundTool tool : tools) {
        toolArray.push_back(AgentFiles::toUtf8(rawValue(tool)));
    }
    const json root{{"enabled", enabled},
                    {"volume", volume},
                    {"cues", std::move(cueArray)},
                    {"quietTimes", std::move(quietArray)},
                    {"tools", std::move(toolArray)}};
    try {
        return QByteArray::fromStdString(root.dump());
    } catch (const json::exception &) {
        return std::nullopt; // a text that is not valid UTF-8
    }
}

void SoundCueSettings::save(platform::Preferences &preferences) const {
    // When encoding fails, the value stored earlier stays in place.
    if (const std::optional<QByteArray> bytes = encoded()) {
        preferences.setValue(PreferenceKeys::soundCueSettings.key(), QVariant(*bytes));
    }
}

// Switches every cue to the pack's sound with random picks on, but keeps each cue's on state and
// level. A cue without an entry gets one, with its default on state and level 1.0.
void SoundCueSettings::apply(const SoundPack &pack) {
    for (SoundCue cue : allSoundCues) {
        const auto found = cues.find(cue);
        const bool on = found == cues.end() ? isOnByDefault(cue) : found->second.on;
        const double level = found == cues.end() ? 1.0 : found->second.level;
        cues[cue] = Entry{on, SoundChoice::pemble(pack.ids.value(cueIndex(cue))), true, level};
    }
}

// Returns the first pack that fits every cue. A cue fits when its sound is the pack's own or, with
// random on, any member of that sound's random pool; with random off only the exact sound counts.
// On states and levels play no part, so turning a cue off does not change the answer. Cues without
// an entry are compared by their defaults.
std::optional<SoundPack> SoundCueSettings::packInUse() const {
    for (const SoundPack &pack : SoundPack::all()) {
        bool passes = true;
        for (SoundCue cue : allSoundCues) {
            const Entry e = entry(cue);
            const SoundChoice p = SoundChoice::pemble(pack.ids.value(cueIndex(cue)));
            if (e.sound == p) {
                continue;
            }
            if (e.random) {
                const std::vector<SoundChoice> pool = p.randomPool({});
                if (std::find(pool.begin(), pool.end(), e.sound) != pool.end()) {
                    continue;
                }
            }
            passes = false;
            break;
        }
        if (passes) {
            return pack;
        }
    }
    return std::nullopt;
}

} // namespace tarnwick
