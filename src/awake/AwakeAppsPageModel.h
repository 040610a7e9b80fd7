#pragma once

#include "awake/AwakeSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

class AwakeModel;

// The apps page: one row per agent app of the settings, in their order, with whether it is open and the
// switch that lets its being open keep the computer awake. Every change goes through the model's settings.
//
// Rows are maps of {id, name, symbol, chipText, chipTone (a DiskStyle tone), label, on, divider}.
class AwakeAppsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit AwakeAppsPageModel(QObject *parent = nullptr);

    // "terminal" for a command-line program (an id beginning "cli."), "macwindow" for a desktop app.
    static QString symbol(const AwakeSettings::App &app);
    // "Open" or "Not open".
    static QString chipText(const AwakeSettings::App &app);
    // Busy while the app is open and switched on (it holds the computer now), else plain.
    static int chipTone(const AwakeSettings::App &app);
    // The switch's hidden label.
    static QString label(const AwakeSettings::App &app);

    QObject *modelObject() const;
    void setModelObject(QObject *model);
    QVariantList rows() const;
    static QVariantMap texts();

signals:
    void changed();

private:
    QPointer<AwakeModel> model_;
    QMetaObject::Connection connection_;
};

} // namespace tarnwick
