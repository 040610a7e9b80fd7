#include "LanternFocus.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

bool reachable(const QQuickItem *item) {
    return item->isVisible() && item->isEnabled();
}

QQuickItem *firstControlBelow(QQuickItem *parent) {
    const QList<QQuickItem *> children = parent->childItems();
    for (QQuickItem *child : children) {
        if (!reachable(child)) {
            continue;
        }
        if (child->activeFocusOnTab()) {
            return child;
        }
        if (QQuickItem *found = firstControlBelow(child)) {
            return found;
        }
    }
    return nullptr;
}

// An item a screen reader is told can hold the focus although Tab passes it by: a panel named by its title.
bool focusableForReaders(QQuickItem *item) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    return face != nullptr && face->state().focusable;
}

bool descendsFrom(const QObject *object, const char *prefix) {
    for (const QMetaObject *meta = object->metaObject(); meta != nullptr; meta = meta->superClass()) {
        if (qstrncmp(meta->className(), prefix, qstrlen(prefix)) == 0) {
            return true;
        }
    }
    return false;
}

// The row a tile belongs to (its `group`), or null for a press on its own. Only the press itself counts: an item
// that wraps it may pass the same group on.
QQuickItem *groupOf(const QQuickItem *tile) {
    return tile != nullptr && tile->activeFocusOnTab() ? tile->property("group").value<QQuickItem *>() : nullptr;
}

// The tiles of `group` a user can reach, in the order Tab would walk them.
void collectTiles(QQuickItem *parent, QQuickItem *group, QList<QQuickItem *> &tiles) {
    const QList<QQuickItem *> children = parent->childItems();
    for (QQuickItem *child : children) {
        if (!reachable(child)) {
            continue;
        }
        if (groupOf(child) == group) {
            tiles.append(child);
        }
        collectTiles(child, group, tiles);
    }
}

QList<QQuickItem *> tilesOf(QQuickItem *group) {
    QList<QQuickItem *> tiles;
    if (group != nullptr) {
        collectTiles(group, group, tiles);
    }
    return tiles;
}

// A Flickable's scrolling measures along one axis, read from its properties (the type itself is private).
struct Axis {
    const char *offset;
    const char *origin;
    const char *content;
    const char *leading;
    const char *trailing;
};

constexpr Axis vertical{"contentY", "originY", "contentHeight", "topMargin", "bottomMargin"};
constexpr Axis horizontal{"contentX", "originX", "contentWidth", "leftMargin", "rightMargin"};

bool revealAlong(QQuickItem *flickable, const Axis &axis, double viewport, double start, double end, double margin) {
    const double content = flickable->property(axis.content).toDouble();
    if (content < 0) {
        return false;
    }
    const double origin = flickable->property(axis.origin).toDouble();
    const double minimum = origin - flickable->property(axis.leading).toDouble();
    const double maximum = origin + content + flickable->property(axis.trailing).toDouble() - viewport;
    if (maximum <= minimum) {
        return false;
    }
    const double offset = flickable->property(axis.offset).toDouble();
    const double moved = LanternFocus::scrollToReveal(offset, viewport, minimum, maximum, start, end, margin);
    if (moved == offset) {
        return false;
    }
    flickable->setProperty(axis.offset, moved);
    return true;
}

// Whether a Tab or Shift+Tab is being delivered to a window: only the focus those keys bring into a row of tiles goes
// on to its chosen tile, not a focus placed on a tile on purpose. Watched from the application's start, before any
// view asks.
class TabKeyWatch : public QObject {
public:
    using QObject::QObject;
    static bool delivering;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress && !delivering && qobject_cast<QQuickWindow *>(watched) != nullptr) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                // The key is delivered before the event loop turns again.
                delivering = true;
                QTimer::singleShot(0, this, [] { delivering = false; });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

bool TabKeyWatch::delivering = false;

