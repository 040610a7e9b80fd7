#include "crew/views/CrewFaceFiles.h"

#include "community/CommunityCatalog.h"
#include "crew/engine/CrewRole.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

const QString communityPrefix = QStringLiteral("community-");
// A face is a small picture (a community one at most a few hundred kilobytes); a file far larger is not read.
constexpr qint64 faceFileLimit = 16 * 1024 * 1024;

struct ThumbnailCache {
    QHash<QString, QImage> images;
    int decodes = 0;
};

ThumbnailCache &cache() {
    static ThumbnailCache instance;
    return instance;
}

} // namespace

QString CrewFaceFiles::communityId(const QString &face) {
    if (!face.startsWith(communityPrefix)) {
        return {};
    }
    const QString id = face.mid(communityPrefix.size());
    if (id.isEmpty() || id.size() > 40 || CrewRole::slug(id) != id) {
        return {};
    }
    return id;
}

bool CrewFaceFiles::isBuiltInName(const QString &face) {
    return !face.isEmpty() && std::all_of(face.begin(), face.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

QString CrewFaceFiles::imageFile(const QString &face, const CommunityLookup &community, const QString &dataFolder) {
    if (face.startsWith(communityPrefix)) {
        const QString id = communityId(face);
        return id.isEmpty() || !community ? QString() : community(id);
    }
    if (!isBuiltInName(face)) {
        return {};
    }
    const QString file = CrewRole::portraitFile(face, dataFolder);
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

QString CrewFaceFiles::imageFile(const QString &face) {
    return imageFile(
        face, [](const QString &memberId) { return CommunityFaces::shared().path(memberId).value_or(QString()); });
}

QImage CrewFaceFiles::thumbnailOfFile(const QString &path, int pixels) {
    if (path.isEmpty() || pixels <= 0) {
        return {};
    }
    ThumbnailCache &store = cache();
    const QString key = cacheKey(path, pixels);
    if (const auto found = store.images.constFind(key); found != store.images.constEnd()) {
        return *found;
    }
    // Read through a regular-file check first: a FIFO in a face's place never holds the thread.
    std::optional<QByteArray> bytes = platform::RegularFile::bytes(path, 0, faceFileLimit);
    if (!bytes) {
        store.images.remove(key);
        return {};
    }
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty()) {
        store.images.remove(key);
        return {};
    }
    // The longer side at the pixel size, the aspect kept; the reader decodes at that size.
    const double factor = double(pixels) / double(std::max(full.width(), full.height()));
    const QSize scaled(std::max(1, int(std::lround(full.width() * factor))),
                       std::max(1, int(std::lround(full.height() * factor))));
    reader.setScaledSize(scaled);
    QImage image = reader.read();
    ++store.decodes;
    if (image.isNull()) {
        store.images.remove(key);
        return {};
    }
    store.images.insert(key, image);
    return image;
}

QImage CrewFaceFiles::thumbnail(const QString &face, int pixels) {
    return thumbnailOfFile(imageFile(face), pixels);
}

QImage CrewFaceFiles::cached(const QString &key) {
    return cache().images.value(key);
}

int CrewFaceFiles::decodes() {
    return cache().decodes;
}

int CrewFaceFiles::cachedCount() {
    return int(cache().images.size());
}

int CrewFaceFiles::pixelsFor(double size, double scale) {
    const double pixels = std::round(size * scale); // halves away from zero
    return std::isfinite(pixels) && pixels > 0 && pixels < 1e6 ? int(pixels) : 0;
}

QString CrewFaceFiles::initial(const QString &name) {
    if (name.isEmpty()) {
        return {};
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end < 0 ? name.size() : end).toUpper();
}

} // namespace tarnwick
