#pragma once

#include "app/statusbar/PopoverPageModel.h"

#include <QPointer>
#include <QString>
#include <QUrl>

namespace tarnwick {

// One page a feature adds to the popover, after the app's own Code page: the name it is kept under in
// "popoverPage" (and that a tab and a shortcut choose), its tab's title, its place among the others (a small
// integer with gaps; ties keep the order they were added in), the QML component that draws it and the model it
// draws (handed to the component's `pageModel`), and the key of the feature action that refreshes it (the
// header's button and Ctrl+R while it shows). The component is made once and kept while the page is registered;
// it is also given `hPad`, `now` (the popover's clock), `popoverOpen` and `perform(kind, payload)`.
struct DrawnPage {
    QString key;
    QString title;
    int order = 0;
    QUrl component;
    QPointer<PopoverPageModel> model;
    QString refresh;
};

} // namespace tarnwick
