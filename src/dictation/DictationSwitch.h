#pragma once

namespace tarnwick {

// Whether the launch starts push-to-talk dictation, as the app's environment sets it for the dictation feature
// (FeatureSettings): tests leave the keyboard and the microphones alone. None set: it starts.
struct DictationSwitch {
    bool startsAtLaunch = true;
};

} // namespace tarnwick
