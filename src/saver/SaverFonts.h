#pragma once

#include "saver/SaverAssets.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>

#include <optional>

namespace tarnwick {

// The saver's two faces: "JetBrains Mono" for figures and headings, "Bricolage Grotesque" for large text.
// Each falls back to the system's fixed or general font of the same size and weight when its family is not
// there. Needs a QGuiApplication.
class SaverFonts {
public:
    SaverFonts() = delete;

    // Registers "BricolageGrotesque.ttf" and "JetBrainsMono.ttf" (and their light and medium cuts) found under
    // `assets` with the font database. A file is registered once while it stays registered: calls with the same
    // files change nothing, and calls with another root add that root's files. A missing file is skipped.
    static void registerOnce(const SaverAssets &assets = SaverAssets());

    static QFont mono(qreal pointSize, QFont::Weight weight = QFont::Normal);
    static QFont sans(qreal pointSize, QFont::Weight weight = QFont::Normal);

    // The font of `family` at that size and weight, when the font database really has that family: a family
    // that Qt substitutes with another counts as missing.
    static std::optional<QFont> named(const QString &family, qreal pointSize, QFont::Weight weight);
    // `family` when the font database has it, else the system font of `fallback`'s kind, of the same size and
    // weight. Looked up on every call.
    static QFont face(const QString &family, qreal pointSize, QFont::Weight weight, QFontDatabase::SystemFont fallback);
};

} // namespace tarnwick
