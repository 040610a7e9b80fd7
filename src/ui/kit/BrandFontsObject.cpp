/*
 * Passes QML's font requests on to a BrandFonts it points to but does not own. Registration, the
 * font cache and the fall back to system fonts stay there, so the objects create() makes for
 * different engines share them.
 */
#include "BrandFontsObject.h"

#include "BrandFonts.h"

namespace tarnwick {

// Only the address is kept, so `fonts` must outlive this object.
BrandFontsObject::BrandFontsObject(BrandFonts &fonts, QObject *parent)
    : QObject(parent)
    , fonts_(&fonts) {}

BrandFontsObject *BrandFontsObject::create(QQmlEngine *, QJSEngine *) {
    // No parent: the engine that asked owns it.
    return new BrandFontsObject(BrandFonts::shared());
}

QFont BrandFontsObject::sans(double size, int weight) const {
    return fonts_->sansFont(size, weight);
}

QFont BrandFontsObject::mono(double size, int weight) const {
    return fonts_->monoFont(size, weight);
}

QFont BrandFontsObject::sansNS(double size, int weight, bool tabular) const {
    return fonts_->sansNSFont(size, weight, tabular);
}

// Static in BrandFonts: it only formats text, and neither registers the fonts nor touches the
// cache.
QString BrandFontsObject::fontKey(double size, double weight, bool tabular) const {
    return BrandFonts::fontKey(size, weight, tabular);
}

} // namespace tarnwick

#include "moc_BrandFontsObject.cpp"
