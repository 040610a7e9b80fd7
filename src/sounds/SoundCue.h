#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tarnwick {

// The five moments of an agent session that can play a sound, in the order every list of them keeps.
enum class SoundCue { sessionStart, needsPermission, waiting, finished, planApproved };

// The agents whose configuration receives the cue hooks, in this order.
enum class SoundTool { claude, codex, vibe };

inline constexpr std::array<SoundCue, 5> allSoundCues{SoundCue::sessionStart, SoundCue::needsPermission,
                                                      SoundCue::waiting, SoundCue::finished, SoundCue::planApproved};
inline constexpr std::array<SoundTool, 3> allSoundTools{SoundTool::claude, SoundTool::codex, SoundTool::vibe};

// The stored names: "sessionStart" ... "planApproved"; "claude", "codex", "vibe".
QString rawValue(SoundCue cue);
QString rawValue(SoundTool tool);
std::optional<SoundCue> soundCueFromRawValue(const QString &raw);
std::optional<SoundTool> soundToolFromRawValue(const QString &raw);

// Whether a cue plays before the user changes anything: needsPermission, waiting and finished.
bool isOnByDefault(SoundCue cue);
// The built-in id a cue plays by default: the Pemble pack's sound for it.
QString defaultSoundID(SoundCue cue);
// 0 to 4: the cue's place in the cue order (and in every pack's ids).
int cueIndex(SoundCue cue);

} // namespace tarnwick
