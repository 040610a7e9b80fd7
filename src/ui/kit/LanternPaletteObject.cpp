#include "LanternPaletteObject.h"

#include "Appearance.h"

namespace tarnwick {

LanternPaletteObject::LanternPaletteObject(Appearance &appearance, QObject *parent)
    : QObject(parent)
    , appearance_(&appearance) {
    connect(&appearance, &Appearance::darkChanged, this, &LanternPaletteObject::appearanceChanged);
}

LanternPaletteObject *LanternPaletteObject::create(QQmlEngine *, QJSEngine *) {
    // No parent: the engine that asked owns it.
    return new LanternPaletteObject(Appearance::shared());
}

QColor LanternPaletteObject::resolve(const ColorPair &pair) const {
    return pair.resolve(appearance_ && appearance_->dark());
}

} // namespace tarnwick
