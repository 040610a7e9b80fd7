#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace tarnwick {

// The clean-up pages' two-layer illustrations. Each kind has two alpha masks embedded in the application,
// "disk-<kind>-ink.png" (the outline) and "disk-<kind>-fill.png" (the coloured layer); only their alpha counts,
// the colour comes from the palette.
struct DiskArt {
    DiskArt() = delete;

    enum class Kind { box, branches, sheets, clock, bubbles, stack, hammer, parcel };
    static constexpr Kind allKinds[] = {Kind::box,     Kind::branches, Kind::sheets, Kind::clock,
                                        Kind::bubbles, Kind::stack,    Kind::hammer, Kind::parcel};

    static QString name(Kind kind);
    // Only the exact, case-sensitive name gives a kind.
    static std::optional<Kind> kind(const QString &name);
    // The base name of a kind's illustration: "disk-" and the kind's name.
    static QString baseName(Kind kind) { return QStringLiteral("disk-") + name(kind); }

    // The picture named `baseName` (without ".png") from the illustrations' folder, read once per process: a
    // picture that loaded is kept for the life of the process; a missing or unreadable one is not kept and is
    // looked for again next time. A null image when there is none. Main thread only.
    static QImage bundleImage(const QString &baseName);
    // How many times a file has been read so far, for tests.
    static int reads(const QString &baseName);
    // The folder the pictures are read from: the embedded ":/Tarnwick/Disk/art" unless set (tests point it
    // elsewhere for pictures of their own).
    static QString folder();
    static void setFolder(const QString &folder);
};

// The image provider "diskart": "image://diskart/<base name>/<rrggbb>" is the mask filled with that colour,
// its alpha kept. One tinted image per mask and colour is kept.
class DiskArtImageProvider : public QQuickImageProvider {
public:
    DiskArtImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    static QImage tinted(const QImage &mask, const QColor &colour);

private:
    QHash<QString, QImage> tinted_;
};

// The illustrations for QML, as the singleton DiskArtwork; creating it installs the "diskart" provider on its
// engine.
class DiskArtwork : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Not default-constructible, so that QML makes it through create(), which installs the provider.
    explicit DiskArtwork(QQmlEngine *engine, QObject *parent = nullptr);
    static DiskArtwork *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // The base name for a kind's string value; empty for a string that is no kind.
    Q_INVOKABLE QString baseNameFor(const QString &kind) const;
    // The size of the picture in pixels, (0, 0) when it cannot be had.
    Q_INVOKABLE QSizeF imageSize(const QString &baseName) const;
    // Whether both layers of `name` load and the ink has a width: otherwise the illustration draws nothing.
    Q_INVOKABLE bool drawable(const QString &name) const;
    // The drawn height for `width`: the ink layer's aspect kept; 0 when it does not draw.
    Q_INVOKABLE double heightFor(const QString &name, double width) const;
    // The provider's address of `baseName` filled with `colour`.
    Q_INVOKABLE QString source(const QString &baseName, const QColor &colour) const;
};

} // namespace tarnwick
