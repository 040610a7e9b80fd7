#pragma once

#include "ColorPair.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

class Appearance;

// What the palette singletons for QML share: colours resolved for the current appearance, and one signal when
// it changes, which every colour property names as its NOTIFY so a binding re-resolves the same pair when the
// desktop switches between light and dark.
class ResolvedPalette : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit ResolvedPalette(Appearance &appearance, QObject *parent = nullptr);

signals:
    void appearanceChanged();

protected:
    QColor resolve(const ColorPair &pair) const;

private:
    QPointer<Appearance> appearance_;
};

} // namespace tarnwick
