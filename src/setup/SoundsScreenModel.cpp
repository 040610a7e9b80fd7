/*
 * Fills the sound pack screen of the setup guide from state(), which holds the choice and may be
 * null; the methods that use it test for that first. Three cases run through the code: a listed
 * pack, the id that stands for the user's own picks, and no id at all.
 */
#include "SoundsScreenModel.h"

#include "sounds/SoundPackStyle.h"

namespace tarnwick {

QString SoundsScreenModel::detail() const {
    return QStringLiteral(
        "A short sound when a session starts, needs you, or finishes. Pick a pack, or keep it quiet.");
}

PembleProp SoundsScreenModel::prop() const {
    return PembleProp::glyph(
        {"M4 9.5h3.5L12 5.5v13l-4.5-4H4Z", nullptr, "M15.5 9.5a3.5 3.5 0 0 1 0 5M18 7a7 7 0 0 1 0 10"});
}

bool SoundsScreenModel::walking() const {
    return state() != nullptr && state()->selectedPack().has_value();
}

QVariantList SoundsScreenModel::packs() const {
    QVariantList list;
    const std::optional<QString> chosen = state() != nullptr ? state()->packID() : std::nullopt;
    for (const SoundPack &pack : SoundPack::all()) {
        QVariantMap map = SoundPackStyle::packMap(pack);
        // With no id chosen, the empty optional equals no pack's id, so no row is selected.
        map.insert(QStringLiteral("selected"), chosen == pack.id);
        list.append(map);
    }
    return list;
}

bool SoundsScreenModel::noneSelected() const {
    // False for a null state and for the user's own picks, since those have an id too.
    return state() != nullptr && !state()->packID().has_value();
}

QString SoundsScreenModel::noteName() const {
    const std::optional<SoundPack> pack = state() != nullptr ? state()->selectedPack() : std::nullopt;
    return pack ? pack->name + QStringLiteral(". ") : QString();
}

QString SoundsScreenModel::noteText() const {
    if (state() == nullptr) {
        return {};
    }
    if (const std::optional<SoundPack> pack = state()->selectedPack()) {
        return pack->detail;
    }
    // Reached when the id belongs to no listed pack, which separates own picks from silence.
    if (state()->packID() == SoundsGuideState::customPackID) {
        return QStringLiteral("Your own picks stay as they are, unless you choose a pack.");
    }
    return QStringLiteral("No sounds. Turn them on any time in Settings, Sounds.");
}

void SoundsScreenModel::choose(const QString &packID) {
    if (state() != nullptr) {
        // An empty id from the screen means "none" and is passed on as no value.
        state()->previewSound(packID.isEmpty() ? std::nullopt : std::optional<QString>(packID));
    }
}

void SoundsScreenModel::playSample(const QString &packID) {
    if (state() != nullptr) {
        state()->playSample(packID);
    }
}

} // namespace tarnwick

#include "moc_SoundsScreenModel.cpp"
