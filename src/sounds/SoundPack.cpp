/*
 * Holds two fixed tables, the catalogue of built-in sounds in groups and the packs that pick five
 * of those sounds each, and answers lookups on them. makeCatalog and makePacks each run once, when
 * catalog() or all() is first called; byId searches the pack table, while label searches whichever
 * group the caller passes. The two tables are tied together by id text alone: nothing here checks
 * that a pack's id exists in the catalogue, so an id changed in one table must be changed in the
 * other.
 */
#include "sounds/SoundPack.h"

namespace tarnwick {

namespace {

using Sound = SoundPack::Sound;

// Appends at the end, so the order of the add and family calls is the order of the sounds within
// their group.
void add(std::vector<Sound> &sounds, const char *id, const char *label) {
    sounds.push_back({QString::fromUtf8(id), QString::fromUtf8(label)});
}

// A numbered family: "<stem>-1" to "<stem>-<count>", labelled "<label> 1" to "<label> <count>".
void family(std::vector<Sound> &sounds, const char *stem, const char *label, int count) {
    for (int n = 1; n <= count; ++n) {
        // The stem and label are filled in before the number, so neither may contain a place
        // marker such as %1: the second arg() would replace that one instead of %2.
        sounds.push_back({QStringLiteral("%1-%2").arg(QString::fromUtf8(stem)).arg(n),
                          QStringLiteral("%1 %2").arg(QString::fromUtf8(label)).arg(n)});
    }
}

// The groups hold 22, 21, 19, 15, 7, 9 and 5 sounds, which add up to the 98 stated in the header;
// that figure has to follow when a sound is added or removed.
std::vector<SoundPack::Group> makeCatalog() {
    std::vector<SoundPack::Group> groups;

    std::vector<Sound> s;
    family(s, "pemble-hello", "Hello", 4);
    add(s, "pemble-morning", "Morning");
    add(s, "pemble-clock-in", "Clock in");
    add(s, "pemble-knock", "Knock");
    add(s, "pemble-doorbell", "Doorbell");
    add(s, "pemble-beep-beep", "Beep beep");
    family(s, "pemble-nudge", "Nudge", 4);
    add(s, "pemble-psst", "Psst");
    family(s, "pemble-done", "Done", 4);
    add(s, "pemble-ta-da", "Ta-da");
    add(s, "pemble-shell-drop", "Shell drop");
    add(s, "pemble-go", "Off we go");
    add(s, "pemble-charge", "Charge");
    // label() compares this group name literally to decide on its "Pemble: " prefix, so renaming
    // the group here alone would drop the prefix from its labels.
    groups.push_back({QStringLiteral("Pemble"), std::move(s)});

    // The move above leaves the vector in an unspecified state, so it is assigned an empty value
    // before it is filled again. Without this, the next group could start with leftover sounds.
    s = {};
    family(s, "classic-hello", "Hello", 5);
    add(s, "classic-your-turn", "Awaiting orders");
    family(s, "classic-yes", "Commander?", 3);
    family(s, "classic-ready", "Unit ready", 3);
    family(s, "classic-done", "Mission accomplished", 3);
    family(s, "classic-on-it", "On it", 6);
    groups.push_back({QStringLiteral("Soldier"), std::move(s)});

    s = {};
    family(s, "redalert-start", "Battle control", 3);
    add(s, "redalert-kirov", "Kirov reporting");
    family(s, "redalert-orders", "Orders?", 4);
    family(s, "redalert-ready", "Standing by", 3);
    family(s, "redalert-done", "Construction complete", 3);
    family(s, "redalert-plan", "Moving out", 4);
    add(s, "redalert-funds", "Insufficient funds");
    groups.push_back({QStringLiteral("Red Alert"), std::move(s)});

    s = {};
    add(s, "mission-quindar-in", "Quindar: on air");
    add(s, "mission-quindar-out", "Quindar: over");
    add(s, "mission-go-ahead", "Go ahead");
    add(s, "mission-houston-go-ahead", "Houston, go ahead");
    add(s, "mission-how-do-you-read", "How do you read?");
    add(s, "mission-problem", "Houston, we've had a problem");
    add(s, "mission-master-alarm", "Master alarm");
    add(s, "mission-cdr-go", "CDR is go");
    add(s, "mission-roger-roll", "Roger roll");
    add(s, "mission-throttle-up", "Go at throttle up");
    add(s, "mission-t-minus-15", "Fifteen seconds");
    add(s, "mission-computers", "Computers are in control");
    add(s, "mission-liftoff", "Liftoff");
    add(s, "mission-wheelstop", "Wheelstop");
    add(s, "mission-eagle-landed", "The Eagle has landed");
    groups.push_back({QStringLiteral("Mission control"), std::move(s)});

    s = {};
    add(s, "space-sputnik", "Sputnik");
    add(s, "space-mars-laser", "Mars laser");
    add(s, "space-mars-wind", "Mars wind");
    add(s, "space-saturn", "Saturn radio");
    add(s, "space-juno-shock", "Jupiter bow shock");
    add(s, "space-ligo-chirp", "Black holes merging");
    // The prefix of an id does not tell its group: this "mission-" sound is listed under Deep
    // space, and two more are listed under Signals. To find an id's group, search the groups'
    // lists.
    add(s, "mission-bloop", "The Bloop");
    groups.push_back({QStringLiteral("Deep space"), std::move(s)});

    s = {};
    add(s, "signal-morse-ok", "Morse: OK");
    add(s, "signal-morse-sk", "Morse: signing off");
    add(s, "signal-time-pips", "Time pips");
    add(s, "signal-sonar", "Sonar ping");
    add(s, "signal-teletype", "Teletype");
    add(s, "signal-numbers-station", "Numbers station");
    add(s, "signal-modem", "Modem handshake");
    add(s, "mission-dial-up", "Dialing");
    add(s, "mission-sit", "Number not in service");
    groups.push_back({QStringLiteral("Signals"), std::move(s)});

    s = {};
    add(s, "desk-typewriter-bell", "Typewriter bell");
    add(s, "desk-service-bell", "Service bell");
    add(s, "desk-boxing-bell", "Boxing bell");
    add(s, "desk-whistle", "Referee whistle");
    add(s, "desk-ka-ching", "Ka-ching");
    groups.push_back({QStringLiteral("Desk"), std::move(s)});

    return groups;
}

// Keeps the ids in the order given, which carries meaning: a sound is later found by its cue's
// position in this list.
SoundPack pack(const char *id, const char *name, const char *detail, std::initializer_list<const char *> ids) {
    SoundPack p{QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(detail), {}};
    for (const char *sound : ids) {
        p.ids.append(QString::fromUtf8(sound));
    }
    return p;
}

// Each id list follows the cue order sessionStart, needsPermission, waiting, finished,
// planApproved. In the "desk" pack, for example, the fourth id, "desk-ka-ching", is the sound for
// finished. Swapping two ids therefore changes which moment plays what, and leaving one out shifts
// all that follow it.
std::vector<SoundPack> makePacks() {
    return {
        pack("pemble", "Pemble", "All chiptune, no voices.",
             {"pemble-hello-1", "pemble-knock", "pemble-nudge-1", "pemble-done-1", "pemble-go"}),
        pack("soldier", "Soldier", "Unit voices from Command & Conquer.",
             {"classic-hello-1", "classic-your-turn", "classic-ready-1", "classic-done-1", "classic-on-it-1"}),
        pack("redalert", "Red Alert", "EVA and unit voices from Red Alert 1 and 2.",
             {"redalert-start-1", "redalert-orders-1", "redalert-ready-1", "redalert-done-1", "redalert-plan-1"}),
        pack("mission", "Mission control", "Shuttle launch loops, liftoff to wheelstop.",
             {"mission-liftoff", "mission-how-do-you-read", "mission-go-ahead", "mission-wheelstop",
              "mission-throttle-up"}),
        pack("apollo", "Apollo", "Quindar beeps, a problem, and the Eagle landing.",
             {"mission-quindar-in", "mission-problem", "mission-master-alarm", "mission-eagle-landed",
              "mission-cdr-go"}),
        pack("space", "Deep space", "Sputnik, Mars, Saturn and two black holes.",
             {"space-sputnik", "space-mars-laser", "space-saturn", "space-ligo-chirp", "space-juno-shock"}),
        pack("signals", "Signals", "Modem, sonar, time pips and Morse.",
             {"signal-modem", "signal-sonar", "signal-time-pips", "signal-morse-sk", "signal-teletype"}),
        pack("desk", "Front desk", "Bells, a whistle and a cash register.",
             {"desk-typewriter-bell", "desk-service-bell", "desk-whistle", "desk-ka-ching", "desk-boxing-bell"}),
    };
}

} // namespace

const std::vector<SoundPack::Group> &SoundPack::catalog() {
    static const std::vector<Group> groups = makeCatalog();
    return groups;
}

const std::vector<SoundPack> &SoundPack::all() {
    static const std::vector<SoundPack> packs = makePacks();
    return packs;
}

// The comparison is exact and case-sensitive. The result points into the constant table of all(),
// so it stays valid for the life of the process and the caller must not delete it; it is null for
// an unknown id.
const SoundPack *SoundPack::byId(const QString &id) {
    for (const SoundPack &pack : all()) {
        if (pack.id == id) {
            return &pack;
        }
    }
    return nullptr;
}

// Looks only in the group passed in, so a caller that does not know the group has to try them in
// turn until one returns a value. In the Pemble group "pemble-knock" gives "Pemble: Knock"; in the
// Desk group "desk-whistle" gives just "Referee whistle".
std::optional<QString> SoundPack::label(const QString &id, const Group &group) {
    for (const Sound &sound : group.sounds) {
        if (sound.id == id) {
            if (group.name == QLatin1String("Pemble")) {
                return QStringLiteral("Pemble: ") + sound.label;
            }
            return sound.label;
        }
    }
    return std::nullopt;
}

// Every id in the catalogue starts with one of these, so a sound with a new prefix needs an entry
// here too. The closing hyphen is part of the match: "desk-" does not fit a file called
// "desktop.wav".
const QStringList &SoundPack::builtInPrefixes() {
    static const QStringList prefixes{
        QStringLiteral("pemble-"), QStringLiteral("classic-"), QStringLiteral("redalert-"), QStringLiteral("mission-"),
        QStringLiteral("space-"),  QStringLiteral("signal-"),  QStringLiteral("desk-")};
    return prefixes;
}

} // namespace tarnwick
