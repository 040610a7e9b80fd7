#include "SoundsScreenModel.h"

#include "SetupGuide.h"
#include "sounds/SoundCue.h"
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
    return guide() != nullptr && guide()->selectedPack().has_value();
}

QVariantList SoundsScreenModel::packs() const {
    QVariantList list;
    const std::optional<QString> chosen = guide() != nullptr ? guide()->packID() : std::nullopt;
    for (const SoundPack &pack : SoundPack::all()) {
        QVariantMap map = SoundPackStyle::packMap(pack);
        map.insert(QStringLiteral("selected"), chosen == pack.id);
        list.append(map);
    }
    return list;
}

bool SoundsScreenModel::noneSelected() const {
    return guide() != nullptr && !guide()->packID().has_value();
}

QString SoundsScreenModel::noteName() const {
    const std::optional<SoundPack> pack = guide() != nullptr ? guide()->selectedPack() : std::nullopt;
    return pack ? pack->name + QStringLiteral(". ") : QString();
}

QString SoundsScreenModel::noteText() const {
    if (guide() == nullptr) {
        return {};
    }
    if (const std::optional<SoundPack> pack = guide()->selectedPack()) {
        return pack->detail;
    }
    if (guide()->packID() == SetupGuide::customPackID) {
        return QStringLiteral("Your own picks stay as they are, unless you choose a pack.");
    }
    return QStringLiteral("No sounds. Turn them on any time in Settings, Sounds.");
}

void SoundsScreenModel::choose(const QString &packID) {
    if (guide() != nullptr) {
        guide()->previewSound(packID.isEmpty() ? std::nullopt : std::optional<QString>(packID));
    }
}

void SoundsScreenModel::playSample(const QString &packID) {
    if (guide() == nullptr || guide()->env().defaults == nullptr || !guide()->env().previewSound) {
        return;
    }
    for (const SoundPack &pack : SoundPack::all()) {
        if (pack.id == packID) {
            SoundCueSettings settings = SoundCueSettings::load(*guide()->env().defaults);
            settings.apply(pack);
            const SoundCueSettings::Entry entry = settings.entry(SoundCue::finished);
            guide()->env().previewSound(entry, settings.volume * entry.level);
            return;
        }
    }
}

} // namespace tarnwick
