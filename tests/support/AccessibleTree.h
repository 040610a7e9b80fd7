#pragma once

// What a screen reader finds under a window or an item: the accessible objects as the platform bridge walks
// them (an ignored item's accessible children hang from its nearest accessible ancestor), with the few things
// the views' tests ask of each.

#include <QAccessible>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

namespace tarnwick::test {

// The name a screen reader says for an object; empty for none.
inline QString accessibleName(QObject *object) {
    QAccessibleInterface *face = object != nullptr ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// Every accessible object under `root` (itself left out), depth first, in the tree's order.
inline QList<QAccessibleInterface *> accessibleTree(QAccessibleInterface *root, int depth = 0) {
    QList<QAccessibleInterface *> found;
    if (root == nullptr || depth > 64) {
        return found;
    }
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (child == nullptr) {
            continue;
        }
        found.append(child);
        found.append(accessibleTree(child, depth + 1));
    }
    return found;
}

inline QList<QAccessibleInterface *> accessibleTree(QQuickWindow *window) {
    return accessibleTree(QAccessible::queryAccessibleInterface(window));
}

// The objects under `window` a screen reader reads as showing.
inline QList<QAccessibleInterface *> showingAccessibles(QQuickWindow *window) {
    QList<QAccessibleInterface *> showing;
    for (QAccessibleInterface *face : accessibleTree(window)) {
        if (!face->state().invisible) {
            showing.append(face);
        }
    }
    return showing;
}

// The names of the showing objects of `role` under `window`, in the tree's order.
inline QStringList showingNames(QQuickWindow *window, QAccessible::Role role) {
    QStringList names;
    for (QAccessibleInterface *face : showingAccessibles(window)) {
        if (face->role() == role) {
            names.append(face->text(QAccessible::Name));
        }
    }
    return names;
}

// The first showing object under `window` of that name (and role, unless NoRole), or nullptr.
inline QAccessibleInterface *showingNamed(QQuickWindow *window, const QString &name,
                                          QAccessible::Role role = QAccessible::NoRole) {
    for (QAccessibleInterface *face : showingAccessibles(window)) {
        if (face->text(QAccessible::Name) == name && (role == QAccessible::NoRole || face->role() == role)) {
            return face;
        }
    }
    return nullptr;
}

// Whether `item` is in the tree under its window at all (ignored items are not).
inline bool inAccessibleTree(QQuickItem *item) {
    if (item == nullptr || item->window() == nullptr) {
        return false;
    }
    for (QAccessibleInterface *face : accessibleTree(item->window())) {
        if (face->object() == item) {
            return true;
        }
    }
    return false;
}

// Whether a screen reader offers an object of that role as something to use (not a text, heading or picture).
inline bool isControlRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::StaticText:
    case QAccessible::Heading:
    case QAccessible::Graphic:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::Indicator:
    case QAccessible::Animation:
    case QAccessible::Separator:
    case QAccessible::Client:
    case QAccessible::Window:
    case QAccessible::NoRole:
        return false;
    default:
        return true;
    }
}

// The showing controls under `window` whose item is disabled: a screen reader would offer them as working, since
// Qt 6.4 passes on no disabled state. Described as "role 'name'".
inline QStringList showingDisabled(QQuickWindow *window) {
    QStringList found;
    for (QAccessibleInterface *face : showingAccessibles(window)) {
        auto *item = qobject_cast<QQuickItem *>(face->object());
        if (item != nullptr && !item->isEnabled() && isControlRole(face->role())) {
            found.append(QString::number(face->role()) + QStringLiteral(" '") + face->text(QAccessible::Name) +
                         QStringLiteral("'"));
        }
    }
    return found;
}

} // namespace tarnwick::test
