#pragma once

#include "ui/kit/AccentGlyph.h"

#include <QString>
#include <QVariantMap>

namespace tarnwick {

// The icon every registry of the app takes, whatever draws it: a drawn row of the popover's launcher card, an
// entry of the shell window's sidebar and a settings tab. It carries its own drawing: path data in a square
// design box, an outline stroked in the place's line colour and, for a two-tone icon, a part filled and a part
// stroked in its accent colour. So a record cannot hold a kind of icon its place does not draw; what a place
// cannot draw at all (no icon, a symbol name the kit does not know, path data that does not read to its end) is
// refused as it is registered (`refusesToRegister`), with a warning naming the registry and the record.
class Glyph {
public:
    // No icon; refused wherever a record is registered.
    Glyph() = default;
    // A line icon: `path` in a `box`-unit square, stroked (the launcher glyphs' 16, the kit's line glyphs' 24).
    static Glyph line(const char *path, int box = 24);
    // A two-tone icon of the kit's 24-unit box.
    static Glyph twoTone(const AccentGlyph::Geometry &geometry);
    // The kit's sidebar symbol of that name ("chart.bar"), a 24-unit line icon; one that cannot be drawn (and is
    // refused) when the kit has no symbol of the name.
    static Glyph symbol(const char *name);

    // Why it cannot be drawn; empty when it can.
    QString fault() const;
    bool drawable() const { return fault().isEmpty(); }
    // Whether a registry must refuse it, saying so: a warning "<registry> refuses <record>: <fault>".
    bool refusesToRegister(const char *registry, const QString &record) const;

    int box() const { return box_; }
    const QString &outline() const { return outline_; }
    const QString &accentFill() const { return accentFill_; }
    const QString &accentLine() const { return accentLine_; }

    // The form the views draw (AccentGlyph.qml's `shape`): "box", "outline", and "accentFill" and "accentLine"
    // when present; an empty map for an icon that cannot be drawn.
    QVariantMap toVariantMap() const;

    bool operator==(const Glyph &) const = default;

private:
    int box_ = 24;
    QString outline_;
    QString accentFill_;
    QString accentLine_;
    // The name asked of the symbol table when it had none of it.
    QString unknownSymbol_;
};

} // namespace tarnwick
