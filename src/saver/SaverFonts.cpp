#include "saver/SaverFonts.h"

#include <QFontInfo>

#include <map>
#include <mutex>

namespace tarnwick {

namespace {

const QString monoFamily = QStringLiteral("JetBrains Mono");
const QString sansFamily = QStringLiteral("Bricolage Grotesque");

} // namespace

void SaverFonts::registerOnce(const SaverAssets &assets) {
    // Each file's font database id, kept while the file stays registered: a later call with the same files adds
    // nothing, and one after the process took its application fonts out puts them back.
    static std::mutex mutex;
    static std::map<QString, int> registered;
    const std::lock_guard lock(mutex);
    // The variable files give only their default instance to the font database; the named weights come as static
    // cuts of the same family.
    for (const char *name : {"BricolageGrotesque", "BricolageGrotesque-Light", "BricolageGrotesque-Medium",
                             "JetBrainsMono", "JetBrainsMono-Light", "JetBrainsMono-Medium"}) {
        const auto path = assets.font(QString::fromLatin1(name));
        if (!path) {
            continue;
        }
        const auto known = registered.find(*path);
        if (known != registered.end() && !QFontDatabase::applicationFontFamilies(known->second).isEmpty()) {
            continue;
        }
        registered[*path] = QFontDatabase::addApplicationFont(*path);
    }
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
