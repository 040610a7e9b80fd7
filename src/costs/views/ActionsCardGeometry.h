#pragma once

#include "costs/views/ActionsUsageCard.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The organization card's layout arithmetic for QML: the meter's part lengths and mark, the list's height.
//
//     width: ActionsCardGeometry.partWidth(bar.spent, bar.width, bar.barHeight)
class ActionsCardGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ActionsCardGeometry(QObject *parent = nullptr)
        : QObject(parent) {}

    Q_INVOKABLE double partWidth(double fraction, double width, double height) const {
        return ActionsMeterBar::partWidth(fraction, width, height);
    }
    Q_INVOKABLE double markOffset(double mark, double width) const { return ActionsMeterBar::markOffset(mark, width); }
    Q_INVOKABLE double listHeight(double contentHeight) const { return ActionsUsageCard::listHeight(contentHeight); }
};

} // namespace tarnwick
