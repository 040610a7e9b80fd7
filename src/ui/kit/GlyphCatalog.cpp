/*
 * Hands the glyph constants of GlyphPaths out as Qt values, in two forms. Single-path glyphs
 * become a QString of path data, the others a QVariantMap from their own toVariantMap(). A further
 * lookup finds a symbol's path by its name at run time. No state is kept here, so the calls do not
 * depend on one another or on their order.
 */
#include "ui/kit/GlyphCatalog.h"

#include "ui/kit/GlyphPaths.h"

namespace tarnwick {

// SVG path data is plain ASCII, so widening it byte by byte with fromLatin1 loses nothing. The
// same holds for the methods down to clawOutline().
QString GlyphCatalog::refresh() {
    return QString::fromLatin1(GlyphPaths::refresh);
}
QString GlyphCatalog::externalLink() {
    return QString::fromLatin1(GlyphPaths::externalLink);
}
QString GlyphCatalog::checkMark() {
    return QString::fromLatin1(GlyphPaths::checkMark);
}
QString GlyphCatalog::copy() {
    return QString::fromLatin1(GlyphPaths::copy);
}
QString GlyphCatalog::plus() {
    return QString::fromLatin1(GlyphPaths::plus);
}
QString GlyphCatalog::warning() {
    return QString::fromLatin1(GlyphPaths::warning);
}
QString GlyphCatalog::chevron() {
    return QString::fromLatin1(GlyphPaths::chevron);
}
QString GlyphCatalog::bell() {
    return QString::fromLatin1(GlyphPaths::bell);
}
QString GlyphCatalog::people() {
    return QString::fromLatin1(GlyphPaths::people);
}
QString GlyphCatalog::moreDots() {
    return QString::fromLatin1(GlyphPaths::moreDots);
}
QString GlyphCatalog::chatBubbles() {
    return QString::fromLatin1(GlyphPaths::chatBubbles);
}
QString GlyphCatalog::cleanUp() {
    return QString::fromLatin1(GlyphPaths::cleanUp);
}
QString GlyphCatalog::moon() {
    return QString::fromLatin1(GlyphPaths::moon);
}
QString GlyphCatalog::agents() {
    return QString::fromLatin1(GlyphPaths::agents);
}
QString GlyphCatalog::barChart() {
    return QString::fromLatin1(GlyphPaths::barChart);
}
QString GlyphCatalog::clawOutline() {
    return QString::fromLatin1(GlyphPaths::clawOutline);
}

// The methods from here to cloud() give a map rather than a string, so one of them cannot simply
// take the place of a string glyph such as moon().
QVariantMap GlyphCatalog::sliders() {
    return GlyphPaths::sliders.toVariantMap();
}
QVariantMap GlyphCatalog::bellBadge() {
    return GlyphPaths::bellBadge.toVariantMap();
}
QVariantMap GlyphCatalog::speaker() {
    return GlyphPaths::speaker.toVariantMap();
}
QVariantMap GlyphCatalog::terminal() {
    return GlyphPaths::terminal.toVariantMap();
}
QVariantMap GlyphCatalog::monitor() {
    return GlyphPaths::monitor.toVariantMap();
}
QVariantMap GlyphCatalog::person() {
    return GlyphPaths::person.toVariantMap();
}
QVariantMap GlyphCatalog::heartPulse() {
    return GlyphPaths::heartPulse.toVariantMap();
}
QVariantMap GlyphCatalog::document() {
    return GlyphPaths::document.toVariantMap();
}
QVariantMap GlyphCatalog::info() {
    return GlyphPaths::info.toVariantMap();
}
QVariantMap GlyphCatalog::cloud() {
    return GlyphPaths::cloud.toVariantMap();
}

QString GlyphCatalog::symbol(const QString &name) {
    // The bytes need a named variable: the string_view below points into them without owning them,
    // and must not outlive them.
    const QByteArray key = name.toLatin1();
    const char *path = GlyphPaths::symbol(std::string_view(key.constData(), static_cast<size_t>(key.size())));
    // A name the table does not have gives an empty string. Unlike Glyph::symbol, nothing here
    // remembers the name that failed, so the caller has to test for empty itself.
    return path != nullptr ? QString::fromLatin1(path) : QString();
}

} // namespace tarnwick

#include "moc_GlyphCatalog.cpp"
