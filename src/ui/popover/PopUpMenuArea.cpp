/*
 * Keeps the menu's entries and signals a change only when the new list differs.
 */
#include "ui/popover/PopUpMenuArea.h"

namespace tarnwick {

PopUpMenuArea::PopUpMenuArea(QQuickItem *parent)
    : QQuickItem(parent) {}

void PopUpMenuArea::setItems(const QVariantList &items) {
    if (items_ == items) {
        return;
    }
    items_ = items;
    emit itemsChanged();
}

} // namespace tarnwick
