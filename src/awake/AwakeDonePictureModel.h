#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace tarnwick {

// The done picture's texts and its timeline laid out for a width, for AwakeDonePicture.qml: the view draws
// the brackets, segments, ticks, markers and names as given.
class AwakeDonePictureModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int quietMinutes READ quietMinutes WRITE setQuietMinutes NOTIFY changed)
    Q_PROPERTY(double timelineWidth READ timelineWidth WRITE setTimelineWidth NOTIFY changed)
    Q_PROPERTY(QVariantList brackets READ brackets NOTIFY changed)
    Q_PROPERTY(QVariantList segments READ segments NOTIFY changed)
    Q_PROPERTY(QVariantList ticks READ ticks NOTIFY changed)
    Q_PROPERTY(QVariantList markers READ markers NOTIFY changed)
    Q_PROPERTY(QVariantList names READ names NOTIFY changed)
    Q_PROPERTY(QString quietNote READ quietNote NOTIFY changed)
    Q_PROPERTY(QString accessibleText READ accessibleText NOTIFY changed)
    Q_PROPERTY(QString legend READ legend CONSTANT)
    Q_PROPERTY(QString tokenName READ tokenName CONSTANT)
    Q_PROPERTY(double bracketY READ bracketY CONSTANT)
    Q_PROPERTY(double barY READ barY CONSTANT)
    Q_PROPERTY(double barHeight READ barHeight CONSTANT)
    Q_PROPERTY(double namesY READ namesY CONSTANT)
    Q_PROPERTY(double timelineHeight READ timelineHeight CONSTANT)

public:
    explicit AwakeDonePictureModel(QObject *parent = nullptr);

    int quietMinutes() const { return quietMinutes_; }
    void setQuietMinutes(int minutes);
    double timelineWidth() const { return width_; }
    void setTimelineWidth(double width);

    // Maps of {text, x0, x1, centre}.
    QVariantList brackets() const;
    // Maps of {fill ("track", "accentSoft" or "accent"), opacity, x, width, roundLeading, roundTrailing}.
    QVariantList segments() const;
    // The x of each tick.
    QVariantList ticks() const;
    // Maps of {x, width, opacity}.
    QVariantList markers() const;
    // Maps of {text, x, centred}.
    QVariantList names() const;
    QString quietNote() const;
    // The card's one accessible text.
    QString accessibleText() const;
    static QString accessibleText(std::int64_t quietMinutes);
    static QString legend();
    static QString tokenName();
    double bracketY() const;
    double barY() const;
    double barHeight() const;
    double namesY() const;
    static double timelineHeight();

signals:
    void changed();

private:
    int quietMinutes_ = 10;
    double width_ = 0;
};

} // namespace tarnwick
