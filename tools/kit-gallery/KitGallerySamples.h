#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// What the gallery page cannot build in QML: a confirmation question (its action is a C++ task) to show in
// the dialog. Reached from QML as the singleton KitGallerySamples.
class KitGallerySamples : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // A question with these texts whose action does nothing: the gallery only shows the dialog.
    Q_INVOKABLE QVariant question(const QString &symbol, const QString &title, const QString &message,
                                  const QString &confirm) const;
};

} // namespace tarnwick
