/*
 * Gives QML one object whose constant properties hand out icon path texts, each read through a
 * static getter that C++ can also call without an instance. An icon made of one path arrives as a
 * string, and one made of several parts arrives as a map. An icon whose name is known only at run
 * time goes through the invokable lookup instead. No property has a change signal, so a binding
 * will not hear of a new value and the getters have to keep giving the same answer.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The application's icon path data for QML, as the singleton Glyphs: `LineGlyph { pathData: Glyphs.checkMark }`,
// `AccentGlyph { shape: Glyphs.sliders }`. Constant; the texts are those of GlyphPaths.
class GlyphCatalog : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Glyphs)
    QML_SINGLETON
    Q_PROPERTY(QString refresh READ refresh CONSTANT)
    Q_PROPERTY(QString externalLink READ externalLink CONSTANT)
    Q_PROPERTY(QString checkMark READ checkMark CONSTANT)
    Q_PROPERTY(QString copy READ copy CONSTANT)
    Q_PROPERTY(QString plus READ plus CONSTANT)
    Q_PROPERTY(QString warning READ warning CONSTANT)
    Q_PROPERTY(QString chevron READ chevron CONSTANT)
    Q_PROPERTY(QString bell READ bell CONSTANT)
    Q_PROPERTY(QString people READ people CONSTANT)
    Q_PROPERTY(QString moreDots READ moreDots CONSTANT)
    Q_PROPERTY(QString chatBubbles READ chatBubbles CONSTANT)
    Q_PROPERTY(QString cleanUp READ cleanUp CONSTANT)
    Q_PROPERTY(QString moon READ moon CONSTANT)
    Q_PROPERTY(QString agents READ agents CONSTANT)
    Q_PROPERTY(QString barChart READ barChart CONSTANT)
    Q_PROPERTY(QString clawOutline READ clawOutline CONSTANT)
    Q_PROPERTY(QVariantMap sliders READ sliders CONSTANT)
    Q_PROPERTY(QVariantMap bellBadge READ bellBadge CONSTANT)
    Q_PROPERTY(QVariantMap speaker READ speaker CONSTANT)
    Q_PROPERTY(QVariantMap terminal READ terminal CONSTANT)
    Q_PROPERTY(QVariantMap monitor READ monitor CONSTANT)
    Q_PROPERTY(QVariantMap person READ person CONSTANT)
    Q_PROPERTY(QVariantMap heartPulse READ heartPulse CONSTANT)
    Q_PROPERTY(QVariantMap document READ document CONSTANT)
    Q_PROPERTY(QVariantMap info READ info CONSTANT)
    Q_PROPERTY(QVariantMap cloud READ cloud CONSTANT)

public:
    // The default argument makes the class default constructible, which the QML engine needs in
    // order to create the singleton itself.
    explicit GlyphCatalog(QObject *parent = nullptr)
        : QObject(parent) {}

    // A new icon needs both a getter here and a Q_PROPERTY line above whose READ names it; a
    // getter alone stays invisible to QML.
    static QString refresh();
    static QString externalLink();
    static QString checkMark();
    static QString copy();
    static QString plus();
    static QString warning();
    static QString chevron();
    static QString bell();
    static QString people();
    static QString moreDots();
    static QString chatBubbles();
    static QString cleanUp();
    static QString moon();
    static QString agents();
    static QString barChart();
    static QString clawOutline();

    // QML sees each map as a plain object and reads its parts by key. A key that is renamed reads
    // as undefined there without any compile error, so keys and readers must change together.
    static QVariantMap sliders();
    static QVariantMap bellBadge();
    static QVariantMap speaker();
    static QVariantMap terminal();
    static QVariantMap monitor();
    static QVariantMap person();
    static QVariantMap heartPulse();
    static QVariantMap document();
    static QVariantMap info();
    static QVariantMap cloud();

    // The path of a symbol by its symbol name ("chart.bar", "gearshape", …); empty for a name not in the table.
    Q_INVOKABLE static QString symbol(const QString &name);
};

} // namespace tarnwick
