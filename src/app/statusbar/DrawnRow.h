#pragma once

#include "ui/kit/Glyph.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace tarnwick {

// One row a feature draws in the popover's launcher card: its item's object name (which the tests and the
// accessibility walk look for), its place among the others (a small integer, with gaps; ties keep the order
// they were added in), its icon (handed to the component's `glyph` property as the form the views draw; a row
// without one it can draw is refused), the QML component that draws it and the object that component shows
// (handed to the component's `rowModel` property). The component may bind its visibility to the model's `shown`
// property.
struct DrawnRow {
    QString name;
    int order = 0;
    Glyph glyph;
    QUrl component;
    QPointer<QObject> model;
};

} // namespace tarnwick
