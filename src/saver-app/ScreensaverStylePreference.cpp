#include "saver-app/ScreensaverStylePreference.h"

#include "platform/Preferences.h"
#include "service/PreferenceKeys.h"

namespace tarnwick {

ScreensaverStyle ScreensaverStylePreference::stored(const platform::Preferences &preferences) {
    return ScreensaverStyle::fromRawValue(PreferenceKeys::screensaverStyle.choice(preferences))
        .value_or(ScreensaverStyle::standard());
}

ScreensaverStyle ScreensaverStylePreference::stored() {
    return stored(platform::Preferences::shared());
}

void ScreensaverStylePreference::store(ScreensaverStyle style, platform::Preferences &preferences) {
    preferences.setValue(PreferenceKeys::screensaverStyle.key(), style.rawValue());
}

void ScreensaverStylePreference::store(ScreensaverStyle style) {
    store(style, platform::Preferences::shared());
}

} // namespace tarnwick
