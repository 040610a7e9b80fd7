#pragma once

#include "GuideScreenModel.h"

#include "saver-app/ScreensaverGuideState.h"

#include <QVariantList>

namespace tarnwick {

// The screensaver screen: the four design tiles (dimmed and inert in a build without the saver), the chosen
// design's card row, the install note and the problem, over the step's ScreensaverGuideState. Clicking a tile
// only changes the step's choice.
//
// Tiles are maps of {style (raw value), title, image (a file URL, empty for none), selected, accessibleName}.
class ScreensaverScreenModel : public tarnwick::GuideScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // The folder the thumbnails are looked up in; the app's data folder when empty.
    Q_PROPERTY(QString imageFolder READ imageFolder WRITE setImageFolder NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(double tilesOpacity READ tilesOpacity NOTIFY changed)
    Q_PROPERTY(QString rowTitle READ rowTitle NOTIFY changed)
    Q_PROPERTY(QString rowDetail READ rowDetail NOTIFY changed)
    // Empty for none.
    Q_PROPERTY(QString installNote READ installNote NOTIFY changed)

public:
    using GuideScreenModel::GuideScreenModel;

    QString title() const override { return QStringLiteral("Screensaver"); }
    QString detail() const override;
    PembleProp prop() const override;
    bool walking() const override { return available(); }

    const QString &imageFolder() const { return imageFolder_; }
    void setImageFolder(const QString &folder);
    bool available() const;
    QVariantList tiles() const;
    double tilesOpacity() const { return available() ? 1.0 : 0.45; }
    QString rowTitle() const;
    QString rowDetail() const;
    QString installNote() const;

    // A tile was clicked; nothing happens while the saver is not available.
    Q_INVOKABLE void choose(const QString &style);

private:
    ScreensaverGuideState *state() const { return qobject_cast<ScreensaverGuideState *>(stepState()); }

    QString imageFolder_;
};

} // namespace tarnwick
