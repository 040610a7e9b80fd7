/*
 * Maps cues and tools to their stored names and back, and gives each cue its default state,
 * default sound and position. The reverse lookups run the forward mapping over the fixed lists, so
 * the names are spelled in one place; a new enumerator has to join both its list and its switch to
 * be found again.
 */
#include "sounds/SoundCue.h"

namespace tarnwick {

QString rawValue(SoundCue cue) {
    switch (cue) {
    case SoundCue::sessionStart:
        return QStringLiteral("sessionStart");
    case SoundCue::needsPermission:
        return QStringLiteral("needsPermission");
    case SoundCue::waiting:
        return QStringLiteral("waiting");
    case SoundCue::finished:
        return QStringLiteral("finished");
    case SoundCue::planApproved:
        // The last cue leaves the switch for the final return, which also answers for a value
        // outside the enum.
        break;
    }
    return QStringLiteral("planApproved");
}

QString rawValue(SoundTool tool) {
    switch (tool) {
    case SoundTool::claude:
        return QStringLiteral("claude");
    case SoundTool::codex:
        return QStringLiteral("codex");
    case SoundTool::vibe:
        break;
    }
    return QStringLiteral("vibe");
}

std::optional<SoundCue> soundCueFromRawValue(const QString &raw) {
    for (SoundCue cue : allSoundCues) {
        if (rawValue(cue) == raw) {
            return cue;
        }
    }
    return std::nullopt;
}

std::optional<SoundTool> soundToolFromRawValue(const QString &raw) {
    for (SoundTool tool : allSoundTools) {
        if (rawValue(tool) == raw) {
            return tool;
        }
    }
    return std::nullopt;
}

bool isOnByDefault(SoundCue cue) {
    return cue == SoundCue::needsPermission || cue == SoundCue::waiting || cue == SoundCue::finished;
}

QString defaultSoundID(SoundCue cue) {
    switch (cue) {
    case SoundCue::sessionStart:
        return QStringLiteral("pemble-hello-1");
    case SoundCue::needsPermission:
        return QStringLiteral("pemble-knock");
    case SoundCue::waiting:
        return QStringLiteral("pemble-nudge-1");
    case SoundCue::finished:
        return QStringLiteral("pemble-done-1");
    case SoundCue::planApproved:
        break;
    }
    return QStringLiteral("pemble-go");
}

int cueIndex(SoundCue cue) {
    // Relies on the enumerators having no explicit values: reordering them changes the index.
    return static_cast<int>(cue);
}

} // namespace tarnwick
