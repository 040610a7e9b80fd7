#pragma once

namespace tarnwick {

// The session-bus signal by which the app announces each live agent event: Activity(x tokens, s source,
// s kind). The saver program links nothing of the app, so it repeats the names; a test checks they agree.
namespace ActivitySignal {
inline constexpr const char *objectPath = "/ai/tarnwick/activity";
inline constexpr const char *interfaceName = "ai.tarnwick.Activity";
inline constexpr const char *signalName = "Activity";
} // namespace ActivitySignal

} // namespace tarnwick
