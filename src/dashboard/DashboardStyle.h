#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The rules of the board components, reached from QML as the singleton DashboardStyle: the bars' widths, the
// streak cells, the podium, the star's outline, figure runs and the components' spoken names. Pure functions.
class DashboardStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString tileHint READ tileHint CONSTANT)
    Q_PROPERTY(QString tileToolTip READ tileToolTip CONSTANT)
    Q_PROPERTY(QString outOfReach READ outOfReach CONSTANT)
    Q_PROPERTY(QString readingTheBoard READ readingTheBoard CONSTANT)
    // The week's bars rise on a spring of response 0.5 s and damping fraction 0.86, as SpringAnimation's values.
    Q_PROPERTY(double barSpring READ barSpring CONSTANT)
    Q_PROPERTY(double barDamping READ barDamping CONSTANT)

public:
    using QObject::QObject;

    static QString tileHint() { return QStringLiteral("Opens its page on the web"); }
    static QString tileToolTip() { return QStringLiteral("Open on the web"); }
    static QString outOfReach() { return QStringLiteral("The board is out of reach just now. Open it on the web."); }
    static QString readingTheBoard() { return QStringLiteral("Reading the board"); }
    static double barSpring();
    static double barDamping();

    // A tile read as its title, or its title, ": " and the summary (an empty or undefined summary is none).
    Q_INVOKABLE static QString tileName(const QString &title, const QVariant &summary);
    // What DashboardBoardsQuiet shows for a boards state ("loading", "signedOut", "unavailable", "ready"): the
    // note, or an empty text while loading (it shows the loader then).
    Q_INVOKABLE static QString boardsQuietText(const QString &state, const QString &signedOut);

    // {text, figure} per run of a figure's value.
    Q_INVOKABLE static QVariantList figureRuns(const QString &value);
    // How much a figure's value shrinks to fit `available`: never below 0.55 (it is cut beyond), never grown.
    Q_INVOKABLE static double figureScale(double natural, double available);
    Q_INVOKABLE static QString figureName(const QString &value, const QString &label) {
        return value + QLatin1Char(' ') + label;
    }

    // {cells, filled, record (-1 for none)}.
    Q_INVOKABLE static QVariantMap streak(qint64 current, qint64 longest);

    Q_INVOKABLE static double bestBarWidth(double width, double share);
    Q_INVOKABLE static QString bestRowName(const QString &label, const QString &today, const QString &best,
                                           bool beaten);

    Q_INVOKABLE static double raceBarWidth(double width, double fraction);
    // A race row's value: active time as "2h 5m", other metrics grouped.
    Q_INVOKABLE static QString raceValue(double value, const QString &metric);
    Q_INVOKABLE static QString raceRowName(qint64 rank, const QString &name, bool isYou, double value,
                                           const QString &metric);

    Q_INVOKABLE static double rankBarWidth(double width, double percentile);
    Q_INVOKABLE static QString rankTitle(const QString &metric);
    Q_INVOKABLE static QString rankRowName(const QString &metric, qint64 rank, const QString &detail);

    Q_INVOKABLE static double podiumHeight(qint64 place);
    // Whether `rank` (a number, or undefined for none) puts the user's marker after the steps.
    Q_INVOKABLE static bool podiumMarker(const QVariant &rank);
    // The user's place as a whole number; 0 for none.
    Q_INVOKABLE static qint64 podiumPlace(const QVariant &rank);

    // The star's outline in a box of that size, as SVG path data.
    Q_INVOKABLE static QString starPath(double width, double height);
};

} // namespace tarnwick
