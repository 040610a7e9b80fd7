#include "ResolvedPalette.h"

#include "Appearance.h"

namespace tarnwick {

ResolvedPalette::ResolvedPalette(Appearance &appearance, QObject *parent)
    : QObject(parent)
    , appearance_(&appearance) {
    connect(&appearance, &Appearance::darkChanged, this, &ResolvedPalette::appearanceChanged);
}

QColor ResolvedPalette::resolve(const ColorPair &pair) const {
    return pair.resolve(appearance_ && appearance_->dark());
}

} // namespace tarnwick

#include "moc_ResolvedPalette.cpp"
