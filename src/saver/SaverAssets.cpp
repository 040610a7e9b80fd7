#include "saver/SaverAssets.h"

#include <QFileInfo>

namespace tarnwick {

QString SaverAssets::defaultRoot() {
    return QStringLiteral(":/tarnwick/saver");
}

std::optional<QString> SaverAssets::existing(const QString &fileName) const {
    if (root_.isEmpty() || fileName.contains(QLatin1Char('/'))) {
        return std::nullopt;
    }
    const QString path = root_ + QLatin1Char('/') + fileName;
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return path;
}

std::optional<QString> SaverAssets::sprite(const QString &name) const {
    return existing(QStringLiteral("saver-") + name + QStringLiteral(".png"));
}

std::optional<QString> SaverAssets::font(const QString &name) const {
    return existing(name + QStringLiteral(".ttf"));
}

} // namespace tarnwick
