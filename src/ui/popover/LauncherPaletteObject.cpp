#include "LauncherPaletteObject.h"

#include "ui/kit/Appearance.h"

namespace tarnwick {

LauncherPaletteObject::LauncherPaletteObject(Appearance &appearance, QObject *parent)
    : QObject(parent)
    , appearance_(&appearance) {
    connect(&appearance, &Appearance::darkChanged, this, &LauncherPaletteObject::appearanceChanged);
}

LauncherPaletteObject *LauncherPaletteObject::create(QQmlEngine *, QJSEngine *) {
    // No parent: the engine that asked owns it.
    return new LauncherPaletteObject(Appearance::shared());
}

QColor LauncherPaletteObject::resolve(const ColorPair &pair) const {
    return pair.resolve(appearance_ && appearance_->dark());
}

} // namespace tarnwick
