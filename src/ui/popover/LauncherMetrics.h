#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The rules of the launcher bar, the chart's bar row and the launcher row's texts, for QML as the singleton
// LauncherMetrics (`LauncherMetrics.barFillWidth(fraction, width, height)`) and for C++ as static functions.
// Pure, safe on any thread.
class LauncherMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit LauncherMetrics(QObject *parent = nullptr)
        : QObject(parent) {}

    // The filled share of a bar: `fraction` limited to 0 … 1; a value that is not a number counts as 0.
    static double clampFraction(double fraction);
    // The width of a bar's fill on a bar `width` wide and `height` high: the clamped share of the width, never
    // narrower than `height` while the share is above 0 (a tiny share still shows as a round dot, even on a bar
    // narrower than it is high), and 0 for no share.
    static double fillWidth(double fraction, double width, double height);
    // The width of each of `count` equal bars laid side by side `spacing` apart in `width`; 0 without bars or room.
    static double slotWidth(double width, int count, double spacing);

    // A launcher row's tooltip: `help` when one is given (a string, even an empty one), else "Open " + title.
    static QString rowTooltip(const QString &title, const QVariant &help);
    // What a launcher row is read as: "<title>: <fact>", with ", loading" while the fact is being worked out.
    static QString rowAccessibleName(const QString &title, const QString &fact, bool loading);
    // What a launcher row does when pressed: "Opens <title> in the Tarnwick window".
    static QString rowAccessibleDescription(const QString &title);

    Q_INVOKABLE double clampedFraction(double fraction) const { return clampFraction(fraction); }
    Q_INVOKABLE double barFillWidth(double fraction, double width, double height) const {
        return fillWidth(fraction, width, height);
    }
    Q_INVOKABLE double barSlotWidth(double width, int count, double spacing) const {
        return slotWidth(width, count, spacing);
    }
    Q_INVOKABLE QString tooltipFor(const QString &title, const QVariant &help) const { return rowTooltip(title, help); }
    Q_INVOKABLE QString accessibleNameFor(const QString &title, const QString &fact, bool loading) const {
        return rowAccessibleName(title, fact, loading);
    }
    Q_INVOKABLE QString accessibleDescriptionFor(const QString &title) const { return rowAccessibleDescription(title); }
};

} // namespace tarnwick
