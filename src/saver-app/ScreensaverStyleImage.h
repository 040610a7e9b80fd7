#pragma once

#include "saver/ScreensaverStyle.h"

#include <QString>

#include <optional>

namespace tarnwick {

// A design's thumbnail: the picture "style-" + the design's raw value + ".png" among the pictures the app
// carries (embedded with the saver gallery's module), or none when it is missing.
class ScreensaverStyleImage {
public:
    ScreensaverStyleImage() = delete;

    // The thumbnail's file in `folder` (the embedded pictures when empty): a local path or a resource path.
    static std::optional<QString> imageName(ScreensaverStyle style, const QString &folder = {});
    // The URL QML loads a path of imageName() from.
    static QString url(const QString &path);
};

} // namespace tarnwick
