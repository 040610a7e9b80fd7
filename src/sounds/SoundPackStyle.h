#pragma once

#include "sounds/SoundCue.h"
#include "sounds/SoundPack.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarnwick {

// The covers of the sound packs by pack id, from one folder ("pack-<id>.png"). A cover once found is kept; a
// missing one is not remembered, so the next request looks again.
class SoundPackCovers {
public:
    explicit SoundPackCovers(QString folder);
    // The cover's URL for QML, or empty when the folder has none for `packId`.
    QString coverUrl(const QString &packId);

private:
    QString folder_;
    QHash<QString, QString> found_;
};

// The rules of the sound pack tiles and covers, reached from QML as the singleton SoundPackStyle: the art's
// size, the covers of the app's art, the accessibility texts, and the sample line and moment of a pack.
class SoundPackStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // One map per pack, in tile order: "id", "name", "detail".
    Q_PROPERTY(QVariantList packs READ packs CONSTANT)
    Q_PROPERTY(QString playHelp READ playHelp CONSTANT)
    Q_PROPERTY(QString checkPath READ checkPath CONSTANT)
    Q_PROPERTY(QVariantMap playShape READ playShape CONSTANT)

public:
    using QObject::QObject;

    static QVariantList packs();
    static QVariantMap packMap(const SoundPack &pack);

    // The art's height for a width: two thirds, rounded to the nearest point, halves away from zero.
    Q_INVOKABLE static double artHeight(double width);
    // The cover of a pack in the app's art (process-wide, main thread).
    Q_INVOKABLE static QString coverUrl(const QString &packId);

    // The tile's fill: the page colour while showing (hovered or not), the inset colour while hovered, clear
    // otherwise.
    Q_INVOKABLE static QColor tileFill(bool showing, bool hovering, const QColor &page, const QColor &inset);
    // The in-use bar's width.
    Q_INVOKABLE static double inUseBarWidth(bool inUse) { return inUse ? 26 : 0; }
    // The tile's accessibility label: with the in-use caption (lower-cased) while in use.
    Q_INVOKABLE static QString tileAccessibleName(const QString &name, const QString &detail, bool inUse,
                                                  const QString &inUseTitle);
    // The cover's accessibility label.
    Q_INVOKABLE static QString coverAccessibleName(const QString &name, const QString &detail);
    // The play button's label.
    Q_INVOKABLE static QString playAccessibleName(const QString &name);
    static QString playHelp() { return QStringLiteral("Play a sample"); }
    // The Palette name of a cover's caption colour.
    Q_INVOKABLE static QString coverNameColour(bool selected, bool hovering);

    static QString checkPath();
    // The "play.fill" triangle as an AccentGlyph shape, filled and stroked in its accent colour.
    static QVariantMap playShape();

    // ---- Sample lines ------------------------------------------------------------------------------------

    // The line a built-in sound stands for: its title without a variant number or the "Pemble: " prefix,
    // ending in ".", "?" or "!".
    Q_INVOKABLE static QString sampleLine(const QString &soundId);
    // The width of `text` as one headline line (brand face, 46 points, weight 800, letter spacing -1.38);
    // measured once per text (main thread).
    Q_INVOKABLE static double headlineWidth(const QString &text);
    // The moment whose sample line stands for the pack: the first of needsPermission, finished, waiting,
    // sessionStart, planApproved whose line is at most 320 wide, else the narrowest (ties to the earlier).
    static SoundCue sampleMoment(const SoundPack &pack);
    static SoundCue sampleMoment(const SoundPack &pack, const std::function<double(const QString &)> &width);
    // sampleMoment of the pack with `packId`, as the cue's raw value; empty for an unknown pack.
    Q_INVOKABLE static QString sampleMomentName(const QString &packId);
    // The sample line of that moment's sound.
    Q_INVOKABLE static QString sampleLineFor(const QString &packId);
};

} // namespace tarnwick
