#pragma once

#include "saver/ScreensaverStyle.h"

namespace tarnwick {

namespace platform {
class Preferences;
}

// The design the user chose, kept under "screensaverStyle" as its raw value. Read at launch, before each board
// refresh, by the setup guide and the settings page; written only by the app's design change.
struct ScreensaverStylePreference {
    // Token rain for an absent value and for any text other than the four raw values.
    static ScreensaverStyle stored(const platform::Preferences &preferences);
    static ScreensaverStyle stored();
    static void store(ScreensaverStyle style, platform::Preferences &preferences);
    static void store(ScreensaverStyle style);
};

} // namespace tarnwick