void watchTabKeys() {
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(new TabKeyWatch(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchTabKeys)

double LanternFocus::scrollToReveal(double offset, double viewport, double minimum, double maximum, double start,
                                    double end, double margin) {
    for (const double value : {offset, viewport, minimum, maximum, start, end, margin}) {
        if (!std::isfinite(value)) {
            return offset;
        }
    }
    if (viewport <= 0 || end < start) {
        return offset;
    }
    const double span = end - start;
    const double room = std::clamp((viewport - span) / 2, 0.0, std::max(margin, 0.0));
    double target = offset;
    if (span + 2 * room >= viewport || start - room < offset) {
        target = start - room;
    } else if (end + room > offset + viewport) {
        target = end + room - viewport;
    } else {
        return offset;
    }
    return std::clamp(target, minimum, std::max(minimum, maximum));
}

QQuickItem *LanternFocus::firstControl(QQuickItem *container) const {
    QQuickItem *first = container != nullptr ? firstControlBelow(container) : nullptr;
    // A row of tiles is entered on its chosen tile, as Tab enters it: a page that opens on the row shows the choice
    // it holds, not the row's first tile.
    if (QQuickItem *group = groupOf(first)) {
        for (QQuickItem *tile : tilesOf(group)) {
            if (tile->property("chosen").toBool() && container->isAncestorOf(tile)) {
                return tile;
            }
        }
    }
    return first;
}

bool LanternFocus::focusFirst(QQuickItem *container) const {
    QQuickItem *first = firstControl(container);
    if (first == nullptr) {
        return false;
    }
    first->forceActiveFocus(Qt::TabFocusReason);
    return first->hasActiveFocus();
}

bool LanternFocus::focusOr(QQuickItem *item, QQuickItem *fallback) const {
    if (item != nullptr && item->window() != nullptr && reachable(item)) {
        // A wrapper around its control (a pill around its press) hands the focus on to it: the wrapper itself
        // holding it would be a focus on nothing a screen reader can tell.
        if (!item->activeFocusOnTab() && focusFirst(item)) {
            return true;
        }
        item->forceActiveFocus(Qt::TabFocusReason);
        if (item->hasActiveFocus()) {
            return true;
        }
    }
    return focusFirst(fallback);
}

bool LanternFocus::focusNeighbour(QQuickItem *gone) const {
    if (gone == nullptr || gone->window() == nullptr || !isDropped(gone->window())) {
        return false;
    }
    for (const bool forward : {true, false}) {
        QQuickItem *next = gone->nextItemInFocusChain(forward);
        if (next != nullptr && next != gone && next != gone->window()->contentItem() && reachable(next)) {
            next->forceActiveFocus(Qt::TabFocusReason);
            if (next->hasActiveFocus()) {
                return true;
            }
        }
    }
    return false;
}

bool LanternFocus::focusInstead(QQuickItem *gone, QQuickItem *heir) const {
    if (gone == nullptr || heir == nullptr || heir == gone || gone->window() == nullptr ||
        heir->window() != gone->window() || !isDropped(gone->window()) || !reachable(heir)) {
        return false;
    }
    heir->forceActiveFocus(Qt::TabFocusReason);
    return heir->hasActiveFocus();
}

bool LanternFocus::focusPanel(QQuickItem *panel) const {
    if (panel == nullptr || panel->window() == nullptr || !reachable(panel)) {
        return false;
    }
    if (focusFirst(panel)) {
        return true;
    }
    if (!focusableForReaders(panel)) {
        return false;
    }
    panel->forceActiveFocus(Qt::TabFocusReason);
    return panel->hasActiveFocus();
}

bool LanternFocus::tabFrom(QQuickItem *panel, bool forward) const {
    if (panel == nullptr || panel->window() == nullptr || panel->window()->activeFocusItem() != panel) {
        return false;
    }
    QQuickItem *next = panel->nextItemInFocusChain(forward);
    if (next == nullptr || next == panel || next == panel->window()->contentItem() || !reachable(next)) {
        return false;
    }
    next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return next->hasActiveFocus();
}

bool LanternFocus::enterGroup(QQuickItem *tile) {
    QQuickItem *group = groupOf(tile);
    if (group == nullptr || tile == arriving_ || !TabKeyWatch::delivering) {
        return false;
    }
    for (QQuickItem *other : tilesOf(group)) {
        if (other != tile && other->property("chosen").toBool()) {
            other->forceActiveFocus(Qt::TabFocusReason);
            return other->hasActiveFocus();
        }
    }
    return false;
}

bool LanternFocus::moveInGroup(QQuickItem *tile, int step) {
    const QList<QQuickItem *> tiles = tilesOf(groupOf(tile));
    const qsizetype at = tiles.indexOf(tile);
    if (at < 0 || tiles.size() < 2 || step == 0) {
        return false;
    }
    const qsizetype count = tiles.size();
    QQuickItem *target = tiles[((at + step) % count + count) % count];
    // The focus moves alone: a tile's choice may play a sound, change a setting or open a field, so Space or Return
    // makes it.
    arriving_ = target;
    target->forceActiveFocus(Qt::TabFocusReason);
    arriving_ = nullptr;
    return target->hasActiveFocus();
}

bool LanternFocus::leaveGroup(QQuickItem *tile, bool forward) const {
    QQuickItem *group = groupOf(tile);
    if (group == nullptr || tile->window() == nullptr) {
        return false;
    }
    QQuickItem *next = tile;
    // Bounded: a chain that comes round to the row again has nothing outside it.
    for (int steps = 0; steps < 10000; ++steps) {
        next = next->nextItemInFocusChain(forward);
        if (next == nullptr || next == tile) {
            return false;
        }
        // A control inside the row besides its tiles is passed by too: the row is one stop.
        if (groupOf(next) != group && !group->isAncestorOf(next) && reachable(next)) {
            next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return next->hasActiveFocus();
        }
    }
    return false;
}

bool LanternFocus::keepsFocus(QQuickItem *container) const {
    if (container == nullptr || container->window() == nullptr) {
        return false;
    }
    QQuickItem *focused = container->window()->activeFocusItem();
    return isDropped(container->window()) || focused == container ||
           (focused != nullptr && container->isAncestorOf(focused));
}

bool LanternFocus::isDropped(QQuickWindow *window) const {
    if (window == nullptr) {
        return false;
    }
    QQuickItem *focused = window->activeFocusItem();
    if (focused == nullptr || focused == window->contentItem()) {
        return true;
    }
    // A focus scope the focus fell back to (a loader, a page) is not a control anyone can use.
    return !reachable(focused) || (!focused->activeFocusOnTab() && !descendsFrom(focused, "QQuickTextInput") &&
                                   !descendsFrom(focused, "QQuickTextEdit") && !focusableForReaders(focused));
}

bool LanternFocus::takesReturn(QQuickItem *item) const {
    if (item == nullptr) {
        return false;
    }
    // A switch or a tile that leaves Return to the page (the setup guide's) does not take it.
    for (const char *passes : {"returnFlips", "returnActivates"}) {
        const QVariant takes = item->property(passes);
        if (takes.isValid() && !takes.toBool()) {
            return false;
        }
    }
    if (descendsFrom(item, "QQuickAbstractButton") || descendsFrom(item, "QQuickComboBox") ||
        descendsFrom(item, "LanternPress")) {
        return true;
    }
    // A text area keeps Return while it has the focus, read-only too: a reader moving through it must not set off
    // the page's action by a key it pressed to go on reading.
    if (descendsFrom(item, "QQuickTextEdit")) {
        return true;
    }
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    if (face == nullptr) {
        return false;
    }
    switch (face->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

bool LanternFocus::reveal(QQuickItem *flickable, QQuickItem *item, double margin) const {
    if (flickable == nullptr || item == nullptr) {
        return false;
    }
    // A ScrollView scrolls through the Flickable it holds.
    if (!flickable->property(vertical.offset).isValid()) {
        auto *inner = flickable->property("contentItem").value<QQuickItem *>();
        if (inner == nullptr || !inner->property(vertical.offset).isValid()) {
            return false;
        }
        flickable = inner;
    }
    auto *content = flickable->property("contentItem").value<QQuickItem *>();
    if (content == nullptr || !content->isAncestorOf(item)) {
        return false;
    }
    const QRectF rect = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const bool down = revealAlong(flickable, vertical, flickable->height(), rect.top(), rect.bottom(), margin);
    const bool across = revealAlong(flickable, horizontal, flickable->width(), rect.left(), rect.right(), margin);
    return down || across;
}

void LanternFocus::namePopup(QObject *popup, const QString &name) const {
    // The popup shows as the item its content lies in; the attached Accessible is written as QML writes it, in
    // the popup's own context (which imports it).
    auto *content = popup != nullptr ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
    QQuickItem *shown = content != nullptr ? content->parentItem() : nullptr;
    QQmlContext *context = qmlContext(popup);
    if (shown == nullptr || context == nullptr) {
        return;
    }
    QQmlProperty(shown, QStringLiteral("Accessible.name"), context).write(name);
}

} // namespace tarnwick

#include "moc_LanternFocus.cpp"
