#include "saver/SaverFonts.h"

#include <QFontInfo>

#include <mutex>

namespace tarnwick {

namespace {

const QString monoFamily = QStringLiteral("JetBrains Mono");
const QString sansFamily = QStringLiteral("Bricolage Grotesque");

} // namespace

void SaverFonts::registerOnce(const SaverAssets &assets) {
    static std::once_flag once;
    std::call_once(once, [&assets] {
        // The variable files give only their default instance to the font database; the named weights come
        // as static cuts of the same family.
        for (const char *name : {"BricolageGrotesque", "BricolageGrotesque-Light", "BricolageGrotesque-Medium",
                                 "JetBrainsMono", "JetBrainsMono-Light", "JetBrainsMono-Medium"}) {
            if (const auto path = assets.font(QString::fromLatin1(name))) {
                // A file registered before by another part of the process just adds nothing new.
                QFontDatabase::addApplicationFont(*path);
            }
        }
    });
}

std::optional<QFont> SaverFonts::named(const QString &family, qreal pointSize, QFont::Weight weight) {
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    if (QFontInfo(font).family() != family) {
        return std::nullopt;
    }
    return font;
}

QFont SaverFonts::face(const QString &family, qreal pointSize, QFont::Weight weight,
                       QFontDatabase::SystemFont fallback) {
    if (auto font = named(family, pointSize, weight)) {
        return *font;
    }
    QFont font = QFontDatabase::systemFont(fallback);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QFont SaverFonts::mono(qreal pointSize, QFont::Weight weight) {
    return face(monoFamily, pointSize, weight, QFontDatabase::FixedFont);
}

QFont SaverFonts::sans(qreal pointSize, QFont::Weight weight) {
    return face(sansFamily, pointSize, weight, QFontDatabase::GeneralFont);
}

} // namespace tarnwick
