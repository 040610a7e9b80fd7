#include "DiskArt.h"

#include <QFile>
#include <QQmlEngine>

#include <array>

namespace tarnwick {

namespace {

constexpr std::array<const char *, 8> kindNames{"box",     "branches", "sheets", "clock",
                                                "bubbles", "stack",    "hammer", "parcel"};

// Process-wide, main thread only (the views' bindings), so without a lock.
QHash<QString, QImage> &cache() {
    static QHash<QString, QImage> images;
    return images;
}

QHash<QString, int> &readCounts() {
    static QHash<QString, int> counts;
    return counts;
}

QString &folderSetting() {
    static QString folder = QStringLiteral(":/Tarnwick/Disk/art");
    return folder;
}

// Kept by the file's path, so pictures read from one folder never stand in for another folder's.
QString picturePath(const QString &baseName) {
    return folderSetting() + QLatin1Char('/') + baseName + QStringLiteral(".png");
}

} // namespace

QString DiskArt::name(Kind kind) {
    return QString::fromLatin1(kindNames.at(static_cast<std::size_t>(kind)));
}

std::optional<DiskArt::Kind> DiskArt::kind(const QString &name) {
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
        if (name == QLatin1String(kindNames[i])) {
            return static_cast<Kind>(i);
        }
    }
    return std::nullopt;
}

QImage DiskArt::bundleImage(const QString &baseName) {
    const QString path = picturePath(baseName);
    if (const auto found = cache().constFind(path); found != cache().constEnd()) {
        return *found;
    }
    if (!QFile::exists(path)) {
        return {};
    }
    ++readCounts()[path];
    QImage image(path);
    if (image.isNull()) {
        return {};
    }
    cache().insert(path, image);
    return image;
}

int DiskArt::reads(const QString &baseName) {
    return readCounts().value(picturePath(baseName));
}

QString DiskArt::folder() {
    return folderSetting();
}

void DiskArt::setFolder(const QString &folder) {
    folderSetting() = folder;
}

DiskArtImageProvider::DiskArtImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage DiskArtImageProvider::tinted(const QImage &mask, const QColor &colour) {
    QImage image = mask.convertToFormat(QImage::Format_ARGB32);
    const QRgb rgb = colour.rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]) * colour.alpha() / 255;
            line[x] = qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha);
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage DiskArtImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
    Q_UNUSED(requestedSize)
    // The views' images load synchronously, so this runs on the main thread, where the mask cache lives.
    QImage image;
    if (const auto found = tinted_.constFind(id); found != tinted_.constEnd()) {
        image = *found;
    } else {
        const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
        const QColor colour(slash < 0 ? QString() : QLatin1Char('#') + id.mid(slash + 1));
        const QImage mask = slash < 0 ? QImage() : DiskArt::bundleImage(id.left(slash));
        if (!mask.isNull() && colour.isValid()) {
            image = tinted(mask, colour);
            tinted_.insert(id, image);
        }
    }
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

DiskArtwork::DiskArtwork(QQmlEngine *engine, QObject *parent)
    : QObject(parent) {
    if (engine != nullptr && engine->imageProvider(QStringLiteral("diskart")) == nullptr) {
        engine->addImageProvider(QStringLiteral("diskart"), new DiskArtImageProvider);
    }
}

DiskArtwork *DiskArtwork::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
    Q_UNUSED(jsEngine)
    return new DiskArtwork(qmlEngine);
}

QString DiskArtwork::baseNameFor(const QString &kind) const {
    const std::optional<DiskArt::Kind> found = DiskArt::kind(kind);
    return found ? DiskArt::baseName(*found) : QString();
}

QSizeF DiskArtwork::imageSize(const QString &baseName) const {
    const QImage image = DiskArt::bundleImage(baseName);
    return image.isNull() ? QSizeF(0, 0) : QSizeF(image.size());
}

bool DiskArtwork::drawable(const QString &name) const {
    const QImage ink = DiskArt::bundleImage(name + QStringLiteral("-ink"));
    if (ink.isNull()) {
        return false;
    }
    if (DiskArt::bundleImage(name + QStringLiteral("-fill")).isNull()) {
        return false;
    }
    return ink.width() > 0;
}

double DiskArtwork::heightFor(const QString &name, double width) const {
    if (!drawable(name) || width <= 0) {
        return 0;
    }
    const QImage ink = DiskArt::bundleImage(name + QStringLiteral("-ink"));
    return width * ink.height() / ink.width();
}

QString DiskArtwork::source(const QString &baseName, const QColor &colour) const {
    // Without the "#", which would start a URL fragment.
    return QStringLiteral("image://diskart/") + baseName + QLatin1Char('/') + colour.name(QColor::HexRgb).mid(1);
}

} // namespace tarnwick

#include "moc_DiskArt.cpp"
