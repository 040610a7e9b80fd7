#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnwick {

// The Team page parts' rules for QML, as the singleton TeamKit. Colours come back as kit palette names, which
// the views look up in Palette for the current appearance: `color: Palette[TeamKit.pillText(tone)]`.
class TeamKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString loadingTitle READ loadingTitle CONSTANT)
    Q_PROPERTY(QString loadingAccessibleName READ loadingAccessibleName CONSTANT)

public:
    explicit TeamKit(QObject *parent = nullptr)
        : QObject(parent) {}

    QString loadingTitle() const;
    QString loadingAccessibleName() const;

    // Tones are TeamPill::Tone's positions: 0 brand, 1 warning, 2 critical, 3 success.
    Q_INVOKABLE QString pillText(int tone) const;
    Q_INVOKABLE QString pillFill(int tone) const;
    Q_INVOKABLE QString triageText(bool prominent) const;
    Q_INVOKABLE QString triageFill(bool prominent, bool hovering) const;
    Q_INVOKABLE double shareFillWidth(double width, double height, double fraction) const;
    Q_INVOKABLE bool loadingShowsPercent(double fraction) const;
    Q_INVOKABLE QString percentText(double fraction) const;
};

} // namespace tarnwick
