#include "ScreensaverStyleImage.h"

#include "platform/Paths.h"

#include <QFileInfo>

namespace tarnwick {

std::optional<QString> ScreensaverStyleImage::imageName(ScreensaverStyle style, const QString &folder) {
    const QString base = folder.isEmpty() ? platform::Paths::appDataFolder() : folder;
    if (base.isEmpty()) {
        return std::nullopt;
    }
    const QString path = base + QStringLiteral("/style-") + style.rawValue() + QStringLiteral(".png");
    const QFileInfo file(path);
    if (!file.isFile()) {
        return std::nullopt;
    }
    return file.absoluteFilePath();
}

} // namespace tarnwick
