#pragma once

#include "sounds/QuietTime.h"
#include "sounds/SoundChoice.h"
#include "sounds/SoundCue.h"
#include "sounds/SoundPack.h"

#include <QByteArray>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tarnwick {

namespace platform {
class Preferences;
}

// The whole sound-cue setting: the master switch and volume, what each moment plays, the quiet times and the
// agents that get the hooks. A plain value; its only lasting form is the preference "soundCueSettings", a
// data value holding one JSON object, written by save() alone.
struct SoundCueSettings {
    // The setting of one cue.
    struct Entry {
        bool on = false;
        SoundChoice sound;
        // Each play picks among the sound's random pool instead of always the chosen sound.
        bool random = true;
        // This cue's loudness factor, multiplied with the master volume; not clamped here.
        double level = 1.0;

        bool operator==(const Entry &) const = default;
    };

    bool enabled = false;
    double volume = 0.6;
    // May lack cues (a stored value can hold fewer than five): read them through entry().
    std::map<SoundCue, Entry> cues;
    std::vector<QuietTime> quietTimes;
    std::set<SoundTool> tools{SoundTool::claude};

    bool operator==(const SoundCueSettings &) const = default;

    // Sounds off, volume 0.6, every cue with its default entry, no quiet times, only Claude Code.
    static SoundCueSettings defaults();
    // A cue's entry before the user changes it: on by the cue's default, its Pemble sound, random, level 1.
    static Entry defaultEntry(SoundCue cue);
    // The stored built-in ids that a newer catalogue calls differently, old id to new id.
    static const std::map<QString, QString> &renamedSounds();

    // The cue's entry, or its default entry when the map has none.
    Entry entry(SoundCue cue) const;

    // The stored settings, or the defaults when there are none or they cannot be read. Never writes.
    static SoundCueSettings load(const platform::Preferences &preferences);
    // Stores the settings; writes nothing when they cannot be encoded (a volume or level that is not a
    // finite number). Reports nothing.
    void save(platform::Preferences &preferences) const;

    // The JSON text save() stores; nothing when a number is not finite.
    std::optional<QByteArray> encoded() const;
    // The settings of a stored JSON text, before old ids are renamed; nothing when it is unreadable.
    static std::optional<SoundCueSettings> decoded(const QByteArray &json);

    // Every cue plays the pack's sound for it, with random on; `on` and `level` stay as they were.
    void apply(const SoundPack &pack);
    // The first pack whose sound (or, for a random cue, one of its variants) every cue plays; nothing for
    // the user's own mix.
    std::optional<SoundPack> packInUse() const;
};

} // namespace tarnwick
