#pragma once

#include "app/statusbar/PopoverCardModel.h"

#include <QPointer>
#include <QString>
#include <QUrl>

namespace tarnwick {

// One card a feature adds to the popover's column: its item's object name, where it goes (above the page switch
// on every page, or at the foot of the Code page), its place among the cards there (a small integer with gaps;
// ties keep the order added), the QML component that draws it and the model it draws (handed to the component's
// `cardModel`). The card shows while its model's `shown` is true, and goes with the model.
struct DrawnCard {
    enum class Place { aboveTabs, codePageFoot };

    QString name;
    Place place = Place::aboveTabs;
    int order = 0;
    QUrl component;
    QPointer<PopoverCardModel> model;
};

} // namespace tarnwick
