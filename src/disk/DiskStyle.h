#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The rules of the clean-up pages' small controls (DiskPill, DiskLink, DiskChip), reached from QML as the
// singleton DiskStyle. Pure functions: the views pass in the palette colours they resolve.
class DiskStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString workingName READ workingName CONSTANT)
    Q_PROPERTY(double disabledOpacity READ disabledOpacity CONSTANT)

public:
    // A chip's tone, in this order.
    enum Tone { Good, Busy, Warn, Plain };
    Q_ENUM(Tone)

    using QObject::QObject;

    // What a busy link reads to accessibility.
    static QString workingName() { return QStringLiteral("Working"); }
    static constexpr double disabledOpacity() { return 0.55; }

    // A pill's capsule: a filled pill keeps its fill (its opacity changes on hover), an unfilled one takes the
    // tray colour under the pointer and the page colour otherwise.
    static QColor pillFill(bool filled, bool hovering, const QColor &fill, const QColor &tray, const QColor &page) {
        if (filled) {
            return fill;
        }
        return hovering ? tray : page;
    }
    static double pillFillOpacity(bool filled, bool hovering) { return filled && hovering ? 0.85 : 1.0; }
    // The whole pill, by whether the surrounding view enables it; a busy pill keeps full opacity.
    static double pillOpacity(bool enabledOutside) { return enabledOutside ? 1.0 : disabledOpacity(); }
    // Whether a click runs the pill's action.
    static bool pillTakesClicks(bool busy, bool enabledOutside) { return !busy && enabledOutside; }

    // The Palette colour names of a chip's text (and tick) and of its capsule.
    static QString chipTextColour(int tone);
    static QString chipFillColour(int tone);

    Q_INVOKABLE QColor pillFillFor(bool filled, bool hovering, const QColor &fill, const QColor &tray,
                                   const QColor &page) const {
        return pillFill(filled, hovering, fill, tray, page);
    }
    Q_INVOKABLE double pillFillOpacityFor(bool filled, bool hovering) const {
        return pillFillOpacity(filled, hovering);
    }
    Q_INVOKABLE double pillOpacityFor(bool enabledOutside) const { return pillOpacity(enabledOutside); }
    Q_INVOKABLE bool pillTakesClicksFor(bool busy, bool enabledOutside) const {
        return pillTakesClicks(busy, enabledOutside);
    }
    Q_INVOKABLE QString chipTextColourFor(int tone) const { return chipTextColour(tone); }
    Q_INVOKABLE QString chipFillColourFor(int tone) const { return chipFillColour(tone); }
};

} // namespace tarnwick
