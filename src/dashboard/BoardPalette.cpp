#include "dashboard/BoardPalette.h"

#include "ui/kit/Appearance.h"

namespace tarnwick {

BoardPaletteObject::BoardPaletteObject(Appearance &appearance, QObject *parent)
    : ResolvedPalette(appearance, parent) {}

BoardPaletteObject *BoardPaletteObject::create(QQmlEngine *, QJSEngine *) {
    // No parent: the engine that asked owns it.
    return new BoardPaletteObject(Appearance::shared());
}

} // namespace tarnwick

#include "moc_BoardPalette.cpp"
