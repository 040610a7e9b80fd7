#include "PaletteObject.h"

#include "Appearance.h"

#include <QJSEngine>

namespace tarnwick {

PaletteObject::PaletteObject(Appearance &appearance, QJSEngine *engine, QObject *parent)
    : ResolvedPalette(appearance, parent) {
    if (engine != nullptr) {
        // A plain function over resolveDynamic(): reading `dynamic` is what a binding records, so the
        // binding is evaluated again when the appearance changes.
        const QJSValue maker = engine->evaluate(QStringLiteral(
            "(function (palette) { return function (light, dark) { return palette.resolveDynamic(light, dark); }; })"));
        const QJSValue self = engine->newQObject(this);
        if (parent != nullptr) {
            // Wrapping hands the object to the engine; one with a parent stays with its parent.
            QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
        }
        dynamic_ = maker.call({self});
    }
}

PaletteObject *PaletteObject::create(QQmlEngine *, QJSEngine *jsEngine) {
    // No parent: the engine that asked owns it.
    return new PaletteObject(Appearance::shared(), jsEngine);
}

QColor PaletteObject::resolveDynamic(int light, int dark) const {
    return resolve(Palette::dynamic(static_cast<quint32>(light) & 0xFFFFFFU, static_cast<quint32>(dark) & 0xFFFFFFU));
}

} // namespace tarnwick

#include "moc_PaletteObject.cpp"
