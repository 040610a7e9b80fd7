#include "ScreensaverStyleImage.h"

#include <QFileInfo>
#include <QUrl>

namespace tarnwick {

std::optional<QString> ScreensaverStyleImage::imageName(ScreensaverStyle style, const QString &folder) {
    // The pictures are drawn at build time and embedded with the gallery's module.
    const QString base = folder.isEmpty() ? QStringLiteral(":/tarnwick/saver-app") : folder;
    const QString path = base + QStringLiteral("/style-") + style.rawValue() + QStringLiteral(".png");
    const QFileInfo file(path);
    if (!file.isFile()) {
        return std::nullopt;
    }
    return base.startsWith(QLatin1String(":/")) ? path : file.absoluteFilePath();
}

QString ScreensaverStyleImage::url(const QString &path) {
    return path.startsWith(QLatin1String(":/")) ? QStringLiteral("qrc") + path : QUrl::fromLocalFile(path).toString();
}

} // namespace tarnwick
