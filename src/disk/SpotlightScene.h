#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The rules of the walkthrough's picture: a drawn settings window at its Search page with a pointer that acts out
// the step (click Search, click Search Locations, switch the folder's location off, click Close). The loop lasts
// 3.4 s and is a function of the time alone, so every scene on screen is in the same phase. Reached from QML as
// the singleton SpotlightScene; the view only binds.
class SpotlightScene : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static constexpr double loopSeconds = 3.4;

    // The loop's progress, 0 up to 1, for `time` in seconds since 2001-01-01T00:00:00Z.
    static double progress(double time);
    // Where the pointer is: it rests at the step's start, travels (smoothly) from p 0.1 to 0.55, then rests at the
    // step's target.
    static QPointF pointer(int step, double progress);
    static bool clicked(double progress) { return progress > 0.6; }
    // The folder's row stands in the locations list.
    static bool listed(int step, double progress) { return step == 3 || (step == 2 && progress > 0.6); }
    // The sidebar's "Search" row is selected.
    static bool highlighted(int step, double progress) { return step >= 1 || progress > 0.6; }
    // The click ring: shown after the click except in the switching step; it grows from 14 to 26 while it fades.
    static bool ringShown(int step, double progress) { return clicked(progress) && step != 2; }
    static double ringDiameter(double progress) { return 14 + (progress - 0.6) * 30; }
    static double ringOpacity(double progress) { return 1 - (progress - 0.6) / 0.4; }
    // The Search page is dimmed in the first step until the click.
    static double paneOpacity(int step, double progress) { return step == 0 && !clicked(progress) ? 0.25 : 1; }
    // The list's outline: accent and dashed in the switching step until listed, then solid; grey otherwise.
    static bool outlineAccent(int step) { return step == 2; }
    static bool outlineDashed(int step, double progress) { return step == 2 && !listed(step, progress); }
    // The switch on the folder's row is off once the row is listed.
    static bool rowSwitchOn(int step, double progress) { return !listed(step, progress); }

    Q_INVOKABLE double progressAt(double time) const { return progress(time); }
    Q_INVOKABLE QPointF pointerAt(int step, double progress) const { return pointer(step, progress); }
    Q_INVOKABLE bool clickedAt(double progress) const { return clicked(progress); }
    Q_INVOKABLE bool listedAt(int step, double progress) const { return listed(step, progress); }
    Q_INVOKABLE bool highlightedAt(int step, double progress) const { return highlighted(step, progress); }
    Q_INVOKABLE bool ringShownAt(int step, double progress) const { return ringShown(step, progress); }
    Q_INVOKABLE double ringDiameterAt(double progress) const { return ringDiameter(progress); }
    Q_INVOKABLE double ringOpacityAt(double progress) const { return ringOpacity(progress); }
    Q_INVOKABLE double paneOpacityAt(int step, double progress) const { return paneOpacity(step, progress); }
    Q_INVOKABLE bool outlineDashedAt(int step, double progress) const { return outlineDashed(step, progress); }
    Q_INVOKABLE bool rowSwitchOnAt(int step, double progress) const { return rowSwitchOn(step, progress); }
};

} // namespace tarnwick
