#include "LanternPaletteObject.h"

#include "Appearance.h"

namespace tarnwick {

LanternPaletteObject::LanternPaletteObject(Appearance &appearance, QObject *parent)
    : ResolvedPalette(appearance, parent) {}

LanternPaletteObject *LanternPaletteObject::create(QQmlEngine *, QJSEngine *) {
    // No parent: the engine that asked owns it.
    return new LanternPaletteObject(Appearance::shared());
}

} // namespace tarnwick

#include "moc_LanternPaletteObject.cpp"
