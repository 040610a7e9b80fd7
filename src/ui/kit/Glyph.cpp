/*
 * Builds icons out of path data and decides whether they can be drawn. The factories accept
 * whatever they are given; the judgement is left to fault(), which drawable(), refusesToRegister()
 * and toVariantMap() all rely on. Nothing is remembered between calls, so a sound icon has its
 * paths parsed again each time one of them runs.
 */
#include "ui/kit/Glyph.h"

#include "ui/kit/GlyphPaths.h"
#include "ui/kit/SVGPath.h"

#include <QLoggingCategory>

namespace tarnwick {

namespace {

Q_LOGGING_CATEGORY(glyphLog, "tarnwick.glyph")

QString text(const char *path) {
    // A null path becomes an empty string, which fault() takes as "no icon" for the outline and as
    // an absent part for the accents.
    return path != nullptr ? QString::fromLatin1(path) : QString();
}

// Whether path data reads to its end into at least one segment.
bool reads(const QString &data) {
    const SVGPath::Result parsed = SVGPath::parse(data);
    return parsed.complete && !parsed.segments.empty();
}

} // namespace

Glyph Glyph::line(const char *path, int box) {
    Glyph glyph;
    glyph.box_ = box;
    glyph.outline_ = text(path);
    return glyph;
}

Glyph Glyph::twoTone(const AccentGlyph::Geometry &geometry) {
    Glyph glyph;
    glyph.outline_ = text(geometry.outline);
    glyph.accentFill_ = text(geometry.accentFill);
    glyph.accentLine_ = text(geometry.accentLine);
    return glyph;
}

Glyph Glyph::symbol(const char *name) {
    const char *path = name != nullptr ? GlyphPaths::symbol(name) : nullptr;
    if (path == nullptr) {
        Glyph unknown;
        // Keeping the name lets fault() report it later. A null name leaves this empty, and the
        // icon is then reported as having no icon at all.
        unknown.unknownSymbol_ = text(name);
        return unknown;
    }
    return line(path);
}

QString Glyph::fault() const {
    // Tested before the outline: an unknown symbol has an empty outline too, and would otherwise
    // lose its more exact message.
    if (!unknownSymbol_.isEmpty()) {
        return QStringLiteral("the kit has no symbol named \"%1\"").arg(unknownSymbol_);
    }
    if (outline_.isEmpty()) {
        return QStringLiteral("it has no icon");
    }
    if (box_ <= 0) {
        return QStringLiteral("its design box is %1 units").arg(box_);
    }
    // A line icon has no accent parts, so empty ones are skipped; the outline is known to be
    // filled by now.
    for (const QString *part : {&outline_, &accentFill_, &accentLine_}) {
        if (!part->isEmpty() && !reads(*part)) {
            return QStringLiteral("\"%1\" is not path data").arg(*part);
        }
    }
    return {};
}

bool Glyph::refusesToRegister(const char *registry, const QString &record) const {
    const QString why = fault();
    if (why.isEmpty()) {
        return false;
    }
    qCWarning(glyphLog, "%s refuses %s: %s", registry, qUtf8Printable(record), qUtf8Printable(why));
    return true;
}

QVariantMap Glyph::toVariantMap() const {
    if (!drawable()) {
        return {};
    }
    QVariantMap map{{QStringLiteral("box"), box_}, {QStringLiteral("outline"), outline_}};
    if (!accentFill_.isEmpty()) {
        map.insert(QStringLiteral("accentFill"), accentFill_);
    }
    if (!accentLine_.isEmpty()) {
        map.insert(QStringLiteral("accentLine"), accentLine_);
    }
    return map;
}

} // namespace tarnwick
