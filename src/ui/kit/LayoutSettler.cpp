/*
 * Walks an item tree depth first, parent before children, counting the layouts it asks to polish;
 * the layout work itself happens later.
 */
#include "ui/kit/LayoutSettler.h"

namespace tarnwick {

int LayoutSettler::settle(QQuickItem *root) {
    if (root == nullptr) {
        return 0;
    }
    int layouts = 0;
    if (root->inherits("QQuickLayout")) {
        root->polish();
        ++layouts;
    }
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        layouts += settle(child);
    }
    return layouts;
}

} // namespace tarnwick

#include "moc_LayoutSettler.cpp"
