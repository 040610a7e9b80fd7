#pragma once

#include "saver/ScreensaverStyle.h"

#include <QString>

#include <optional>

namespace tarnwick {

// A design's thumbnail: the picture "style-" + the design's raw value + ".png" among the files the app ships
// (the app's data folder), or none when it is missing.
class ScreensaverStyleImage {
public:
    ScreensaverStyleImage() = delete;

    // The thumbnail's file in `folder` (the app's data folder when empty), as a local path.
    static std::optional<QString> imageName(ScreensaverStyle style, const QString &folder = {});
};

} // namespace tarnwick
