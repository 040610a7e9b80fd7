/*
 * Holds the board's colours as compile-time pairs, one value per appearance, and offers them to
 * QML as plain colours. A binding reads a property, whose getter hands the pair of the same name
 * to the inherited resolve(). The properties share appearanceChanged as their notify signal, so
 * bindings read again when it fires. A new colour therefore needs a pair, a property and a getter.
 */
#pragma once

#include "ui/kit/ColorPair.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ResolvedPalette.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tarnwick {

class Appearance;

// The split-flap board's own colours. The background and flaps are dark in both appearances, so the board stays
// dark in light mode too.
struct BoardPalette {
    static constexpr ColorPair board = Palette::dynamic(0x1A1614, 0x120F0D);
    static constexpr ColorPair flap = Palette::dynamic(0x2A2420, 0x221D1A);
    static constexpr ColorPair youFlap = Palette::dynamic(0x3A2A22, 0x33241D);
    // Has the same two values as the board; changing only one of them makes the hinge stand out
    // from the background.
    static constexpr ColorPair hinge = Palette::dynamic(0x1A1614, 0x120F0D);
    static constexpr ColorPair text = Palette::dynamic(0xF2EDE6, 0xF2EDE6);
    static constexpr ColorPair accent = Palette::dynamic(0xF39B70, 0xF39B70);
    static constexpr ColorPair dim = Palette::dynamic(0x9A9088, 0x8A8078);
    static constexpr ColorPair up = Palette::dynamic(0x7FC79A, 0x7FC79A);
    static constexpr ColorPair down = Palette::dynamic(0xFF9A8C, 0xFF9A8C);
};

// BoardPalette for QML, each colour resolved for the current appearance. One per QML engine, owned by it.
class BoardPaletteObject : public ResolvedPalette {
    Q_OBJECT
    QML_NAMED_ELEMENT(BoardPalette)
    QML_SINGLETON
    Q_PROPERTY(QColor board READ board NOTIFY appearanceChanged)
    Q_PROPERTY(QColor flap READ flap NOTIFY appearanceChanged)
    Q_PROPERTY(QColor youFlap READ youFlap NOTIFY appearanceChanged)
    Q_PROPERTY(QColor hinge READ hinge NOTIFY appearanceChanged)
    Q_PROPERTY(QColor text READ text NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY appearanceChanged)
    Q_PROPERTY(QColor dim READ dim NOTIFY appearanceChanged)
    Q_PROPERTY(QColor up READ up NOTIFY appearanceChanged)
    Q_PROPERTY(QColor down READ down NOTIFY appearanceChanged)

public:
    explicit BoardPaletteObject(Appearance &appearance, QObject *parent = nullptr);
    // QML builds the singleton through this factory, because a constructor that needs an
    // Appearance leaves it no default one to call.
    static BoardPaletteObject *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // The getters keep no colour of their own: each call resolves its pair anew, so a read after
    // an appearance change needs no cache cleared.
    QColor board() const { return resolve(BoardPalette::board); }
    QColor flap() const { return resolve(BoardPalette::flap); }
    QColor youFlap() const { return resolve(BoardPalette::youFlap); }
    QColor hinge() const { return resolve(BoardPalette::hinge); }
    QColor text() const { return resolve(BoardPalette::text); }
    QColor accent() const { return resolve(BoardPalette::accent); }
    QColor dim() const { return resolve(BoardPalette::dim); }
    QColor up() const { return resolve(BoardPalette::up); }
    QColor down() const { return resolve(BoardPalette::down); }
};

} // namespace tarnwick
