#pragma once

#include "ui/popover/LauncherRows.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarnwick {

// What one LauncherRow binds to: the values its rules worked out last and what a click does. `changed` is
// emitted only when a value differs.
class LauncherRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the popover's model")
    Q_PROPERTY(QString glyph READ glyph NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString fact READ fact NOTIFY changed)
    Q_PROPERTY(bool hot READ hot NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)

public:
    using QObject::QObject;

    const LauncherRowValues &values() const { return values_; }
    void setValues(LauncherRowValues values);

    QString glyph() const { return values_.glyph; }
    QString title() const { return values_.title; }
    QString fact() const { return values_.fact; }
    bool hot() const { return values_.hot; }
    bool loading() const { return values_.loading; }
    QString help() const { return values_.help; }

    // What a click does (nothing until set).
    std::function<void()> onOpen;
    Q_INVOKABLE void open();

signals:
    void changed();

private:
    LauncherRowValues values_;
};

} // namespace tarnwick
