#include "LauncherPaletteObject.h"

#include "ui/kit/Appearance.h"

namespace tarnwick {

LauncherPaletteObject::LauncherPaletteObject(Appearance &appearance, QObject *parent)
    : ResolvedPalette(appearance, parent) {}

LauncherPaletteObject *LauncherPaletteObject::create(QQmlEngine *, QJSEngine *) {
    // No parent: the engine that asked owns it.
    return new LauncherPaletteObject(Appearance::shared());
}

} // namespace tarnwick

#include "moc_LauncherPaletteObject.cpp"
