#pragma once

#include "GuideScreenModel.h"

#include "sounds/SoundsGuideState.h"

#include <QVariantList>

namespace tarnwick {

// The sounds screen over the step's SoundsGuideState: the no-sounds tile and one cover per built-in pack, and the
// note under them. Choosing a tile goes through the state's preview (a pack plays its session-start sound); a
// pack's play button plays its finished sound and leaves the choice alone.
//
// Packs are the maps of SoundPackStyle.packs ({id, name, detail}) with `selected`.
class SoundsScreenModel : public tarnwick::GuideScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList packs READ packs NOTIFY changed)
    Q_PROPERTY(bool noneSelected READ noneSelected NOTIFY changed)
    // The note: a pack's name (with ". ") and detail, or one plain text.
    Q_PROPERTY(QString noteName READ noteName NOTIFY changed)
    Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
    Q_PROPERTY(QString noSoundsTitle READ noSoundsTitle CONSTANT)

public:
    using GuideScreenModel::GuideScreenModel;

    QString title() const override { return QStringLiteral("Sounds"); }
    QString detail() const override;
    PembleProp prop() const override;
    // While a pack is chosen.
    bool walking() const override;

    QVariantList packs() const;
    bool noneSelected() const;
    QString noteName() const;
    QString noteText() const;
    static QString noSoundsTitle() { return QStringLiteral("No sounds"); }

    // A pack tile (its id) or the no-sounds tile (empty text) was clicked.
    Q_INVOKABLE void choose(const QString &packID);
    // A pack's play button: its finished cue at the stored volume, the choice unchanged.
    Q_INVOKABLE void playSample(const QString &packID);

private:
    SoundsGuideState *state() const { return qobject_cast<SoundsGuideState *>(stepState()); }
};

} // namespace tarnwick
